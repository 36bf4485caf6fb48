/*
 * Tests PackageDatabase::UpdateDatabase, which merges a parsed update catalogue of groups and
 * packages into the package tables. Each test parses an XML catalogue from the test data folder
 * and merges it into a database opened in a fresh temporary folder. It then reads the tables back
 * with raw SQL through RawDb, sometimes after editing rows or the parsed records. Together the
 * tests fix what a repeated merge may write and how installed or prepared packages keep their
 * state. They also cover what happens to dropped packages and groups, and that a failing merge
 * leaves every table as it was.
 */
#include "PackageDbTestSupport.h"

#include "updaterlib/Md5Hex.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace updaterlib::test
{
namespace
{

using common::debug::LevelError;

const std::string kDataDir = std::string(TV_TEST_DATA_DIR) + "/updaterlib/";

struct Catalogue
{
    std::vector<Group> groups;
    std::vector<Package> packages;
};

// EXPECT rather than ASSERT: a file that fails to parse still returns whatever the parser holds,
// and the test goes on.
Catalogue Parse(const std::string& file)
{
    PackageParser parser;
    EXPECT_TRUE(parser.ParseFile(kDataDir + file));
    return {parser.GetGroups(), parser.GetPackages()};
}

// Returns a reference so callers edit the catalogue in place; an unknown name throws, which gtest
// reports as a failure of the test.
Package& Named(Catalogue& catalogue, const std::string& name)
{
    const auto found = std::find_if(catalogue.packages.begin(), catalogue.packages.end(),
                                    [&name](const Package& package) { return package.name == name; });
    if (found == catalogue.packages.end())
        throw std::runtime_error("no package " + name);
    return *found;
}

class CatalogueMergeTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(m_db.Init(nullptr, m_folder.Path()), kDbOk); }

    // Groups and packages go in together as one call, the shape every merge below uses.
    int Merge(const Catalogue& catalogue) { return m_db.UpdateDatabase(catalogue.groups, catalogue.packages); }

    // The whole file, with a top-level group's parent read the way the group lists read it.
    std::map<std::string, std::vector<std::string>> Dump()
    {
        RawDb raw(m_folder.File("packages"));
        std::map<std::string, std::vector<std::string>> dump = raw.Dump();
        // coalesce turns a NULL parent into -1, so the NULL the first merge writes and the -1 a
        // later merge writes compare equal in dumps.
        dump["rov_groups"] = raw.Rows("SELECT id, coalesce(parent, -1), name, translation, type, description, required "
                                      "FROM rov_groups ORDER BY id");
        return dump;
    }

    // Each call opens its own RawDb on the file, so it reads what m_db has written to the file
    // rather than going through m_db.
    std::string Value(const std::string& sql) { return RawDb(m_folder.File("packages")).Value(sql); }
    std::vector<std::string> Rows(const std::string& sql) { return RawDb(m_folder.File("packages")).Rows(sql); }
    // Goes through m_db's own connection, unlike the readers above.
    void Exec(const std::string& sql) { ASSERT_TRUE(m_db.ExecuteNonQuery(sql.c_str())); }

    // Members are built in declaration order: the folder first, then settings over its path, then
    // the database over the settings.
    TempFolder m_folder;
    FakeSettings m_settings{m_folder.Path()};
    PackageDatabase m_db{&m_settings};
    // Collects the PackageDb channel's messages for m_log.Contains.
    CaptureSink m_log{common::debug::channels::PackageDb};
};

