/*
 * Tests ASCII-only case-insensitive comparison, hashing and name lookup, plus the CRC-32 helper.
 * Only 'A'-'Z' are lowered, and bytes compare as signed char, so bytes from 0x80 up sort before
 * ASCII. The comparisons return exactly -1, 0 or 1. HashNoCase folds each lowered byte into a
 * running value with the CombineHashes step. FindNameNoCase scans a NamedValue range and returns 0
 * when no name matches. StringCrc32 takes a running CRC so pieces can be chained.
 */
#include "libs/common/string/NoCase.h"
#include "libs/common/string/StringCrc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <zlib.h>

namespace
{

using namespace common::util;

TEST(NoCase, CompareCharNoCase)
{
    EXPECT_EQ(CompareCharNoCase('A', 'a'), 0);
    // The results are exactly -1 or 1, not just any negative or positive number, because the test
    // compares with EXPECT_EQ.
    EXPECT_EQ(CompareCharNoCase('a', 'B'), -1);
    EXPECT_EQ(CompareCharNoCase('Z', 'a'), 1);
    // Bytes from 0x80 up are negative and sort before ASCII.
    EXPECT_EQ(CompareCharNoCase('\xC3', 'a'), -1);
    EXPECT_EQ(CompareCharNoCase('[', 'a'), -1); // '[' is below 'a' once 'A'-'Z' are lowered
}

TEST(NoCase, CompareNoCase)
{
    struct Case
    {
        const char* x;
        const char* y;
        int expected;
    };
    // A proper prefix sorts first. "a\xC3" is above "a" only because it is longer, while a lone
    // 0xC3 sorts below 'a' because the byte is negative.
    const Case cases[] = {
        {"Settings", "sETTINGS", 0}, {"", "", 0},           {"abc", "abd", -1},  {"abd", "ABC", 1},
        {"key", "keys", -1},         {"keys", "key", 1},    {"", "a", -1},       {"a\xC3", "a", 1},
        {"a", "a\xC3", -1},          {"\xC3", "a", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareNoCase(c.x, std::strlen(c.x), c.y, std::strlen(c.y)), c.expected) << c.x << " " << c.y;
    // Only equal lengths compare equal, even with NUL bytes inside.
    EXPECT_EQ(CompareNoCase("a\0", 2, "a", 1), 1);
    EXPECT_EQ(CompareNoCase(common::string::BasicStringRef("Name"), common::string::BasicStringRef("NAME")), 0);
}

TEST(NoCase, HashNoCase)
{
    EXPECT_EQ(HashNoCase("Section", 7), HashNoCase("sEcTiOn", 7));
    EXPECT_NE(HashNoCase("Section", 7), HashNoCase("Sectio", 6));
    EXPECT_NE(HashNoCase("ab", 2), HashNoCase("ba", 2));
    EXPECT_EQ(HashNoCase(nullptr, 0), 0u);
    // One byte by hand: h = 0 ^ (0 + 0 + 'a' + 0x9E3779B9).
    EXPECT_EQ(HashNoCase("A", 1), 0x61u + 0x9E3779B9u);
    // A byte from 0x80 up joins sign-extended.
    EXPECT_EQ(HashNoCase("\xFF", 1), 0xFFFFFFFFu + 0x9E3779B9u);
    const uint32_t h1 = HashNoCase("s", 1);
    const uint32_t h2 = HashNoCase("k", 1);
    // This is the same step the per-byte hash uses: h1 is the running value and h2 the new input.
    // With a running value of 0 it reduces to the single-byte sum checked above.
    EXPECT_EQ(CombineHashes(h1, h2), h1 ^ ((h1 << 6) + (h1 >> 2) + h2 + 0x9E3779B9u));
}

TEST(NoCase, FindNameNoCase)
{
    // Both "High" and "high" match "HIGH", and the first in table order wins, giving 9. Lengths
    // must match exactly, so "lo" and "Lower" miss and give 0, as does the empty range.
    const NamedValue table[] = {{7, "Low", 3}, {9, "High", 4}, {11, "high", 4}};
    EXPECT_EQ(FindNameNoCase(table, table + 3, "HIGH", 4), 9);
    EXPECT_EQ(FindNameNoCase(table, table + 3, "low", 3), 7);
    EXPECT_EQ(FindNameNoCase(table, table + 3, "lo", 2), 0);
    EXPECT_EQ(FindNameNoCase(table, table + 3, "Lower", 5), 0);
    EXPECT_EQ(FindNameNoCase(table, table, "low", 3), 0);
    EXPECT_EQ(FindNameNoCase(table, table + 3, common::string::BasicStringRef("hIgH")), 9);
}

TEST(StringCrc32, MatchesZlibAndContinues)
{
    EXPECT_EQ(StringCrc32(nullptr, 0), 0u);
    EXPECT_EQ(StringCrc32("", 0), 0u);
    EXPECT_EQ(StringCrc32("123456789", 0), 0xCBF43926u); // the CRC-32 check value
    // Passing the CRC of "1234" as the start value continues it, so the two pieces give the check
    // value of the whole string.
    EXPECT_EQ(StringCrc32("56789", StringCrc32("1234", 0)), 0xCBF43926u);
    // A null pointer gives 0 even when a non-zero running value is passed.
    EXPECT_EQ(StringCrc32(nullptr, 1234), 0u);
}

} // namespace
