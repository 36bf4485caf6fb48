/*
 * Exercises icon handling in FavCat and Favorites: FavIcon entries keyed by the CRC32 of their
 * image name, icon bytes stored by name in the category's images table, generated names for
 * unnamed icons, the reset of a missing icon to a default chosen by index, decoding chosen by the
 * name's extension, conversion of image files to the api format, and copying an icon between
 * categories through SetCatIcon. The fixture gives each case a newly created category file named
 * "Icons".
 */
#include "FavoritesTestSupport.h"

#include "libs/common/string/StringCrc32.h"
#include "libs/graphics/Bitmap.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "velmarlib/favorites/DateTime.h"
#include "velmarlib/favorites/FavCat.h"
#include "velmarlib/favorites/Favorites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

namespace
{

using common::string::Utf8String;
using favorites_test::Query;
using velmarlib::favorites::FavCat;
using velmarlib::favorites::FavIcon;
using velmarlib::favorites::Favorites;
using Rows = std::vector<std::string>;

// Turns a pointer and byte count from GetIconData into a string so the bytes can be compared.
std::string Bytes(const void* data, std::size_t count)
{
    return std::string(static_cast<const char*>(data), count);
}

TEST(FavIconTest, IconEntriesCarryTheCrcOfTheirImageName)
{
    const FavIcon stored(Utf8String("pin.api"));
    EXPECT_EQ(stored.imageName, "pin.api");
    EXPECT_EQ(stored.set, velmarlib::favorites::kIconSetStored);
    EXPECT_EQ(stored.ident, common::util::StringCrc32("pin.api", 0));
    const FavIcon shown(Utf8String("Fuel"), Utf8String("fuel.bmp"));
    EXPECT_EQ(shown.set, velmarlib::favorites::kIconSetNone);
    EXPECT_EQ(shown.ident, common::util::StringCrc32("fuel.bmp", 0));
    FavIcon small;
    small.ident = 0x0000ABCD;
    // The ident is written in hex without leading zeros: 0x0000ABCD gives "ABCD".
    EXPECT_EQ(small.GetIdentText(), "ABCD");
}

class FavIconStoreTest : public ::testing::Test
{
protected:
    // If the schema cannot be created, the ASSERT stops the case before its body runs.
    void SetUp() override
    {
        path = temp.File("Icons");
        category.SetPath(Utf8String(path.c_str()));
        ASSERT_TRUE(category._CreateTables());
    }

