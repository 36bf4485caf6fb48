/*
 * Checks the generated case tables through sample rows and whole-range properties. UpperCaseUnit
 * returns a pointer into a table where 0 means no mapping. FoldChar(high, low, unit) looks up a
 * fold pair only between the two table indexes and returns the unit unchanged when no pair is
 * found. FoldCaseChar maps a whole code point to its lower-case form and passes through values it
 * has no row for. Utf8ToUpper applies the upper mapping to UTF-8 text.
 */
#include "libs/common/string/CaseTables.h"

#include <gtest/gtest.h>

namespace
{

using namespace common::string;

TEST(CaseTables, UpperCaseUnitSampleRows)
{
    struct Case
    {
        char16_t unit;
        char16_t upper; // 0: no mapping
    };
    // Rows with 0 include upper-case letters, digits, NUL, the last BMP unit, a surrogate, and the
    // units 0x60 and 0x7B just outside 'a'..'z'. Those neighbours catch an off-by-one at the edges
    // of a letter range.
    const Case cases[] = {
        {u'a', u'A'},     {u'z', u'Z'},     {0x00B5, 0x039C}, {0x00E0, 0x00C0}, {0x01C5, 0x01C4},
        {0x01C6, 0x01C4}, {0x0266, 0xA7AA}, {0x1F80, 0x1F88}, {0xFF41, 0xFF21}, {0x0451, 0x0401},
        {u'A', 0},        {u'0', 0},        {0x0000, 0},      {0x00DF, 0},      {0xFFFF, 0},
        {0x0060, 0},      {0x007B, 0},      {0xFF5B, 0},      {0xD800, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(*UpperCaseUnit(c.unit), c.upper) << std::hex << int(c.unit);
}

TEST(CaseTables, UpperCaseUnitNeverMapsToItself)
{
    // Starts at 1 because unit 0 maps to 0, which would fail the ASSERT_NE below.
    for (int u = 1; u <= 0xFFFF; ++u)
    {
        const char16_t upper = *UpperCaseUnit(static_cast<char16_t>(u));
        ASSERT_NE(upper, u) << std::hex << u;
        if (upper != 0)
        {
            ASSERT_EQ(*UpperCaseUnit(upper), 0) << std::hex << u; // upper-case forms have no mapping
        }
    }
}

TEST(CaseTables, Utf8ToUpper)
{
    EXPECT_EQ(Utf8ToUpper("iso-8859-2"), "ISO-8859-2");
    EXPECT_EQ(Utf8ToUpper("windows-1250"), "WINDOWS-1250");
    EXPECT_EQ(Utf8ToUpper("caf\xC3\xA9 \xF0\x9F\x98\x80"), "CAF\xC3\x89 \xF0\x9F\x98\x80");
    // The invalid byte 0xFF becomes the three-byte replacement sequence EF BF BD. In the line
    // above, the four-byte sequence passes through unchanged.
    EXPECT_EQ(Utf8ToUpper("a\xFF"), "A\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToUpper(""), "");
}

TEST(CaseTables, FoldCharSampleRows)
{
    struct Case
    {
        char16_t unit;
        char16_t folded;
    };
    const Case cases[] = {
        {u'a', u'A'},     {u'z', u'Z'},     {u'A', u'A'},     {u'5', u'5'},     {u' ', u' '},
        {0x00E9, u'E'},   {0x00C9, u'E'},   {0x010D, u'C'},   {0x01D6, 0x00DC}, {0x01E1, 0x0226},
        {0x00D8, u'O'},   {0x00F8, u'O'},   {0x0141, u'L'},   {0x0142, u'L'},   {0x0111, u'D'},
        {0x0268, u'I'},   {0x0493, 0x0413}, {0x04E9, 0x041E}, {0x1E09, u'C'},   {0x0439, 0x0419},
        {0x0419, 0x0419}, {0x0451, 0x0401}, {0x0401, 0x0401}, {0x0435, 0x0415}, {0xFF41, 0xFF21},
        {0xFF5A, 0xFF3A}, {0x03AC, 0x0391}, {0x4E00, 0x4E00}, {0xFFFF, 0xFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoldChar(kFoldTableSize - 1, 0, c.unit), c.folded) << std::hex << int(c.unit);
}

TEST(CaseTables, FoldCharSearchBoundsAndClipping)
{
    // The first 26 pairs are the ASCII letters; a narrowed search finds only pairs inside it.
    EXPECT_EQ(FoldChar(25, 0, u'z'), u'Z');
    EXPECT_EQ(FoldChar(24, 0, u'z'), u'z');
    EXPECT_EQ(FoldChar(25, 1, u'a'), u'a');
    // Indexes beyond the table are clipped instead of read.
    EXPECT_EQ(FoldChar(1 << 20, -5, 0xFF41), 0xFF21);
    // A high index of -1 leaves an empty range, so even 'a' is not folded.
    EXPECT_EQ(FoldChar(-1, 0, u'a'), u'a');
}

TEST(CaseTables, FoldCaseCharSampleRows)
{
    struct Case
    {
        int32_t cp;
        int32_t folded;
    };
    // 0x0130 has no single lower-case row and stays. Values outside the code-point range, such as
    // 0x110000 and -1, pass through unchanged.
    const Case cases[] = {
        {'A', 'a'},         {'a', 'a'},         {0x00C0, 0x00E0}, {0x00B5, 0x03BC},  {0x017F, 's'},
        {0x1E9B, 0x1E61},   {0x2126, 0x03C9},   {0x212A, 'k'},    {0x10A0, 0x2D00},  {0xFF21, 0xFF41},
        {0x0130, 0x0130},   {0x0410, 0x0430},   {0x10400, 0x10400}, {0x1D11E, 0x1D11E}, {0x110000, 0x110000},
        {-1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoldCaseChar(c.cp), c.folded) << std::hex << c.cp;
}

} // namespace