TEST_F(CatalogueMergeTest, ParsedCatalogueLandsInTheTablesAndLoadsBack)
{
    const Catalogue catalogue = Parse("updates.xml");
    ASSERT_EQ(Merge(catalogue), kDbOk);

    EXPECT_EQ(Value("SELECT count(*) FROM rov_groups"), "8");
    // maps-europe-west is listed before its parent and still gets it.
    EXPECT_EQ(Value("SELECT p.name FROM rov_groups g JOIN rov_groups p ON p.id = g.parent "
                    "WHERE g.name = 'maps-europe-west'"),
              "maps-europe");
    // A top-level group keeps a NULL parent after a single merge.
    EXPECT_EQ(Value("SELECT parent FROM rov_groups WHERE name = 'maps'"), "<null>");
    // Each group is listed with itself and every group below it: maps gives four rows, and the
    // catalogue's groups give 13 in all.
    EXPECT_EQ(Rows("SELECT c.name FROM rov_recursive_groups r JOIN rov_groups g ON g.id = r.gid "
                   "JOIN rov_groups c ON c.id = r.contains WHERE g.name = 'maps' ORDER BY c.name"),
              (std::vector<std::string>{"maps", "maps-europe", "maps-europe-central", "maps-europe-west"}));
    EXPECT_EQ(Value("SELECT count(*) FROM rov_recursive_groups"), "13");
    // All packages start with the same status, operation and outdated flag.
    EXPECT_EQ(Rows("SELECT DISTINCT status || '/' || operation || '/' || outdated FROM rov_packages"),
              std::vector<std::string>{"1/1/0"});
    EXPECT_EQ(Value("SELECT count(*) FROM rov_package_files WHERE mode = 1"), "20");
    // 6442450944 is 6 GiB, beyond the 32-bit range, so the size is kept whole.
    EXPECT_EQ(Value("SELECT size FROM rov_packages WHERE name = 'map-france'"), "6442450944");
    EXPECT_EQ(Value("SELECT required FROM rov_groups WHERE name = 'application'"), "1");
    EXPECT_EQ(Value("SELECT count(*) FROM rov_group_contain_package_to_install"), "8");
    // Nothing is installed yet, so no group holds a package to uninstall.
    EXPECT_EQ(Value("SELECT count(*) FROM rov_group_contain_package_to_uninstall"), "0");

    std::vector<Package> loaded;
    ASSERT_EQ(m_db.GetPackagesByStatus(kPackageStatusAvailable, loaded), kDbOk);
    ASSERT_EQ(loaded.size(), 9u);
    // Pairs the first loaded package with the first parsed one, so the load order is taken to
    // follow the catalogue's order.
    const Package& app = loaded[0];
    const Package& parsed = catalogue.packages[0];
    EXPECT_EQ(app.name, parsed.name);
    EXPECT_EQ(app.translation, parsed.translation);
    EXPECT_EQ(app.description, parsed.description);
    EXPECT_TRUE(app.mandatory);
    EXPECT_EQ(app.size, parsed.size);
    EXPECT_EQ(app.skinWidth, -1);
    EXPECT_EQ(app.groups, std::vector<std::string>{"application"});
    ASSERT_EQ(app.files.size(), 3u);
    for (std::size_t i = 0; i < app.files.size(); ++i)
    {
        EXPECT_EQ(app.files[i].filePath, parsed.files[i].filePath);
        EXPECT_EQ(app.files[i].targetDir, parsed.files[i].targetDir);
        EXPECT_EQ(app.files[i].md5, parsed.files[i].md5);
        EXPECT_EQ(app.files[i].sourcePath, parsed.files[i].sourcePath);
        // Each loaded file carries the database id of its package.
        EXPECT_EQ(app.files[i].packageId, app.id);
    }
    const auto germany = std::find_if(loaded.begin(), loaded.end(), [](const Package& p) { return p.name == "map-germany"; });
    ASSERT_NE(germany, loaded.end());
    EXPECT_EQ(germany->mapFormat, 26);
    EXPECT_EQ(germany->mapProvider, 4);
    EXPECT_EQ(germany->mapRelease, 5);
    EXPECT_EQ(germany->countryCode, "DE");
    EXPECT_TRUE(germany->recommended);
}

TEST_F(CatalogueMergeTest, SameCatalogueAgainChangesNothing)
{
    const Catalogue catalogue = Parse("updates.xml");
    ASSERT_EQ(Merge(catalogue), kDbOk);
    // Marks one package and its files as installed, so the repeated merges must keep rows the
    // catalogue does not describe as they are.
    Exec("UPDATE rov_packages SET status = 4 WHERE name = 'map-czechia'");
    Exec("UPDATE rov_package_files SET mode = 5 WHERE pkgid = (SELECT id FROM rov_packages WHERE name = 'map-czechia')");
    const auto before = Dump();
    ASSERT_EQ(Merge(catalogue), kDbOk);
    // Two further merges in a row leave every table, as Dump reads it, unchanged.
    EXPECT_EQ(Dump(), before);
    ASSERT_EQ(Merge(catalogue), kDbOk);
    EXPECT_EQ(Dump(), before);
}

