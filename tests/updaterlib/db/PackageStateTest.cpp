/*
 * Exercises PackageDatabase against a small database that the fixture writes with raw SQL after
 * Init has created the schema. It covers loading packages with their files and groups, choosing
 * operations, committing the end of a removal, marking files, and reading and writing the single
 * app_info row. Most checks read the file back through a separate RawDb connection, so the
 * expected strings show what was actually stored. Failure paths are covered too: an empty id list,
 * a missing app_info row or table, a volume with no room left, and a database that was never
 * opened.
 */
#include "PackageDbTestSupport.h"

#include "updaterlib/Md5Hex.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/StatusCodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace updaterlib::test
{
namespace
{

using common::debug::LevelWarning;

// A small database written directly: two versions of one map (1 installed), a voice in three groups
// with two files, and an application that is only offered.
class PackageStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Init creates the folder's database and its tables, and the INSERTs below rely on that
        // schema, so a failure stops the test here.
        ASSERT_EQ(m_db.Init(nullptr, m_folder.Path()), kDbOk);
        // Package 1's size does not fit in 32 bits, package 3 has a NULL map_provider, and file
        // 11's md5 is empty while file 12's is an odd-length hex string, so the loader meets each
        // of these edge cases.
        Exec("INSERT INTO rov_groups (id, name) VALUES (1, 'maps'), (2, 'voices'), (3, 'german'), (4, 'female');"
             "INSERT INTO rov_packages (id, name, version, type, status, operation, size, outdated, translation, "
             "skin_width, map_provider) VALUES "
             "(1, 'map-de', '1', 3, 4, 1, 5000000000, 1, 'Germany', -1, 4), (2, 'map-de', '2', 3, 1, 1, 10, 0, NULL, -1, 4),"
             "(3, 'voice-anna', '1', 4, 1, 1, 20, 0, 'Anna', -1, NULL), (4, 'tarvessa', '2.5', 1, 1, 1, 30, 0, NULL, -1, NULL);"
             "INSERT INTO rov_package_files (id, pkgid, file_path, md5, target_dir, source_path, mode) VALUES "
             "(10, 1, 'de.map', '000102030405060708090a0b0c0d0e0f', 'maps', 'http://h/de1', 5),"
             "(11, 3, 'anna.voc', '', 'voices', 'http://h/anna.voc', 1),"
             "(12, 3, 'anna.idx', 'ABC', 'voices', 'http://h/anna.idx', 3);"
             "INSERT INTO rov_grouped_packages (pkgid, gid) VALUES (1, 1), (2, 1), (3, 2), (3, 3), (3, 4);");
    }

    void Exec(const std::string& sql) { ASSERT_TRUE(m_db.ExecuteNonQuery(sql.c_str())); }
    // Reads through its own connection to the folder's packages file, so a value only shows once
    // PackageDatabase has written it there.
    std::string Value(const std::string& sql) { return RawDb(m_folder.File("packages")).Value(sql); }

    // Members are built in declaration order: the settings need the folder's path and the database
    // needs the settings, so these lines must keep this order.
    TempFolder m_folder;
    FakeSettings m_settings{m_folder.Path()};
    PackageDatabase m_db{&m_settings};
    // Collects messages of the package database channel, so a test can look for a logged warning.
    CaptureSink m_log{common::debug::channels::PackageDb};
};

