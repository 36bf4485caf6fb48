/*
 * Drives the favourites model through its property table the way the GUI does. Each entry is found
 * by a 32-bit name hash and invoked with a Call, which hands out integer and string arguments by
 * index and records every result the entry sets. The fixture builds a loaded Favorites in a
 * temporary folder, with a recording target holder attached, and Run invokes one entry and returns
 * the filled Call. The tests cover the table's shape, category lists, editing, home and work, the
 * cursor, import files, nearby points, navigation targets, marks held across a reload, the icon
 * grid, and texts translated through a globally installed catalogue.
 */
#include "FavoritesTestSupport.h"
#include "libs/common/translation/MoWriter.h"
#include "libs/common/translation/TranslationDomain.h"
#include "libs/common/ui/StringTable.h"
#include "libs/data/map/AreaNames.h"
#include "libs/platform/Cursor.h"
#include "support/GuiArchive.h"
#include "support/LogCapture.h"
#include "support/RecordingMapLink.h"
#include "support/TempFolder.h"
#include "velmarlib/favorites/Favorites.h"
#include "velmarlib/favorites/MapMarks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <zlib.h>

namespace
{

using common::util::StringTable;
using velmarlib::favorites::Favorites;
using velmarlib::favorites::FavPoint;
using Record = tv::test::GuiArchive::Record;

// Name hashes of the table's 34 entries, in the order GetAll returns them. The tests address
// entries only by these values, so each hash below also appears in this list.
constexpr std::uint32_t kHashes[34] = {0x16b8d2e7, 0xc0016c77, 0x07ee25fd, 0xc3c61195, 0x95f8168e, 0x30454535,
                                       0x4c88285a, 0xe5f22c37, 0xe91d058a, 0x37bfa47e, 0x82bd9005, 0xca83f8a6,
                                       0xbb5410d0, 0x2d2c4474, 0xcf1a6e75, 0x88754c86, 0x71fa7c02, 0x9ab75c05,
                                       0x4199d1b5, 0xf4925947, 0x6530a648, 0x619d8d7a, 0xab673442, 0xdc26b27b,
                                       0x592ca99b, 0xa64e7fa5, 0x84d61bf5, 0xc3bc4f1b, 0x8d867058, 0xa298791a,
                                       0x7a7d79ed, 0x5fba0a51, 0x637b9422, 0x41e3f072};

// The GUI's call: the arguments it hands in, the result it takes.
class Call : public common::ui::ICallContext
{
public:
    // Holds the arguments the entry reads by index. Either list may be shorter than what the entry
    // asks for.
    Call(std::vector<std::int32_t> ints = {}, std::vector<std::string> strings = {})
        : m_ints(std::move(ints)), m_strings(std::move(strings))
    {
    }
    std::int32_t GetInt(std::int32_t, std::uint32_t index) override
    {
        // An index past the supplied integers reads as 0. That is why the shape test can pass {0,
        // 0, 0} to every entry, whatever its argument count.
        return index < m_ints.size() ? m_ints[index] : 0;
    }
    std::string GetString(std::int32_t, std::uint32_t index) override
    {
        return index < m_strings.size() ? m_strings[index] : "";
    }
    void SetList(std::int32_t, std::shared_ptr<StringTable> table) override
    {
        list = std::move(table);
        // Appending instead of overwriting lets a test check both how many results an entry handed
        // back and their order. An entry that set two lists would read "BB".
        results += 'B';
    }
    void SetString(std::int32_t, const char* text, std::size_t length) override
    {
        string.assign(text, length);
        results += 'S';
    }
    void SetInt(std::int32_t, std::int32_t value) override
    {
        integer = value;
        results += 'I';
    }

