/*
 * Tests Favorites against real category files in a temporary folder, checking both its in-memory
 * list and what ends up on disk. Each test builds a Favorites over the fixture's folder, calls
 * Load, and then drives it through its public methods. Results are read back through index and
 * name lookups, through the folder listing, and through plain sqlite queries made with the support
 * helpers. Home and work categories live at the fixed indices 253 and 254, apart from the ordinary
 * categories numbered from 0.
 */
#include "FavoritesTestSupport.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "velmarlib/favorites/Favorites.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

using common::string::Utf8String;
using favorites_test::ExecSql;
using favorites_test::PointAt;
using favorites_test::Query;
using tv::test::ReadFile;
using velmarlib::favorites::FavCat;
using velmarlib::favorites::Favorites;
using velmarlib::favorites::FavPoint;
using Rows = std::vector<std::string>;
namespace fs = std::filesystem;

// Each test gets a fresh temporary settings tree, so category files never leak from one test into
// the next.
class FavoritesTest : public ::testing::Test
{
protected:
    // The folder's files, sorted, as "name" or "sub/name".
    std::vector<std::string> Files() const
    {
        std::vector<std::string> files;
        // Only regular files are listed, so the empty Import, home and work subfolders do not
        // appear in the list, while files inside them appear as "home/home".
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        {
            if (entry.is_regular_file())
                files.push_back(fs::relative(entry.path(), folder).string());
        }
        // Sorting makes the list independent of directory order, so it can be compared with a
        // literal vector.
        std::sort(files.begin(), files.end());
        return files;
    }

    // Writes a category file with the library and gives it a priority.
    void WriteCategory(const std::string& name, int priority = 0)
    {
        fs::create_directories(folder);
        FavCat category;
        // The category is built through the library itself, so the file has the same schema that
        // Load expects.
        category.SetPath(Utf8String((folder + "/" + name).c_str()));
        ASSERT_TRUE(category._CreateTables());
        ASSERT_TRUE(category.InsertPoint(PointAt(name.c_str(), 10, 50)));
        category.Close();
        // The priority goes straight into the opt table with plain SQL after Close, so the
        // library's own connection is done with the file before a second connection writes to it.
        ExecSql(folder + "/" + name, "update opt set catPriority=" + std::to_string(priority));
    }

    std::vector<std::string> Names(const Favorites& favorites) const
    {
        std::vector<std::string> names;
        // Walks the indices 0 to count-1, the ordinary categories only; home and work at 253 and
        // 254 are never in this list.
        for (int i = 0; i < favorites.GetCategoryCount(); ++i)
            names.push_back(favorites.GetCategoryAt(i)->GetCatName().c_str());
        return names;
    }

    favorites_test::TestSettings settings;
    // The path has two levels, "fav/orites", so a name like "../escape" would land in the
    // existing-looking parent "fav", and the Add test can check that nothing was written there.
    std::string folder = settings.Temp().File("fav/orites");
};

TEST_F(FavoritesTest, AnEmptyFolderLoadsWithMyPoi)
{
    Favorites favorites(settings.Get(), folder);
    // The constructor creates the folder itself, before any Load.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(Favorites::GetInstance(), &favorites);
    // On an empty folder, Load makes the default "My POI" category, so the count it returns is 1,
    // not 0.
    EXPECT_EQ(favorites.Load(), 1);
    EXPECT_EQ(Names(favorites), Rows{"My POI"});
    EXPECT_EQ(Files(), Rows{"My POI"});
    for (const char* sub : {"Import", "home", "work"})
        EXPECT_TRUE(fs::is_directory(folder + "/" + sub)) << sub;
    // The home and work subfolders exist, yet without a point set there is no home or work
    // category at those indices.
    EXPECT_EQ(favorites.GetCategoryAt(253), nullptr);
    EXPECT_EQ(favorites.GetCategoryAt(254), nullptr);
    EXPECT_EQ(favorites.GetImportFolder(), folder + "/Import");
}

