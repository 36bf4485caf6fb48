#include "updaterlib/GroupModel.h"
#include "updaterlib/PackageModel.h"
#include "updaterlib/PackageParser.h"
#include "updaterlib/models/ModelTestDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace updaterlib
{
namespace
{

// The merge replaces a package's memberships inside its transaction. A model built on another thread
// while a merge runs on the same connection must see the database before or after the merge, never
// half-way: both skins, every time.
TEST(TableModelThreadTest, ModelsBuiltDuringMergesSeeWholeStates)
{
    test::ModelTestDatabase db;
    PackageParser parser;
    ASSERT_TRUE(parser.ParseFile(std::string(TV_TEST_DATA_DIR) + "/updaterlib/models/catalogue.xml"));
    const int32_t skins = db.GroupId("skins");

    std::atomic<bool> merging{true};
    std::vector<int32_t> counts;
    std::thread reader(
        [&]
        {
            while (merging.load())
            {
                counts.push_back(PackageModel(db.Db(), skins, kModelViewInstall).GetRowCount());
                GroupModel groups(db.Db(), -1, kModelViewInstall);
                counts.push_back(groups.GetRowCount() == 6 ? 2 : -groups.GetRowCount());
            }
        });
    for (int merge = 0; merge < 20; ++merge)
        EXPECT_EQ(db.Db().UpdateDatabase(parser.GetGroups(), parser.GetPackages()), kDbOk);
    merging = false;
    reader.join();

    for (const int32_t count : counts)
        ASSERT_EQ(count, 2);
}

} // namespace
} // namespace updaterlib