    std::shared_ptr<StringTable> list;
    std::string string;
    // -99 marks an integer that was never set, apart from the 0, 1 and -1 answers the tests
    // expect.
    std::int32_t integer = -99;
    // The results handed back, in order: 'B' a list, 'S' a text, 'I' an integer.
    std::string results;

private:
    std::vector<std::int32_t> m_ints;
    std::vector<std::string> m_strings;
};

class PropertyTableTest : public testing::Test
{
protected:
    // After Load the model already holds a "My POI" category, as CategoryLists shows, so every
    // test starts with one category.
    void SetUp() override
    {
        model = std::make_unique<Favorites>(settings.Get(), settings.Temp().File("fav"));
        model->Load();
        // Targets chosen through the table land in holder; the navigation tests read its has flag
        // and its target.
        model->SetTargetHolder(&holder);
    }

    // Runs the entry with the arguments and hands back the call.
    Call Run(std::uint32_t hash, std::vector<std::int32_t> ints = {}, std::vector<std::string> strings = {})
    {
        // The argument vectors are moved into the Call that the entry reads from; the Call is
        // returned by value so the test can read list, string or integer directly.
        Call call(std::move(ints), std::move(strings));
        // EXPECT rather than ASSERT: a refused hash is reported in hex, and the test goes on with
        // whatever the Call collected.
        EXPECT_TRUE(model->Invoke(hash, call, 1)) << std::hex << hash;
        return call;
    }

    // Reads one column, addressed by the CRC of its name, from every row in row order. Comparing
    // whole columns catches wrong values and wrong order alike.
    static std::vector<std::string> Column(const StringTable& table, std::uint32_t nameCrc)
    {
        std::vector<std::string> cells;
        for (std::size_t row = 0; row < table.GetRowCount(); ++row)
            cells.emplace_back(table.GetByName(row, nameCrc));
        return cells;
    }

