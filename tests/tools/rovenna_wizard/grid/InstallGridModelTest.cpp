/*
 * Tests InstallGridModel, a tree grid of packages that can be installed or removed, read from a
 * test database through a GridModelSource. The fixture reloads the grid in the install or the
 * uninstall view. It then drives the grid as a user would, with check-box clicks and keys, and
 * checks the shown rows, the size texts, the chosen and second sums, the per-package operation
 * values and the summary lines. A fake table supplies the cases the database cannot produce, such
 * as empty and unreadable groups. A table of byte counts pins where SizeText switches from MB to
 * GB.
 */
#include "tools/rovenna_wizard/grid/model/InstallGridModel.h"
#include "tools/rovenna_wizard/grid/GridTestSupport.h"
#include "updaterlib/Package.h"
#include "updaterlib/models/ModelTestDatabase.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

using grid::test::FindRow;
using grid::test::ShownRows;
using Key = TreeGridModel::Key;
using Rows = std::vector<std::string>;

// One mebibyte; the fixture sizes are whole multiples of it, so the expected sums read as counts
// of MB.
constexpr int64_t kMiB = 1024 * 1024;

class InstallGridModelTest : public ::testing::Test
{
protected:
    // Columns must exist before any reload. The summary callback only counts calls, so tests can
    // check how often the grid reports a change of its sums.
    void SetUp() override
    {
        m_grid.InitColumns("Package", "Size");
        m_grid.SetSummaryCallback([this] { ++m_summaries; });
    }

    bool Reload(bool uninstall)
    {
        // The view is set before Reload, so the reload loads the packages of the requested view.
        m_grid.SetUninstallView(uninstall);
        return m_grid.Reload(grid::test::SourceOf(m_db.Db()));
    }
    // Passing an earlier row as after finds a later row with the same prefix; this is how the
    // second row of a package listed twice is reached.
    int32_t Row(const std::string& prefix, int32_t after = -1) { return FindRow(m_grid, prefix, after); }
    void ClickCheck(int32_t row)
    {
        // A zero-width rect means the row shows no check box. A fatal gtest assertion in a helper
        // returning void ends only this helper, not the calling test.
        const GridRect check = m_grid.CheckRect(row);
        ASSERT_GT(check.Width(), 0) << row;
        // Clicking the rect's centre goes through the same hit test as a user's click.
        m_grid.OnLeftClick((check.left + check.right) / 2, (check.top + check.bottom) / 2);
    }
    int32_t Operation(const std::string& name, const std::string& version, int32_t type)
    {
        // The record is looked up by database id; -1 marks a package the grid holds no record for.
        const InstallGridModel::Record* record = m_grid.FindRecord(m_db.PackageId(name, version, type));
        return record ? record->operation : -1;
    }

    updaterlib::test::ModelTestDatabase m_db;
    InstallGridModel m_grid;
    int m_summaries = 0;
};

TEST_F(InstallGridModelTest, InstallViewShowsInstallableTreeWithPreChosenPackages)
{
    ASSERT_TRUE(Reload(false));
    EXPECT_EQ(ShownRows(m_grid),
              (Rows{"Navigation (The navigation application)",
                    "  Tarvessa Navigation (Navigation for motorbikes) [x]#", "Maps", "  Europe",
                    "    Western Europe", "      France [ ]",
                    "      Germany (Roads and points of interest of Germany) [ ]", "    Speed cameras [ ]",
                    "Safety", "  Speed cameras [ ]", "Voices", "  Deutsch (Anna) [ ]", "Skins",
                    "  Day skin [x]#", "  Night skin [x]", "Languages", "  Deutsch [x]"}));
    // Sub-item sizes stay in MB even above one GiB: France's 6 GiB shows as 6144.00 MB, where
    // SizeText would switch to GB.
    EXPECT_EQ(m_grid.GetTreeItem(Row("France"))->GetInfo()->GetSubItem(0), "6144.00 MB");
    // This package's size rounds to 0.00 MB; the next test shows that it adds exactly one byte.
    EXPECT_EQ(m_grid.GetTreeItem(Row("Speed"))->GetInfo()->GetSubItem(0), "0.00 MB");
    EXPECT_EQ(m_grid.GetTreeItem(Row("Tarvessa"))->GetInfo()->GetImage(),
              InstallGridModel::kImageApplication);
    // France gets -1, no image, while the application row gets kImageApplication.
    EXPECT_EQ(m_grid.GetTreeItem(Row("France"))->GetInfo()->GetImage(), -1);
    // Group rows such as Maps carry no check box.
    EXPECT_FALSE(m_grid.GetTreeItem(Row("Maps"))->GetInfo()->IsCheckShown());

    // The application, both skins (one mandatory, counted once) and the translation.
    EXPECT_EQ(m_grid.GetChosenSize(), (4 + 1 + 3 + 2) * kMiB);
    // The application replaces its installed 2.4.0.
    EXPECT_EQ(m_grid.GetSecondSum(), 3 * kMiB);
    // The tests expect operation 4 for a package chosen in the install view and 1 for one left
    // unchosen.
    EXPECT_EQ(Operation("skin-day", "3.1", updaterlib::kPackageTypeSkin), 4);
    EXPECT_EQ(Operation("map-france", "2026.09", updaterlib::kPackageTypeMap), 1);
    // A single reload reports the sums exactly once.
    EXPECT_EQ(m_summaries, 1);
    const InstallGridModel::SummaryLines summary = m_grid.Summary("Chosen:", "Needed:", "Freed:");
    EXPECT_EQ(summary.chosen, "Chosen: 10.00 MB");
    // The balance is chosen minus the second sum: 10 MB - 3 MB = 7 MB, shown under the needed
    // words.
    EXPECT_EQ(summary.balance, "Needed: 7.00 MB");
}