TEST_F(PackageStateTest, LoadedPackagesCarryTheirFilesAndGroups)
{
    std::vector<Package> packages;
    // The ids are asked for as {3, 1} but come back sorted by id, so index 0 is the map and index
    // 1 the voice.
    ASSERT_EQ(m_db.GetPackagesByIds({3, 1}, packages), kDbOk);
    ASSERT_EQ(packages.size(), 2u);
    const Package& map = packages[0];
    EXPECT_EQ(map.id, 1);
    EXPECT_EQ(map.size, 5000000000u);
    EXPECT_TRUE(map.outdated);
    EXPECT_EQ(map.status, 4);
    EXPECT_EQ(map.mapProvider, 4);
    ASSERT_EQ(map.files.size(), 1u);
    // The 32-character hex string in the md5 column comes back as the same hex through Md5ToHex.
    EXPECT_EQ(Md5ToHex(map.files[0]), "000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(map.files[0].mode, 5);
    EXPECT_EQ(map.files[0].packageId, 1);

    const Package& voice = packages[1];
    EXPECT_EQ(voice.translation, "Anna");
    EXPECT_EQ(voice.mapProvider, 0); // NULL
    ASSERT_EQ(voice.files.size(), 2u);
    EXPECT_EQ(voice.files[0].id, 11);
    EXPECT_TRUE(voice.files[0].md5.empty());
    // 'ABC' is read as the bytes 0x0A, 0xBC: an odd-length hex string is taken with a leading zero
    // nibble.
    EXPECT_EQ(voice.files[1].md5, (std::vector<uint8_t>{0x0A, 0xBC}));
    EXPECT_EQ(voice.files[1].targetDir, "voices");
    // Groups come back by name, in the order of package 3's grouped-packages rows.
    EXPECT_EQ(voice.groups, (std::vector<std::string>{"voices", "german", "female"}));

    ASSERT_EQ(m_db.GetPackagesByOperationAndStatus(1, 4, packages), kDbOk);
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(packages[0].id, 1);
    // An empty id list is refused with its own code, and the output vector is emptied rather than
    // left holding the previous result.
    EXPECT_EQ(m_db.GetPackagesByIds({}, packages), kDbEmptyIdList);
    EXPECT_TRUE(packages.empty());
}

TEST_F(PackageStateTest, ChoosingANewVersionAlsoOrdersTheRemovalOfTheInstalledOne)
{
    std::vector<Package> chosen;
    // Only packages 2 and 3 are asked for, but package 1, the installed version with the same
    // name, comes back as well. The stored operations become 2, 4, 4 and 1 for ids 1 to 4, and
    // package 4, not asked for, keeps 1.
    ASSERT_EQ(m_db.SetPackagesOperations({{2, kPackageOperationInstall}, {3, kPackageOperationInstall}}, chosen), kDbOk);
    std::vector<int32_t> ids;
    for (const Package& package : chosen)
        ids.push_back(package.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Value("SELECT group_concat(operation, ',') FROM (SELECT operation FROM rov_packages ORDER BY id)"),
              "2,4,4,1");

    std::vector<Package> removals;
    // Package 1 has status 4, yet asking from status 2 finds it.
    ASSERT_EQ(m_db.GetPackagesByOperationFromStatus(kPackageOperationRemove, 2, removals), kDbOk);
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].id, 1);

    // An empty request fails as a statement error, and the stored operations stay exactly as
    // before.
    EXPECT_EQ(m_db.SetPackagesOperations({}, chosen), kDbStatementFailed);
    EXPECT_EQ(Value("SELECT group_concat(operation, ',') FROM (SELECT operation FROM rov_packages ORDER BY id)"),
              "2,4,4,1");
}

TEST_F(PackageStateTest, EndOfARemoval)
{
    std::vector<Package> packages;
    ASSERT_EQ(m_db.GetPackagesByIds({1, 3}, packages), kDbOk);
    // The row is changed behind the loaded copy. CommitPackageState works from the Package passed
    // in and writes status 1 and operation 1 back for a package that is not outdated, keeping its
    // two files and three group links.
    Exec("UPDATE rov_packages SET status = 4, operation = 2 WHERE id = 3");
    ASSERT_EQ(m_db.CommitPackageState(packages[1]), kDbOk); // still offered
    EXPECT_EQ(Value("SELECT status || '/' || operation FROM rov_packages WHERE id = 3"), "1/1");
    EXPECT_EQ(Value("SELECT count(*) FROM rov_package_files WHERE pkgid = 3"), "2");
    EXPECT_EQ(Value("SELECT count(*) FROM rov_grouped_packages WHERE pkgid = 3"), "3");

    // Package 1 was loaded with outdated set, so committing it deletes the package row together
    // with its file rows and group links.
    ASSERT_EQ(m_db.CommitPackageState(packages[0]), kDbOk); // outdated: leaves the database
    EXPECT_EQ(Value("SELECT count(*) FROM rov_packages WHERE id = 1"), "0");
    EXPECT_EQ(Value("SELECT count(*) FROM rov_package_files WHERE pkgid = 1"), "0");
    EXPECT_EQ(Value("SELECT count(*) FROM rov_grouped_packages WHERE pkgid = 1"), "0");
}

