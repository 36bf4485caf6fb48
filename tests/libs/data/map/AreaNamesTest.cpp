/*
 * Checks the fixed table of area rows and the lookup of name keys by packed code. Rows 0 to 248
 * are countries with distinct codes, rows 250 to 307 are US states with X codes and no short code,
 * and later rows hold regions and one key without a separator. CodeText turns a packed code back
 * into letters for comparison. GetAreaNameKey answers from the process-wide AreaKeyMap and falls
 * back to the code's own letters, so the fixture empties that map before and after each test that
 * fills it.
 */
#include "libs/data/map/AreaNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace data::map;

namespace
{

// Reads letters from the lowest byte up and stops at the first zero byte, so 0 gives "" and a full
// four-byte code gives four letters.
std::string CodeText(uint32_t packed)
{
    std::string text;
    for (int i = 0; i < 4 && ((packed >> (8 * i)) & 0xFF) != 0; ++i)
        text += static_cast<char>((packed >> (8 * i)) & 0xFF);
    return text;
}

// Clears the process-wide map around a test that fills it.
class AreaKeyMapTest : public ::testing::Test
{
protected:
    void SetUp() override { AreaKeyMap().clear(); }
    void TearDown() override { AreaKeyMap().clear(); }
};

TEST(AreaTableTest, RowsAtTheirPlaces)
{
    // Rows 130 and 249 share MAC with two spellings, and rows 306 and 307 repeat XVI; both pairs
    // are checked so their places stay fixed.
    struct Case
    {
        int row;
        const char* code;
        const char* shortCode;
        const char* key;
    } cases[] = {
        {0, "AFG", "AF", "Country\004Afghanistan"},
        {1, "ALA", "AX", "Country\004\xC3\x85land Islands"},
        {3, "DZA", "DZ", "Country\004Algeria"},
        {82, "DEU", "DE", "Country\004Germany"},
        {130, "MAC", "MO", "Country\004Macao"},
        {248, "ZWE", "ZW", "Country\004Zimbabwe"},
        {249, "MAC", "MO", "Country\004Macau"},
        {250, "XAL", "", "US State\004Alabama"},
        {300, "XDC", "", "US State\004District of Columbia"},
        {306, "XVI", "", "US State\004Virgin Islands"},
        {307, "XVI", "", "US State\004Virgin Islands"},
        {308, "GR1", "", "Region\004Greece - Crete"},
        {309, "EU2", "", "Region\004Europe"},
        {310, "NA2", "", "Region\004North America"},
        {311, "KOS", "KT", "Country\004Kosovo"},
        {312, "WOM", "WO", "World Ocean Map"},
    };
    for (const auto& c : cases)
    {
        const AreaRow& row = kAreaTable[c.row];
        EXPECT_EQ(CodeText(row.code), c.code) << c.row;
        EXPECT_EQ(CodeText(row.shortCode), c.shortCode) << c.row;
        EXPECT_STREQ(row.key, c.key) << c.row;
    }
}

TEST(AreaTableTest, ShapeOfAllRows)
{
    std::set<uint32_t> countries;
    for (int i = 0; i < kAreaTableSize; ++i)
    {
        const AreaRow& row = kAreaTable[i];
        EXPECT_EQ(CodeText(row.code).size(), 3u) << i;
        ASSERT_NE(row.key, nullptr) << i;
        const char* separator = std::strchr(row.key, '\004');
        // Row 249, the second MAC row, falls in neither branch; rows from 308 on are checked only
        // for a three-letter code and a key.
        if (i < 249)
        {
            countries.insert(row.code);
            EXPECT_EQ(CodeText(row.shortCode).size(), 2u) << i;
            // Without a separator the prefix is empty, so the comparison fails instead of reading
            // past the key.
            EXPECT_EQ(std::string(row.key, separator ? separator - row.key : 0), "Country") << i;
        }
        else if (i >= 250 && i < 308)
        {
            EXPECT_EQ(CodeText(row.code)[0], 'X') << i;
            EXPECT_EQ(row.shortCode, 0u) << i;
            EXPECT_EQ(std::string(row.key, separator ? separator - row.key : 0), "US State") << i;
        }
    }
    // 249 distinct codes among rows 0 to 248 mean that no country code repeats there.
    EXPECT_EQ(countries.size(), 249u); // every country once
    EXPECT_EQ(std::strchr(kAreaTable[312].key, '\004'), nullptr);
}

// A packed code holds its letters from the lowest byte up, so that its bytes in the files' little-endian
// order read as the code's text; a fifth letter is dropped.
TEST(AreaNamesTest, PackedCodeReadsAsText)
{
    struct Case
    {
        std::string code;
        uint32_t packed;
        std::string text;
    };
    // "ABCDE" keeps its first four letters, 0x44434241, and an empty code packs to 0.
    for (const Case& c : {Case{"DEU", 'D' | ('E' << 8) | ('U' << 16), "DEU"}, Case{"GR1", 0x315247, "GR1"},
                          Case{"AT", 0x5441, "AT"}, Case{"ABCDE", 0x44434241, "ABCD"}, Case{"", 0, ""}})
    {
        EXPECT_EQ(PackAreaCode(c.code), c.packed) << c.code;
        EXPECT_EQ(CodeText(PackAreaCode(c.code)), c.text) << c.code;
    }
}

TEST_F(AreaKeyMapTest, UnknownCodeComesBackAsItsLettersAndStaysTheSame)
{
    const uint32_t deu = PackAreaCode("DEU");
    // The returned pointer is compared on later calls, not just its text: the same code keeps
    // giving the same string.
    const char* first = GetAreaNameKey(deu);
    EXPECT_STREQ(first, "DEU");
    EXPECT_EQ(GetAreaNameKey(deu), first);
    EXPECT_STREQ(GetAreaNameKey(PackAreaCode("GR1")), "GR1");
    EXPECT_STREQ(GetAreaNameKey(PackAreaCode("ABCD")), "ABCD"); // four letters still end in NUL
    // Code 0 has no letters, so its key is empty.
    EXPECT_STREQ(GetAreaNameKey(0), "");
    EXPECT_EQ(GetAreaNameKey(deu), first);
}

TEST_F(AreaKeyMapTest, KnownCodeGivesItsKey)
{
    // Fills the map from every row; a later row with an existing code does not replace the earlier
    // one, as the MAC check shows.
    for (const AreaRow& row : kAreaTable)
        AreaKeyMap().emplace(row.code, row.key);
    EXPECT_STREQ(GetAreaNameKey(PackAreaCode("DEU")), "Country\004Germany");
    EXPECT_STREQ(GetAreaNameKey(PackAreaCode("MAC")), "Country\004Macao"); // first row wins
    EXPECT_STREQ(GetAreaNameKey(PackAreaCode("WOM")), "World Ocean Map");
    EXPECT_STREQ(GetAreaNameKey(PackAreaCode("ZZZ")), "ZZZ");
}

} // namespace