TEST_F(FavoritesTest, CategoriesAreSortedByPriorityThenName)
{
    // Two categories with the default priority 0, and "z" with -1, so the sort must put "z" first
    // even though it comes last by name.
    WriteCategory("b");
    WriteCategory("a");
    WriteCategory("z", -1);
    // A file that is not a category database must be skipped without being changed; the last check
    // reads it back.
    tv::test::WriteFile(folder + "/readme.txt", "not a category");
    Favorites favorites(settings.Get(), folder);
    EXPECT_EQ(favorites.Load(), 3);
    // Worked order: z (priority -1), then a and b (both 0), ordered by name; readme.txt is left
    // out, so Load returns 3.
    EXPECT_EQ(Names(favorites), (Rows{"z", "a", "b"}));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(favorites.GetCategoryAt(i)->GetIndex(), i);
        EXPECT_EQ(favorites.GetCategoryIndex(favorites.GetCategoryAt(i)->GetCatName()), i);
    }
    EXPECT_EQ(favorites.GetCategory("a"), favorites.GetCategoryAt(1));
    // Name lookup is case-sensitive: "A" does not find "a".
    EXPECT_EQ(favorites.GetCategory("A"), nullptr);
    EXPECT_EQ(favorites.GetCategoryIndex("readme"), -1);
    EXPECT_EQ(favorites.GetCategoryAt(3), nullptr);
    EXPECT_EQ(favorites.GetCategoryAt(-1), nullptr);
    EXPECT_EQ(ReadFile(folder + "/readme.txt"), "not a category");
}

TEST_F(FavoritesTest, HomeAndWorkLoadFromTheirSubfolders)
{
    {
        Favorites favorites(settings.Get(), folder);
        favorites.Load();
        ASSERT_TRUE(favorites.SetHome("My house", "Main Street 1", PointAt("", 10, 50).position));
        // A second SetHome replaces the first point rather than adding another, as the query after
        // this block shows with only "New house".
        ASSERT_TRUE(favorites.SetHome("New house", "Side Street 2", PointAt("", 11, 51).position));
        ASSERT_TRUE(favorites.SetWork("Office", "", PointAt("", 12, 52).position));
        // Made now, they have the names they will have when loaded again.
        EXPECT_EQ(favorites.GetCategoryIndex("Home"), 253);
        EXPECT_STREQ(favorites.GetCategoryAt(254)->GetCatName().c_str(), "Work");
    }
    EXPECT_EQ(Query(folder + "/home/home", "select name, address from fav"), Rows{"New house|Side Street 2"});
    // Without the GUI container's icons the home icon is unknown: the file keeps the default icon.
    EXPECT_EQ(Query(folder + "/home/home", "select catName, icon_ident from opt"),
              Rows{"home|" + std::to_string(0x35598525)});
    Favorites favorites(settings.Get(), folder);
    favorites.Load();
    FavCat* home = favorites.GetCategory("Home");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home, favorites.GetCategoryAt(253));
    EXPECT_EQ(favorites.GetCategoryIndex("Home"), 253);
    EXPECT_EQ(home->GetKind(), velmarlib::favorites::kCategoryHome);
    EXPECT_EQ(favorites.GetCategoryIndex("Work"), 254);

    // Deleting the home point removes the home category with its file.
    FavPoint point;
    ASSERT_TRUE(home->GetFirstPoint(point));
    // The home category is removed once its single point is deleted, while work at 254 is left
    // untouched.
    favorites.DeletePoint(253, point.id);
    EXPECT_EQ(favorites.GetCategoryAt(253), nullptr);
    EXPECT_FALSE(fs::exists(folder + "/home/home"));
    EXPECT_NE(favorites.GetCategoryAt(254), nullptr);

    // A damaged work file is reported and skipped.
    favorites.Unload();
    // Overwrites the work database with plain text, so that the next Load meets a file it cannot
    // open as a category.
    tv::test::WriteFile(folder + "/work/work", "damaged");
    // Captures the "Favorites" channel at level 1, and Take returns each line as
    // "channel|level|text".
    auto* log = new test_support::LogCapture("Favorites", 1);
    favorites.Load();
    const Rows logged = log->Take();
    delete log;
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Favorites|1|Work favorites failed to load."),
              logged.end());
    EXPECT_EQ(favorites.GetCategoryAt(254), nullptr);
}

