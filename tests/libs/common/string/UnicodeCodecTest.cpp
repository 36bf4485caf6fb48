/*
 * Tests the strict Unicode codec. The step decoders DecodeUtf8, DecodeUtf16 and DecodeUtf32 return
 * a code point and the next read position. CodePointIterator drives them over 8-, 16- or 32-bit
 * text, either within a given length or up to a NUL. The rules checked are these: surrogates,
 * U+FFFE, U+FFFF, overlong forms and values above U+10FFFF each decode as U+FFFD. A sequence cut
 * by the end of a bounded range ends the text instead of yielding a replacement. The encoders
 * return ok and the next write position and write nothing when the room is too small. Whole-text
 * conversions replace malformed pieces the same way. CodePointLess and CompareCodePointOrder order
 * UTF-16 units so that surrogates rank above every other BMP unit.
 */
#include "libs/common/string/CodePointIterator.h"
#include "libs/common/string/UnicodeCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace common::string;

// All code points of a bounded UTF-8 range, as the iterator reads them.
std::vector<int32_t> Decode(const std::string& bytes)
{
    std::vector<int32_t> out;
    // Because the length is given, an embedded NUL is read as code point 0 rather than ending the
    // loop.
    for (CodePointIterator it(bytes.data(), bytes.size()); !it.AtEnd(); ++it)
        out.push_back(it.Current());
    return out;
}

