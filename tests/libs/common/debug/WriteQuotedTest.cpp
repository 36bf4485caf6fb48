/*
 * Checks how WriteQuoted writes bytes and UTF-16 text as a quoted literal, choosing the escape
 * form by the stream's number base. Afterwards the stream's base and fill are left as they were.
 */
#include "libs/common/debug/WriteQuoted.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

namespace common::debug
{
namespace
{

enum class Mode
{
    Decimal,
    Hex,
    Octal
};

// Decimal is the stream's default, so only hex and octal are set.
std::ostringstream StreamIn(Mode mode)
{
    std::ostringstream stream;
    if (mode == Mode::Hex)
    {
        stream << std::hex;
    }
    else if (mode == Mode::Octal)
    {
        stream << std::oct;
    }
    return stream;
}

// In hex, bytes become \xNN, and the literal is closed and reopened when a hex digit follows,
// since a \x escape would swallow it: "A" and "9" force a break, "g" and "\n" do not. Hex escapes
// every non-ASCII byte. Decimal keeps valid UTF-8 and 0x7f as they are but escapes every byte of
// an invalid sequence as three octal digits, and octal escapes all non-ASCII bytes.
TEST(WriteQuoted, EscapesBytesByTheStreamBase)
{
    const struct
    {
        Mode mode;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {Mode::Hex, std::string("\x01" "A"), R"("\x01""A")"},
        {Mode::Hex, std::string("\x01" "g"), R"("\x01g")"},
        {Mode::Hex, std::string("\x01" "\x02" "9"), R"("\x01\x02""9")"},
        {Mode::Hex, std::string("\x01\n" "A"), R"("\x01\nA")"},
        {Mode::Hex, "\xc3\xa9", R"("\xc3\xa9")"},
        {Mode::Decimal, "a\a\b\t\n\v\f\r\"'\\z", R"("a\a\b\t\n\v\f\r\"\'\\z")"},
        {Mode::Decimal, std::string("\x01" "A", 2), R"("\001A")"},
        {Mode::Decimal, std::string("nul\0x", 5), R"("nul\000x")"},
        {Mode::Decimal, "\x7f", "\"\x7f\""},
        {Mode::Decimal, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {Mode::Decimal, "\xc0\x80", R"("\300\200")"},             // overlong
        {Mode::Decimal, "\xed\xa0\x80", R"("\355\240\200")"},     // surrogate
        {Mode::Decimal, "\xe2\x82", R"("\342\202")"},             // cut short
        {Mode::Decimal, "\xf5\x80\x80\x80", R"("\365\200\200\200")"}, // beyond U+10FFFF
        {Mode::Octal, "\xc3\xa9\x01", R"("\303\251\001")"},
    };
    for (const auto& c : cases)
    {
        auto stream = StreamIn(c.mode);
        WriteQuoted(stream, c.bytes);
        EXPECT_EQ(stream.str(), c.expected) << c.expected;
    }
}

TEST(WriteQuoted, WideTextByTheStreamBase)
{
    const struct
    {
        Mode mode;
        std::u16string text;
        std::string expected;
    } cases[] = {
        {Mode::Decimal, u"a\"\n", R"(L"a\"\n")"},
        {Mode::Decimal, u"\u00e9\u20ac", "L\"\xc3\xa9\xe2\x82\xac\""},
        {Mode::Decimal, u"\U0001F600", "L\"\xf0\x9f\x98\x80\""},
        {Mode::Decimal, std::u16string(1, char16_t(0xD800)) + u"x", R"(L"\ud800x")"},
        {Mode::Decimal, std::u16string(1, char16_t(0xDC00)), R"(L"\udc00")"},
        {Mode::Decimal, std::u16string(1, char16_t(1)), R"(L"\001")"},
        {Mode::Hex, u"\u00e9" u"b", R"(L"\xe9""b")"},
        {Mode::Hex, u"\u20ac!", R"(L"\x20ac!")"},
        {Mode::Octal, u"\u00e9\u20ac", R"(L"\351\u20ac")"},
    };
    for (const auto& c : cases)
    {
        auto stream = StreamIn(c.mode);
        WriteQuoted(stream, std::u16string_view(c.text));
        EXPECT_EQ(stream.str(), c.expected) << c.expected;
    }
}

TEST(WriteQuoted, NullPointersAndStreamStateAfterwards)
{
    std::ostringstream stream;
    WriteQuoted(stream, static_cast<const char*>(nullptr));
    stream << ' ';
    WriteQuoted(stream, static_cast<const char16_t*>(nullptr));
    stream << ' ';
    WriteQuoted(stream, u"ok");
    // Both kinds of null pointer print (null) without quotes.
    EXPECT_EQ(stream.str(), R"((null) (null) L"ok")");

    std::ostringstream hex;
    hex << std::hex << std::setfill('*');
    WriteQuoted(hex, "\x01");
    // The hex base and '*' fill set before the call still apply after it.
    hex << std::setw(4) << 255 << ' ' << 1.5;
    EXPECT_EQ(hex.str(), R"("\x01"**ff 1.5)");
}

// Printable characters pass through; every other byte, 0xff included, becomes \x followed by two
// lowercase hex digits.
TEST(WriteEscapedChar, PrintableOrHexEscape)
{
    std::ostringstream stream;
    for (const char c : {'a', ' ', '~', '\n', '\x7f', '\xff'})
    {
        WriteEscapedChar(stream, c);
    }
    EXPECT_EQ(stream.str(), R"(a ~\x0a\x7f\xff)");
}

} // namespace
} // namespace common::debug