    // Declared before model, so the settings and their temporary folder are built first and
    // destroyed after the model.
    favorites_test::TestSettings settings;
    std::unique_ptr<Favorites> model;
    tv::test::RecordingTargetHolder holder;
};

// For each entry, checks its hash, argument count and whether it has a result. It then invokes the
// entry with three zero integers and three empty strings and expects exactly one result of the
// listed kind, or none.
TEST_F(PropertyTableTest, ThirtyFourEntriesInTheirOrder)
{
    // Each entry's kind: its argument count and the result it hands back ('B' list, 'S' text, 'I'
    // integer, '-' none).
    struct Kind
    {
        std::uint32_t arguments;
        char result;
    };
    // Result letters match Call::results. For example, 'L' takes two arguments and hands back one
    // list.
    const std::map<char, Kind> kinds = {{'A', {1, 'S'}}, {'B', {0, 'B'}}, {'C', {0, '-'}}, {'D', {0, 'S'}},
                                        {'E', {0, 'I'}}, {'F', {1, '-'}}, {'G', {1, '-'}}, {'H', {1, 'I'}},
                                        {'I', {3, '-'}}, {'J', {2, '-'}}, {'K', {2, '-'}}, {'L', {2, 'B'}}};
    // One letter per entry, with index i matching kHashes[i]. For example, entry 3 is 'B': it
    // takes no argument and its call records "B".
    const std::string entryKinds = "AABBBBBBBBCCDEFDGHCIJJCKLCCCCEEGCC";
    const common::ui::PropertyTable& table = model->GetProperties();
    // The table is one object held by the model: two calls return the same address.
    EXPECT_EQ(&table, &model->GetProperties());
    ASSERT_EQ(table.GetAll().size(), 34u);
    // Log lines of "Favorites" go to this capture while entries run with placeholder arguments; it
    // is deleted after the loop.
    auto* log = new test_support::LogCapture("Favorites", 1);
    for (std::size_t i = 0; i < 34; ++i)
    {
        const common::ui::Property& entry = table.GetAll()[i];
        const Kind& kind = kinds.at(entryKinds[i]);
        SCOPED_TRACE(testing::Message() << "entry " << i << ", kind " << entryKinds[i]);
        EXPECT_EQ(entry.nameHash, kHashes[i]);
        EXPECT_EQ(entry.argumentCount, kind.arguments);
        EXPECT_EQ(entry.hasResult, kind.result != '-');
        // Every entry answers by its name, handing back exactly its kind of result.
        const Call call = Run(kHashes[i], {0, 0, 0}, {"", "", ""});
        // An entry without a result must leave results empty; any other entry must leave exactly
        // its one letter.
        EXPECT_EQ(call.results, kind.result == '-' ? "" : std::string(1, kind.result));
    }
    delete log;
    Call unknown;
    // An unknown hash is refused and sets none of the Call's results.
    EXPECT_FALSE(model->Invoke(0x12345678, unknown, 1));
    EXPECT_EQ(unknown.results, "");
}

TEST_F(PropertyTableTest, CategoryLists)
{
    model->Add("Zoo");
    model->Add("Bikes");
    model->SetHome("home point", "Home street", favorites_test::PointAt("", 13, 52).position);
    // The plain list is sorted by name ("Bikes", "My POI", "Zoo"). Its second column reads 0, 1,
    // 2, and home is not among the rows.
    Call list = Run(0xc3c61195);
    EXPECT_EQ(Column(*list.list, 0x7c8eebac), (std::vector<std::string>{"Bikes", "My POI", "Zoo"}));
    EXPECT_EQ(Column(*list.list, 0x13ff54a6), (std::vector<std::string>{"0", "1", "2"}));
    Call withHome = Run(0x95f8168e);
    // This list adds two rows in front carrying 253 and 254, even with only home set. These are
    // the values RenamedHomeAndWork uses as the home and work indexes.
    EXPECT_EQ(Column(*withHome.list, 0x13ff54a6), (std::vector<std::string>{"253", "254", "0", "1", "2"}));
    Call homeFirst = Run(0x30454535);
    // Unlike the list above, this one has four rows with only home set: "Home" first, and a third
    // column that is all "1".
    EXPECT_EQ(Column(*homeFirst.list, 0x7c8eebac).front(), "Home");
    EXPECT_EQ(Column(*homeFirst.list, 0xb295fed9), (std::vector<std::string>{"1", "1", "1", "1"}));
    // With only home set these two read 1 and 0. RenamedHomeAndWork sees both read 1 once work is
    // also set.
    EXPECT_EQ(Run(0xa298791a).integer, 1);
    EXPECT_EQ(Run(0x7a7d79ed).integer, 0);
    // One index argument: 253 answers 1, while 254 and the out-of-range -3 answer -1. An ordinary
    // category index, 0, answers 0.
    EXPECT_EQ(Run(0x9ab75c05, {253}).integer, 1);
    EXPECT_EQ(Run(0x9ab75c05, {254}).integer, -1);
    EXPECT_EQ(Run(0x9ab75c05, {-3}).integer, -1);
    EXPECT_EQ(Run(0x9ab75c05, {0}).integer, 0);
    // Sounds: without a control registry every category shows "No Sound".
    Call sounds = Run(0x4c88285a);
    EXPECT_EQ(Column(*sounds.list, 0x1a9c0c3b), std::vector<std::string>(4, "No Sound"));
}

TEST_F(PropertyTableTest, AddingRenamingAndShowing)
{
    // Three integers and two strings. With index 256, which names no category, the call adds
    // "Bikes" and gives it the default icon.
    Run(0xf4925947, {0, 0, 256}, {"Bikes", "A"});
    ASSERT_NE(model->GetCategory("Bikes"), nullptr);
    EXPECT_EQ(model->GetCategory("Bikes")->GetIconIdent(), velmarlib::favorites::kDefaultCategoryIcon);
    const int index = model->GetCategoryIndex("Bikes");
    // The same entry with an existing index renames that category instead.
    Run(0xf4925947, {0, 0, index}, {"Cycles", ""});
    EXPECT_NE(model->GetCategory("Cycles"), nullptr);
    // Index 255 flips all categories by the first one's visibility.
    model->SetCategoryVisible(0, false);
    Run(0x6530a648, {255, 0});
    EXPECT_TRUE(model->GetCategoryAt(0)->IsVisible());
    EXPECT_TRUE(model->GetCategoryAt(1)->IsVisible());
    // Category 0 is now visible, so the next call with 255 hides all of them.
    Run(0x6530a648, {255, 1});
    EXPECT_FALSE(model->GetCategoryAt(0)->IsVisible());
    Run(0x619d8d7a, {0, 1});
    EXPECT_TRUE(model->GetCategoryAt(0)->IsAudible());
    // The second integer acts as the voice: 0 turns sound off, and a nonzero value turns it on and
    // is stored as the voice, here 0x1234.
    Run(0xdc26b27b, {0, 0});
    EXPECT_FALSE(model->GetCategoryAt(0)->IsAudible());
    Run(0xdc26b27b, {0, 0x1234});
    EXPECT_TRUE(model->GetCategoryAt(0)->IsAudible());
    EXPECT_EQ(model->GetCategoryAt(0)->GetVoice(), 0x1234u);
    // A category is added by a name string, then removed by its index.
    Run(0xcf1a6e75, {}, {"Parks"});
    EXPECT_NE(model->GetCategory("Parks"), nullptr);
    Run(0x71fa7c02, {model->GetCategoryIndex("Parks")});
    EXPECT_EQ(model->GetCategory("Parks"), nullptr);
    // The default point name is "Point" followed by a date and time, matched by pattern because
    // the clock moves.
    EXPECT_TRUE(
        std::regex_match(Run(0x88754c86).string, std::regex(R"(Point \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
}

// Home and work keep their files, where the next load looks for them: a new name is the name shown.
TEST_F(PropertyTableTest, RenamedHomeAndWorkAreFoundAfterAReload)
{
    const std::string folder = model->GetFolder();
    model->SetHome("house", "", favorites_test::PointAt("", 13, 52).position);
    model->SetWork("office", "", favorites_test::PointAt("", 13.1, 52.1).position);
    struct Case
    {
        int index;
        const char* name;
        const char* file;
    };
    // Home at 253 lives in /home/home and work at 254 in /work/work. The work name has a non-ASCII
    // letter, so the display name is checked in UTF-8 too.
    for (const Case& c : {Case{253, "CASA", "/home/home"}, Case{254, "Büro", "/work/work"}})
    {
        SCOPED_TRACE(c.name);
        Run(0xf4925947, {0, 0, c.index}, {c.name, ""});
        EXPECT_EQ(model->GetCategoryAt(c.index)->GetCatName(), c.name);
        // 0xab673442 reloads the favourites; AReloadLetsGoOfTheMarksTheMapHolds uses it the same
        // way. After it, the new name must still sit at the same index, path and display name.
        Run(0xab673442);
        const velmarlib::favorites::FavCat* renamed = model->GetCategoryAt(c.index);
        ASSERT_NE(renamed, nullptr);
        EXPECT_EQ(renamed->GetCatName(), c.name);
        EXPECT_EQ(renamed->GetPath(), (folder + c.file).c_str());
        EXPECT_EQ(model->GetCategoryIndex(c.name), c.index);
        EXPECT_EQ(renamed->GetDisplayName(), c.name);
    }
    EXPECT_EQ(Run(0xa298791a).integer, 1);
    EXPECT_EQ(Run(0x7a7d79ed).integer, 1);
    // The rename writes no file named after the new name.
    EXPECT_FALSE(std::filesystem::exists(folder + "/home/CASA"));
}

// Setting a warning sound writes category files: the wait cursor shows meanwhile, the arrow after.
TEST_F(PropertyTableTest, ASoundIsSetUnderTheWaitCursor)
{
    // static, so the capture-less lambda handed to SetCursorPresenter can reach the list.
    static std::vector<platform::StandardCursor> shown;
    shown.clear();
    // The previous presenter is kept and put back at the end, so later tests see the cursor as
    // before.
    const platform::CursorPresenter previous =
        platform::SetCursorPresenter([](platform::StandardCursor cursor) { shown.push_back(cursor); });
    using platform::StandardCursor;
    Run(0xdc26b27b, {0, 0x1234});
    EXPECT_EQ(model->GetCategoryAt(0)->GetVoice(), 0x1234u);
    EXPECT_EQ(shown, (std::vector<StandardCursor>{StandardCursor::Wait, StandardCursor::Arrow}));
    shown.clear();
    // Index 77 names no category, yet the wait-then-arrow pair is still shown.
    Run(0xdc26b27b, {77, 0x1234});
    EXPECT_EQ(shown, (std::vector<StandardCursor>{StandardCursor::Wait, StandardCursor::Arrow}))
        << "also for an index without a category";
    shown.clear();
    Favorites::RestoreArrowCursor();
    EXPECT_EQ(shown, std::vector<StandardCursor>{StandardCursor::Arrow});
    platform::SetCursorPresenter(previous);
}

TEST_F(PropertyTableTest, ImportFilesAreSelectedAllOrNone)
{
    // With the import folder empty, the entry hands back no list at all, not an empty table.
    EXPECT_EQ(Run(0x37bfa47e).list, nullptr);
    tv::test::WriteFile(model->GetImportFolder() + "/points.tsv", "x");
    tv::test::WriteFile(model->GetImportFolder() + "/track.gpx", "x");
    tv::test::WriteFile(model->GetImportFolder() + "/notes.txt", "x");
    Call files = Run(0xe91d058a);
    // Only the .tsv and .gpx files are listed, in name order; notes.txt is left out, and no file
    // starts selected.
    EXPECT_EQ(Column(*files.list, 0x35b8e231), (std::vector<std::string>{"points.tsv", "track.gpx"}));
    EXPECT_EQ(Column(*files.list, 0x73833ea2), (std::vector<std::string>{"0", "0"}));
    // Each call flips the selection of every file together: first all "1", then all "0" again.
    EXPECT_EQ(Column(*Run(0x37bfa47e).list, 0x73833ea2), (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(Column(*Run(0x37bfa47e).list, 0x73833ea2), (std::vector<std::string>{"0", "0"}));
}

// The nearby list reads its category from a text: a text that is no number gives an empty list (and
// an error logged) instead of an exception reaching the GUI.
TEST_F(PropertyTableTest, NearbyPointsOfACategoryText)
{
    // The map position from which the nearby distances are measured.
    tv::test::RecordingMapLink link;
    link.position = favorites_test::PointAt("", 13.4, 52.5).position;
    model->SetMapLink(&link);
    velmarlib::favorites::FavCat* cafes = model->Add("Cafés");
    FavPoint near = favorites_test::PointAt("Café Müller", 13.4001, 52.5);
    ASSERT_TRUE(cafes->GetLastInsertId(near));
    FavPoint far = favorites_test::PointAt("Far away", 14.4, 52.5);
    ASSERT_TRUE(cafes->GetLastInsertId(far));

    // The category text "255" covers all categories. Only the point 0.0001 degrees east is listed,
    // labelled 6 m away; the point a whole degree east is not.
    Call all = Run(0x592ca99b, {}, {"255", ""});
    ASSERT_EQ(all.list->GetRowCount(), 1u);
    EXPECT_EQ(all.list->GetByName(0, 0x2731b21a), "Café Müller");
    // The label is the distance in brackets, then the category name.
    EXPECT_EQ(all.list->GetByName(0, 0xe617e31f), "[6 m] Cafés");
    EXPECT_EQ(all.list->GetByName(0, 0xaa65f127),
              std::to_string(velmarlib::favorites::MakeUid(cafes->GetIndex(), near.id)));
    // A number naming no category gives zero rows, but the table still has its four columns.
    EXPECT_EQ(Run(0x592ca99b, {}, {"7", ""}).list->GetRowCount(), 0u);
    EXPECT_EQ(Run(0x592ca99b, {}, {"7", ""}).list->GetColumnCount(), 4u);
    auto* log = new test_support::LogCapture("Favorites", 1);
    // A text that is no number gives an empty list and exactly one logged line.
    EXPECT_EQ(Run(0x592ca99b, {}, {"cafés", ""}).list->GetRowCount(), 0u);
    EXPECT_EQ(log->Take().size(), 1u);
    delete log;
}

TEST_F(PropertyTableTest, FavouritesBecomeTheNavigationTarget)
{
    velmarlib::favorites::FavCat* cafes = model->Add("Cafés");
    FavPoint point = favorites_test::PointAt("Café Müller", 13.4, 52.5);
    point.address = "Hauptstraße 1";
    ASSERT_TRUE(cafes->GetLastInsertId(point));
    const std::uint32_t uid = velmarlib::favorites::MakeUid(cafes->GetIndex(), point.id);
    // Makes the point with this uid the target. The record keeps the uid as its id, the name in
    // text 0, the category in text 2 and the address in text 9.
    Run(0x5fba0a51, {static_cast<std::int32_t>(uid)});
    ASSERT_TRUE(holder.has);
    const velmarlib::position::PoiRecord& record = holder.target.GetPoiRecord();
    EXPECT_EQ(static_cast<std::uint32_t>(record.id), uid);
    EXPECT_EQ(record.texts[0], "Café Müller");
    EXPECT_EQ(record.texts[2], "Cafés");
    EXPECT_EQ(record.texts[9], "Hauptstraße 1");
    EXPECT_EQ(holder.target.GetGeoPoint(), point.position);
    // Given the same uid, 0xc0016c77 hands back an empty text while the other entry gives the
    // point's name.
    EXPECT_EQ(Run(0x16b8d2e7, {static_cast<std::int32_t>(uid)}).string, "Café Müller");
    EXPECT_EQ(Run(0xc0016c77, {static_cast<std::int32_t>(uid)}).string, "");

    // The mark selected on the map, when its flags say it is a favourite's.
    tv::test::RecordingMapLink link;
    model->SetMapLink(&link);
    auto mark = std::make_shared<velmarlib::favorites::FavMark>(cafes, point.id);
    link.selected = mark;
    // With bit 0x2000 cleared, the selected mark is not taken as a favourite's, and no target is
    // set.
    mark->m_flags &= ~0x2000;
    holder.has = false;
    Run(0x8d867058);
    EXPECT_FALSE(holder.has);
    mark->m_flags |= 0x2000;
    Run(0x8d867058);
    ASSERT_TRUE(holder.has);
    EXPECT_EQ(static_cast<std::uint32_t>(holder.target.GetPoiRecord().id), uid);

    // The target stored as home, then its own point deleted.
    Run(0xa64e7fa5);
    EXPECT_NE(model->GetCategoryAt(velmarlib::favorites::kHomeIndex), nullptr);
    holder.has = false;
    // Home comes back as the target, with the café's name in text 9 and the café's position.
    Run(0x637b9422);
    ASSERT_TRUE(holder.has);
    velmarlib::position::PoiRecord home = holder.target.GetPoiRecord();
    EXPECT_EQ(home.texts[9], "Café Müller");
    EXPECT_EQ(holder.target.GetGeoPoint(), point.position);
    // A target elsewhere with the same record number deletes nothing; the café's own place does.
    home.id = static_cast<std::int32_t>(uid);
    holder.target.SetPoi(favorites_test::PointAt("", 2.35, 48.85).position, home);
    // Same record id but a position in Paris: the café's point is kept.
    Run(0x4199d1b5);
    FavPoint kept;
    EXPECT_TRUE(model->GetPoint(cafes->GetIndex(), point.id, kept));
    holder.target.SetPoi(point.position, home);
    // Same id at the café's own position: the point is deleted.
    Run(0x4199d1b5);
    FavPoint gone;
    EXPECT_FALSE(model->GetPoint(cafes->GetIndex(), point.id, gone));
}

// The map keeps hold of a mark it took, still selected, while the favourites reload: the map hears that
// the mark goes, and selecting it afterwards reaches no category.
TEST_F(PropertyTableTest, AReloadLetsGoOfTheMarksTheMapHolds)
{
    velmarlib::favorites::FavCat* cafes = model->Add("Cafés");
    FavPoint point = favorites_test::PointAt("Café Müller", 13.4, 52.5);
    ASSERT_TRUE(cafes->GetLastInsertId(point));
    tv::test::RecordingMapLink link;
    model->SetMapLink(&link);
    struct Listener : common::ui::IMapModelListener
    {
        void OnItemChanged(std::shared_ptr<common::ui::IMapItem> item) override { changed.push_back(item); }
        std::vector<std::shared_ptr<common::ui::IMapItem>> changed;
    } listener;
    model->AddListener(listener);
    const std::shared_ptr<velmarlib::favorites::FavMark> mark = model->_CreateMark(point, false);
    ASSERT_NE(mark, nullptr);
    link.selected = mark;

    // On reload the listener hears of the held mark exactly once. The mark is then detached: it
    // has no category, uid -1 and no text, and the model keeps no marks.
    Run(0xab673442);
    EXPECT_EQ(listener.changed, (std::vector<std::shared_ptr<common::ui::IMapItem>>{mark}));
    EXPECT_EQ(model->GetMarkCount(), 0u);
    EXPECT_EQ(mark->GetCategory(), nullptr);
    EXPECT_EQ(mark->GetUid(), -1);
    EXPECT_EQ(mark->GetText(nullptr), nullptr);
    holder.has = false;
    // Selecting the detached mark sets no target.
    Run(0x8d867058);
    EXPECT_FALSE(holder.has);
    model->RemoveListener(listener);
}

TEST_F(PropertyTableTest, TheIconGridFillsRowsOfEight)
{
    // The archive's root record, whose id is the CRC32 of "all" seeded with kIconSetRootSeed,
    // lists nine icon idents: the default icon and 0x101 to 0x108. Each ident then gets its own
    // type-7 record with a bitmap.
    tv::test::GuiArchive gui(Favorites::kIconContainerTag);
    const auto root = static_cast<std::uint32_t>(
        crc32(Favorites::kIconSetRootSeed, reinterpret_cast<const Bytef*>("all"), 3));
    std::vector<std::uint32_t> icons = {velmarlib::favorites::kDefaultCategoryIcon};
    for (std::uint32_t i = 1; i < 9; ++i)
        icons.push_back(0x100 + i);
    gui.writer.AddRecord(static_cast<std::int32_t>(root), -1, -1,
                         Record().Id(root).Type(8).Children(icons).Bytes());
    for (std::uint32_t ident : icons)
        gui.writer.AddRecord(
            static_cast<std::int32_t>(ident), -1, -1,
            Record().Id(ident).Type(7).Text("icon").Bitmap(0, "i" + std::to_string(ident) + ".api").Bytes());
    ASSERT_TRUE(gui.Open());
    // Reloading makes the model read the icon set from the archive just opened.
    model->Unload();
    model->Load();
    Call grid = Run(0x07ee25fd);
    // Nine icons in rows of eight give two rows.
    ASSERT_EQ(grid.list->GetRowCount(), 2u);
    // Column names are the CRC32 of a formatted name; for example, the first icon cell is
    // "fav_cat_icon0n".
    const auto column = [](const char* format, int i)
    {
        char name[32];
        std::snprintf(name, sizeof name, format, i);
        return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name), std::strlen(name)));
    };
    EXPECT_EQ(grid.list->GetByName(0, column("fav_cat_icon%dn", 0)), "35598525");
    // Row 1 holds only the ninth icon: its cell 0 is active, and cells 1 to 7 show an empty solid
    // background with activity "0".
    EXPECT_EQ(grid.list->GetByName(1, column("fav_cat_activity%d", 0)), "1");
    for (int i = 1; i < 8; ++i)
    {
        EXPECT_EQ(grid.list->GetByName(1, column("btn_background%d", i)), "BGR_SOLID:EMPTY");
        EXPECT_EQ(grid.list->GetByName(1, column("fav_cat_activity%d", i)), "0");
    }
}

// The favourites' texts in the user's language, with a catalogue installed: home, work and "My POI",
// the names of map POI categories, the distance units, and the default name of a point.
class TranslatedPropertyTableTest : public PropertyTableTest
{
protected:
    // Loads a de_DE catalogue written to a temporary folder, installs it globally and maps area
    // code DEU to the Germany key. All this happens before the base SetUp, so the model loads with
    // these translations in force.
    void SetUp() override
    {
        ASSERT_TRUE(
            domain.LoadLanguage("de_DE", folder.Write("de.mo", translation::test::MakeCatalogue({
                                                                   {"Country\004Germany", "Deutschland"},
                                                                   {"Home", "Zuhause"},
                                                                   {"My POI", "Meine Orte"},
                                                                   {"OpenStreetMap", "OSM-Karte"},
                                                                   {"Point", "Punkt"},
                                                                   {"Work", "Arbeit"},
                                                                   {"ft", "Fuß"},
                                                                   {"km", "Kilometer"},
                                                                   {"m", "Meter"},
                                                                   {"mi", "Meilen"},
                                                                   {"yd", "Yards"},
                                                               }))));
        TranslationDomain::SetGlobal(&domain);
        // The key joins the context "Country" and the text with \004, as gettext catalogues store
        // context.
        data::map::AreaKeyMap()[data::map::PackAreaCode("DEU")] = "Country\004Germany";
        PropertyTableTest::SetUp();
    }
    // Undoes the global state (domain, area map and the static distance units) so that it does not
    // reach later tests.
    void TearDown() override
    {
        TranslationDomain::SetGlobal(nullptr);
        data::map::AreaKeyMap().clear();
        Favorites::SetDistanceUnits(0);
    }

    tv::test::TempFolder folder;
    TranslationDomain domain;
};

TEST_F(TranslatedPropertyTableTest, FavouritesSpeakTheUsersLanguage)
{
    // A map POI category is known by its file's name once loaded.
    model->Add("OS_DEU_fuel");
    // The added category is named like a map POI file; after the reload it is shown under that
    // file name.
    Run(0xab673442);
    model->SetHome("house", "", favorites_test::PointAt("", 13, 52).position);
    model->SetWork("office", "", favorites_test::PointAt("", 13.1, 52.1).position);
    // This list leaves out home and work. The POI category shows its file name followed by the
    // translated country and source.
    EXPECT_EQ(Column(*Run(0xc3c61195).list, 0x7c8eebac),
              (std::vector<std::string>{"Meine Orte", "OS_DEU_fuel (Deutschland, OSM-Karte)"}));
    const std::vector<std::string> homeFirst = {"Zuhause", "Arbeit", "Meine Orte",
                                                "OS_DEU_fuel (Deutschland, OSM-Karte)"};
    EXPECT_EQ(Column(*Run(0x95f8168e).list, 0x7c8eebac), homeFirst);
    EXPECT_EQ(Column(*Run(0x30454535).list, 0x7c8eebac), homeFirst);
    EXPECT_TRUE(
        std::regex_match(Run(0x88754c86).string, std::regex(R"(Punkt \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));

    FavPoint point;
    point.address = "Hauptstraße 1";
    struct Case
    {
        int units;
        std::int32_t distance;
        const char* label;
    };
    // Units 0 give metres and kilometres, 1 yards and miles, and 2 feet and miles. Below the
    // switch point a distance is a whole number of the small unit; from it on, it is the large
    // unit with two decimals. So 1500 m reads 1.50 Kilometer, 1760 yd reads 1.00 Meilen and 5280
    // ft reads 1.00 Meilen.
    for (const Case& c :
         {Case{0, 1499, "[1499 Meter] Hauptstraße 1"}, Case{0, 1500, "[1.50 Kilometer] Hauptstraße 1"},
          Case{1, 1759, "[1759 Yards] Hauptstraße 1"}, Case{1, 1760, "[1.00 Meilen] Hauptstraße 1"},
          Case{2, 5279, "[5279 Fuß] Hauptstraße 1"}, Case{2, 5280, "[1.00 Meilen] Hauptstraße 1"}})
    {
        Favorites::SetDistanceUnits(c.units);
        EXPECT_EQ(model->_FormatPointLabel(point, c.distance, nullptr), c.label)
            << c.units << " " << c.distance;
    }
}

} // namespace