TEST(UnicodeCodec, ValidCodePoints)
{
    struct Case
    {
        int32_t cp;
        bool valid;
    };
    // Invalid values are the surrogate range D800-DFFF, the two units FFFE and FFFF, anything
    // above 10FFFF, and negatives. The edges on both sides of each range are listed.
    const Case cases[] = {{0, true},        {0xD7FF, true},   {0xD800, false},    {0xDFFF, false},
                          {0xE000, true},   {0xFFFD, true},   {0xFFFE, false},    {0xFFFF, false},
                          {0x10000, true},  {0x10FFFF, true}, {0x110000, false},  {-1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsValidCodePoint(c.cp), c.valid) << std::hex << c.cp;
}

TEST(UnicodeCodec, DecodeUtf8Sequences)
{
    struct Case
    {
        const char* bytes;
        std::vector<int32_t> expected;
    };
    // Each malformed piece yields one U+FFFD and decoding resumes after it. The five-byte form
    // gives five replacements: one for the refused lead byte and one for each of its four
    // continuation bytes.
    const Case cases[] = {
        {"A", {'A'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x90\x80\x80", {0x10000}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"\xC0\x80", {0xFFFD}},              // overlong NUL
        {"\xE0\x80\xAF", {0xFFFD}},          // overlong '/'
        {"\xED\xA0\x80", {0xFFFD}},          // encoded surrogate
        {"\xF4\x90\x80\x80", {0xFFFD}},      // above U+10FFFF
        {"\xEF\xBF\xBE", {0xFFFD}},          // U+FFFE
        {"\x80" "A", {0xFFFD, 'A'}},         // stray continuation byte
        {"\xF8\x88\x80\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}}, // five-byte form refused
        {"\xE2\x82" "A", {0xFFFD, 'A'}},     // the 'A' is not swallowed
        {"\xC3\xC3\xA9", {0xFFFD, 0xE9}},    // a lead byte ends the sequence and starts the next
        {"\xE2\x82", {}},                    // cut by the end of the range: the text ends
        {"x\xF0\x9F\x98", {'x'}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decode(c.bytes), c.expected) << c.bytes;
}

TEST(UnicodeCodec, DecodeUtf8CutSequenceLeavesPosition)
{
    const std::string bytes = "\xE2\x82";
    // The step consumes nothing: next stays at the first byte and the result is kEndOfText.
    const auto step = DecodeUtf8(bytes.data(), bytes.data() + bytes.size());
    EXPECT_EQ(step.codePoint, kEndOfText);
    EXPECT_EQ(step.next, bytes.data());
}

TEST(UnicodeCodec, DecodeUtf8UnboundedStopsBeforeNul)
{
    // A sequence cut by the NUL gives U+FFFD and leaves the NUL to be read next.
    const char text[] = "\xE2\x82";
    const auto step = DecodeUtf8(text, nullptr);
    EXPECT_EQ(step.codePoint, kReplacementChar);
    EXPECT_EQ(step.next, text + 2);
    // The NUL itself decodes as code point 0, so stopping at it is up to the caller.
    EXPECT_EQ(DecodeUtf8(step.next, nullptr).codePoint, 0);
}

TEST(UnicodeCodec, DecodeUtf16)
{
    struct Case
    {
        std::u16string units;
        std::vector<int32_t> expected;
    };
    // An unpaired surrogate becomes U+FFFD and the following unit is still read. A high surrogate
    // at the very end of the range ends the text, like a cut UTF-8 sequence.
    const Case cases[] = {
        {u"A\u00E9", {'A', 0xE9}},
        {u"\xD83D\xDE00", {0x1F600}},
        {std::u16string(1, char16_t(0xDC00)) + u"A", {0xFFFD, 'A'}},   // lone low surrogate
        {std::u16string(1, char16_t(0xD800)) + u"A", {0xFFFD, 'A'}},   // high surrogate without low
        {std::u16string(1, char16_t(0xFFFF)), {0xFFFD}},
        {std::u16string(1, char16_t(0xFFFE)), {0xFFFD}},
        {u"A" + std::u16string(1, char16_t(0xD800)), {'A'}},           // cut pair ends the text
    };
    for (const auto& c : cases)
    {
        std::vector<int32_t> out;
        for (CodePointIterator it(c.units.data(), c.units.size()); !it.AtEnd(); ++it)
            out.push_back(it.Current());
        EXPECT_EQ(out, c.expected);
    }
    const char16_t lone[] = {0xDC00, 0};
    // A lone low surrogate consumes exactly one unit.
    const auto step = DecodeUtf16(lone, lone + 1);
    EXPECT_EQ(step.codePoint, kReplacementChar);
    EXPECT_EQ(step.next, lone + 1);
}

TEST(UnicodeCodec, DecodeUtf32)
{
    // 0xD800, 0x110000 and 0xFFFFFFFF, which is negative as int32_t, each decode to U+FFFD.
    const char32_t text[] = {U'A', 0x1F600, 0xD800, 0x110000, 0xFFFFFFFF};
    std::vector<int32_t> out;
    for (CodePointIterator it(text, 5); !it.AtEnd(); ++it)
        out.push_back(it.Current());
    EXPECT_EQ(out, (std::vector<int32_t>{'A', 0x1F600, 0xFFFD, 0xFFFD, 0xFFFD}));
}

TEST(UnicodeCodec, IteratorOverNulTerminatedText)
{
    std::vector<int32_t> out;
    for (CodePointIterator it("a\xC3\xA9"); !it.AtEnd(); ++it)
        out.push_back(it.Current());
    EXPECT_EQ(out, (std::vector<int32_t>{'a', 0xE9}));

    // A null pointer gives an iterator that starts at the end. Advancing past the end is allowed,
    // and Current then gives -1.
    CodePointIterator empty(static_cast<const char*>(nullptr));
    EXPECT_TRUE(empty.AtEnd());
    ++empty;
    EXPECT_EQ(empty.Current(), -1);

    // A bounded range reads an embedded NUL as a code point.
    const char withNul[] = {'a', 0, 'b'};
    EXPECT_EQ(Decode(std::string(withNul, 3)), (std::vector<int32_t>{'a', 0, 'b'}));
}

TEST(UnicodeCodec, EncodersRespectRoom)
{
    char bytes[4] = {'x', 'x', 'x', 'x'};
    // The euro sign needs three bytes and only two are given, so ok is false, next stays at bytes
    // and no byte is written.
    auto step = EncodeUtf8(0x20AC, bytes, bytes + 2);
    EXPECT_FALSE(step.ok);
    EXPECT_EQ(step.next, bytes);
    EXPECT_EQ(bytes[0], 'x');
    step = EncodeUtf8(0x20AC, bytes, bytes + 3);
    ASSERT_TRUE(step.ok);
    EXPECT_EQ(std::string(bytes, step.next), "\xE2\x82\xAC");
    // An empty output range fails even for a one-byte character.
    EXPECT_FALSE(EncodeUtf8('A', bytes, bytes).ok);
    // Invalid code points fail even with a null end pointer.
    EXPECT_FALSE(EncodeUtf8(0x110000, bytes, nullptr).ok);
    EXPECT_FALSE(EncodeUtf8(-5, bytes, nullptr).ok);

    char16_t units[2] = {u'x', u'x'};
    // 0x1F600 needs a surrogate pair. With room for one unit nothing is written, not even the high
    // half.
    auto wide = EncodeUtf16(0x1F600, units, units + 1);
    EXPECT_FALSE(wide.ok);
    EXPECT_EQ(units[0], u'x');
    wide = EncodeUtf16(0x1F600, units, units + 2);
    ASSERT_TRUE(wide.ok);
    EXPECT_EQ(units[0], 0xD83D);
    EXPECT_EQ(units[1], 0xDE00);
    EXPECT_FALSE(EncodeUtf16(0x110000, units, nullptr).ok);
}

TEST(UnicodeCodec, WholeTextConversions)
{
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), std::u16string(u"\xD83D\xDE00"));
    EXPECT_EQ(WideToUtf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToWide("Caf\xC3\xA9"), u"Caf\u00E9");
    EXPECT_EQ(WideToUtf8(u"Caf\u00E9 \u20AC"), "Caf\xC3\xA9 \xE2\x82\xAC");
    // Malformed pieces become U+FFFD; a cut sequence at the end is dropped.
    EXPECT_EQ(Utf8ToWide("a\xFF" "b\xE2\x82"), u"a\uFFFDb");
    const char16_t lone[] = {u'a', 0xDC00, u'b'};
    EXPECT_EQ(WideToUtf8(lone, 3), "a\xEF\xBF\xBD" "b");
    // An empty BasicStringRef gives an empty result.
    EXPECT_EQ(Utf8ToWide(BasicStringRef()), u"");
    EXPECT_EQ(WideToUtf8(nullptr, 0), "");

    // The two-argument forms append.
    std::u16string wide = u"x";
    Utf8ToWide("y", wide);
    EXPECT_EQ(wide, u"xy");
    std::string narrow = "x";
    WideToUtf8(u"y", 1, narrow);
    EXPECT_EQ(narrow, "xy");
}

TEST(UnicodeCodec, CodePointOrder)
{
    // A surrogate stands for a code point above every BMP unit.
    EXPECT_TRUE(CodePointLess(0xFFFD, 0xD800));
    EXPECT_FALSE(CodePointLess(0xD800, 0xFFFD));
    EXPECT_TRUE(CodePointLess(u'a', u'b'));
    // Within the surrogate range the units keep their plain numeric order.
    EXPECT_TRUE(CodePointLess(0xD800, 0xDC00));
    EXPECT_FALSE(CodePointLess(u'a', u'a'));

    const char16_t x[] = {u'a', 0xFF5A, u'c'};
    const char16_t y[] = {u'a', 0xD83D, u'a'};
    // The first units are equal. At index 1, 0xFF5A is numerically above 0xD83D, but the surrogate
    // ranks higher in code-point order, so x sorts first and the result is -1.
    EXPECT_EQ(CompareCodePointOrder(3, x, y), -1);
    EXPECT_EQ(CompareCodePointOrder(3, y, x), 1);
    // A count of 1 compares only the equal first units, and a count of 0 compares nothing, so both
    // give 0.
    EXPECT_EQ(CompareCodePointOrder(1, x, y), 0);
    EXPECT_EQ(CompareCodePointOrder(0, x, y), 0);
}

} // namespace