TEST_F(FavoritesTest, AddCreatesCategoryFilesOnlyInsideTheFolder)
{
    Favorites favorites(settings.Get(), folder);
    favorites.Load();
    // Adding a name that already exists returns the same category object and makes no second one.
    FavCat* shops = favorites.Add("Shops");
    ASSERT_NE(shops, nullptr);
    EXPECT_EQ(favorites.Add("Shops"), shops);
    EXPECT_EQ(Names(favorites), (Rows{"My POI", "Shops"}));

    tv::test::WriteFile(folder + "/Notes", "someone else's file");
    const std::string outside = settings.Temp().File("outside");
    // Each rejected name either holds a path separator or colon, goes above the folder, is empty,
    // or matches an unrelated file already in the folder; every one must return nullptr.
    for (const std::string& name :
         {std::string("a:b"), std::string("../escape"), std::string("sub/dir"), std::string("back\\slash"),
          outside, std::string(".."), std::string(""), std::string("Notes")})
    {
        EXPECT_EQ(favorites.Add(Utf8String(name.c_str())), nullptr) << name;
    }
    // Only the two category files and the untouched "Notes" remain, so no rejected name left a
    // file behind.
    EXPECT_EQ(Files(), (Rows{"My POI", "Notes", "Shops"}));
    EXPECT_FALSE(fs::exists(outside));
    // Checks the parent folder "fav", where "../escape" would have landed.
    EXPECT_FALSE(fs::exists(settings.Temp().File("fav/escape")));
    EXPECT_EQ(ReadFile(folder + "/Notes"), "someone else's file");
    EXPECT_EQ(Names(favorites), (Rows{"My POI", "Shops"}));
}

TEST_F(FavoritesTest, TheProbeCategorySwitchesDebugMode)
{
    Favorites favorites(settings.Get(), folder);
    favorites.Load();
    ASSERT_NE(favorites.Add("MUX PROBE UP"), nullptr);
    // Adding a category with this exact name turns the DebugMode setting on, and removing it turns
    // the setting off again.
    EXPECT_TRUE(settings.Get().GetBool("SYSTEM", "DebugMode", false).value);
    const int index = favorites.GetCategoryIndex("MUX PROBE UP");
    ASSERT_TRUE(favorites.RemoveCategory(index));
    EXPECT_FALSE(settings.Get().GetBool("SYSTEM", "DebugMode", true).value);
    EXPECT_FALSE(fs::exists(folder + "/MUX PROBE UP"));
    // After the removal only "My POI" is left, so index 1 is past the end; 253 holds no home
    // category here.
    EXPECT_FALSE(favorites.RemoveCategory(1));
    EXPECT_FALSE(favorites.RemoveCategory(253));
}

TEST_F(FavoritesTest, RenameKeepsNamesUnique)
{
    WriteCategory("Bars");
    WriteCategory("Cafes");
    Favorites favorites(settings.Get(), folder);
    favorites.Load();
    // Renaming to another category's name fails, while renaming to the category's own current name
    // succeeds.
    EXPECT_FALSE(favorites.RenameCategory(0, "Cafes"));
    EXPECT_TRUE(favorites.RenameCategory(0, "Bars"));
    EXPECT_FALSE(favorites.RenameCategory(7, "Pubs"));
    // Index 7 does not exist, and a name with a slash cannot be a file name, so both renames fail
    // and the names stay as they were.
    EXPECT_FALSE(favorites.RenameCategory(0, "a/b"));
    EXPECT_EQ(Names(favorites), (Rows{"Bars", "Cafes"}));

    EXPECT_TRUE(favorites.RenameCategory(1, "Biergärten"));
    EXPECT_EQ(Names(favorites), (Rows{"Bars", "Biergärten"}));
    // The display name keeps the umlaut, while the file on disk is named "BIERGARTEN", the
    // upper-case ASCII form with "ä" turned into "A".
    EXPECT_EQ(favorites.GetCategory("Biergärten")->GetPath(), (folder + "/BIERGARTEN").c_str());
    // Sorted by byte value, "BIERGARTEN" comes before "Bars" because 'I' (0x49) is below 'a'
    // (0x61).
    EXPECT_EQ(Files(), (Rows{"BIERGARTEN", "Bars"}));
}

