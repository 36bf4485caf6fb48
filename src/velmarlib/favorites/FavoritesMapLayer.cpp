// The favourites as the map and the lists see them: the layer descriptor, the icons of the GUI
// container, image loading, map marks, points near a position or a route, and list labels.

#include "libs/common/debug/Log.h"
#include "libs/common/translation/TranslationDomain.h"
#include "libs/graphics/Bitmap.h"
#include "libs/gui/resource/ResourceSet.h"
#include "libs/gui/widget/WidgetBase.h"
#include "libs/platform/Cursor.h"
#include "libs/platform/Tick.h"
#include "velmarlib/favorites/Favorites.h"
#include "velmarlib/favorites/MapMarks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <zlib.h>

namespace velmarlib::favorites
{

using common::string::Utf8String;
using velmarlib::geomath::GeoPoint;

namespace
{
int g_distanceUnits = 0;

constexpr std::uint32_t kLatitudeBits = 0x3FFFFFFF;
// Icon widgets nest a few levels below their set's root; a walk deeper or wider than this is refused.
constexpr std::size_t kMaxIconWidgets = 4096;
constexpr int kMaxIconDepth = 16;

// The root ident of an icon set is a CRC-32 of the name continued from
// Favorites::kIconSetRootSeed, not from 0. The name must be non-null and NUL-terminated for
// strlen.
std::uint32_t SetRoot(const char* setName)
{
    return static_cast<std::uint32_t>(crc32(Favorites::kIconSetRootSeed,
                                            reinterpret_cast<const Bytef*>(setName),
                                            static_cast<uInt>(std::strlen(setName))));
}

bool IsSet(GeoPoint p)
{
    // Bits of y above kLatitudeBits are ignored, so a point whose only non-zero bits lie there
    // reads as unset.
    return p.x != 0 || (p.y & kLatitudeBits) != 0;
}

// A longitude step brought into half a turn either way.
std::int64_t LongitudeStep(std::int32_t from, std::int32_t to)
{
    // The difference is taken in 64 bits so two int32 longitudes cannot overflow, then folded into
    // [-kHalfTurn, kHalfTurn]. With a full turn of 360 and a half of 180, going from 170 to -170
    // gives -340, then +360 = 20.
    std::int64_t dx = std::int64_t(to) - from;
    while (dx > velmarlib::geomath::kHalfTurn)
        dx -= velmarlib::geomath::kFullTurn;
    while (dx < -velmarlib::geomath::kHalfTurn)
        dx += velmarlib::geomath::kFullTurn;
    return dx;
}

// The widgets of an icon set: each visited ident with the ident of its parent.
struct IconContainerWalker
{
    // Each visited ident mapped to its parent, with the root mapped to 0. The map is also the
    // visited set: Walk refuses an ident already present, so a shared child or a cycle is entered
    // once, and its size caps the walk.
    std::map<std::uint32_t, std::uint32_t> parents;
    // Container tag and set number passed to every LoadFromContainer; both must be set before
    // Walk.
    std::uint32_t tag = 0;
    std::int32_t setNumber = 0;