TEST_F(InstallGridModelTest, ChoosingUpToOneGibibyteAndOneByteMore)
{
    ASSERT_TRUE(Reload(false));
    ClickCheck(Row("Germany"));
    // The pre-chosen 10 MiB plus Germany land exactly on 1073741824 bytes, the largest total still
    // shown in MB.
    EXPECT_EQ(m_grid.GetChosenSize(), INT64_C(1073741824));
    EXPECT_EQ(InstallGridModel::SizeText("Needed:", m_grid.GetChosenSize()), "Needed: 1024.00 MB");

    // Speed cameras are listed twice: both rows check, the byte counts once.
    const int32_t cameras = Row("Speed cameras");
    const int32_t camerasAgain = Row("Speed cameras", cameras);
    m_grid.SelectRow(cameras);
    m_grid.OnKey(Key::Space);
    // The one extra byte crosses the threshold, so the same text switches to 1.00 GB.
    EXPECT_EQ(m_grid.GetChosenSize(), INT64_C(1073741825));
    EXPECT_EQ(InstallGridModel::SizeText("Needed:", m_grid.GetChosenSize()), "Needed: 1.00 GB");
    // Checking one row of a package checks every row that shows it, while the sum counts the
    // package once.
    EXPECT_EQ(m_grid.GetTreeItem(camerasAgain)->GetInfo()->GetCheck(), 1);

    ClickCheck(camerasAgain);
    EXPECT_EQ(m_grid.GetTreeItem(cameras)->GetInfo()->GetCheck(), 0);
    EXPECT_EQ(m_grid.GetChosenSize(), INT64_C(1073741824));
    // Unchecking either row unchooses the package, and its operation goes back to 1.
    EXPECT_EQ(Operation("speed-cameras", "7", updaterlib::kPackageTypeAppData), 1);
}

TEST_F(InstallGridModelTest, MandatoryPackageStaysChosenAndRowsAreNeverDeleted)
{
    ASSERT_TRUE(Reload(false));
    const int32_t application = Row("Tarvessa");
    ClickCheck(application);
    m_grid.SelectRow(application);
    m_grid.OnKey(Key::Space);
    // Clicks and Space on a mandatory package leave it checked and its operation at 4.
    EXPECT_EQ(m_grid.GetTreeItem(application)->GetInfo()->GetCheck(), 1);
    EXPECT_EQ(Operation("tarvessa", "2.4.1", updaterlib::kPackageTypeApplication), 4);

    // Delete would hide a chosen package's row while its choice stays: the grid keeps its rows.
    ClickCheck(Row("Germany"));
    // Germany is chosen first, so Delete on its row would hide a choice that still counts.
    const Rows before = ShownRows(m_grid);
    for (const char* name : {"Germany", "Maps", "Tarvessa"})
    {
        m_grid.SelectRow(Row(name));
        m_grid.OnKey(Key::Delete);
    }
    EXPECT_EQ(ShownRows(m_grid), before);

    // A click on a cell never starts an edit.
    const GridRect cell = m_grid.CellRect(Row("Germany"), 1);
    // Column 1 is the size column; a click there returns no edit request.
    EXPECT_FALSE(m_grid.OnLeftClick(cell.left + 2, cell.top + 2).beginEdit);
}

