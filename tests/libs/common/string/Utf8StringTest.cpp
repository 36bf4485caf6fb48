#include "libs/common/string/Utf8String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace
{

using common::string::BasicStringRef;
using common::string::Utf8String;

TEST(Utf8String, EightBitRule)
{
    struct Case
    {
        const char* input;
        const char* bytes;
        int count;
    };
    const Case cases[] = {
        {"Caf\xE9", "Caf\xC3\xA9", 4},         // Latin-1
        {"Caf\xC3\xA9", "Caf\xC3\xA9", 4},     // UTF-8 stays
        {"\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E", 1},
        {"\xC3", "\xC3\x83", 1},               // a cut sequence is Latin-1
        {"\xF8\x88\x80\x80\x80", "\xF8\x88\x80\x80\x80", 1}, // five-byte forms are accepted
        {"\xC0\x80x", "\xC0\x80x", 2},         // overlong forms are accepted
        {"\xFF\xFE", "\xC3\xBF\xC3\xBE", 2},
    };
    for (const auto& c : cases)
    {
        const Utf8String s(c.input);
        EXPECT_STREQ(s.c_str(), c.bytes) << c.input;
        EXPECT_EQ(s.Length(), c.count) << c.input;
        EXPECT_EQ(s.ByteLength(), std::strlen(c.bytes));
        Utf8String assigned;
        assigned = c.input;
        EXPECT_TRUE(assigned == s);
        Utf8String appended("x");
        appended += c.input;
        EXPECT_EQ(appended.Length(), c.count + 1);
    }
}

TEST(Utf8String, EmptyForms)
{
    const Utf8String never;
    EXPECT_TRUE(never.IsEmpty());
    EXPECT_STREQ(never.c_str(), "");
    EXPECT_EQ(never.ByteLength(), 0u);
    EXPECT_EQ(never.ToStringRef().data(), nullptr);
    EXPECT_EQ(never.Capacity(), 0u);

    Utf8String cleared("text");
    cleared.Clear();
    EXPECT_TRUE(cleared.IsEmpty());
    EXPECT_GT(cleared.Capacity(), 0u); // Clear keeps the buffer
    EXPECT_STREQ(cleared.c_str(), "");
    EXPECT_TRUE(cleared == never);
    EXPECT_TRUE(never == cleared);
    EXPECT_FALSE(cleared < never);
    EXPECT_FALSE(never < cleared);
    EXPECT_TRUE(never == static_cast<const char*>(nullptr));
    EXPECT_TRUE(never == "");

    Utf8String released("text");
    released = static_cast<const char*>(nullptr);
    EXPECT_EQ(released.Capacity(), 0u);
    released = "again";
    released = u"";
    EXPECT_EQ(released.Capacity(), 0u);
    released = "again";
    released = never;
    EXPECT_EQ(released.Capacity(), 0u);

    EXPECT_TRUE(Utf8String(static_cast<const char*>(nullptr), 5).IsEmpty());
    EXPECT_TRUE(Utf8String("abc", 0).IsEmpty());
    EXPECT_TRUE(Utf8String("abc", -1).IsEmpty());
    EXPECT_TRUE(Utf8String(BasicStringRef("abc", 0)).IsEmpty());
}

TEST(Utf8String, ByteCountConstructors)
{
    const Utf8String part("abcdef", 3);
    EXPECT_STREQ(part.c_str(), "abc");
    EXPECT_EQ(part.Length(), 3);

    // Malformed bytes are kept, but count as nothing.
    const Utf8String malformed("\xC3" "A", 2);
    EXPECT_EQ(malformed.Length(), 0);
    EXPECT_TRUE(malformed.IsEmpty());
    EXPECT_STREQ(malformed.c_str(), "\xC3" "A");

    // A sequence cut by the byte count is malformed.
    EXPECT_EQ(Utf8String("\xC3\xA9", 1).Length(), 0);

    const std::string text = "r\xC3\xA9sum\xC3\xA9 and more";
    const Utf8String fromRef(BasicStringRef(text.data(), 8));
    EXPECT_STREQ(fromRef.c_str(), "r\xC3\xA9sum\xC3\xA9");
    EXPECT_EQ(fromRef.Length(), 6);
    EXPECT_EQ(fromRef.ToStringRef().size(), 8u);
    EXPECT_EQ(fromRef.ToStringRef().view(), "r\xC3\xA9sum\xC3\xA9");
}

TEST(Utf8String, WideInputAndView)
{
    // A surrogate pair stays two code points of three bytes each; the view gives the units back.
    const char16_t pair[] = {u'a', 0xD834, 0xDD1E, 0};
    Utf8String fromWide(pair);
    EXPECT_EQ(fromWide.Length(), 3);
    EXPECT_EQ(fromWide.ByteLength(), 7u);
    EXPECT_EQ(std::u16string(fromWide.ToWide()), std::u16string(pair));

    // A code point above U+FFFF given in UTF-8 has a view of '_'.
    Utf8String clef("\xF0\x9D\x84\x9E");
    EXPECT_EQ(std::u16string(clef.ToWide()), u"_");

    Utf8String mixed(u"Stra\u00DFe \u20AC");
    EXPECT_STREQ(mixed.c_str(), "Stra\xC3\x9F" "e \xE2\x82\xAC");
    EXPECT_EQ(mixed.Length(), 8);
    const char16_t* view = mixed.ToWide();
    EXPECT_EQ(std::u16string(view), u"Stra\u00DFe \u20AC");
    EXPECT_EQ(mixed.ToWide(), view); // cached
    // The view lives behind the bytes, at the first even offset two bytes past the text.
    EXPECT_EQ(reinterpret_cast<const char*>(view), mixed.c_str() + ((mixed.ByteLength() + 3) & ~std::size_t{1}));

    mixed += "!";
    EXPECT_EQ(std::u16string(mixed.ToWide()), u"Stra\u00DFe \u20AC!"); // rebuilt after a change

    // An overlong NUL is one code point and does not end the view.
    Utf8String overlong("a\xC0\x80" "b");
    EXPECT_EQ(overlong.Length(), 3);
    EXPECT_EQ(std::u16string(overlong.ToWide()), u"a\uFFFDb");

    Utf8String empty;
    EXPECT_EQ(std::u16string(empty.ToWide()), u"");
    EXPECT_EQ(empty.Capacity(), 0u); // the empty view is shared, no buffer is made

    // Assigning a string its own view.
    Utf8String self("selbst");
    self = self.ToWide();
    EXPECT_STREQ(self.c_str(), "selbst");

    Utf8String appended("x");
    appended += u"\u00FC";
    EXPECT_STREQ(appended.c_str(), "x\xC3\xBC");
}

TEST(Utf8String, ViewOfInconsistentTextStaysInBuffer)
{
    // Malformed bytes with count 0, then a character: the view never has more units than the count.
    Utf8String s("\xC3" "A", 2);
    s.AppendChar('x');
    EXPECT_EQ(s.Length(), 1);
    EXPECT_EQ(std::char_traits<char16_t>::length(s.ToWide()), 1u);

    // A six-byte lead byte at the end of the text is not read past the NUL.
    Utf8String cut("\xFC", 1);
    cut.AppendChar('y');
    cut.AppendChar('z');
    EXPECT_EQ(cut.CharPtr(5), cut.c_str() + cut.ByteLength());
    cut.ToWide();
    cut.ToLower();
}

TEST(Utf8String, CopyMoveAndSelfAssignment)
{
    Utf8String a("alpha");
    Utf8String b(a);
    EXPECT_TRUE(a == b);
    b += "!";
    EXPECT_STREQ(a.c_str(), "alpha");

    Utf8String& ref = a;
    a = ref;
    EXPECT_STREQ(a.c_str(), "alpha");
    a = a.c_str();
    EXPECT_STREQ(a.c_str(), "alpha");
    a += a.c_str();
    EXPECT_STREQ(a.c_str(), "alphaalpha");
    a += a;
    EXPECT_EQ(a.Length(), 20);

    Utf8String moved(std::move(b));
    EXPECT_STREQ(moved.c_str(), "alpha!");
    EXPECT_TRUE(b.IsEmpty()); // NOLINT(bugprone-use-after-move): moved-from strings are empty
    b = std::move(moved);
    EXPECT_STREQ(b.c_str(), "alpha!");

    EXPECT_STREQ((Utf8String("ab") + Utf8String("cd")).c_str(), "abcd");
}

TEST(Utf8String, AppendAndGrowth)
{
    Utf8String s;
    for (int i = 0; i < 20000; ++i)
        s.AppendChar(0x20AC);
    EXPECT_EQ(s.Length(), 20000);
    EXPECT_EQ(s.ByteLength(), 60000u);
    // Far beyond a 16-bit capacity; the view still fits behind the text.
    s.AppendChar(0x1F600);
    EXPECT_GE(s.Capacity(), 60007u);
    const char16_t* view = s.ToWide();
    EXPECT_EQ(view[0], 0x20AC);
    EXPECT_EQ(view[20000], u'_');
    EXPECT_EQ(view[20001], 0);

    Utf8String chars;
    chars.AppendChar('A');
    chars.AppendChar(0xE9);
    chars.AppendChar(0x3FFFFFF); // the largest code point this type encodes (five bytes)
    chars.AppendChar(0x4000000); // too large: unchanged
    chars.AppendChar(0);         // a NUL cannot be stored: unchanged
    EXPECT_EQ(chars.Length(), 3);
    EXPECT_STREQ(chars.c_str(), "A\xC3\xA9\xFB\xBF\xBF\xBF\xBF");
    EXPECT_EQ(Utf8String::DecodeChar(chars.CharPtr(2)).codePoint, 0x3FFFFFFu);

    Utf8String bytes;
    bytes.AppendByte('o');
    bytes.AppendByte('k');
    bytes.AppendByte('\0');
    EXPECT_STREQ(bytes.c_str(), "ok");
    EXPECT_EQ(bytes.Length(), 2);

    Utf8String numbers("n=");
    numbers.AppendInt(-42);
    numbers.AppendInt(7);
    EXPECT_STREQ(numbers.c_str(), "n=-427");
}

TEST(Utf8String, Format)
{
    Utf8String s("keep");
    s.Format(nullptr);
    EXPECT_STREQ(s.c_str(), "keep");
    s.Format("%s-%d-%05.1f", "a", 12, 2.25);
    EXPECT_STREQ(s.c_str(), "a-12-002.2");
    s.Format("%s", "Caf\xE9");
    EXPECT_STREQ(s.c_str(), "Caf\xC3\xA9");

    const std::string long3000(3000, 'x');
    s.Format("%s", long3000.c_str());
    EXPECT_EQ(s.ByteLength(), 2047u);
    EXPECT_EQ(s.Length(), 2047);

    // A cut through a multi-byte sequence drops that sequence instead of reading the rest as Latin-1.
    const std::string euros = std::string(2046, 'y') + "\xE2\x82\xAC";
    s.Format("%s", euros.c_str());
    EXPECT_EQ(s.ByteLength(), 2046u);
    EXPECT_EQ(s.Length(), 2046);
}

TEST(Utf8String, TextIsCutBeforeASequenceTheLimitWouldCut)
{
    struct Case
    {
        std::string text;
        std::size_t limit;
        std::size_t cut;
    };
    const Case cases[] = {
        {"abcdef", 4, 4},
        {"ab\xE2\x82\xAC!", 4, 2},            // the euro sign's third byte lies beyond the limit
        {"ab\xE2\x82\xAC!", 5, 5},            // the euro sign ends at the limit
        {"\xC3\xA9\xC3\xA9", 3, 2},           // the second é is cut after its lead byte
        {"\xF0\x9F\x98\x80x", 3, 0},          // a four-byte sequence cut at its start
        {"a\x80\x80\x80\x80\x80\x80" "b", 7, 7}, // stray continuation bytes: no sequence to keep whole
        {"Caf\xE9 au lait", 5, 5},            // Latin-1 before the limit stays
        {"Caf\xE9 au lait", 4, 3},            // Latin-1 at the limit looks like a cut sequence
    };
    for (const Case& c : cases)
        EXPECT_EQ(common::string::Utf8CutLength(c.text.data(), c.limit), c.cut)
            << c.text << " at " << c.limit;
}

TEST(Utf8String, ToIntAndCharPtr)
{
    struct Case
    {
        const char* text;
        int value;
    };
    const Case cases[] = {{"123abc", 123}, {"", 0}, {"-5", 0}, {" 7", 0}, {"007", 7}, {"99999999999", 2147483647}};
    for (const auto& c : cases)
        EXPECT_EQ(Utf8String(c.text).ToInt(), c.value) << c.text;
    EXPECT_EQ(Utf8String().ToInt(), 0);

    const Utf8String s("a\xC3\xA9\xE2\x82\xAC" "b");
    EXPECT_EQ(s.CharPtr(0), s.c_str());
    EXPECT_EQ(s.CharPtr(1), s.c_str() + 1);
    EXPECT_EQ(s.CharPtr(2), s.c_str() + 3);
    EXPECT_EQ(s.CharPtr(3), s.c_str() + 6);
    EXPECT_EQ(s.CharPtr(4), s.c_str() + 7);
    EXPECT_EQ(s.CharPtr(100), s.c_str() + 7);
}

TEST(Utf8String, SequenceRules)
{
    struct Case
    {
        const char* bytes;
        int check;
        uint32_t codePoint;
    };
    const Case cases[] = {
        {"A", 1, 'A'},
        {"\xC3\xA9", 2, 0xE9},
        {"\xED\xA0\x80", 3, 0xD800}, // surrogates are accepted
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xF8\x88\x80\x80\x80", 5, 0x200000},
        {"\xFC\x84\x80\x80\x80\x80", 6, 0x4000000},
        {"\x80", 0, 0},
        {"\xFE", 0, 0},
        {"\xFF", 0, 0},
        {"", 1, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Utf8String::CheckChar(c.bytes), c.check) << c.bytes;
        EXPECT_EQ(Utf8String::DecodeChar(c.bytes).codePoint, c.codePoint) << c.bytes;
    }
    EXPECT_EQ(Utf8String::CheckChar("\xC3" "A"), 0);
    EXPECT_EQ(Utf8String::CheckChar(nullptr), 0);
    // DecodeChar does not check the continuation bytes, but stops at the NUL.
    EXPECT_EQ(Utf8String::DecodeChar("\xC3" "A").length, 2);
    EXPECT_EQ(Utf8String::DecodeChar("\xE2\x82").length, 0);
    EXPECT_EQ(Utf8String::DecodeChar(nullptr).length, 0);

    EXPECT_EQ(Utf8String::CountChars("a\xC3\xA9"), 2);
    EXPECT_EQ(Utf8String::CountChars("a\xC3"), 0);
    EXPECT_EQ(Utf8String::CountChars(""), 0);
    EXPECT_EQ(Utf8String::CountChars("ab\0cd", 5), 2);

    char out[8];
    struct Encode
    {
        uint32_t cp;
        int length;
    };
    const Encode encodes[] = {{0x7F, 1}, {0x80, 2}, {0x7FF, 2}, {0x800, 3}, {0xFFFF, 3},
                              {0x10000, 4}, {0x1FFFFF, 4}, {0x200000, 5}, {0x3FFFFFF, 5}, {0x4000000, 0}};
    for (const auto& e : encodes)
    {
        std::memset(out, 'x', sizeof out);
        ASSERT_EQ(Utf8String::EncodeChar(out, e.cp), e.length) << std::hex << e.cp;
        EXPECT_EQ(out[e.length], 0);
        if (e.length > 0)
        {
            EXPECT_EQ(Utf8String::CheckChar(out), e.length);
            EXPECT_EQ(Utf8String::DecodeChar(out).codePoint, e.cp);
        }
    }
}

TEST(Utf8String, SetInsertReplaceCrop)
{
    Utf8String s("a\xC3\xA9" "c");
    s.SetChar(1, 0x20AC);
    EXPECT_STREQ(s.c_str(), "a\xE2\x82\xAC" "c");
    s.SetChar(3, 'd'); // at the end: appended
    EXPECT_STREQ(s.c_str(), "a\xE2\x82\xAC" "cd");
    s.SetChar(9, 'x'); // past the end: nothing
    s.SetChar(-1, 'x');
    s.SetChar(0, 0x4000000); // cannot be encoded: nothing
    EXPECT_EQ(s.Length(), 4);
    s.SetChar(2, 0); // a NUL cuts
    EXPECT_STREQ(s.c_str(), "a\xE2\x82\xAC");
    EXPECT_EQ(s.Length(), 2);
    Utf8String empty;
    empty.SetChar(0, 'x');
    EXPECT_TRUE(empty.IsEmpty());

    Utf8String ins("bd");
    ins.InsertChar(0, 'a');
    ins.InsertChar(2, 0xE7);
    ins.InsertChar(4, 'e');
    ins.InsertChar(9, 'z');
    ins.InsertChar(1, 0);
    EXPECT_STREQ(ins.c_str(), "ab\xC3\xA7" "de");
    EXPECT_EQ(ins.Length(), 5);
    Utf8String fresh;
    fresh.InsertChar(0, 'q');
    EXPECT_STREQ(fresh.c_str(), "q");

    Utf8String path("C:\\dir\\file");
    EXPECT_EQ(path.ReplaceChar('\\', '/'), 2);
    EXPECT_STREQ(path.c_str(), "C:/dir/file");
    EXPECT_EQ(path.FindBackslash(0), -1);
    EXPECT_EQ(path.ReplaceChar('/', '/'), 0); // equal code points: nothing to do
    EXPECT_EQ(path.ReplaceChar(0, 'x'), 0);
    EXPECT_EQ(path.ReplaceChar('/', 0), 1);   // cut at the first one
    EXPECT_STREQ(path.c_str(), "C:");
    Utf8String accents("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(accents.ReplaceChar(0xE9, 'e'), 2);
    EXPECT_STREQ(accents.c_str(), "ete");

    struct CropCase
    {
        const char* text;
        int end;
        int start;
        const char* expected;
    };
    const CropCase crops[] = {
        {"abcd", -1, 2, "cd"}, {"abcd", 3, 1, "bc"}, {"abcd", 10, 0, "abcd"}, {"abcd", -1, 4, ""},
        {"abcd", -1, 5, "abcd"}, {"\xC3\xA9\xC3\xA8\xC3\xAA", 2, 1, "\xC3\xA8"},
    };
    for (const auto& c : crops)
    {
        Utf8String t(c.text);
        t.Crop(c.end, c.start);
        EXPECT_STREQ(t.c_str(), c.expected) << c.text << " " << c.end << " " << c.start;
        EXPECT_EQ(t.Length(), Utf8String::CountChars(c.expected));
    }
}

TEST(Utf8String, FindAndFindLast)
{
    const Utf8String s("\xC3\xA9" "ab\xC3\xA9" "ab");
    struct Case
    {
        int start;
        const char* text;
        int expected;
    };
    const Case finds[] = {
        {0, "ab", 1}, {2, "ab", 4}, {5, "ab", -1}, {0, "\xC3\xA9", 0}, {1, "\xC3\xA9", 3},
        {0, "\xE9" "a", 0}, // Latin-1 needles follow the 8-bit rule
        {3, "", 3},         {7, "", -1},           {0, "zz", -1},     {-3, "ab", 1},
        {0, "\xC3\xA9" "ab\xC3\xA9" "abc", -1},
    };
    for (const auto& c : finds)
        EXPECT_EQ(s.Find(c.start, c.text), c.expected) << c.start << " " << c.text;
    EXPECT_EQ(s.Find(0, nullptr), -1);
    EXPECT_EQ(Utf8String().Find(0, ""), -1);

    EXPECT_EQ(s.FindLast("ab"), 4);
    EXPECT_EQ(s.FindLast("\xC3\xA9"), 3);
    EXPECT_EQ(s.FindLast(""), 6);
    EXPECT_EQ(s.FindLast("x"), -1);
    EXPECT_EQ(s.FindLast(nullptr), -1);
    EXPECT_EQ(s.FindLast("\xC3\xA9" "ab\xC3\xA9" "ab!"), -1);
    EXPECT_EQ(Utf8String("a\\b\\").FindBackslash(2), 3);
}

TEST(Utf8String, EqualityAndOrder)
{
    EXPECT_TRUE(Utf8String("abc") == Utf8String("abc"));
    EXPECT_FALSE(Utf8String("abc") == Utf8String("abd"));
    EXPECT_FALSE(Utf8String("abc") == Utf8String("ab"));
    EXPECT_TRUE(Utf8String("abc") == "abc");
    EXPECT_FALSE(Utf8String("abc") == static_cast<const char*>(nullptr));
    EXPECT_TRUE("abc" != Utf8String("abd"));
    EXPECT_FALSE("Caf\xE9" != Utf8String("Caf\xC3\xA9")); // the 8-bit rule converts first
    EXPECT_FALSE(u"Caf\u00E9" != Utf8String("Caf\xC3\xA9"));
    EXPECT_TRUE(u"Cafe" != Utf8String("Caf\xC3\xA9"));

    // Unsigned byte order, the empty string first.
    EXPECT_TRUE(Utf8String("a") < Utf8String("\xC3\xA9"));
    EXPECT_TRUE(Utf8String() < Utf8String("a"));
    EXPECT_FALSE(Utf8String("a") < Utf8String());
    EXPECT_TRUE(Utf8String("ab") < Utf8String("abc"));

    struct Case
    {
        Utf8String a;
        Utf8String b;
        int expected;
    };
    const char16_t high[] = {0xD83D, 0xDE00, 0};
    const Case compares[] = {
        {"abc", "abc", 0},
        {"ab", "abc", -1},
        {"abd", "abc", 1},
        {"", "", 0},
        {"", "a", -1},
        {"\xEF\xBD\x81", Utf8String(high), 1}, // unit order: U+FF41 above a surrogate
        {"\xF0\x9F\x98\x80", "a", -1},         // a code point above U+FFFF compares as '_'
    };
    for (const auto& c : compares)
    {
        EXPECT_EQ(c.a.Compare(c.b), c.expected) << c.a.c_str() << " / " << c.b.c_str();
        EXPECT_EQ(c.b.Compare(c.a), -c.expected);
    }
}

TEST(Utf8String, ToLower)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"ABC xyz 09", "abc xyz 09"},
        {"\xC3\x80\xC3\x89", "\xC3\xA0\xC3\xA9"},               // À É
        {"\xC2\xB5", "\xCE\xBC"},                               // micro sign to mu
        {"\xC5\xBF", "s"},                                      // long s
        {"\xE2\x84\xAA", "k"},                                  // Kelvin sign
        {"\xE2\x84\xA6", "\xCF\x89"},                           // Ohm sign
        {"\xE1\x82\xA0", "\xE2\xB4\x80"},                       // Georgian
        {"\xEF\xBC\xA1", "\xEF\xBD\x81"},                       // full-width A
        {"\xC4\xB0", "\xC4\xB0"},                               // dotted capital I stays
        {"\xD0\x9F\xD1\x80\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8"}, // Cyrillic
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\x80"},               // outside the BMP: unchanged
    };
    for (const auto& c : cases)
    {
        Utf8String s(c.text);
        const int count = s.Length();
        s.ToLower();
        EXPECT_STREQ(s.c_str(), c.expected) << c.text;
        EXPECT_EQ(s.Length(), count);
    }
}

