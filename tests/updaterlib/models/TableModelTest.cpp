/*
 * Checks the table models that list packages and groups for the install and uninstall views, each
 * test reading from its own ModelTestDatabase. The cases cover pairing an offered version with the
 * installed one, sorting, 64-bit sizes, and which statuses belong to which view. They also cover
 * how groups and their child counts follow the view, out-of-range cells, unknown views, and that a
 * model keeps the rows it read when built. Names collects one column from every row, so a whole
 * list can be compared at once.
 */
#include "updaterlib/GroupModel.h"
#include "updaterlib/PackageModel.h"
#include "updaterlib/models/ModelTestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace updaterlib
{
namespace
{

using test::ModelTestDatabase;

// Reads through the abstract adapter interface, so it serves PackageModel and GroupModel alike.
std::vector<std::string> Names(const velmarlib::graphic::AbstractDataAdapter& model, uint32_t column)
{
    std::vector<std::string> names;
    for (int32_t row = 0; row < model.GetRowCount(); ++row)
        names.emplace_back(model.GetString(static_cast<uint32_t>(row), column));
    return names;
}

class TableModelTest : public ::testing::Test
{
protected:
    ModelTestDatabase m_db;
};

TEST_F(TableModelTest, InstallViewPairsNewVersionWithInstalledOne)
{
    const int32_t oldId = m_db.PackageId("tarvessa", "2.4.0", kPackageTypeApplication);
    const int32_t newId = m_db.PackageId("tarvessa", "2.4.1", kPackageTypeApplication);
    const int32_t group = m_db.GroupId("application");

    PackageModel install(m_db.Db(), group, kModelViewInstall);
    ASSERT_EQ(install.GetRowCount(), 1);
    // The offered 2.4.1 is the row, and the installed 2.4.0 appears in the old-version columns
    // with its own id and size.
    EXPECT_EQ(install.GetInt(0, PackageModel::kId), newId);
    EXPECT_STREQ(install.GetString(0, PackageModel::kName), "Tarvessa Navigation");
    EXPECT_STREQ(install.GetString(0, PackageModel::kVersion), "2.4.1");
    EXPECT_STREQ(install.GetString(0, PackageModel::kDescription), "Navigation for motorbikes");
    EXPECT_EQ(install.GetInt(0, PackageModel::kOldId), oldId);
    EXPECT_STREQ(install.GetString(0, PackageModel::kOldVersion), "2.4.0");
    EXPECT_EQ(install.GetInt(0, PackageModel::kOldSize), 3145728);
    EXPECT_EQ(install.GetInt(0, PackageModel::kSize), 4194304);
    EXPECT_EQ(install.GetInt(0, PackageModel::kMandatory), 1);
    EXPECT_EQ(install.GetInt(0, PackageModel::kStatus), kPackageStatusAvailable);
    EXPECT_EQ(install.GetInt(0, PackageModel::kType), kPackageTypeApplication);

    // The installed 2.4.0 is outdated by 2.4.1: only the uninstall view lists it, with no old version.
    PackageModel uninstall(m_db.Db(), group, kModelViewUninstall);
    ASSERT_EQ(uninstall.GetRowCount(), 1);
    EXPECT_EQ(uninstall.GetInt(0, PackageModel::kId), oldId);
    EXPECT_EQ(uninstall.GetInt(0, PackageModel::kOutdated), 1);
    // Here kOldId is -1, whereas an install row without an installed version gives 0, as the next
    // test shows.
    EXPECT_EQ(uninstall.GetInt(0, PackageModel::kOldId), -1);
    EXPECT_STREQ(uninstall.GetString(0, PackageModel::kOldVersion), "");
    EXPECT_EQ(uninstall.GetInt(0, PackageModel::kOldSize), 0);
    EXPECT_EQ(uninstall.GetInt(0, PackageModel::kStatus), kPackageStatusInstalled);
}

TEST_F(TableModelTest, NoInstalledVersionMeansNoOldVersionRowsSortByName)
{
    PackageModel west(m_db.Db(), m_db.GroupId("maps-europe-west"), kModelViewInstall);
    EXPECT_EQ(Names(west, PackageModel::kName), (std::vector<std::string>{"France", "Germany"}));
    // France and Germany have no installed version, so kOldId is 0 and the old version is empty.
    EXPECT_EQ(west.GetInt(0, PackageModel::kOldId), 0);
    EXPECT_STREQ(west.GetString(0, PackageModel::kOldVersion), "");
    EXPECT_STREQ(west.GetString(0, PackageModel::kCountryCode), "FR");
    EXPECT_EQ(west.GetInt(1, PackageModel::kRecommended), 1);
    EXPECT_EQ(west.GetInt(1, PackageModel::kMapFormat), 0x1A);
}

TEST_F(TableModelTest, ByteCountsBeyond32BitsKeepTheirValue)
{
    PackageModel west(m_db.Db(), m_db.GroupId("maps-europe-west"), kModelViewInstall);
    ASSERT_STREQ(west.GetString(0, PackageModel::kName), "France");
    // 6442450944 does not fit in 32 bits: GetInt64 returns it whole, while GetInt answers the
    // largest int32_t value.
    EXPECT_EQ(west.GetInt64(0, PackageModel::kSize), INT64_C(6442450944));
    EXPECT_EQ(west.GetInt(0, PackageModel::kSize), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(west.GetInt64(1, PackageModel::kSize), INT64_C(1063256064));
}

TEST_F(TableModelTest, PreparingPackageIsInstallableAndPreparedOneRemovable)
{
    const int32_t group = m_db.GroupId("voices");
    struct Case
    {
        int32_t status;
        int32_t installRows;
        int32_t uninstallRows;
    } cases[] = {
        {kPackageStatusPreparing, 1, 0}, {kPackageStatusPrepared, 0, 1}, {kPackageStatusInstalled, 0, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        m_db.SetStatus("voice-de-anna", "1.2", kPackageTypeVoice, c.status);
        EXPECT_EQ(PackageModel(m_db.Db(), group, kModelViewInstall).GetRowCount(), c.installRows);
        EXPECT_EQ(PackageModel(m_db.Db(), group, kModelViewUninstall).GetRowCount(), c.uninstallRows);
        const std::vector<std::string> top =
            Names(GroupModel(m_db.Db(), -1, kModelViewInstall), GroupModel::kGroupName);
        EXPECT_EQ(std::count(top.begin(), top.end(), "Voices"), c.installRows);
    }
}

TEST_F(TableModelTest, GroupModelListsGroupsHoldingPackagesOfTheView)
{
    GroupModel top(m_db.Db(), -1, kModelViewInstall);
    EXPECT_EQ(Names(top, GroupModel::kGroupName),
              (std::vector<std::string>{"Navigation", "Maps", "Safety", "Voices", "Skins", "Languages"}));
    EXPECT_STREQ(top.GetString(0, GroupModel::kDescription), "The navigation application");
    EXPECT_EQ(top.GetInt(0, GroupModel::kRequired), 1);
    // Maps counts one child because Central Europe, which holds only the installed Czech map, is
    // left out of the install view.
    EXPECT_EQ(top.GetInt(1, GroupModel::kChildrenCount), 1);

    // Central Europe holds only the installed Czech map: the install view leaves it out.
    GroupModel europe(m_db.Db(), m_db.GroupId("maps-europe"), kModelViewInstall);
    EXPECT_EQ(Names(europe, GroupModel::kGroupName), (std::vector<std::string>{"Western Europe"}));
    GroupModel maps(m_db.Db(), m_db.GroupId("maps"), kModelViewInstall);
    ASSERT_EQ(maps.GetRowCount(), 1);
    EXPECT_EQ(maps.GetInt(0, GroupModel::kChildrenCount), 1);

    GroupModel removable(m_db.Db(), -1, kModelViewUninstall);
    EXPECT_EQ(Names(removable, GroupModel::kGroupName), (std::vector<std::string>{"Navigation", "Maps"}));
    GroupModel removableEurope(m_db.Db(), m_db.GroupId("maps-europe"), kModelViewUninstall);
    EXPECT_EQ(Names(removableEurope, GroupModel::kGroupName), (std::vector<std::string>{"Central Europe"}));
    // The parent id given to the constructor is kept and returned by GetParentId.
    EXPECT_EQ(removableEurope.GetParentId(), m_db.GroupId("maps-europe"));
}

TEST_F(TableModelTest, TopLevelTakesNullAndMinusOneParents)
{
    // After this, Voices has parent -1 while Maps keeps NULL, and both must appear at top level.
    m_db.Db().ExecuteNonQuery("UPDATE rov_groups SET parent = -1 WHERE name = 'voices'");
    GroupModel top(m_db.Db(), -1, kModelViewInstall);
    const std::vector<std::string> names = Names(top, GroupModel::kGroupName);
    EXPECT_NE(std::find(names.begin(), names.end(), "Voices"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Maps"), names.end());
}

TEST_F(TableModelTest, SharedPackageIsListedOnceInEachGroup)
{
    // The speed camera package belongs to both groups and must appear exactly once in each.
    const int32_t cameras = m_db.PackageId("speed-cameras", "7", kPackageTypeAppData);
    for (const char* group : {"maps-europe", "safety"})
    {
        SCOPED_TRACE(group);
        PackageModel model(m_db.Db(), m_db.GroupId(group), kModelViewInstall);
        ASSERT_EQ(model.GetRowCount(), 1);
        EXPECT_EQ(model.GetInt(0, PackageModel::kId), cameras);
    }
}

TEST_F(TableModelTest, CellsOutsideTheTableAnswerNullOrMinusOne)
{
    PackageModel packages(m_db.Db(), m_db.GroupId("skins"), kModelViewInstall);
    GroupModel groups(m_db.Db(), -1, kModelViewInstall);
    ASSERT_EQ(packages.GetRowCount(), 2);
    const uint32_t rows = static_cast<uint32_t>(packages.GetRowCount());

    struct Shape
    {
        const velmarlib::graphic::AbstractDataAdapter* model;
        uint32_t columns;
        std::vector<uint32_t> textColumns;
    } shapes[] = {{&packages, 18, {1, 5, 6, 11, 13}}, {&groups, 6, {1, 5}}};
    for (const Shape& shape : shapes)
    {
        EXPECT_EQ(shape.model->GetColumnCount(), static_cast<int32_t>(shape.columns));
        // The loop runs one step past the last column, so its final pass checks the out-of-range
        // column.
        for (uint32_t column = 0; column <= shape.columns; ++column)
        {
            SCOPED_TRACE(column);
            const bool text = std::find(shape.textColumns.begin(), shape.textColumns.end(), column) !=
                              shape.textColumns.end();
            if (column == shape.columns)
            {
                EXPECT_EQ(shape.model->GetColumnType(column), -1);
                EXPECT_EQ(shape.model->GetColumnName(column), nullptr);
            }
            else
            {
                // Column type 1 is text and 2 is a number, while an out-of-range column answers -1
                // and a null name.
                EXPECT_EQ(shape.model->GetColumnType(column), text ? 1 : 2);
                EXPECT_NE(shape.model->GetColumnName(column), nullptr);
            }
            // A text column or an out-of-range one answers GetInt with -1, and GetString on a
            // numeric column answers null.
            if (text || column == shape.columns)
            {
                EXPECT_EQ(shape.model->GetInt(0, column), -1);
            }
            if (!text)
            {
                EXPECT_EQ(shape.model->GetString(0, column), nullptr);
            }
            // The row equal to the row count is one past the end and answers null or -1 in every
            // column.
            EXPECT_EQ(shape.model->GetString(static_cast<uint32_t>(shape.model->GetRowCount()), column),
                      nullptr);
            EXPECT_EQ(shape.model->GetInt(static_cast<uint32_t>(shape.model->GetRowCount()), column), -1);
            EXPECT_EQ(shape.model->GetInt64(static_cast<uint32_t>(shape.model->GetRowCount()), column), -1);
        }
    }
    EXPECT_STREQ(packages.GetColumnName(10), "old_id");
    EXPECT_STREQ(groups.GetColumnName(3), "children_count");
    // The last valid row still reads a real id, so the bounds check falls exactly at the row
    // count.
    EXPECT_GT(packages.GetInt(rows - 1, PackageModel::kId), 0);
}

TEST_F(TableModelTest, UnknownViewGivesNoRows)
{
    // Views other than install and uninstall, here 2 and -1, yield no rows rather than a failure.
    EXPECT_EQ(PackageModel(m_db.Db(), m_db.GroupId("skins"), 2).GetRowCount(), 0);
    EXPECT_EQ(GroupModel(m_db.Db(), -1, 2).GetRowCount(), 0);
    EXPECT_EQ(GroupModel(m_db.Db(), -1, -1).GetRowCount(), 0);
}

// The list builds a model per group and view on one database, one after the other: each reads its own
// group and view, whatever was read before it, and the database still closes afterwards.
TEST_F(TableModelTest, ModelsBuiltOneAfterTheOtherReadTheirOwnGroupAndView)
{
    const int32_t west = m_db.GroupId("maps-europe-west");
    const int32_t application = m_db.GroupId("application");
    const int32_t maps = m_db.GroupId("maps");
    // Two passes check that no model is affected by the group and view of the model built just
    // before it.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        EXPECT_EQ(Names(PackageModel(m_db.Db(), west, kModelViewInstall), PackageModel::kName),
                  (std::vector<std::string>{"France", "Germany"}));
        EXPECT_EQ(PackageModel(m_db.Db(), application, kModelViewUninstall).GetInt(0, PackageModel::kOldId),
                  -1);
        EXPECT_EQ(Names(PackageModel(m_db.Db(), application, kModelViewInstall), PackageModel::kVersion),
                  (std::vector<std::string>{"2.4.1"}));
        EXPECT_EQ(PackageModel(m_db.Db(), west, kModelViewUninstall).GetRowCount(), 0);
        EXPECT_EQ(Names(GroupModel(m_db.Db(), maps, kModelViewInstall), GroupModel::kGroupName),
                  (std::vector<std::string>{"Europe"}));
        EXPECT_EQ(Names(GroupModel(m_db.Db(), -1, kModelViewUninstall), GroupModel::kGroupName),
                  (std::vector<std::string>{"Navigation", "Maps"}));
    }
    // After all those models are gone, Close returns true and the database reports that it is
    // closed.
    EXPECT_TRUE(m_db.Db().Close());
    EXPECT_FALSE(m_db.Db().IsOpen());
}

TEST_F(TableModelTest, ModelIsASnapshot)
{
    PackageModel before(m_db.Db(), m_db.GroupId("skins"), kModelViewInstall);
    // The model built before the change still holds two rows; only a new model sees skin-day leave
    // the install view.
    m_db.SetStatus("skin-day", "3.1", kPackageTypeSkin, kPackageStatusInstalled);
    EXPECT_EQ(before.GetRowCount(), 2);
    EXPECT_EQ(PackageModel(m_db.Db(), m_db.GroupId("skins"), kModelViewInstall).GetRowCount(), 1);
}

TEST(TableModelClosedDatabaseTest, ClosedDatabaseGivesNoRows)
{
    // Init is never called, so both models come out with zero rows instead of failing.
    PackageDatabase db(nullptr);
    EXPECT_EQ(PackageModel(db, 1, kModelViewInstall).GetRowCount(), 0);
    EXPECT_EQ(GroupModel(db, -1, kModelViewUninstall).GetRowCount(), 0);
}

} // namespace
} // namespace updaterlib