    tv::test::TempFolder temp;
    std::string path;
    FavCat category;
};

TEST_F(FavIconStoreTest, StoringTheSameNameReplacesTheBytes)
{
    EXPECT_EQ(category.StoreIcon("pin.api", "first", 5), "pin.api");
    EXPECT_EQ(category.StoreIcon("pin.api", "second!", 7), "pin.api");
    // Storing under the same name rewrites the bytes of the existing row rather than adding one.
    EXPECT_EQ(Query(path, "select icon_name, icon_ident, icon_size, icon from images"),
              Rows{"pin.api|" +
                   std::to_string(static_cast<std::int32_t>(common::util::StringCrc32("pin.api", 0))) +
                   "|5|second!"});
    ASSERT_EQ(category.GetIcons().size(), 2u);
    EXPECT_EQ(category.GetIcons()[0].imageName, "pin.api");

    const void* bytes = nullptr;
    std::size_t count = 0;
    ASSERT_TRUE(category.GetIconData(common::util::StringCrc32("pin.api", 0), bytes, count));
    EXPECT_EQ(Bytes(bytes, count), "second!");
    // An ident with no stored icon returns false.
    EXPECT_FALSE(category.GetIconData(0x1234, bytes, count));
    // Null data stores nothing and returns an empty name.
    EXPECT_TRUE(category.StoreIcon("null.api", nullptr, 0).IsEmpty());

    // Reopened, the list holds one entry per row.
    FavCat reopened;
    ASSERT_TRUE(reopened.Open(Utf8String(path.c_str())));
    ASSERT_EQ(reopened.GetIcons().size(), 1u);
    // The one row holds the icon, with rowId 1.
    EXPECT_EQ(reopened.GetIcons()[0].rowId, 1);
    ASSERT_TRUE(reopened.GetIconData(common::util::StringCrc32("pin.api", 0), bytes, count));
    EXPECT_EQ(Bytes(bytes, count), "second!");
}

TEST_F(FavIconStoreTest, AnUnnamedIconIsKeyedByCategoryDateAndTime)
{
    DateTime before;
    before.Now();
    const Utf8String key = category.StoreIcon("", "bytes", 5);
    DateTime after;
    after.Now();
    const std::string text = key.c_str();
    // The key of the local time of the call, to the second; the time is printed as a duration, whose
    // hours count from the start of the month.
    std::vector<std::string> keys;
    // Every second between the two readings is tried, so the key still matches when the clock
    // crosses a second during the call.
    for (std::uint64_t second = before.GetValue() / 1000; second <= after.GetValue() / 1000; ++second)
    {
        DateTime at(second * 1000);
        const std::string date = at.FormatDate();
        keys.push_back("Icons_" + date + "_" + at.FormatDuration());
    }
    EXPECT_NE(std::find(keys.begin(), keys.end(), text), keys.end()) << text << " is not " << keys.front();
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(Icons_\d{4}-\d{2}-\d{2}_\d{2,3}:\d{2}:\d{2})"))) << text;
    EXPECT_EQ(Query(path, "select icon_name from images"), Rows{text});
}

TEST_F(FavIconStoreTest, IconNamesAreEnteredWithTheirCategory)
{
    category.StoreIcon("a.api", "a", 1);
    category.StoreIcon("b.bmp", "b", 1);
    std::map<std::string, FavCat*> owners{{"a.api", nullptr}};
    // a.api was already present (mapped to nullptr) and b.bmp is new; afterwards both map to this
    // category.
    EXPECT_EQ(category._LoadIconNames(owners), 1);
    EXPECT_EQ(owners, (std::map<std::string, FavCat*>{{"a.api", &category}, {"b.bmp", &category}}));
}

TEST_F(FavIconStoreTest, AMissingIconIsResetToTheDefaultOfTheKind)
{
    auto* log = new test_support::LogCapture("FavCat", 2);
    category.StoreIcon("own.api", "x", 1);
    // The ident of a stored icon is accepted; CheckMissingIcon then returns true and keeps the
    // icon.
    ASSERT_TRUE(category.SetIconIdent(common::util::StringCrc32("own.api", 0)));
    EXPECT_TRUE(category.CheckMissingIcon());
    EXPECT_EQ(category.GetIconName(), "own.api");

    struct Case
    {
        int index;
        std::uint32_t icon;
    };
    // Each index maps to its own default ident, which replaces an icon that cannot be found.
    for (const Case& c : {Case{0, 0x35598525u}, Case{253, 0xD6F00755u}, Case{254, 0xF4686305u}})
    {
        // An ident with no stored icon is refused, and the next check treats the icon as missing.
        ASSERT_FALSE(category.SetIconIdent(0x1111));
        category.SetIndex(c.index);
        // Clears earlier lines so that only the reset's log is read.
        log->Take();
        EXPECT_FALSE(category.CheckMissingIcon());
        EXPECT_EQ(category.GetIconIdent(), c.icon);
        const Rows logged = log->Take();
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged[0], "FavCat|2|Resetting icon of category Icons to default icon.");
    }
    delete log;
}