TEST_F(PackageStateTest, StatusOperationAndFileModes)
{
    EXPECT_EQ(m_db.SetPackageStatus(3, kPackageStatusPreparing), kDbOk);
    EXPECT_EQ(m_db.SetPackageOperation(3, kPackageOperationInstall), kDbOk);
    EXPECT_EQ(m_db._SetFileMode(11, kFileModeVerified), kDbOk);
    EXPECT_EQ(m_db.SetFileInstalled(12), kDbOk);
    EXPECT_EQ(m_db.SetFileRemoved(10), kDbOk);
    // Updating an id that has no row changes nothing and still reports success.
    EXPECT_EQ(m_db.SetPackageStatus(99, 4), kDbOk); // no such row: no failure
    EXPECT_EQ(Value("SELECT status || '/' || operation FROM rov_packages WHERE id = 3"), "2/4");
    // File 10 stays 5 after being marked removed, file 11 stays 1 as verified, and file 12 goes
    // from 3 to 4 when marked installed.
    EXPECT_EQ(Value("SELECT group_concat(mode, ',') FROM (SELECT mode FROM rov_package_files ORDER BY id)"), "1,4,5");
    std::vector<Package> preparing;
    ASSERT_EQ(m_db.GetPackagesByStatus(kPackageStatusPreparing, preparing), kDbOk);
    ASSERT_EQ(preparing.size(), 1u);
    EXPECT_EQ(preparing[0].id, 3);
}

TEST_F(PackageStateTest, MarksFromJobThreadsAreSerialised)
{
    std::vector<std::thread> jobs;
    for (int32_t fileId : {10, 11, 12})
        jobs.emplace_back([this, fileId] {
            for (int i = 0; i < 20; ++i)
                EXPECT_EQ(i % 2 ? m_db.SetFileInstalled(fileId) : m_db.SetFileRemoved(fileId), kDbOk);
        });
    for (std::thread& job : jobs)
        job.join();
    EXPECT_EQ(Value("SELECT group_concat(mode, ',') FROM (SELECT mode FROM rov_package_files ORDER BY id)"), "5,5,5");
}