    void Walk(std::uint32_t ident, std::uint32_t parent, int depth)
    {
        if (ident == 0 || depth > kMaxIconDepth || parents.size() >= kMaxIconWidgets ||
            parents.count(ident) != 0)
            return;
        gui::widget::WidgetBase widget;
        // A widget that fails to load is not recorded, and its subtree is not walked.
        if (!widget.LoadFromContainer(tag, static_cast<std::int32_t>(ident), setNumber))
            return;
        // Recorded before its children are walked, so a child naming one of its ancestors is
        // refused by the count check above.
        parents[ident] = parent;
        for (std::uint32_t child : widget.GetChildren())
        {
            // A zero child ends the children list; entries after it are not walked.
            if (child == 0)
                break;
            Walk(child, ident, depth + 1);
        }
    }
};
} // namespace

void Favorites::RestoreArrowCursor()
{
    // Also called by the WaitCursor guard in the properties file once an action ends.
    platform::SetStandardCursor(platform::StandardCursor::Arrow);
}

void Favorites::SetDistanceUnits(int units)
{
    g_distanceUnits = units;
}

int Favorites::GetDistanceUnits()
{
    return g_distanceUnits;
}

bool Favorites::_CreateLayer()
{
    // Replaces any earlier layer. The size flag is set only when both icon dimensions are
    // non-zero. The function always returns true.
    m_layer = std::make_unique<MapLayerInfo>();
    m_layer->iconName = m_layerIcon.imageName;
    m_layer->hasSize = m_layerIcon.iconWidth != 0 && m_layerIcon.iconHeight != 0;
    m_layer->iconWidth = m_layerIcon.iconWidth;
    m_layer->iconHeight = m_layerIcon.iconHeight;
    m_layer->displayName = "Favorites";
    return true;
}

// Only leaves of the walked tree become icons: any ident that appears as another widget's parent
// is treated as a container and skipped. The walk uses the ResourceSet's set number (0 without an
// instance), while the setNumber argument is what each icon stores.
bool Favorites::LoadIconsFromContainer(const char* setName, const char*, std::int32_t setNumber)
{
    gui::ResourceSet* resources = gui::ResourceSet::GetInstance();
    IconContainerWalker walker;
    walker.tag = kIconContainerTag;
    walker.setNumber = resources != nullptr ? resources->GetSetNumber() : 0;
    walker.Walk(SetRoot(setName), 0, 0);

    // The root's parent 0 enters this set too; that is harmless because Walk never records ident
    // 0.
    std::set<std::uint32_t> parents;
    for (const auto& entry : walker.parents)
        parents.insert(entry.second);
    bool allLoaded = true;
    for (const auto& [ident, parent] : walker.parents)
    {
        if (parents.count(ident) != 0)
            continue;
        gui::widget::WidgetBase widget;
        // Each leaf is loaded again because the walker keeps only idents. A failure is logged and
        // makes the result false, but the remaining icons are still kept.
        if (!widget.LoadFromContainer(walker.tag, static_cast<std::int32_t>(ident), walker.setNumber))
        {
            LOG_ERROR(common::debug::channels::Favorites,
                      "Failed to load POI icon ident %X from container %u set %u") %
                ident % walker.tag % walker.setNumber;
            allLoaded = false;
            continue;
        }
        const char* bitmapName = widget.GetBitmapNameForState(gui::widget::kStateNormal);
        // A leaf without a normal-state bitmap yields no icon and does not affect the result.
        if (bitmapName == nullptr)
            continue;
        // Registers the name with a null owner, overwriting any earlier owner, so LoadImage goes
        // straight to the BMP file for it.
        m_iconOwners[bitmapName] = nullptr;
        FavIcon icon(Utf8String(widget.GetText()), Utf8String(bitmapName));
        icon.set = setNumber;
        icon.ident = ident;
        // Size is copied only when the widget's mask carries kSize, with negative initial sizes
        // clamped to 0. Otherwise the width and height are not set here.
        if (widget.m_mask & gui::widget::prop::kSize)
        {
            icon.iconWidth = static_cast<std::uint32_t>(std::max<std::int32_t>(widget.m_initial.width, 0));
            icon.iconHeight = static_cast<std::uint32_t>(std::max<std::int32_t>(widget.m_initial.height, 0));
        }
        _KeepIcon(icon);
    }
    return allLoaded;
}

std::unique_ptr<graphics::Bitmap> Favorites::LoadImage(const std::string& name)
{
    // Asks the owner registered for the name first. A missing entry, a null owner or a null bitmap
    // from the owner falls back to a BMP file of that name.
    const auto owner = m_iconOwners.find(name);
    if (owner != m_iconOwners.end() && owner->second != nullptr)
        if (std::unique_ptr<graphics::Bitmap> bitmap = owner->second->LoadIcon(Utf8String(name.c_str())))
            return bitmap;
    return LoadImageFile(name);
}

std::unique_ptr<graphics::Bitmap> Favorites::LoadImageFile(const std::string& name)
{
    return graphics::Bitmap::LoadBmpFromFile(name);
}

bool Favorites::GetIconList(std::vector<FavIcon>& list) const
{
    // Order: default icon, kIconSetAll icons, then kIconSetFavorites icons except kLayerIcon, then
    // each category's icons. Duplicates by image name are dropped, so the first occurrence wins.
    // Icons are appended to list without clearing it, and the result is always true.
    std::vector<FavIcon> all;
    all.push_back(m_defaultIcon);
    for (const auto& [ident, icon] : m_iconMap)
        if (icon.set == kIconSetAll)
            all.push_back(icon);
    for (const auto& [ident, icon] : m_iconMap)
        if (icon.set == kIconSetFavorites && ident != kLayerIcon)
            all.push_back(icon);
    for (const std::unique_ptr<FavCat>& category : m_categories)
        for (const FavIcon& icon : category->GetIcons())
            all.push_back(icon);
    std::set<std::string> kept;
    for (const FavIcon& icon : all)
        if (kept.insert(icon.imageName.c_str()).second)
            list.push_back(icon);
    return true;
}

Utf8String Favorites::GetIconName(std::uint32_t ident) const
{
    const auto found = m_iconMap.find(ident);
    // An unknown ident gives an empty name.
    return found != m_iconMap.end() ? found->second.imageName : Utf8String();
}

std::shared_ptr<FavMark> Favorites::_CreateMark(const FavPoint& record, bool replace)
{
    // A point without a category is keyed as if it belonged to the category at index 0.
    const std::int32_t index = record.category != nullptr ? record.category->GetIndex() : 0;
    const std::uint32_t uid = MakeUid(index, record.id);
    // With replace, the old mark under the uid is announced to listeners and dropped before the
    // new one is offered. Without replace, an existing entry is overwritten silently once the new
    // mark is accepted.
    if (replace)
    {
        const auto existing = m_marks.find(uid);
        if (existing != m_marks.end())
        {
            NotifyListeners(existing->second);
            m_marks.erase(existing);
        }
    }
    auto mark = std::make_shared<FavMark>(record.category, record.id);
    // With no map link, or a link that refuses the mark, null is returned and nothing is stored;
    // under replace the old mark is already gone.
    if (m_mapLink == nullptr || !m_mapLink->OfferMark(mark))
        return nullptr;
    m_marks[uid] = mark;
    return mark;
}

void Favorites::_RemoveCategoryMarks(int index)
{
    // No marks means nothing to do. kAllCategories announces and drops every mark. Any other index
    // drops that category's marks, and an unknown index does nothing.
    if (m_marks.empty())
        return;
    if (index == kAllCategories)
    {
        for (const auto& entry : m_marks)
            NotifyListeners(entry.second);
        m_marks.clear();
        return;
    }
    FavCat* category = nullptr;
    if (FindCategoryAt(index, category))
        _ForgetMarks(*category);
}

void Favorites::_ForgetMarks(const FavCat& category, std::optional<std::int32_t> pointId)
{
    // Erases while iterating by taking the iterator that erase returns. With pointId set, only
    // that point's mark goes. Categories are compared by address, and items that are not FavMark
    // are never removed.
    for (auto it = m_marks.begin(); it != m_marks.end();)
    {
        const auto* mark = dynamic_cast<const FavMark*>(it->second.get());
        if (mark != nullptr && mark->GetCategory() == &category &&
            (!pointId || mark->GetPointId() == *pointId))
        {
            NotifyListeners(it->second);
            it = m_marks.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

void Favorites::_RekeyMarks()
{
    // A uid holds the category's index, which a new, renamed or removed category changes for the
    // categories after it; a mark found under an old uid would stand for another category's point.
    std::map<std::uint32_t, std::shared_ptr<common::ui::IMapItem>> rekeyed;
    for (auto& [uid, item] : m_marks)
    {
        const auto* mark = dynamic_cast<const FavMark*>(item.get());
        // An item that is not a FavMark, or has no category, keeps its old uid.
        const FavCat* category = mark != nullptr ? mark->GetCategory() : nullptr;
        const std::uint32_t key =
            category != nullptr ? MakeUid(category->GetIndex(), mark->GetPointId()) : uid;
        // The list entry 253 and home share their uids: a mark that cannot be kept leaves the map, which
        // hears of it on the model's thread, where it listens (an import ends on a pool thread).
        if (!rekeyed.emplace(key, item).second && std::this_thread::get_id() == m_modelThread)
            NotifyListeners(item);
    }
    // Built apart and swapped in whole, so old and new keys never mix in one map.
    m_marks = std::move(rekeyed);
}

// Boxes the stretch first–second, or first alone when second is unset, widens it by kNearbyMargin
// on each side, and asks the categories for points inside. centre and the shared seen set go to
// every GetPointsInBox call. Returns the sum of their counts.
int Favorites::GetPointsAround(GeoPoint centre, GeoPoint first, GeoPoint second,
                               std::vector<NearbyPoint>& results, const Utf8String& search,
                               std::set<std::uint32_t>& seen, int limit, int index, std::int64_t start)
{
    using velmarlib::geomath::kFullTurn;
    velmarlib::geomath::BoundingBox box;
    if (IsSet(second))
    {
        // A stretch across the 180th meridian is boxed the short way round: its end with the smaller
        // longitude is taken one turn on, where the box query also looks one turn back.
        if (LongitudeStep(first.x, second.x) != std::int64_t(second.x) - first.x)
            (first.x < second.x ? first.x : second.x) += kFullTurn;
        box.Extend(first);
        box.Extend(second);
    }
    else
    {
        // A single point gives a zero-size box before the margin is added.
        box.minX = box.maxX = first.x;
        box.minY = box.maxY = first.Latitude();
    }
    box.minX -= kNearbyMargin;
    box.maxX += kNearbyMargin;
    box.minY -= kNearbyMargin;
    box.maxY += kNearbyMargin;
    // A box reaching west of longitude 0 is the same box one turn on.
    if (box.minX < 0)
    {
        // Both edges move together, so the width is kept.
        box.minX += kFullTurn;
        box.maxX += kFullTurn;
    }
    if (index != kAllCategories)
    {
        FavCat* category = GetCategoryAt(index);
        // An unknown index gives 0. No time budget applies to a single category.
        return category != nullptr ? category->GetPointsInBox(&seen, search, centre, box, results, limit) : 0;
    }
    int found = 0;
    for (const std::unique_ptr<FavCat>& category : m_categories)
    {
        found += category->GetPointsInBox(&seen, search, centre, box, results, limit);
        // Each category is still handed the whole limit, so the total can pass it.
        if (found >= limit)
            break;
        // A negative start disables the budget. start is cut to 32 bits to match GetTickCount
        // before the difference is taken.
        if (start >= 0 && platform::TickDiff(platform::GetTickCount(), static_cast<std::uint32_t>(start)) >
                              static_cast<std::int32_t>(kNearbyBudgetMs))
            break;
    }
    return found;
}

// Walks the route from position onward, cutting it into stretches whose summed longitude and
// latitude steps reach kStretchLength, and queries each stretch's box. Distances are measured from
// the point just after position. Stops once results hold kNearbyLimit entries.
void Favorites::_CollectNearbyPoints(std::uint32_t position, std::uint32_t pointCount, const GeoPoint* points,
                                     const Utf8String& search, int index, std::vector<NearbyPoint>& results)
{
    // Bits of the count above kLatitudeBits are ignored.
    const std::uint32_t count = pointCount & kLatitudeBits;
    // At least one point must follow the position (which may name no point at all).
    if (points == nullptr || position >= count || count - position < 2)
        return;
    std::set<std::uint32_t> seen;
    // One start time for all stretches, so the budget bounds the whole collection, not each query.
    const auto start = static_cast<std::int64_t>(platform::GetTickCount());
    const GeoPoint centre = points[position + 1];
    std::uint32_t stretchStart = position;
    std::int64_t d = 0;
    for (std::uint32_t i = position + 1; i < count; ++i)
    {
        d += std::abs(LongitudeStep(points[i - 1].x, points[i].x)) +
             std::abs(std::int64_t(points[i].y & kLatitudeBits) -
                      std::int64_t(points[i - 1].y & kLatitudeBits));
        // The last point always closes a stretch, so a tail shorter than kStretchLength is still
        // searched. With count 2 and position 0, i = 1 is last and yields one query over points
        // 0..1.
        if (d < kStretchLength && i != count - 1)
            continue;
        GetPointsAround(centre, points[stretchStart], points[i], results, search, seen, kNearbyLimit, index,
                        start);
        d = 0;
        if (results.size() >= static_cast<std::size_t>(kNearbyLimit))
            return;
        // The next stretch starts at this one's end point, so that point lies in both boxes.
        stretchStart = i;
    }
}

// Below kLimit, the distance prints as a whole number of the small unit; otherwise it is divided
// by kPerBig and shown to two decimals. Units 0: 1499 gives "[1499 m]" and 1500 gives "[1.50 km]".
// Units 2: 5280 gives "[1.00 mi]". Then the category name if given, then the address, or the
// comments when there is no address.
Utf8String Favorites::_FormatPointLabel(const FavPoint& record, std::int32_t distance,
                                        const FavCat* category) const
{
    static constexpr const char* kBig[3] = {"km", "mi", "mi"};
    static constexpr const char* kSmall[3] = {"m", "yd", "ft"};
    static constexpr std::int32_t kPerBig[3] = {1000, 1760, 5280};
    static constexpr std::int32_t kLimit[3] = {1500, 1760, 5280};
    const int units = std::clamp(g_distanceUnits, 0, 2);
    const std::string big = TranslationDomain::TranslateGlobal(kBig[units]);
    const std::string small = TranslationDomain::TranslateGlobal(kSmall[units]);
    // snprintf truncates a long translated unit name instead of writing past 64 bytes.
    char text[64];
    if (distance < kLimit[units])
        std::snprintf(text, sizeof text, "[%d %s]", distance, small.c_str());
    else
        std::snprintf(text, sizeof text, "[%.02lf %s]", static_cast<double>(distance) / kPerBig[units],
                      big.c_str());
    Utf8String label(text);
    if (category != nullptr)
    {
        label += " ";
        label += category->GetCatName();
    }
    if (!record.address.IsEmpty())
    {
        label += " ";
        label += record.address;
    }
    else if (!record.comments.IsEmpty())
    {
        label += " ";
        label += record.comments;
    }
    return label;
}

} // namespace velmarlib::favorites
