// The favourites' actions and lists as the GUI reaches them: the property table of 34 entries looked
// up by name hash, and the handlers behind it.

#include "libs/common/debug/Log.h"
#include "libs/common/file/DirectoryIterator.h"
#include "libs/common/translation/TranslationDomain.h"
#include "libs/common/ui/StringTable.h"
#include "libs/gui/widget/ActrlSez.h"
#include "libs/platform/Cursor.h"
#include "velmarlib/favorites/DateTime.h"
#include "velmarlib/favorites/Favorites.h"
#include "velmarlib/favorites/MapMarks.h"
#include "velmarlib/position/Location.h"
#include "velmarlib/position/PoiRecord.h"

#include <boost/lexical_cast.hpp>

#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <zlib.h>

namespace velmarlib::favorites
{

using common::string::Utf8String;
using common::ui::ICallContext;
using common::ui::IModel;
using common::ui::Property;
using common::util::StringTable;
using TablePtr = std::shared_ptr<StringTable>;

namespace
{
// Ident of the sound control SoundOf falls back to when a category's voice widget is not found.
constexpr std::uint32_t kDefaultSound = 0xABD37768;
constexpr std::uint32_t kImportImageControl = 0xCD01B58E;
constexpr std::uint32_t kLatitudeBits = 0x3FFFFFFF;

// CRC-32 seeded with 0; GetCategoryIconList uses it to turn generated column names into column
// keys.
std::uint32_t Crc(const std::string& text)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

TablePtr Table(std::initializer_list<std::uint32_t> columns)
{
    // One column per hash, in the order given: column i is keyed by the i-th hash, and Row fills
    // cells in the same order.
    auto table = std::make_shared<StringTable>(static_cast<std::uint32_t>(columns.size()));
    std::uint32_t column = 0;
    for (std::uint32_t hash : columns)
        table->SetColumnCrc(hash, column++);
    return table;
}

void Row(StringTable& table, std::initializer_list<std::string> cells)
{
    // Cells fill columns from 0 in order; columns past the given cells keep what AddRow put there.
    std::span<std::string> row = table.AddRow();
    std::size_t i = 0;
    for (const std::string& cell : cells)
        row[i++] = cell;
}

// The categories in list order, or home, work and then the list; missing ones are left out.
std::vector<FavCat*> Categories(const Favorites& model, bool homeFirst)
{
    std::vector<FavCat*> categories;
    // With homeFirst, home then work come first, each only if it exists; then indices 0 to count-1
    // in turn.
    if (homeFirst)
        for (int index : {kHomeIndex, kWorkIndex})
            if (FavCat* category = model.GetCategoryAt(index))
                categories.push_back(category);
    for (int i = 0; i < model.GetCategoryCount(); ++i)
        categories.push_back(model.GetCategoryAt(i));
    return categories;
}

// The display name, with home and work capitalised where a list asks for it.
std::string Name(const FavCat& category, bool capitalised)
{
    std::string name = category.GetDisplayName().c_str();
    // Only the first byte is uppercased, passed through unsigned char for toupper, and only for
    // home and work categories.
    if (capitalised && !name.empty() &&
        (category.GetKind() == kCategoryHome || category.GetKind() == kCategoryWork))
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// The widget of a control of the active registry, loaded from its container when needed.
gui::widget::WidgetBase* Control(std::uint32_t id)
{
    // Looks in the active registry first, then loads the block from the registry's container.
    // Returns null without an active registry or when loading fails.
    ActrlSez* registry = ActrlSez::GetActive();
    if (registry == nullptr)
        return nullptr;
    if (AcsBlok* block = registry->Find(id))
        return block->widget.get();
    AcsBlok* block = registry->LoadBlok(registry->GetContainer(), id, 0, false, false);
    return block != nullptr ? block->widget.get() : nullptr;
}

// The shown name and the ident of a category's warning sound.
std::pair<std::string, std::uint32_t> SoundOf(const FavCat& category)
{
    // A silent category reports "No Sound" with ident 0. An audible one uses its voice widget,
    // falling back to kDefaultSound, and still reports none without a widget or sound name. The
    // name is tidied: "door_bell.wav" becomes "Door bell". The ident returned is the found
    // widget's m_id, which is the default control's id after a fallback.
    const std::pair<std::string, std::uint32_t> none{"No Sound", 0};
    if (!category.IsAudible())
        return none;
    ActrlSez* registry = ActrlSez::GetActive();
    gui::widget::WidgetBase* sound =
        registry != nullptr && category.GetVoice() != 0 ? registry->FindWidget(category.GetVoice()) : nullptr;
    if (sound == nullptr)
        sound = Control(kDefaultSound);
    if (sound == nullptr || sound->GetSoundName() == nullptr || *sound->GetSoundName() == '\0')
        return none;
    std::string name = sound->GetSoundName();
    // rfind drops only the last extension: "a.b.wav" becomes "a.b".
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    std::replace(name.begin(), name.end(), '_', ' ');
    return {name, sound->m_id};
}

// The entry kinds: how arguments reach the handler and its result the GUI.
template <class Body> Property Entry(std::uint32_t hash, std::uint32_t arguments, bool result, Body body)
{
    // The static_cast requires the model given to the call to be a Favorites. arguments and result
    // tell the GUI how many arguments to expect and whether one is returned.
    return Property{
        hash, {}, arguments, result, [body](IModel& model, ICallContext& context, std::int32_t call) {
            body(static_cast<Favorites&>(model), context, call);
        }};
}

Property KindA(std::uint32_t hash, Utf8String (*handler)(Favorites&, std::int32_t))
{
    // Argument 0 is read as an int; the text result is passed with its byte length, not a
    // terminator.
    return Entry(hash, 1, true,
                 [handler](Favorites& m, ICallContext& c, std::int32_t call)
                 {
                     const Utf8String text = handler(m, c.GetInt(call, 0));
                     c.SetString(call, text.c_str(), text.ByteLength());
                 });
}

Property KindB(std::uint32_t hash, TablePtr (*handler)(Favorites&))
{
    // No arguments; the handler's table becomes the list result, null included.
    return Entry(hash, 0, true,
                 [handler](Favorites& m, ICallContext& c, std::int32_t call)
                 { c.SetList(call, handler(m)); });
}

Property KindC(std::uint32_t hash, void (*handler)(Favorites&))
{
    return Entry(hash, 0, false, [handler](Favorites& m, ICallContext&, std::int32_t) { handler(m); });
}

Property KindD(std::uint32_t hash, std::string (*handler)(Favorites&))
{
    return Entry(hash, 0, true,
                 [handler](Favorites& m, ICallContext& c, std::int32_t call)
                 {
                     const std::string text = handler(m);
                     c.SetString(call, text.data(), text.size());
                 });
}

Property KindE(std::uint32_t hash, std::int32_t (*handler)(Favorites&))
{
    return Entry(hash, 0, true,
                 [handler](Favorites& m, ICallContext& c, std::int32_t call) { c.SetInt(call, handler(m)); });
}

Property KindF(std::uint32_t hash, void (*handler)(Favorites&, const std::string&))
{
    return Entry(hash, 1, false,
                 [handler](Favorites& m, ICallContext& c, std::int32_t call)
                 { handler(m, c.GetString(call, 0)); });
}

Property KindG(std::uint32_t hash, void (*handler)(Favorites&, std::int32_t))
{
    return Entry(hash, 1, false,
                 [handler](Favorites& m, ICallContext& c, std::int32_t call)
                 { handler(m, c.GetInt(call, 0)); });
}

Property KindH(std::uint32_t hash, std::int32_t (*handler)(Favorites&, std::int32_t))
{
    return Entry(hash, 1, true,
                 [handler](Favorites& m, ICallContext& c, std::int32_t call)
                 { c.SetInt(call, handler(m, c.GetInt(call, 0))); });
}

Property KindI(std::uint32_t hash,
               void (*handler)(Favorites&, const std::string&, const std::string&, std::int32_t))
{
    return Entry(hash, 3, false,
                 [handler](Favorites& m, ICallContext& c, std::int32_t call)
                 { handler(m, c.GetString(call, 0), c.GetString(call, 1), c.GetInt(call, 2)); });
}

Property KindJ(std::uint32_t hash, void (*handler)(Favorites&, std::int32_t, bool))
{
    // The second int argument becomes a bool: any non-zero value is true.
    return Entry(hash, 2, false,
                 [handler](Favorites& m, ICallContext& c, std::int32_t call)
                 { handler(m, c.GetInt(call, 0), c.GetInt(call, 1) != 0); });
}

Property KindK(std::uint32_t hash, void (*handler)(Favorites&, std::int32_t, std::int32_t))
{
    return Entry(hash, 2, false,
                 [handler](Favorites& m, ICallContext& c, std::int32_t call)
                 { handler(m, c.GetInt(call, 0), c.GetInt(call, 1)); });
}

Property KindL(std::uint32_t hash, TablePtr (*handler)(Favorites&, const std::string&, const std::string&))
{
    // Both string arguments go to the handler, and its table becomes the list result.
    return Entry(hash, 2, true,
                 [handler](Favorites& m, ICallContext& c, std::int32_t call)
                 { c.SetList(call, handler(m, c.GetString(call, 0), c.GetString(call, 1))); });
}

// Shows the wait cursor while an action writes category files, then the arrow.
struct WaitCursor
{
    // As a scoped guard, the destructor restores the arrow on every return path, including early
    // returns from the handler that owns it.
    WaitCursor() { platform::SetStandardCursor(platform::StandardCursor::Wait); }
    ~WaitCursor() { Favorites::RestoreArrowCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The first existing category among list category 0, home and work.
FavCat* FirstCategory(const Favorites& model)
{
    // Checked in the order list category 0, home, then work.
    for (int index : {0, kHomeIndex, kWorkIndex})
        if (FavCat* category = model.GetCategoryAt(index))
            return category;
    return nullptr;
}
} // namespace

// --- handlers ---

Utf8String Favorites::GetPointName(std::int32_t uid)
{
    FavPoint point;
    const auto u = static_cast<std::uint32_t>(uid);
    // A uid carries the category index in its top 8 bits and the point id in the low 24:
    // 0x05000012 reads as category 5, point 0x12. An unknown point gives an empty name.
    return GetPoint(static_cast<int>(u >> 24), static_cast<std::int32_t>(u & 0xFFFFFF), point) ? point.name
                                                                                               : Utf8String();
}

TablePtr Favorites::GetCategoryIconList()
{
    // 40 columns hold 8 icons per row at 5 columns each. Field k of slot i is column 5*i+k, keyed
    // by the CRC of the name with i filled in. Icon 10 goes to row 1, slot 2, columns 10..14.
    auto table = std::make_shared<StringTable>(40);
    static constexpr const char* kColumns[5] = {"fav_cat_icon%dn", "fav_cat_icon%d", "btn_background%d",
                                                "btn_background%dp", "fav_cat_activity%d"};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 5; ++k)
        {
            char name[32];
            std::snprintf(name, sizeof name, kColumns[k], i);
            table->SetColumnCrc(Crc(name), static_cast<std::uint32_t>(5 * i + k));
        }
    static const std::string kNormal = "BGR_SOLID:ChooseIconBtnN";
    static const std::string kPressed = "BGR_SOLID:ChooseIconBtnP";
    static const std::string kEmpty = "BGR_SOLID:EMPTY";
    static const std::string kActive = "1";
    static const std::string kInactive = "0";
    std::vector<FavIcon> icons;
    GetIconList(icons);
    // The span is empty until the first AddRow. With no icons neither loop writes, and the table
    // has no rows.
    std::span<std::string> row;
    for (std::size_t i = 0; i < icons.size(); ++i)
    {
        if (i % 8 == 0)
            row = table->AddRow();
        const std::size_t at = 5 * (i % 8);
        row[at] = icons[i].GetIdentText();
        row[at + 1] = icons[i].name.c_str();
        row[at + 2] = kNormal;
        row[at + 3] = kPressed;
        row[at + 4] = kActive;
    }
    // Pads the last row's unused slots with empty backgrounds and an inactive flag; their ident
    // and name cells keep what AddRow put there. With 11 icons, slots 3..7 of row 1 are padded.
    for (std::size_t i = icons.size(); i % 8 != 0; ++i)
    {
        const std::size_t at = 5 * (i % 8);
        row[at + 2] = kEmpty;
        row[at + 3] = kEmpty;
        row[at + 4] = kInactive;
    }
    return table;
}

TablePtr Favorites::GetCategoryList()
{
    TablePtr table = Table({0x7c8eebac, 0x5f4ad763, 0x13ff54a6});
    for (FavCat* category : Categories(*this, false))
        Row(*table,
            {Name(*category, false), category->GetIconName().c_str(), std::to_string(category->GetIndex())});
    return table;
}

TablePtr Favorites::GetCategoryListWithHomeWork()
{
    TablePtr table = Table({0x7c8eebac, 0x5f4ad763, 0x13ff54a6});
    // The home and work rows are always listed, whether or not those categories exist, with the
    // fixed index texts "253" and "254" and the default icons.
    Row(*table, {TranslationDomain::TranslateGlobal("Home"), GetIconName(kDefaultHomeIcon).c_str(), "253"});
    Row(*table, {TranslationDomain::TranslateGlobal("Work"), GetIconName(kDefaultWorkIcon).c_str(), "254"});
    for (FavCat* category : Categories(*this, false))
        Row(*table,
            {Name(*category, false), category->GetIconName().c_str(), std::to_string(category->GetIndex())});
    return table;
}

TablePtr Favorites::GetSoundList()
{
    // The last three columns hold the sound name, its ident, and "1" exactly when the ident is
    // non-zero.
    TablePtr table = Table({0x6d0a3df3, 0xda97d4b8, 0xabcc57f4, 0x1a9c0c3b, 0xf3a94594, 0x778a5dfa});
    for (FavCat* category : Categories(*this, true))
    {
        const auto [sound, ident] = SoundOf(*category);
        Row(*table,
            {Name(*category, true), category->GetIconName().c_str(), std::to_string(category->GetIndex()),
             sound, std::to_string(ident), ident != 0 ? "1" : "0"});
    }
    return table;
}

TablePtr Favorites::GetImportFileList()
{
    TablePtr table = Table({0x35b8e231, 0x1104ec3a, 0x73833ea2});
    const gui::widget::WidgetBase* control = Control(kImportImageControl);
    const char* image =
        control != nullptr ? const_cast<gui::widget::WidgetBase*>(control)->GetBitmapName() : nullptr;
    const std::string folder = GetImportFolder();
    // All .tsv files come before all .gpx files, and directories are skipped. Every row gets the
    // same image from the import-image control and "0" in its third column.
    for (const char* pattern : {"*.tsv", "*.gpx"})
        for (common::file::DirectoryIterator it(folder, pattern); it.IsValid(); it.Next())
            if (!it.IsDir())
                Row(*table, {it.GetName(), image != nullptr ? image : "", "0"});
    // Kept so the entry that flips the third column can later reach this same table through
    // GetImportFileTable.
    m_importFiles = table;
    return table;
}

TablePtr Favorites::GetNearbyPoints(std::string_view categoryText, std::string_view search)
{
    TablePtr table = Table({0x2731b21a, 0xe617e31f, 0x75b670a5, 0xaa65f127});
    int index = 0;
    try
    {
        index = boost::lexical_cast<int>(categoryText);
    }
    catch (const boost::bad_lexical_cast&)
    {
        // The GUI gets an empty list rather than an exception.
        LOG_ERROR(common::debug::channels::Favorites, "Nearby points: category '%s' is no number") %
            std::string(categoryText);
        return table;
    }
    // Unknown categories, a missing map link and a position with a zero masked latitude all give
    // an empty table.
    if (index != kAllCategories && GetCategoryAt(index) == nullptr)
        return table;
    if (m_mapLink == nullptr)
        return table;
    const velmarlib::geomath::GeoPoint position = m_mapLink->GetCurrentPosition();
    if ((position.y & kLatitudeBits) == 0)
        return table;
    const Utf8String searchText(std::string(search).c_str());
    std::vector<NearbyPoint> candidates;
    // The position is passed twice as a two-point route, so a single zero-size box around it is
    // searched. The temporary vector lives until the call ends, so data() stays valid.
    _CollectNearbyPoints(0, 2, std::vector<velmarlib::geomath::GeoPoint>{position, position}.data(),
                         searchText, index, candidates);
    for (const NearbyPoint& candidate : candidates)
    {
        FavPoint point;
        // Each candidate is read again through its category with the search text; one that cannot
        // be read gives no row.
        if (candidate.category == nullptr || !candidate.category->GetPoint(point, candidate.id, &searchText))
            continue;
        // The distance is divided by 10 and narrowed to int32 before formatting. The category name
        // goes into the label only when all categories are listed.
        const Utf8String label = _FormatPointLabel(point, static_cast<std::int32_t>(candidate.distance / 10),
                                                   index == kAllCategories ? candidate.category : nullptr);
        Row(*table, {point.name.c_str(), label.c_str(), candidate.category->GetIconName().c_str(),
                     std::to_string(MakeUid(candidate.category->GetIndex(), point.id))});
    }
    return table;
}

namespace
{
// The target's name and position, its coordinates resolved first when they are unset; false when
// there is no target.
bool TargetPlace(NavigationTargetHolder* holder, std::string& name, velmarlib::geomath::GeoPoint& point)
{
    velmarlib::position::Location target;
    if (holder == nullptr || !holder->GetTarget(target))
        return false;
    // Only an unset point is resolved; a target that already has coordinates is used as is.
    if (target.GetGeoPoint().IsUnset())
        target.ResolveGeoPoint();
    name = target.GetName();
    point = target.GetGeoPoint();
    return true;
}
} // namespace

void Favorites::StoreCurrentAsHome()
{
    std::string name;
    velmarlib::geomath::GeoPoint point;
    // Does nothing without a target holder or a current target; the target's name and point go to
    // SetHome.
    if (TargetPlace(m_targetHolder, name, point))
        SetHome(Utf8String("Home"), Utf8String(name.c_str()), point);
}

void Favorites::StoreCurrentAsWork()
{
    std::string name;
    velmarlib::geomath::GeoPoint point;
    if (TargetPlace(m_targetHolder, name, point))
        SetWork(Utf8String("Work"), Utf8String(name.c_str()), point);
}

void Favorites::SelectPointAsTarget()
{
    std::shared_ptr<MarkBase> selected = m_mapLink != nullptr ? m_mapLink->GetSelectedMark() : nullptr;
    const auto* mark = dynamic_cast<const FavMark*>(selected.get());
    // Acts only on a selected favourite mark carrying flag bit 0x2000 and a category; any other
    // selection is ignored.
    if (mark == nullptr || !(mark->m_flags & 0x2000) || mark->GetCategory() == nullptr)
        return;
    PointAsTarget(mark->GetCategory()->GetIndex(), mark->GetPointId());
}

void Favorites::PointAsTarget(int index, std::int32_t id)
{
    FavPoint point;
    if (m_targetHolder == nullptr || !GetPoint(index, id, point) || point.category == nullptr)
        return;
    const FavCat& category = *point.category;
    // The text slots follow PoiRecord's fixed order, with slots 3 and 5 left blank.
    const std::string texts[velmarlib::position::PoiRecord::kTextCount] = {point.name.c_str(),
                                                                           category.GetPath().c_str(),
                                                                           category.GetDisplayName().c_str(),
                                                                           "",
                                                                           point.phone.c_str(),
                                                                           "",
                                                                           point.mail.c_str(),
                                                                           point.web.c_str(),
                                                                           point.comments.c_str(),
                                                                           point.address.c_str()};
    // The views point into texts, which lives until the function returns, so they are valid while
    // SetPoi runs.
    std::array<std::string_view, velmarlib::position::PoiRecord::kTextCount> views;
    std::copy(std::begin(texts), std::end(texts), views.begin());
    velmarlib::position::Location target;
    target.SetPoi(point.position,
                  velmarlib::position::PoiRecord(
                      static_cast<std::int32_t>(MakeUid(category.GetIndex(), point.id)), views));
    m_targetHolder->SetTarget(target);
}

void Favorites::FirstPointAsTarget(int index)
{
    FavCat* category = GetCategoryAt(index);
    FavPoint point;
    // Nothing happens when the category is missing or has no first point.
    if (category != nullptr && category->GetFirstPoint(point))
        PointAsTarget(index, point.id);
}

void Favorites::DeleteTargetPoint()
{
    velmarlib::position::Location target;
    if (m_targetHolder == nullptr || !m_targetHolder->GetTarget(target) || !target.GetPoiRecord().HasRecord())
        return;
    // The target's record id reads as a favourite's uid only when the target is that favourite: a
    // target elsewhere (an address, a map place) must not delete whatever point has the same number.
    const auto uid = static_cast<std::uint32_t>(target.GetPoiRecord().id);
    const int index = static_cast<int>(uid >> 24);
    const auto id = static_cast<std::int32_t>(uid & 0xFFFFFF);
    FavPoint point;
    const velmarlib::geomath::GeoPoint at = target.GetGeoPoint();
    // The position is compared exactly, by x and Latitude, against the stored point.
    if (!GetPoint(index, id, point) || point.position.x != at.x || point.position.Latitude() != at.Latitude())
        return;
    DeletePoint(index, id);
    m_marksArea = {};
}

// --- the table ---

const common::ui::PropertyTable& Favorites::GetProperties() const
{
    // Built once, on the first call, and shared by every Favorites object; each entry is found by
    // its name hash.
    static const common::ui::PropertyTable table(std::vector<Property>{
        KindA(0x16b8d2e7, [](Favorites& m, std::int32_t uid) { return m.GetPointName(uid); }),
        KindA(0xc0016c77, [](Favorites&, std::int32_t) { return Utf8String(); }),
        KindB(0x07ee25fd, [](Favorites& m) { return m.GetCategoryIconList(); }),
        KindB(0xc3c61195, [](Favorites& m) { return m.GetCategoryList(); }),
        KindB(0x95f8168e, [](Favorites& m) { return m.GetCategoryListWithHomeWork(); }),
        KindB(0x30454535,
              [](Favorites& m)
              {
                  // Lists home and work first, with "1" or "0" for visibility in the fourth
                  // column.
                  TablePtr table = Table({0x7c8eebac, 0x5f4ad763, 0x13ff54a6, 0xb295fed9});
                  for (FavCat* category : Categories(m, true))
                      Row(*table, {Name(*category, true), category->GetIconName().c_str(),
                                   std::to_string(category->GetIndex()), category->IsVisible() ? "1" : "0"});
                  return table;
              }),
        KindB(0x4c88285a, [](Favorites& m) { return m.GetSoundList(); }),
        KindB(0xe5f22c37,
              [](Favorites& m)
              {
                  TablePtr table = Table({0x7c8eebac, 0x5f4ad763, 0x13ff54a6});
                  for (FavCat* category : Categories(m, true))
                      Row(*table, {Name(*category, true), category->GetIconName().c_str(),
                                   std::to_string(category->GetIndex())});
                  return table;
              }),
        KindB(0xe91d058a, [](Favorites& m) { return m.GetImportFileList(); }),
        KindB(0x37bfa47e,
              [](Favorites& m)
              {
                  const TablePtr& table = m.GetImportFileTable();
                  if (table && table->GetRowCount() != 0)
                  {
                      // Every row is set to the opposite of row 0's third column, so rows that
                      // differed become equal: "1","0","0" turns into all "0". The table, possibly
                      // null before any file list was built, is returned as is.
                      const std::string value = table->Get(2, 0) == "1" ? "0" : "1";
                      for (std::size_t row = 0; row < table->GetRowCount(); ++row)
                          table->Set(2, row, value);
                  }
                  return table;
              }),
        KindC(0x82bd9005, [](Favorites& m) { m._StartImport(); }),
        KindC(0xca83f8a6, [](Favorites& m) { m.CancelImport(); }),
        KindD(0xbb5410d0, [](Favorites& m) { return m.GetImportStatusText(); }),
        KindE(0x2d2c4474, [](Favorites& m) { return static_cast<std::int32_t>(m.GetImportProgress()); }),
        KindF(0xcf1a6e75, [](Favorites& m, const std::string& name) { m.Add(Utf8String(name.c_str())); }),
        KindD(0x88754c86,
              [](Favorites&)
              {
                  DateTime now;
                  now.Now();
                  // The suggested point name is the translated word "Point", a space, then the
                  // current date and time.
                  return TranslationDomain::TranslateGlobal("Point") + " " + now.FormatDateTime();
              }),
        KindG(0x71fa7c02, [](Favorites& m, std::int32_t index) { m.RemoveCategory(index); }),
        KindH(0x9ab75c05,
              [](Favorites& m, std::int32_t index) -> std::int32_t
              {
                  // Returns -1 for a negative or unknown index, 1 for home, 2 for work and 0 for
                  // any other category.
                  const FavCat* category = index < 0 ? nullptr : m.GetCategoryAt(index);
                  if (category == nullptr)
                      return -1;
                  return category->GetKind() == kCategoryHome ? 1 : category->GetKind() == kCategoryWork ? 2 : 0;
              }),
        KindC(0x4199d1b5, [](Favorites& m) { m.DeleteTargetPoint(); }),
        KindI(0xf4925947,
              [](Favorites& m, const std::string& name, const std::string& icon, std::int32_t index)
              {
                  FavCat* category = nullptr;
                  // Index 256 adds a new category, an existing index renames it, and any other
                  // index does nothing. The icon is set only when its text has more than one
                  // character.
                  if (index == 256)
                  {
                      category = m.Add(Utf8String(name.c_str()));
                      if (category == nullptr)
                          return;
                  }
                  else if (FavCat* named = m.GetCategoryAt(index))
                  {
                      m.RenameCategory(named->GetIndex(), Utf8String(name.c_str()));
                      category = named;
                  }
                  else
                  {
                      return;
                  }
                  if (icon.size() > 1)
                  {
                      m.SetCatIcon(icon.c_str(), category);
                      m.SetMarksArea({});
                  }
              }),
        KindJ(0x6530a648,
              [](Favorites& m, std::int32_t index, bool visible)
              {
                  // A single category takes the given visibility. kAllCategories ignores that
                  // argument and flips every category according to the first one found: if it is
                  // visible, all are hidden.
                  if (index != kAllCategories)
                      return m.SetCategoryVisible(index, visible);
                  if (const FavCat* first = FirstCategory(m))
                  {
                      m.SetAllVisible(!first->IsVisible());
                      m.SetMarksArea({});
                  }
              }),
        KindJ(0x619d8d7a,
              [](Favorites& m, std::int32_t index, bool audible)
              {
                  // kAllCategories flips every category's sound by the first one found. A single
                  // category is changed only when its state differs from the argument.
                  if (index == kAllCategories)
                  {
                      if (const FavCat* first = FirstCategory(m))
                      {
                          m.SetAllAudible(!first->IsAudible());
                          m.SetMarksArea({});
                      }
                      return;
                  }
                  FavCat* category = nullptr;
                  if (m.FindCategoryAt(index, category) && category->IsAudible() != audible)
                      category->SetAudible(audible);
              }),
        KindC(0xab673442,
              [](Favorites& m)
              {
                  // Reload from storage: Unload must come before Load.
                  m.Unload();
                  m.Load();
              }),
        KindK(0xdc26b27b,
              [](Favorites& m, std::int32_t index, std::int32_t sound)
              {
                  const WaitCursor wait;
                  FavCat* category = nullptr;
                  if (!m.FindCategoryAt(index, category))
                      return;
                  // A non-zero sound turns the sound on if needed and sets the voice. Zero only
                  // switches the sound off, leaving the voice as it was.
                  if (sound != 0)
                  {
                      if (!category->IsAudible())
                          category->SetAudible(true);
                      m.SetCategoryVoice(index, static_cast<std::uint32_t>(sound));
                  }
                  else if (category->IsAudible())
                  {
                      category->SetAudible(false);
                  }
              }),
        KindL(0x592ca99b, [](Favorites& m, const std::string& category, const std::string& search)
              { return m.GetNearbyPoints(category, search); }),
        KindC(0xa64e7fa5, [](Favorites& m) { m.StoreCurrentAsHome(); }),
        KindC(0x84d61bf5, [](Favorites& m) { m.StoreCurrentAsWork(); }),
        KindC(0xc3bc4f1b, [](Favorites&) {}),
        KindC(0x8d867058, [](Favorites& m) { m.SelectPointAsTarget(); }),
        KindE(0xa298791a,
              [](Favorites& m) -> std::int32_t { return m.GetCategoryAt(kHomeIndex) != nullptr ? 1 : 0; }),
        KindE(0x7a7d79ed,
              [](Favorites& m) -> std::int32_t { return m.GetCategoryAt(kWorkIndex) != nullptr ? 1 : 0; }),
        KindG(0x5fba0a51,
              [](Favorites& m, std::int32_t uid)
              {
                  // Splits the uid as GetPointName does: top 8 bits are the index, low 24 the
                  // point id.
                  const auto u = static_cast<std::uint32_t>(uid);
                  m.PointAsTarget(static_cast<int>(u >> 24), static_cast<std::int32_t>(u & 0xFFFFFF));
              }),
        KindC(0x637b9422, [](Favorites& m) { m.FirstPointAsTarget(kHomeIndex); }),
        KindC(0x41e3f072, [](Favorites& m) { m.FirstPointAsTarget(kWorkIndex); }),
    });
    return table;
}

} // namespace velmarlib::favorites