TEST_F(FavIconStoreTest, IconsDecodeByTheirNamesExtension)
{
    const std::string api = favorites_test::ApiBytes(4, 3, 0xFF0000);
    const std::string bmp = favorites_test::BmpBytes(5, 2, 0x00FF00);
    struct Case
    {
        const char* name;
        const std::string* bytes;
        int width; // 0: no picture
    };
    const std::string damaged = api.substr(0, api.size() / 2);
    const std::string text = "not a picture";
    // The extension is compared without regard to case; .api and .bmp names decode only if their
    // bytes are of that format, and a .png name is not decoded at all.
    for (const Case& c : {Case{"pin.api", &api, 4}, Case{"PIN.API", &api, 4}, Case{"ab.Api", &api, 4},
                          Case{"p.api", &api, 0}, Case{"flag.bmp", &bmp, 5}, Case{"flag.api", &bmp, 0},
                          Case{"cut.api", &damaged, 0}, Case{"text.bmp", &text, 0}, Case{"pin.png", &api, 0}})
    {
        category.StoreIcon(c.name, c.bytes->data(), c.bytes->size());
        const std::unique_ptr<graphics::Bitmap> bitmap = category.LoadIcon(c.name);
        if (c.width == 0)
        {
            EXPECT_EQ(bitmap, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(bitmap, nullptr) << c.name;
        EXPECT_EQ(bitmap->width, static_cast<std::uint32_t>(c.width)) << c.name;
        // nameKey is the CRC32 of the name as it was given, upper case included.
        EXPECT_EQ(bitmap->nameKey, common::util::StringCrc32(c.name, 0)) << c.name;
        EXPECT_EQ(bitmap->containerTag, 0u);
    }
    EXPECT_EQ(category.LoadIcon("missing.api"), nullptr);
}

TEST_F(FavIconStoreTest, AnImageFileIsStoredInTheApiFormat)
{
    const std::string png = temp.Write("pin.png", favorites_test::PngBytes(6, 7, 0x0000FF));
    Utf8String key;
    // The PNG is converted and stored under its path with ".api" added; the stored bytes begin
    // with "API".
    ASSERT_TRUE(category._StoreIconFile(png.c_str(), key));
    EXPECT_EQ(key, (png + ".api").c_str());
    const Rows stored = Query(path, "select substr(icon, 1, 3), icon_size from images");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].substr(0, 4), "API|");
    const std::unique_ptr<graphics::Bitmap> bitmap = category.LoadIcon(key);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 6u);
    EXPECT_EQ(bitmap->height, 7);
    // Pixels are held as RGB565, so the pure blue source is compared after conversion.
    EXPECT_EQ(bitmap->pixels[0], graphics::Rgb888ToRgb565(0x0000FF));

    const std::string broken = temp.Write("broken.png", "\x89PNG but not really");
    // A file with a PNG signature but no real image is refused, as is a missing file, and neither
    // adds a row.
    EXPECT_FALSE(category._StoreIconFile(broken.c_str(), key));
    EXPECT_FALSE(category._StoreIconFile(temp.File("missing.gif").c_str(), key));
    EXPECT_EQ(Query(path, "select count(*) from images"), Rows{"1"});
}

TEST(FavCatIconTest, SetCatIconCopiesAPictureStoredInAnotherCategory)
{
    favorites_test::TestSettings settings;
    const std::string folder = settings.Temp().File("favorites");
    {
        // Favorites is scoped so that its files are closed before the second instance loads the
        // same folder.
        Favorites favorites(settings.Get(), folder);
        // Loading the new folder reports one category; the second load shows it is "My POI".
        ASSERT_EQ(favorites.Load(), 1);
        FavCat* owner = favorites.Add("Owner");
        ASSERT_NE(owner, nullptr);
        owner->StoreIcon("flag.api", "flag bytes", 10);
    }
    Favorites favorites(settings.Get(), folder);
    favorites.Load();
    FavCat* owner = favorites.GetCategory("Owner");
    FavCat* other = favorites.GetCategory("My POI");
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(other, nullptr);
    const std::uint32_t flag = common::util::StringCrc32("flag.api", 0);
    ASSERT_NE(favorites.FindIcon(flag), nullptr);
    EXPECT_EQ(favorites.GetIconOwner("flag.api"), owner);

    // "0" sets the default ident seen for index 0 above.
    EXPECT_TRUE(favorites.SetCatIcon("0", other));
    EXPECT_EQ(other->GetIconIdent(), 0x35598525u);

    auto* log = new test_support::LogCapture("Favorites", 1);
    // "abc" is read as the hex ident 0xABC; no icon has it, so the call fails and logs, yet the
    // ident is already set.
    EXPECT_FALSE(favorites.SetCatIcon("abc", other));
    EXPECT_EQ(other->GetIconIdent(), 0xABCu);
    EXPECT_EQ(log->Take(), Rows{"Favorites|1|Could not found icon with name abc, ident 00000ABC"});
    delete log;

    char text[16];
    // A leading space and 0x prefix are still read as a hex ident.
    std::snprintf(text, sizeof(text), " 0x%x", flag);
    // The icon found in Owner is copied into the other category: its name, bytes, and the opt
    // row's ident.
    EXPECT_TRUE(favorites.SetCatIcon(text, other));
    EXPECT_EQ(other->GetIconIdent(), flag);
    EXPECT_EQ(other->GetIconName(), "flag.api");
    const void* bytes = nullptr;
    std::size_t count = 0;
    ASSERT_TRUE(other->GetIconData(flag, bytes, count));
    EXPECT_EQ(Bytes(bytes, count), "flag bytes");
    EXPECT_EQ(Query(other->GetPath().c_str(), "select icon_ident from opt"),
              Rows{std::to_string(static_cast<std::int32_t>(flag))});
    // A null category is refused.
    EXPECT_FALSE(favorites.SetCatIcon("0", nullptr));
}

} // namespace