// Merging the catalogue again rewrites only the rows it changes: an unchanged catalogue costs reads
// alone, however many packages it lists.
TEST_F(CatalogueMergeTest, MergeAgainWritesOnlyWhatTheCatalogueChanges)
{
    struct Case
    {
        const char* name;
        std::function<void(Catalogue&)> edit;
        std::vector<std::string> writes;
    };
    // Each case edits the parsed catalogue and lists the trigger names the third merge must fire,
    // in order. A group named twice fires nothing, and a package listed twice with a changed copy
    // costs one update.
    const Case cases[] = {
        {"unchanged", [](Catalogue&) {}, {}},
        {"new description", [](Catalogue& c) { Named(c, "map-france").description = "Roads of France"; },
         {"rov_packages update"}},
        {"new download address",
         [](Catalogue& c) { Named(c, "voice-en-john").files[0].sourcePath = "https://mirror.example/john.voc"; },
         {"rov_package_files update"}},
        {"moved to another group", [](Catalogue& c) { Named(c, "map-france").groups = {"maps-europe-central"}; },
         {"rov_grouped_packages delete", "rov_grouped_packages insert"}},
        {"group named twice", [](Catalogue& c) { Named(c, "font-dejavu").groups.push_back("fonts"); }, {}},
        {"group renamed", [](Catalogue& c) { c.groups[0].translation = "Application"; }, {"rov_groups update"}},
        {"listed twice, the second time changed",
         [](Catalogue& c)
         {
             // A copy, so the second listing differs from the first while the first stays in
             // place.
             Package again = Named(c, "map-france");
             again.description = "Roads of France";
             c.packages.push_back(again);
         },
         {"rov_packages update"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each case starts from a new database file, so one case's triggers and writes cannot
        // reach the next.
        m_db.Close();
        ASSERT_TRUE(std::filesystem::remove(m_folder.File("packages")));
        ASSERT_EQ(m_db.Init(nullptr, m_folder.Path()), kDbOk);
        Catalogue catalogue = Parse("updates.xml");
        // The second merge turns the top-level groups' parents from NULL to -1; from then on the
        // tables stay as they are.
        ASSERT_EQ(Merge(catalogue), kDbOk);
        ASSERT_EQ(Merge(catalogue), kDbOk);
        // Created after the two merges, so only the third merge is recorded. There are 15
        // triggers, one per table and operation, and rowid keeps their firing order.
        Exec("CREATE TABLE writes (what TEXT)");
        for (const char* table : {"rov_packages", "rov_package_files", "rov_grouped_packages", "rov_groups",
                                  "rov_recursive_groups"})
        {
            for (const char* operation : {"insert", "update", "delete"})
            {
                const std::string what = std::string(table) + " " + operation;
                // The trigger name holds a space, hence the double quotes.
                Exec("CREATE TRIGGER \"" + what + "\" AFTER " + operation + " ON " + table +
                     " BEGIN INSERT INTO writes VALUES ('" + what + "'); END");
            }
        }
        test.edit(catalogue);
        const auto before = Dump();
        ASSERT_EQ(Merge(catalogue), kDbOk);
        EXPECT_EQ(Rows("SELECT what FROM writes ORDER BY rowid"), test.writes);
        // Only an empty write list promises identical tables; any recorded write changes the dump.
        if (test.writes.empty())
        {
            EXPECT_EQ(Dump(), before);
        }
    }
}

TEST_F(CatalogueMergeTest, NewAppVersionOutdatesTheInstalledOneKeepingItsState)
{
    ASSERT_EQ(Merge(Parse("updates.xml")), kDbOk);
    // Marks the application and one map, with their files, as installed before the upgrade
    // catalogue is merged.
    Exec("UPDATE rov_packages SET status = 4 WHERE name IN ('tarvessa', 'map-germany')");
    Exec("UPDATE rov_package_files SET mode = 5 WHERE pkgid IN (SELECT id FROM rov_packages WHERE status = 4)");
    const std::string oldAppId = Value("SELECT id FROM rov_packages WHERE name = 'tarvessa'");

    ASSERT_EQ(Merge(Parse("updates-upgrade.xml")), kDbOk);

    // The installed 2.4.1 stays with its status, now outdated and no longer mandatory, beside the
    // new 2.5.0 at the starting status.
    EXPECT_EQ(Rows("SELECT version, status, operation, outdated, mandatory FROM rov_packages WHERE name = 'tarvessa' "
                   "ORDER BY version"),
              (std::vector<std::string>{"2.4.1|4|1|1|0", "2.5.0|1|1|0|1"}));
    // All three files of the old version keep their installed mode.
    EXPECT_EQ(Value("SELECT count(*) FROM rov_package_files WHERE pkgid = " + oldAppId + " AND mode = 5"), "3");
    // Not on the target: the old version goes with its files.
    EXPECT_EQ(Rows("SELECT version FROM rov_packages WHERE name = 'app-data'"), std::vector<std::string>{"2.5.0"});
    EXPECT_EQ(Value("SELECT count(*) FROM rov_packages WHERE name = 'voice-de-anna'"), "0");
    // Neither files nor group memberships are left pointing at removed packages.
    EXPECT_EQ(Value("SELECT count(*) FROM rov_package_files WHERE pkgid NOT IN (SELECT id FROM rov_packages)"), "0");
    EXPECT_EQ(Value("SELECT count(*) FROM rov_grouped_packages WHERE pkgid NOT IN (SELECT id FROM rov_packages)"), "0");
    // Same version, new description data; the installed state stays.
    EXPECT_EQ(Value("SELECT status || '/' || map_release || '/' || outdated FROM rov_packages WHERE name = 'map-germany'"),
              "4/6/0");
    EXPECT_EQ(Rows("SELECT g.name FROM rov_group_contain_package_to_uninstall v JOIN rov_groups g ON g.id = v.id "
                   "ORDER BY g.name"),
              (std::vector<std::string>{"application", "maps", "maps-europe", "maps-europe-west"}));

    // The application record takes the installed version, not the newer one from the catalogue.
    ASSERT_EQ(m_db.SetApplicationFromInstalled(), kDbOk);
    EXPECT_EQ(Value("SELECT version FROM app_info"), "2.4.1");

    const int32_t newAppId = std::stoi(Value("SELECT id FROM rov_packages WHERE name = 'tarvessa' AND version = '2.5.0'"));
    std::vector<Package> chosen;
    // Choosing to install 2.5.0 also sets an operation on 2.4.1, so two packages come back.
    ASSERT_EQ(m_db.SetPackagesOperations({{newAppId, kPackageOperationInstall}}, chosen), kDbOk);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(Rows("SELECT version || '/' || operation FROM rov_packages WHERE name = 'tarvessa' ORDER BY version"),
              (std::vector<std::string>{"2.4.1/2", "2.5.0/4"}));
}

TEST_F(CatalogueMergeTest, ServerCorrectionsReachPackagesNotYetOnTheirWay)
{
    Catalogue catalogue = Parse("updates.xml");
    ASSERT_EQ(Merge(catalogue), kDbOk);
    // Marks map-germany and its files as prepared, which the later checks rely on.
    Exec("UPDATE rov_packages SET status = 3 WHERE name = 'map-germany'");
    Exec("UPDATE rov_package_files SET mode = 4 WHERE pkgid = (SELECT id FROM rov_packages WHERE name = 'map-germany')");
    const std::string germanyMd5 = Value("SELECT md5 FROM rov_package_files WHERE file_path = 'germany.map'");

    // Every edit below is a correction the next merge must carry into the tables, except where the
    // package is already prepared.
    HexToMd5("00112233445566778899aabbccddeeff", Named(catalogue, "map-france").files[0]);
    Named(catalogue, "map-france").size = 123;
    Named(catalogue, "font-dejavu").files.pop_back();
    PackageFile extra;
    extra.filePath = "day.skin";
    extra.targetDir = "skins";
    extra.sourcePath = "https://updates.tarvessa.example/files/3.1/skins/day.skin";
    Named(catalogue, "skin-800x480").files.push_back(extra);
    Named(catalogue, "voice-en-john").files[0].sourcePath = "https://mirror.example/john.voc";
    Package& germany = Named(catalogue, "map-germany");
    HexToMd5("ffeeddccbbaa99887766554433221100", germany.files[0]);
    germany.files[0].sourcePath = "https://mirror.example/germany.map";
    germany.size = 1;
    // Read before the merge, so the check below shows the row was changed in place, not replaced.
    const std::string johnFileId = Value("SELECT id FROM rov_package_files WHERE file_path = 'john.voc'");

    ASSERT_EQ(Merge(catalogue), kDbOk);

    EXPECT_EQ(Value("SELECT md5 || '/' || mode FROM rov_package_files WHERE file_path = 'france.map'"),
              "00112233445566778899aabbccddeeff/1");
    // The new size replaces the old one for a package that is not prepared.
    EXPECT_EQ(Value("SELECT size FROM rov_packages WHERE name = 'map-france'"), "123");
    EXPECT_EQ(Rows("SELECT file_path FROM rov_package_files f JOIN rov_packages p ON p.id = f.pkgid "
                   "WHERE p.name = 'font-dejavu'"),
              std::vector<std::string>{"DejaVuSans.ttf"});
    // The added file comes after the existing ones when ordered by id, so it is a new row.
    EXPECT_EQ(Rows("SELECT file_path FROM rov_package_files f JOIN rov_packages p ON p.id = f.pkgid "
                   "WHERE p.name = 'skin-800x480' ORDER BY f.id"),
              (std::vector<std::string>{"night.skin", "night-icons.dat", "day.skin"}));
    // A changed address alone keeps the row.
    EXPECT_EQ(Value("SELECT id || ' ' || source_path FROM rov_package_files WHERE file_path = 'john.voc'"),
              johnFileId + " https://mirror.example/john.voc");
    // A prepared package keeps what was verified; only the address follows.
    EXPECT_EQ(Value("SELECT md5 || ' ' || mode || ' ' || source_path FROM rov_package_files "
                    "WHERE file_path = 'germany.map'"),
              germanyMd5 + " 4 https://mirror.example/germany.map");
    // The prepared package also keeps its old size, not the 1 from the catalogue.
    EXPECT_EQ(Value("SELECT size FROM rov_packages WHERE name = 'map-germany'"), "734003200");
}

TEST_F(CatalogueMergeTest, DroppedPackagesAndEmptyGroups)
{
    Catalogue catalogue = Parse("updates.xml");
    ASSERT_EQ(Merge(catalogue), kDbOk);
    // Gives the application a status other than the starting one before it is dropped from the
    // catalogue.
    Exec("UPDATE rov_packages SET status = 2 WHERE name = 'tarvessa'");
    const std::string fontsId = Value("SELECT id FROM rov_groups WHERE name = 'fonts'");

    catalogue.packages.erase(std::remove_if(catalogue.packages.begin(), catalogue.packages.end(),
                                            [](const Package& p) { return p.name == "tarvessa" || p.name == "font-dejavu"; }),
                             catalogue.packages.end());
    Group lonely("lonely");
    lonely.parentName = "maps";
    catalogue.groups.push_back(lonely);
    ASSERT_EQ(Merge(catalogue), kDbOk);

    // The dropped application stays because of its status, but is no longer mandatory or outdated.
    EXPECT_EQ(Value("SELECT status || '/' || mandatory || '/' || outdated FROM rov_packages WHERE name = 'tarvessa'"),
              "2/0/0");
    // A dropped package still at its starting status is deleted.
    EXPECT_EQ(Value("SELECT count(*) FROM rov_packages WHERE name = 'font-dejavu'"), "0");
    // fonts lost its only package and is removed; lonely holds no package and is never kept.
    EXPECT_EQ(Value("SELECT count(*) FROM rov_groups WHERE name IN ('fonts', 'lonely')"), "0");
    EXPECT_EQ(Value("SELECT count(*) FROM rov_recursive_groups WHERE gid = " + fontsId + " OR contains = " + fontsId), "0");
    EXPECT_EQ(Value("SELECT count(*) FROM rov_recursive_groups WHERE gid NOT IN (SELECT id FROM rov_groups) "
                    "OR contains NOT IN (SELECT id FROM rov_groups)"),
              "0");
    // application stays because the kept application row still belongs to it.
    EXPECT_EQ(Value("SELECT count(*) FROM rov_groups WHERE name = 'application'"), "1");
}

TEST_F(CatalogueMergeTest, FailingMergeLeavesEveryTableAsItWas)
{
    struct Case
    {
        const char* name;
        std::function<void(Catalogue&)> spoil;
        const char* logged;
    };
    const Case cases[] = {
        {"package names an unknown group",
         [](Catalogue& c) { c.packages.back().groups.push_back("no-such-group"); }, "Failed to find group id."},
        {"parent cycle",
         [](Catalogue& c) {
             Group a("cycle-a");
             a.parentName = "cycle-b";
             Group b("cycle-b");
             b.parentName = "cycle-a";
             c.groups.push_back(a);
             c.groups.push_back(b);
             c.packages.back().groups.push_back("cycle-a");
         },
         "Sqlite error: UNIQUE constraint failed"},
        {"group is its own parent",
         [](Catalogue& c) { c.groups[1].parentName = c.groups[1].name; }, "Sqlite error: UNIQUE constraint failed"},
    };
    const Catalogue good = Parse("updates.xml");
    ASSERT_EQ(Merge(good), kDbOk);
    // Gives the database a non-starting status, so a partial write by a failing merge would show
    // in the dump.
    Exec("UPDATE rov_packages SET status = 4 WHERE name = 'map-france'");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Catalogue bad = Parse("updates-upgrade.xml");
        c.spoil(bad);
        const auto before = Dump();
        // Each spoiled upgrade catalogue fails as a whole, with the tables, as Dump reads them,
        // exactly as before the call.
        EXPECT_EQ(Merge(bad), kDbStatementFailed);
        EXPECT_EQ(Dump(), before);
        EXPECT_TRUE(m_log.Contains(LevelError, c.logged));
        // No transaction may be left open after the failure.
        EXPECT_FALSE(m_db.InTransaction());
    }
    // A clean merge afterwards succeeds, so none of the failures left the database unusable.
    EXPECT_EQ(Merge(Parse("updates-upgrade.xml")), kDbOk);
}

TEST_F(CatalogueMergeTest, RecordsThatDoNotComeFromTheParserAreCheckedToo)
{
    Catalogue catalogue = Parse("updates.xml");
    // A target folder that climbs out of its root drops this one package from the merge, with a
    // logged error, while the rest is merged.
    Named(catalogue, "font-dejavu").files[0].targetDir = "../../etc";
    // The second naming of the same group collapses into one membership row.
    Named(catalogue, "voice-en-john").groups.push_back("voices"); // named twice: one membership
    ASSERT_EQ(Merge(catalogue), kDbOk);
    EXPECT_EQ(Value("SELECT count(*) FROM rov_packages WHERE name = 'font-dejavu'"), "0");
    EXPECT_TRUE(m_log.Contains(LevelError, "Package 'font-dejavu' version '2.37' left out of the merge"));
    EXPECT_EQ(Value("SELECT count(*) FROM rov_grouped_packages gp JOIN rov_packages p ON p.id = gp.pkgid "
                    "WHERE p.name = 'voice-en-john'"),
              "1");
}

TEST_F(CatalogueMergeTest, ClosedDatabaseRefusesTheMerge)
{
    // Never given Init, so the merge must stop before touching any table.
    PackageDatabase closed(&m_settings);
    EXPECT_EQ(closed.UpdateDatabase({}, {}), kDbNotOpen);
}

} // namespace
} // namespace updaterlib::test
