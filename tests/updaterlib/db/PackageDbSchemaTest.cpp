/*
 * Checks that PackageDatabase::Init creates a missing package database file, upgrades or refuses
 * stored schema versions, rebuilds damaged files, and reports failures both by return code and on
 * the log. Most tests first arrange the file with RawDb, often through WriteSchemaVersion, and
 * close that handle. They then run Init on a fresh PackageDatabase and close it before reopening
 * the file with RawDb to inspect app_info, tables, views and indexes. The fixture shares one
 * temporary folder between the settings and the expected file path. It also captures the PackageDb
 * log channel, so messages can be matched by level and text.
 */
#include "PackageDbTestSupport.h"
#include "SchemaFiles.h"

#include "libs/data/sqlite/Command.h"
#include "updaterlib/PackageDatabase.h"

#include <gtest/gtest.h>

namespace updaterlib::test
{
namespace
{

using common::debug::LevelError;

class PackageDbSchemaTest : public ::testing::Test
{
protected:
    // The file name the database is expected to use inside the work folder, matching the
    // '/packages' suffix that GetPath returns in the tests below.
    std::string DbPath() const { return m_folder.File("packages"); }

    // Declared before m_settings because members initialise in declaration order and m_settings
    // takes this folder's path.
    TempFolder m_folder;
    FakeSettings m_settings{m_folder.Path()};
    // Registered on construction, so messages from every PackageDatabase made in a test are kept
    // until the fixture is destroyed.
    CaptureSink m_log{common::debug::channels::PackageDb};
};

std::vector<std::string> Columns(RawDb& db, const std::string& table)
{
    std::vector<std::string> names;
    for (const std::string& row : db.Rows("SELECT name FROM pragma_table_info('" + table + "')"))
        names.push_back(row);
    return names;
}

TEST_F(PackageDbSchemaTest, MissingFileIsCreatedAtTheCurrentVersion)
{
    PackageDatabase db(&m_settings);
    // A null localization config is passed, and the file does not exist yet, so Init has to create
    // it.
    ASSERT_EQ(db.Init(nullptr, m_folder.Path()), kDbOk);
    EXPECT_EQ(db.GetPath(), m_folder.Path() + "/packages");

    RawDb raw(DbPath());
    // One app_info row joined by '|': db_version 5, updater_state -1 and a NULL version, which
    // RawDb shows as '<null>'.
    EXPECT_EQ(raw.Rows("SELECT db_version, updater_state, version FROM app_info"),
              std::vector<std::string>{"5|-1|<null>"});
    EXPECT_EQ(Columns(raw, "rov_packages"),
              (std::vector<std::string>{"id", "name", "mandatory", "translation", "description", "version", "type",
                                        "status", "operation", "size", "skin_width", "skin_height", "skin_density",
                                        "voice_speaker", "voice_lang", "outdated", "country_code", "map_format",
                                        "recommended", "map_provider", "map_release"}));
    EXPECT_EQ(Columns(raw, "rov_groups"),
              (std::vector<std::string>{"id", "parent", "name", "translation", "type", "description", "required"}));
    // Only the two views exist; ORDER BY name makes the comparison independent of creation order.
    EXPECT_EQ(raw.Rows("SELECT name FROM sqlite_master WHERE type='view' ORDER BY name"),
              (std::vector<std::string>{"rov_group_contain_package_to_install", "rov_group_contain_package_to_uninstall"}));
    EXPECT_EQ(Columns(raw, "rov_recursive_groups"), (std::vector<std::string>{"gid", "contains"}));
}

TEST_F(PackageDbSchemaTest, EmptyFolderMeansTheDownloadFolderOfTheSettings)
{
    PackageDatabase db(&m_settings);
    // FakeSettings returns the same temporary folder for every path it offers, so this shows the
    // file lands in the settings' folder without telling which of those paths is read.
    ASSERT_EQ(db.Init(nullptr, ""), kDbOk);
    EXPECT_EQ(db.GetPath(), m_folder.Path() + "/packages");
    EXPECT_TRUE(std::filesystem::exists(DbPath()));
}

// Every stored version either climbs to 5 in one Init, keeping its rows, or is refused unchanged.
TEST_F(PackageDbSchemaTest, EachStoredVersionIsUpgradedOrRefused)
{
    struct Case
    {
        int stored;
        int result;
        int versionAfter;
    };
    // Stored 0 and 6 are refused and keep their number; 1 to 4 are upgraded and 5 is already
    // current, so all of those end at 5.
    const Case cases[] = {{0, kDbUpgradeFailed, 0}, {1, kDbOk, 5}, {2, kDbOk, 5}, {3, kDbOk, 5},
                          {4, kDbOk, 5},            {5, kDbOk, 5}, {6, kDbUpgradeFailed, 6}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("stored version " + std::to_string(c.stored));
        // Each case starts from a fresh file, so one case's upgrade cannot carry into the next.
        std::filesystem::remove(DbPath());
        WriteSchemaVersion(DbPath(), c.stored);
        std::map<std::string, std::vector<std::string>> before;
        {
            // Scoped so this connection is closed before PackageDatabase opens the same file.
            RawDb raw(DbPath());
            raw.Exec("INSERT INTO rov_packages (name, version, type, status, size) VALUES ('map-a', '1', 3, 4, 5)");
            // A snapshot of every table, view and the schema, compared with the file after a
            // refused Init.
            before = raw.Dump();
        }
        PackageDatabase db(&m_settings);
        EXPECT_EQ(db.Init(nullptr, m_folder.Path()), c.result);
        // Closed before RawDb reopens the file, so the checks read what Init left on disk.
        db.Close();

        RawDb raw(DbPath());
        EXPECT_EQ(raw.Value("SELECT db_version FROM app_info"), std::to_string(c.versionAfter));
        // The row inserted before Init must survive in every case, whether the file was upgraded
        // or refused.
        EXPECT_EQ(raw.Rows("SELECT name, version, type, status, size FROM rov_packages"),
                  std::vector<std::string>{"map-a|1|3|4|5"});
        if (c.result != kDbOk)
        {
            // A refused file must match its snapshot in rows and schema, so refusing changes
            // nothing.
            EXPECT_EQ(raw.Dump(), before);
            EXPECT_TRUE(m_log.Contains(LevelError, "Incompatible database version " + std::to_string(c.stored) + "."));
        }
        else
        {
            // map_release is the last column of rov_packages in a freshly created file, so its
            // presence shows the upgrade reached the current layout.
            EXPECT_EQ(raw.Value("SELECT count(*) FROM pragma_table_info('rov_packages') WHERE name='map_release'"), "1");
        }
    }
}

TEST_F(PackageDbSchemaTest, FileWithoutVersionRowIsRebuiltAndStaysCurrent)
{
    // Every later object exists already: the rebuild must not trip over them and stick at version 1.
    WriteSchemaVersion(DbPath(), 5, false);
    {
        RawDb raw(DbPath());
        // A group row that the rebuild is expected to discard; the count of 0 at the end shows the
        // tables were recreated, not kept.
        raw.Exec("INSERT INTO rov_groups (name) VALUES ('maps')");
    }
    // A second Init on the rebuilt file must open it as current, without rebuilding or failing
    // again.
    for (int run = 0; run < 2; ++run)
    {
        PackageDatabase db(&m_settings);
        ASSERT_EQ(db.Init(nullptr, m_folder.Path()), kDbOk);
    }
    RawDb raw(DbPath());
    EXPECT_EQ(raw.Value("SELECT db_version FROM app_info"), "5");
    EXPECT_EQ(raw.Value("SELECT count(*) FROM rov_groups"), "0");
}

TEST_F(PackageDbSchemaTest, EmptyVersionTableGivesSeven)
{
    WriteSchemaVersion(DbPath(), 5);
    {
        RawDb raw(DbPath());
        raw.Exec("DELETE FROM app_info");
    }
    PackageDatabase db(&m_settings);
    // app_info exists but holds no row, which Init reports as kDbNoRowToSet.
    EXPECT_EQ(db.Init(nullptr, m_folder.Path()), kDbNoRowToSet);
    EXPECT_TRUE(m_log.Contains(LevelError, "Wrong number of records in app_info table."));
}

TEST_F(PackageDbSchemaTest, FailingUpgradeStepKeepsThePreviousVersion)
{
    WriteSchemaVersion(DbPath(), 3);
    {
        RawDb raw(DbPath());
        // Adding country_code by hand makes the version-4 step fail with a duplicate column, as
        // the logged query shows.
        raw.Exec("ALTER TABLE rov_packages ADD country_code TEXT");
    }
    PackageDatabase db(&m_settings);
    EXPECT_EQ(db.Init(nullptr, m_folder.Path()), kDbUpgradeFailed);
    db.Close();
    RawDb raw(DbPath());
    // The stored version stays 3 and no map_format column appears.
    EXPECT_EQ(raw.Value("SELECT db_version FROM app_info"), "3");
    EXPECT_EQ(raw.Value("SELECT count(*) FROM pragma_table_info('rov_packages') WHERE name='map_format'"), "0");
    EXPECT_TRUE(m_log.Contains(LevelError, "Failed to upgrade package database to version 4 on query ALTER TABLE "
                                           "rov_packages ADD country_code TEXT"));
    EXPECT_TRUE(m_log.Contains(LevelError, "Sqlite error: duplicate column name: country_code on query"));
}

TEST_F(PackageDbSchemaTest, UnreadableFilesAreReported)
{
    PackageDatabase missingFolder(&m_settings);
    // A path under folders that do not exist cannot be opened, and the log names the full file
    // path.
    EXPECT_EQ(missingFolder.Init(nullptr, m_folder.File("no/such/folder")), kDbOpenFailed);
    EXPECT_TRUE(m_log.Contains(LevelError, "Failed to open package database '" + m_folder.File("no/such/folder") +
                                               "/packages'."));

    // 4096 bytes of text: SQLite opens such a file and fails only on the first statement, so Init
    // reports a statement failure on its sqlite_master check.
    m_folder.Write("packages", std::string(4096, 'x'));
    PackageDatabase garbage(&m_settings);
    EXPECT_EQ(garbage.Init(nullptr, m_folder.Path()), kDbStatementFailed);
    EXPECT_TRUE(m_log.Contains(LevelError, "Failed to check sqlite_master."));
}

TEST_F(PackageDbSchemaTest, ViewsListEachGroupOnceAlsoInFilesOfEarlierBuilds)
{
    WriteSchemaVersion(DbPath(), 5);
    {
        RawDb raw(DbPath());
        // Group 1 contains groups 1 and 2, and group 2 contains itself. Packages 1 to 3 sit in
        // group 2 and package 4 in group 1, so package 2's group is reached by two paths.
        raw.Exec("INSERT INTO rov_groups (id, name) VALUES (1, 'maps'), (2, 'europe');"
                 "INSERT INTO rov_recursive_groups VALUES (1, 1), (1, 2), (2, 2);"
                 "INSERT INTO rov_packages (id, name, version, type, status) VALUES (1, 'a', '1', 3, 1), "
                 "(2, 'b', '1', 3, 1), (3, 'c', '1', 3, 4), (4, 'd', '1', 3, 3);"
                 "INSERT INTO rov_grouped_packages VALUES (1, 2), (2, 2), (3, 2), (4, 1);");
        // In the version-5 file as written, the install view returns 4 rows for these two groups.
        ASSERT_EQ(raw.Rows("SELECT id FROM rov_group_contain_package_to_install").size(), 4u);
    }
    PackageDatabase db(&m_settings);
    ASSERT_EQ(db.Init(nullptr, m_folder.Path()), kDbOk);
    db.Close();
    RawDb raw(DbPath());
    // After Init each group appears once in both views, so Init must replace the older file's
    // views.
    EXPECT_EQ(raw.Rows("SELECT id FROM rov_group_contain_package_to_install ORDER BY id"),
              (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(raw.Rows("SELECT id FROM rov_group_contain_package_to_uninstall ORDER BY id"),
              (std::vector<std::string>{"1", "2"}));
    // Only indexes whose names start with 'rov' followed by any one character match, so SQLite's
    // own sqlite_autoindex entries stay out.
    EXPECT_EQ(
        raw.Rows("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'rov_%' ORDER BY name"),
        (std::vector<std::string>{"rov_grouped_packages_pkgid", "rov_groups_parent",
                                  "rov_package_files_pkgid"}));
}

TEST_F(PackageDbSchemaTest, LanguageOfTheConfigurationOrdersTranslations)
{
    // Opens a fresh database with the given config and replaces all packages with three whose
    // translations sort differently by bytes and by German rules. It returns the translations in
    // the order the database sorts them.
    const auto order = [this](const localization::LocalizationConfig* config) {
        PackageDatabase db(&m_settings);
        EXPECT_EQ(db.Init(config, m_folder.Path()), kDbOk);
        EXPECT_TRUE(db.ExecuteNonQuery("DELETE FROM rov_packages; INSERT INTO rov_packages (name, version, type, "
                                       "translation) VALUES ('z', '1', 3, 'Zebra'), ('a', '1', 3, 'Apfel'), "
                                       "('o', '1', 3, 'Öl')"));
        std::vector<std::string> names;
        data::sqlite::Command select(db);
        EXPECT_TRUE(select.Create("SELECT translation FROM rov_packages ORDER BY translation"));
        while (select.GetRow())
            names.push_back(select.GetText(0));
        return names;
    };
    FakeLocalization german("german");
    // With the German config, Öl sorts after Apfel and before Zebra.
    EXPECT_EQ(order(&german), (std::vector<std::string>{"Apfel", "Öl", "Zebra"}));
    // With no config the order is by bytes: the UTF-8 encoding of Ö starts above every ASCII
    // letter, so Öl comes last.
    EXPECT_EQ(order(nullptr), (std::vector<std::string>{"Apfel", "Zebra", "Öl"}));
}

} // namespace
} // namespace updaterlib::test