TEST_F(FavoritesTest, SettingsReachEveryCategory)
{
    WriteCategory("a");
    WriteCategory("b");
    Favorites favorites(settings.Get(), folder);
    favorites.Load();
    ASSERT_TRUE(favorites.SetHome("h", "", PointAt("", 10, 50).position));
    ASSERT_TRUE(favorites.SetWork("w", "", PointAt("", 10, 50).position));
    // The test expects index 255 to reach every category, home and work included, not one index.
    favorites.SetCategoryVoice(255, 0x77);
    favorites.SetAllAudible(true);
    favorites.SetAllVisible(false);
    for (const int index : {0, 1, 253, 254})
    {
        const FavCat* category = favorites.GetCategoryAt(index);
        EXPECT_EQ(category->GetVoice(), 0x77u) << index;
        EXPECT_TRUE(category->IsAudible()) << index;
        EXPECT_FALSE(category->IsVisible()) << index;
    }
    favorites.SetCategoryVoice(1, 0x88);
    favorites.SetCategoryVisible(0, true);
    EXPECT_EQ(favorites.GetCategoryAt(1)->GetVoice(), 0x88u);
    EXPECT_EQ(favorites.GetCategoryAt(0)->GetVoice(), 0x77u);
    EXPECT_TRUE(favorites.GetCategoryAt(0)->IsVisible());
    // The stored row shows the voice 0x77 as 119 and visible as 1, because category 0 ("a") was
    // made visible again afterwards.
    EXPECT_EQ(Query(folder + "/a", "select visible, audible, voice from opt"), Rows{"1|1|119"});
    // Work was not touched by the later per-index calls, so its stored row keeps visible 0 with
    // the shared voice 119.
    EXPECT_EQ(Query(folder + "/work/work", "select visible, audible, voice from opt"), Rows{"0|1|119"});
}

TEST_F(FavoritesTest, UnloadClosesEveryFileAndForgetsTheCategories)
{
    WriteCategory("a");
    Favorites favorites(settings.Get(), folder);
    favorites.Load();
    ASSERT_TRUE(favorites.SetHome("h", "", PointAt("", 10, 50).position));
    // Lists the file descriptors this process holds under the folder, so it proves that loaded
    // categories keep their databases open.
    EXPECT_EQ(favorites_test::OpenFilesUnder(folder), (Rows{"a", "home/home"}));
    favorites.Unload();
    EXPECT_EQ(favorites_test::OpenFilesUnder(folder), Rows{});
    EXPECT_EQ(favorites.GetCategoryCount(), 0);
    EXPECT_EQ(favorites.GetCategory("a"), nullptr);
    EXPECT_EQ(favorites.GetCategoryIndex("a"), -1);
    EXPECT_EQ(favorites.GetCategoryAt(253), nullptr);
    EXPECT_EQ(favorites.GetIconOwner("anything"), nullptr);
    // The files can be replaced now, and a new Load finds what is there.
    fs::remove(folder + "/a");
    // Only "My POI" counts in the returned number; Home comes back from its subfolder at 253 and
    // is not counted.
    EXPECT_EQ(favorites.Load(), 1);
    EXPECT_NE(favorites.GetCategory("Home"), nullptr);
    EXPECT_EQ(Favorites::GetInstance(), &favorites);
}

TEST_F(FavoritesTest, TheLatestObjectIsTheInstanceUntilItGoes)
{
    // "first" is created before "second", so "second" is the latest object and becomes the
    // instance.
    auto first = std::make_unique<Favorites>(settings.Get(), folder);
    {
        Favorites second(settings.Get(), folder);
        EXPECT_EQ(Favorites::GetInstance(), &second);
        // Destroying an older object does not clear or change the instance held by a newer one.
        first.reset();
        EXPECT_EQ(Favorites::GetInstance(), &second);
    }
    // When the latest object goes, the instance becomes null; it does not fall back to "first",
    // which is already gone.
    EXPECT_EQ(Favorites::GetInstance(), nullptr);
    Favorites::UnloadInstance(); // nothing to unload
}

} // namespace
