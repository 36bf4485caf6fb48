/*
 * Exercises FavCat, a category of favourite points kept in one SQLite file: the schema and default
 * settings written by _CreateTables, Open's refusal of files that are not categories, its upgrade
 * of older versions, settings written only when they change, home/work names and map-POI codes
 * taken from the name, display names, and SetName moving the file. Create and Opened return owned
 * instances; the results are checked through a separate connection via favorites_test::Query,
 * ExecSql and UserVersion. Refused opens and renames are also checked by comparing the file's
 * bytes before and after.
 */
#include "FavoritesTestSupport.h"

#include "libs/common/eventloop/NotifiedBase.h"
#include "libs/common/string/StringCrc32.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "velmarlib/favorites/FavCat.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace
{

using common::string::Utf8String;
using favorites_test::ExecSql;
using favorites_test::Query;
using favorites_test::UserVersion;
using tv::test::ReadFile;
using tv::test::TempFolder;
using velmarlib::favorites::FavCat;
using Rows = std::vector<std::string>;

// A new category file created by the library.
std::unique_ptr<FavCat> Create(const std::string& path)
{
    // SetPath then _CreateTables writes a fresh schema at path; a failure is reported, but the
    // object is still returned.
    auto category = std::make_unique<FavCat>();
    category->SetPath(Utf8String(path.c_str()));
    EXPECT_TRUE(category->_CreateTables()) << path;
    return category;
}

std::unique_ptr<FavCat> Opened(const std::string& path)
{
    auto category = std::make_unique<FavCat>();
    // Open reads an existing file; a failure is reported without stopping the caller.
    EXPECT_TRUE(category->Open(Utf8String(path.c_str()))) << path;
    return category;
}

TEST(FavCatTest, NewCategoryFileHasTheSchemaAndDefaults)
{
    TempFolder temp;
    const std::string path = temp.File("Fuel stops.db");
    // reset closes the category so the following queries see its finished file.
    Create(path).reset();

    // Files written as versions 1 to 3 are upgraded to this same version 4 further down.
    EXPECT_EQ(UserVersion(path), 4);
    EXPECT_EQ(Query(path, "select name from sqlite_master where type='index' order by name"),
              (Rows{"id", "name", "pos"}));
    // catName defaults to the file name; the stored icon_ident 895059237 is 0x35598525, and voice
    // is stored as 0.
    EXPECT_EQ(Query(path, "select id, icon_name, icon_ident, icon, visible, audible, range, voice, catType, "
                          "catName, catPriority, version from opt"),
              Rows{"1||895059237|NULL|1|0|500|0|0|Fuel stops|0|4"});
    EXPECT_EQ(Query(path, "select group_concat(name, ',') from pragma_table_info('fav')"),
              Rows{"id,sname,name,comments,lat,lon,address,phone,mail,web,type"});
    EXPECT_EQ(Query(path, "select group_concat(name, ',') from pragma_table_info('images')"),
              Rows{"id,icon_name,icon_ident,icon,icon_size"});

    const std::unique_ptr<FavCat> category = Opened(path);
    EXPECT_EQ(category->GetCatName(), "Fuel stops");
    EXPECT_TRUE(category->IsVisible());
    EXPECT_FALSE(category->IsAudible());
    EXPECT_EQ(category->GetRange(), 500);
    // The file holds voice 0, but the getter reports this value; the settings case below shows the
    // same after writing 0.
    EXPECT_EQ(category->GetVoice(), 0xABD37768u);
    EXPECT_EQ(category->GetIconIdent(), 0x35598525u);
    EXPECT_TRUE(category->GetSupplierCode().empty());
}

// An import's category: the import's warning sound, and a progress signal of the given thread.
TEST(FavCatTest, AnImportsCategoryPublishesOnItsOwnersThread)
{
    // Stands in for an event loop: PostMsg records the message id and deletes the event it was
    // given, so each published event is freed here.
    struct Loop : common::eventloop::NotifiedBase
    {
        bool PostMsg(std::uint32_t message, intptr_t event, uintptr_t) override
        {
            posted.push_back(message);
            delete reinterpret_cast<common::eventloop::Event*>(event);
            return true;
        }
        std::vector<std::uint32_t> posted;
    } loop;
    TempFolder temp;
    const std::string path = temp.File("Imported");
    {
        // A FavCat built with an owner takes the import voice, and its progress signal belongs to
        // that owner.
        FavCat imported(&loop);
        EXPECT_EQ(imported.GetVoice(), velmarlib::favorites::kImportVoice);
        EXPECT_EQ(imported.GetProgressSignal().GetOwner(), &loop);
        EXPECT_TRUE(imported.GetProgressSignal().Publish(new common::eventloop::Event()));
        // Publish posted exactly one message to the loop.
        EXPECT_EQ(loop.posted, std::vector<std::uint32_t>{1027});
        imported.SetPath(Utf8String(path.c_str()));
        ASSERT_TRUE(imported._CreateTables());
    }
    // The voice column is read back as a signed 32-bit number, so the constant is compared after
    // an int32 cast.
    EXPECT_EQ(Query(path, "select voice from opt"),
              Rows{std::to_string(static_cast<std::int32_t>(velmarlib::favorites::kImportVoice))});
    // Without an owner the signal has none and the voice stays 0 until a file is opened.
    EXPECT_EQ(FavCat().GetProgressSignal().GetOwner(), nullptr);
    EXPECT_EQ(FavCat().GetVoice(), 0u);

    // Delete closes and frees a category held by pointer: nothing of the folder stays open.
    auto* open = new FavCat();
    ASSERT_TRUE(open->Open(Utf8String(path.c_str())));
    // Lists the files held open under the folder, so it shows whether Delete closed the database.
    ASSERT_EQ(favorites_test::OpenFilesUnder(temp.Path()), Rows{"Imported"});
    FavCat::Delete(open);
    // Delete accepts nullptr.
    FavCat::Delete(nullptr);
    EXPECT_EQ(favorites_test::OpenFilesUnder(temp.Path()), Rows{});
}

TEST(FavCatTest, CreateTablesEmptiesAnExistingFileAndNamesItAfterTheFile)
{
    TempFolder temp;
    const std::string path = temp.File("Old.tsv");
    // The point is written, then _CreateTables on the same path must drop it.
    Create(path)->InsertPoint(favorites_test::PointAt("gone", 10, 50));
    auto again = std::make_unique<FavCat>();
    again->SetPath(Utf8String(path.c_str()));
    ASSERT_TRUE(again->_CreateTables());
    EXPECT_EQ(again->CountMatching(""), 0);
    // The name comes from the file name with its extension removed: "Old.tsv" becomes "Old".
    EXPECT_EQ(again->GetCatName(), "Old");
}

TEST(FavCatTest, SettingsAreStoredOnlyWhenChanged)
{
    TempFolder temp;
    const std::string path = temp.File("Cafes");
    {
        const std::unique_ptr<FavCat> category = Create(path);
        category->SetVisible(false);
        category->SetAudible(true);
        category->SetVoice(0x1234);
    }
    // 0x1234 is stored as 4660.
    EXPECT_EQ(Query(path, "select visible, audible, voice from opt"), Rows{"0|1|4660"});
    {
        const std::unique_ptr<FavCat> category = Opened(path);
        // SQLite counts the rows each statement of the connection wrote, even with the values they had.
        const auto changes = [&category] { return sqlite3_total_changes(category->GetHandle()); };
        EXPECT_FALSE(category->IsVisible());
        EXPECT_TRUE(category->IsAudible());
        const int before = changes();
        category->SetVisible(false);
        category->SetAudible(true);
        category->SetVoice(0x1234);
        EXPECT_EQ(changes(), before) << "unchanged settings write nothing";
        // A real change writes exactly one row.
        category->SetVoice(0);
        EXPECT_EQ(changes(), before + 1);
    }
    EXPECT_EQ(Query(path, "select voice from opt"), Rows{"0"});
    // The stored 0 is reported as the default voice again after reopening.
    EXPECT_EQ(Opened(path)->GetVoice(), 0xABD37768u);
}

TEST(FavCatTest, OpenReadsHomeAndWorkNamesAndMapPoiCodes)
{
    TempFolder temp;
    struct Case
    {
        const char* file;
        const char* storedName;
        const char* catName;
        const char* supplier;
        const char* area;
    };
    // Only the exact lower-case "home" and "work" become "Home" and "Work". A file named as two
    // letters, underscore, three letters and another underscore gives the supplier and area codes,
    // with or without text after that underscore; "AB_CDE" without it gives neither.
    const Case cases[] = {
        {"plain", "home", "Home", "", ""},      {"plain2", "work", "Work", "", ""},
        {"plain3", "HOME", "HOME", "", ""},     {"AB_CDE_x", "POI", "POI", "AB", "CDE"},
        {"AB_CDE_", "POI", "POI", "AB", "CDE"}, {"AB_CDE", "POI", "POI", "", ""},
    };
    for (const Case& c : cases)
    {
        const std::string path = temp.File(c.file);
        Create(path).reset();
        ExecSql(path, std::string("update opt set catName='") + c.storedName + "'");
        const std::unique_ptr<FavCat> category = Opened(path);
        EXPECT_EQ(category->GetCatName(), c.catName) << c.file;
        EXPECT_EQ(category->GetSupplierCode(), c.supplier) << c.file;
        const std::uint32_t code = category->GetAreaCode();
        // The area code is packed into a 32-bit value; its first strlen(c.area) bytes are read in
        // memory order.
        const std::string area(reinterpret_cast<const char*>(&code), std::strlen(c.area));
        EXPECT_EQ(area, c.area) << c.file;
    }
}

TEST(FavCatTest, DisplayNameNamesAreaAndSupplierOfMapPoiCategories)
{
    TempFolder temp;
    const std::string poi = temp.File("TA_DEU_fuel");
    Create(poi).reset();
    // A known supplier code is written out by name, and an unknown one gives "Unknown"; the area
    // follows the name in brackets.
    EXPECT_EQ(Opened(poi)->GetDisplayName(), "TA_DEU_fuel (DEU, TomTom)");

    const std::string unknown = temp.File("ZZ_QQQ_x");
    Create(unknown).reset();
    EXPECT_EQ(Opened(unknown)->GetDisplayName(), "ZZ_QQQ_x (QQQ, Unknown)");

    const std::string plain = temp.File("Cafes");
    Create(plain).reset();
    const std::unique_ptr<FavCat> category = Opened(plain);
    EXPECT_EQ(category->GetDisplayName(), "Cafes");
    // Setting the home kind leaves the display name of a plain category as it was.
    category->SetKind(velmarlib::favorites::kCategoryHome);
    EXPECT_EQ(category->GetDisplayName(), "Cafes");
}

TEST(FavCatTest, OpenRefusesWhatIsNoCategoryAndChangesNothing)
{
    TempFolder temp;
    // Captures log lines of the Sqlite and FavCat channels at level 1, so a refused open can be
    // checked for what it logged.
    auto* log = new test_support::LogCapture("Sqlite,FavCat", 1);

    // A missing file stays missing.
    EXPECT_FALSE(FavCat().Open(Utf8String(temp.File("missing").c_str())));
    EXPECT_FALSE(std::filesystem::exists(temp.File("missing")));

    // A text file is skipped without any SQLite error.
    const std::string text = temp.Write("notes.txt", "Remember the milk\n");
    EXPECT_FALSE(FavCat().Open(Utf8String(text.c_str())));
    // The text file is refused without any logged line.
    EXPECT_EQ(log->Take(), Rows{});
    EXPECT_EQ(ReadFile(text), "Remember the milk\n");

    struct Damaged
    {
        const char* name;
        const char* sql;
    };
    // Each edit removes part of what Open needs; with version 2 and no opt table the file is still
    // refused instead of upgraded.
    const Damaged damaged[] = {
        {"no fav table", "drop table fav"},
        {"no opt table", "drop table opt"},
        {"empty opt table", "delete from opt"},
        {"old version without opt", "drop table opt; PRAGMA user_version=2"},
    };
    for (const Damaged& d : damaged)
    {
        const std::string path = temp.File(d.name);
        {
            const std::unique_ptr<FavCat> category = Create(path);
            ASSERT_TRUE(category->InsertPoint(favorites_test::PointAt("kept", 10, 50)));
        }
        ExecSql(path, d.sql);
        const std::string before = ReadFile(path);
        EXPECT_FALSE(FavCat().Open(Utf8String(path.c_str()))) << d.name;
        // An identical byte image shows that Open wrote no repair or upgrade into the refused
        // file.
        EXPECT_EQ(ReadFile(path), before) << d.name;
    }

    // A cut database file.
    const std::string cut = temp.File("cut");
    {
        const std::unique_ptr<FavCat> category = Create(cut);
        for (int i = 0; i < 200; ++i)
            category->InsertPoint(favorites_test::PointAt("point with a long enough name", 10, 50));
    }
    // 200 rows spread the database over more than 4096 bytes, so cutting it to that size drops
    // pages.
    std::filesystem::resize_file(cut, 4096);
    const std::string before = ReadFile(cut);
    EXPECT_FALSE(FavCat().Open(Utf8String(cut.c_str())));
    EXPECT_EQ(ReadFile(cut), before);
    delete log;
}

struct OldVersion
{
    int version;
    const char* iconName;
    std::uint32_t ident;
};

TEST(FavCatTest, OlderVersionsAreUpgradedWithTheirPoints)
{
    const OldVersion cases[] = {
        {1, "ICON:FAV68", 0xC5F18C65},
        {2, "ICON:FAV69", 0x5CF8DDDF},
        {3, "ICON:FAV70", 0x2BFFED49},
        // Any other icon name keeps ident 0, which Open then replaces by the CRC of the icon name.
        {3, "ICON:FAV71", common::util::StringCrc32("", 0)},
    };
    for (const OldVersion& c : cases)
    {
        TempFolder temp;
        const std::string path = temp.File("Old");
        // Writes a category file in the layout of the given older version, with this icon name.
        favorites_test::WriteOldCategory(path, c.version, c.iconName);
        {
            const std::unique_ptr<FavCat> category = Opened(path);
            EXPECT_EQ(category->GetIconIdent(), c.ident) << c.version;
            EXPECT_EQ(category->GetCatName(), "Old");
            EXPECT_EQ(category->GetRange(), 800);
            EXPECT_EQ(category->GetCatPriority(), 2);
            // Matching works on sname, the search form stored beside each name: upper case,
            // accents removed, punctuation turned into spaces, so "Ölberg, Süd" becomes "OLBERG
            // SUD"; the query "berg, s" matches because it is converted the same way.
            EXPECT_EQ(category->CountMatching("cafe"), 1);
            EXPECT_EQ(category->CountMatching("berg, s"), 1);
        }
        EXPECT_EQ(UserVersion(path), 4);
        EXPECT_EQ(Query(path, "select sname, name from fav order by id"),
                  (Rows{"CAFE MULLER|Café Müller", "OLBERG  SUD|Ölberg, Süd"}));
        EXPECT_EQ(Query(path, "select icon_name, icon_ident from opt"),
                  Rows{std::string(c.iconName) + "|" + std::to_string(static_cast<std::int32_t>(c.ident))});

        // A second open changes nothing.
        const std::string upgraded = ReadFile(path);
        Opened(path).reset();
        EXPECT_EQ(ReadFile(path), upgraded);
    }
}

TEST(FavCatTest, SetNameMovesTheFileToTheSearchFormOfTheName)
{
    TempFolder temp;
    const std::unique_ptr<FavCat> category = Create(temp.File("Cafes"));
    ASSERT_TRUE(category->InsertPoint(favorites_test::PointAt("Espresso", 10, 50)));

    // Only the letter case differs: nothing changes.
    EXPECT_TRUE(category->SetName("CAFES"));
    EXPECT_EQ(category->GetCatName(), "Cafes");
    EXPECT_EQ(category->GetPath(), temp.File("Cafes").c_str());

    // The file takes the search form of the new name, "CAFES  BACKER", while catName keeps the
    // name as typed.
    EXPECT_TRUE(category->SetName("Cafés, Bäcker"));
    EXPECT_EQ(category->GetCatName(), "Cafés, Bäcker");
    EXPECT_EQ(category->GetPath(), temp.File("CAFES  BACKER").c_str());
    EXPECT_FALSE(std::filesystem::exists(temp.File("Cafes")));
    // After the move the category stays open on the new file and keeps its point.
    EXPECT_TRUE(category->IsOpen());
    EXPECT_EQ(category->CountMatching(""), 1);
    EXPECT_EQ(Query(temp.File("CAFES  BACKER"), "select catName from opt"), Rows{"Cafés, Bäcker"});
}

TEST(FavCatTest, SetNameRefusesNamesThatLeaveTheFolderOrReplaceAFile)
{
    TempFolder temp;
    const std::unique_ptr<FavCat> category = Create(temp.File("Cafes"));
    const std::string other = temp.Write("BARS", "another category's bytes");
    auto* log = new test_support::LogCapture("FavCat", 1);

    // A 300-character name is refused alongside names holding path parts and "Bars", whose search
    // form is the existing file "BARS".
    const std::string longName(300, 'x');
    for (const char* name : {"../escape", "sub\\dir", "Bars", longName.c_str()})
    {
        EXPECT_FALSE(category->SetName(name)) << name;
        EXPECT_EQ(category->GetCatName(), "Cafes") << name;
        EXPECT_EQ(category->GetPath(), temp.File("Cafes").c_str()) << name;
        EXPECT_TRUE(category->IsOpen()) << name;
        // The category made by Create holds no points, so 0 shows it is still open and readable
        // after each refused rename.
        EXPECT_EQ(category->CountMatching(""), 0) << name;
    }
    EXPECT_EQ(ReadFile(other), "another category's bytes");
    EXPECT_EQ(Query(temp.File("Cafes"), "select catName from opt"), Rows{"Cafes"});
    const Rows logged = log->Take();
    ASSERT_FALSE(logged.empty());
    // The last logged line is the rename failure.
    EXPECT_NE(logged.back().find("Failed to rename file"), std::string::npos) << logged.back();
    delete log;
}

} // namespace