TEST_F(InstallGridModelTest, UninstallViewSubtractsTheRemovals)
{
    ASSERT_TRUE(Reload(true));
    EXPECT_EQ(ShownRows(m_grid), (Rows{"Navigation (The navigation application)", "  Tarvessa Navigation [ ]",
                                       "Maps", "  Europe", "    Central Europe", "      Česko [ ]"}));
    EXPECT_EQ(m_grid.GetTreeItem(Row("Česko"))->GetInfo()->GetImage(), InstallGridModel::kImageDeviceDark);
    // Nothing is chosen at first in the uninstall view, so the action stays disabled even with the
    // button allowed.
    EXPECT_EQ(m_grid.GetChosenSize(), 0);
    m_grid.SetButtonAllowed(true);
    EXPECT_FALSE(m_grid.IsActionEnabled());

    ClickCheck(Row("Tarvessa"));
    ClickCheck(Row("Česko"));
    // The second sum adds what each chosen removal frees: the old application's 3 MiB plus Česko's
    // 150 MiB.
    EXPECT_EQ(m_grid.GetSecondSum(), 3 * kMiB + 150 * kMiB);
    // GetChosenSize stays 0 here, so the balance is 0 - 153 MiB = -153.00 MB.
    EXPECT_EQ(InstallGridModel::SizeText("Free:", m_grid.GetChosenSize() - m_grid.GetSecondSum()),
              "Free: -153.00 MB");
    // The summary says what the removal frees, in words of its own, and counts what is chosen.
    const InstallGridModel::SummaryLines freed = m_grid.Summary("Chosen:", "Needed:", "Freed:");
    EXPECT_EQ(freed.chosen, "Chosen: 153.00 MB");
    // With words for freeing, the negative balance shows as its magnitude under those words.
    EXPECT_EQ(freed.balance, "Freed: 153.00 MB");
    // Without words for it, the balance stays the space needed.
    EXPECT_EQ(m_grid.Summary("Chosen:", "Needed:", "").balance, "Needed: -153.00 MB");
    EXPECT_TRUE(m_grid.IsActionEnabled());
    m_grid.SetButtonAllowed(false);
    // The action needs both a choice and the button allowed.
    EXPECT_FALSE(m_grid.IsActionEnabled());

    const int32_t old = m_db.PackageId("tarvessa", "2.4.0", updaterlib::kPackageTypeApplication);
    const int32_t czech = m_db.PackageId("map-czechia", "2026.06", updaterlib::kPackageTypeMap);
    // Removal choices carry operation 2. The expected list is sorted by id to match the order
    // GetChosenPackages returns.
    std::vector<std::pair<int32_t, int32_t>> expected{{old, 2}, {czech, 2}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(m_grid.GetChosenPackages(), expected);

    ClickCheck(Row("Tarvessa"));
    // Unchecking the application takes its 3 MiB back out of the second sum.
    EXPECT_EQ(m_grid.GetSecondSum(), 150 * kMiB);
}

TEST_F(InstallGridModelTest, PackagesBeingPreparedStartChosenWithTheirPictogram)
{
    m_db.SetStatus("voice-de-anna", "1.2", updaterlib::kPackageTypeVoice,
                   updaterlib::kPackageStatusPreparing);
    ASSERT_TRUE(Reload(false));
    const CItemInfo* voice = m_grid.GetTreeItem(Row("Deutsch (Anna)"))->GetInfo();
    EXPECT_EQ(voice->GetCheck(), 1);
    EXPECT_EQ(voice->GetImage(), InstallGridModel::kImageDeviceLight);
    // The preparing voice adds its 20 MiB to the pre-chosen 10 MiB.
    EXPECT_EQ(m_grid.GetChosenSize(), (4 + 1 + 3 + 2 + 20) * kMiB);
    EXPECT_TRUE(m_grid.IsAnyChosen());

    // A prepared package moves to the uninstall view with the light pictogram.
    m_db.SetStatus("voice-de-anna", "1.2", updaterlib::kPackageTypeVoice, updaterlib::kPackageStatusPrepared);
    ASSERT_TRUE(Reload(true));
    EXPECT_EQ(m_grid.GetTreeItem(Row("Deutsch (Anna)"))->GetInfo()->GetImage(),
              InstallGridModel::kImageDeviceLight);
}

// A table of fixed cells for the cases the database does not produce.
class FakeTable : public velmarlib::graphic::AbstractDataAdapter
{
public:
    using Row = std::map<uint32_t, std::string>;
    explicit FakeTable(std::vector<Row> rows) : m_rows(std::move(rows)) {}
    int32_t GetRowCount() const override { return static_cast<int32_t>(m_rows.size()); }
    // The column count is fixed at 18 whatever the rows hold; columns a row does not list read as
    // empty.
    int32_t GetColumnCount() const override { return 18; }
    const char* GetString(uint32_t row, uint32_t column) const override
    {
        // Rows past the end give nullptr, which GetInt64 turns into 0.
        if (row >= m_rows.size())
            return nullptr;
        const auto found = m_rows[row].find(column);
        // A column missing from a row's map reads as an empty string, not nullptr.
        return found == m_rows[row].end() ? "" : found->second.c_str();
    }
    int32_t GetInt(uint32_t row, uint32_t column) const override
    {
        // Truncates the 64-bit parse to 32 bits, so the 8 GiB size in the test keeps its value
        // only through GetInt64.
        return static_cast<int32_t>(GetInt64(row, column));
    }
    int64_t GetInt64(uint32_t row, uint32_t column) const override
    {
        const char* text = GetString(row, column);
        // Empty or missing cells parse as 0; std::stoll throws on text that is not a number.
        return text && *text ? std::stoll(text) : 0;
    }
    int32_t GetColumnType(uint32_t) const override { return kColumnText; }
    const char* GetColumnName(uint32_t) const override { return "cell"; }

private:
    std::vector<Row> m_rows;
};

TEST(InstallGridFakeTablesTest, EmptyAndMissingGroupsGetNoNodeNorChangeAnything)
{
    // Top level: group 1 "Full" with one package, group 2 "Empty" with nothing, group 3 whose package
    // table is missing.
    GridModelSource source;
    // A parent of -1 asks for the top-level groups. Every deeper level gets an empty table, so the
    // tree has one level of groups.
    source.createGroupModel = [](int32_t parent, int32_t) -> GridModelSource::Table
    {
        if (parent != -1)
            return std::make_unique<FakeTable>(std::vector<FakeTable::Row>{});
        return std::make_unique<FakeTable>(std::vector<FakeTable::Row>{
            {{0, "1"}, {1, "Full"}}, {{0, "2"}, {1, "Empty"}}, {{0, "3"}, {1, "Broken"}}});
    };
    source.createPackageModel = [](int32_t group, int32_t) -> GridModelSource::Table
    {
        // A null table stands for a group whose packages cannot be read.
        if (group == 3)
            return nullptr;
        if (group == 2)
            return std::make_unique<FakeTable>(std::vector<FakeTable::Row>{});
        // One package of 8589934592 bytes (8 GiB). That is above the 32-bit range, so its size
        // must travel through the 64-bit getters.
        return std::make_unique<FakeTable>(std::vector<FakeTable::Row>{
            {{0, "7"}, {1, "Huge"}, {2, "8589934592"}, {7, "1"}, {9, "3"}, {12, "0"}}});
    };
    InstallGridModel grid;
    grid.InitColumns("Package", "Size");
    ASSERT_TRUE(grid.Reload(source));
    // Neither the empty group nor the unreadable one gets a node.
    EXPECT_EQ(ShownRows(grid), (Rows{"Full", "  Huge [ ]"}));
    // 8589934592 / 1048576 = 8192, shown as 8192.00 MB in the sub-item.
    EXPECT_EQ(grid.GetTreeItem(1)->GetInfo()->GetSubItem(0), "8192.00 MB");
    grid.SelectRow(1);
    grid.OnKey(Key::Space);
    EXPECT_EQ(grid.GetChosenSize(), INT64_C(8589934592));
    // With an empty prefix the text still starts with the separating space.
    EXPECT_EQ(InstallGridModel::SizeText("", grid.GetChosenSize()), " 8.00 GB");

    GridModelSource none;
    none.createGroupModel = [](int32_t, int32_t) -> GridModelSource::Table { return nullptr; };
    // A source with no group table makes Reload fail, and the previous rows and choices stay as
    // they were.
    EXPECT_FALSE(grid.Reload(none));
    EXPECT_EQ(ShownRows(grid), (Rows{"Full", "  Huge [x]"}));
    // The chosen package keeps its id 7 with operation 4.
    EXPECT_EQ(grid.GetChosenPackages(), (std::vector<std::pair<int32_t, int32_t>>{{7, 4}}));

    // InitColumns clears the rows, sums and choices and sets the two columns again.
    grid.InitColumns("Package", "Size");
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetColumnCount(), 2);
    EXPECT_EQ(grid.GetChosenSize(), 0);
    EXPECT_TRUE(grid.GetChosenPackages().empty());
}

TEST(InstallGridSizeTextTest, MegabytesUpToTheThresholdThenGigabytes)
{
    struct Case
    {
        int64_t bytes;
        const char* text;
    } cases[] = {{0, "P 0.00 MB"},
                 {INT64_C(1073741824), "P 1024.00 MB"},
                 {INT64_C(1073741825), "P 1.00 GB"},
                 {INT64_C(1610612736), "P 1.50 GB"},
                 {-3 * kMiB, "P -3.00 MB"},
                 {INT64_C(6442450944), "P 6.00 GB"}};
    // 1073741824 bytes is exactly 1024 MiB and stays in MB; one byte more switches to GB.
    // 1610612736 is 1.5 GiB, and a negative size stays in MB with its sign.
    for (const Case& c : cases)
        EXPECT_EQ(InstallGridModel::SizeText("P", c.bytes), c.text) << c.bytes;
}

} // namespace