TEST_F(PackageStateTest, AppInfoRow)
{
    std::string text = "stale";
    EXPECT_EQ(m_db.GetPlatform(text), kDbOk);
    // The fresh row has no platform, so the out-parameter is overwritten with an empty string
    // instead of keeping "stale".
    EXPECT_EQ(text, "");
    EXPECT_EQ(m_db.SetPlatform("wince"), kDbOk);
    EXPECT_EQ(m_db.SetBrand("corvanta"), kDbOk);
    EXPECT_EQ(m_db.SetVersion("2.4"), kDbOk);
    EXPECT_EQ(m_db.SetUpdaterState(3), kDbOk);
    EXPECT_EQ(m_db.GetPlatform(text), kDbOk);
    EXPECT_EQ(text, "wince");
    EXPECT_EQ(m_db.GetBrand(text), kDbOk);
    EXPECT_EQ(text, "corvanta");
    // db_version reads 5 after Init, while updater_state and version come from the setters above.
    EXPECT_EQ(Value("SELECT db_version || '/' || updater_state || '/' || version FROM app_info"), "5/3/2.4");

    // Only an installed application tells the version: the offered 2.5 does not.
    EXPECT_EQ(m_db.SetApplicationFromInstalled(), kDbNotOpen);
    EXPECT_TRUE(m_log.Contains(LevelWarning, "No current application version found."));
    EXPECT_EQ(Value("SELECT version FROM app_info"), "2.4");
    // Once package 4 is marked installed (status 4), its version 2.5 is copied into app_info.
    Exec("UPDATE rov_packages SET status = 4 WHERE id = 4");
    EXPECT_EQ(m_db.SetApplicationFromInstalled(), kDbOk);
    EXPECT_EQ(Value("SELECT version FROM app_info"), "2.5");

    // Without a row, getters answer kDbNoAppInfoRow and setters answer kDbNoRowToSet; no setter
    // inserts a row, so the count stays 0.
    Exec("DELETE FROM app_info");
    EXPECT_EQ(m_db.GetBrand(text), kDbNoAppInfoRow);
    EXPECT_EQ(m_db.SetUpdaterState(1), kDbNoRowToSet);
    EXPECT_EQ(m_db.SetVersion("x"), kDbNoRowToSet);
    EXPECT_EQ(Value("SELECT count(*) FROM app_info"), "0");

    // With the table gone, both reading and writing fail as a statement error.
    Exec("DROP TABLE app_info");
    EXPECT_EQ(m_db.GetPlatform(text), kDbStatementFailed);
    EXPECT_EQ(m_db.SetPlatform("x"), kDbStatementFailed);
}

// A statement that finds the database's volume full reads as a full work folder (not enough free
// space); any other failure stays a database failure.
TEST_F(PackageStateTest, AFullVolumeIsNoRoomRatherThanADatabaseFailure)
{
    // Capping the page count at the current size makes any statement that needs a new page fail as
    // on a full disk, and a 200000-character version cannot fit in the existing pages.
    const std::string pages = Value("PRAGMA page_count");
    ASSERT_TRUE(m_db.ExecuteNonQuery(("PRAGMA max_page_count = " + pages).c_str()));
    const int full = m_db.SetVersion(std::string(200000, 'v'));
    ASSERT_NE(full, kDbOk);
    EXPECT_EQ(m_db.FailureError(full), TaskError::Make(kTaskErrorIo, kTaskCodeWorkFolderFull));
    EXPECT_EQ(StatusCodeFromTaskError(m_db.FailureError(full)), kStatusNoSpace);

    // A missing table is a different failure, so it maps to the database error kind carrying the
    // statement's own code.
    Exec("DROP TABLE app_info");
    const int broken = m_db.SetPlatform("x");
    EXPECT_EQ(m_db.FailureError(broken), TaskError::Make(kTaskErrorDatabase, kDbStatementFailed));
    EXPECT_EQ(StatusCodeFromTaskError(m_db.FailureError(broken)), kStatusDatabaseFailed);
}

TEST(PackageStateClosedTest, EveryOperationNeedsAnOpenDatabase)
{
    // Init is never called, so every operation below must answer kDbNotOpen.
    PackageDatabase db(nullptr);
    std::vector<Package> packages;
    std::string text;
    const std::function<int()> operations[] = {
        [&] { return db.GetPackagesByStatus(2, packages); },
        [&] { return db.GetPackagesByIds({1}, packages); },
        [&] { return db.SetPackageStatus(1, 2); },
        [&] { return db.SetPackageOperation(1, 2); },
        [&] { return db.SetFileInstalled(1); },
        [&] { return db.SetFileRemoved(1); },
        [&] { return db.CommitPackageState(Package()); },
        [&] { return db.GetPlatform(text); },
        [&] { return db.SetBrand("b"); },
        [&] { return db.SetUpdaterState(1); },
        [&] { return db.SetApplicationFromInstalled(); },
    };
    for (const auto& operation : operations)
        EXPECT_EQ(operation(), kDbNotOpen);
}

} // namespace
} // namespace updaterlib::test