TEST(Utf8String, NormalizeForSearch)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Caf\xC3\xA9-Bar", "CAFE BAR"},
        {"a,b.c-d", "A B C D"},
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "LODZ"},
        {"\xD1\x91\xD0\xB6 \xD0\xB9", "\xD0\x81\xD0\x96 \xD0\x99"},
        {"x\xF0\x9F\x98\x80", "X_"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        Utf8String s(c.text);
        const int count = s.Length();
        s.NormalizeForSearch();
        EXPECT_STREQ(s.c_str(), c.expected) << c.text;
        EXPECT_EQ(s.Length(), count);
    }
}

TEST(BasicStringRef, Basics)
{
    const std::string text = "hello/world";
    const BasicStringRef ref(text);
    EXPECT_EQ(ref.size(), 11u);
    EXPECT_EQ(ref.substr(6).view(), "world");
    EXPECT_EQ(ref.substr(0, 5), BasicStringRef("hello"));
    EXPECT_EQ(ref.substr(11).size(), 0u);
    EXPECT_EQ(ref.find('/'), 5u);
    EXPECT_EQ(ref.rfind('o'), 7u);
    EXPECT_EQ(ref.find('x'), BasicStringRef::npos);
    EXPECT_EQ(ref.to_string(), text);
    try
    {
        (void)ref.substr(12);
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "string_ref::substr");
    }
    const BasicStringRef none(static_cast<const char*>(nullptr));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.view(), "");
}

} // namespace
