/*
 * Tests EncodingRegistry, which maps normalised names to single-byte code page tables. Global
 * registers every entry of kCodePageTables under its name and its alias. Tables are spot-checked
 * against the character sets, and the first registration of a name is kept. Every high byte of
 * every code page is parsed by XmlParserBase and compared with the UTF-8 its table implies.
 */
#include "libs/common/xml/CodePageTables.h"
#include "libs/common/xml/EncodingRegistry.h"
#include "libs/common/xml/XmlParserBase.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace common::xml::test
{
namespace
{

using tv::test::TempFolder;

// Writes one to three bytes, so it covers code points up to U+FFFF. For example, 0xE9 becomes 0xC3
// 0xA9.
std::string EncodeUtf8(std::int32_t cp)
{
    std::string out;
    if (cp < 0x80)
    {
        out += static_cast<char>(cp);
    }
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

TEST(EncodingRegistry, NamesAreNormalised)
{
    struct Case
    {
        const char* name;
        const char* normalised;
    };
    // Hyphens are dropped, underscores kept and letters upper-cased, so "cp-1-2-5-0" becomes
    // "CP1250".
    const Case cases[] = {
        {"iso-8859-2", "ISO88592"}, {"ISO-8859-2", "ISO88592"},   {"ISO88592", "ISO88592"},
        {"windows-1250", "WINDOWS1250"}, {"koi8-r", "KOI8R"},     {"ISO_8859-2", "ISO_88592"},
        {"cp-1-2-5-0", "CP1250"},   {"straße", "STRAßE"},         {"", ""},
    };
    // Simple upper-case mappings never lengthen a text: "ß" has none and stays.
    for (const Case& c : cases)
        EXPECT_EQ(EncodingRegistry::NormalizeName(c.name), c.normalised) << c.name;
}

TEST(EncodingRegistry, GlobalHoldsEveryCodePageUnderBothNames)
{
    const EncodingRegistry& registry = EncodingRegistry::Global();
    EXPECT_EQ(kCodePageTableCount, 29u);
    // Size counts names, and the 29 tables give 27·2+2 = 56 entries.
    EXPECT_EQ(registry.Size(), 27u * 2 + 2);
    for (std::size_t i = 0; i < kCodePageTableCount; ++i)
    {
        const CodePageTable& table = kCodePageTables[i];
        const Encoding* byName = registry.Find(table.name);
        ASSERT_NE(byName, nullptr) << table.name;
        EXPECT_EQ(byName->high, table.high);
        if (table.alias)
        {
            EXPECT_EQ(registry.Find(table.alias)->high, table.high) << table.alias;
        }
        ASSERT_NE(byName->low, nullptr);
        for (int b = 0; b < 128; ++b)
            ASSERT_EQ(byName->low[b], b) << "the low half is ASCII";
    }
    EXPECT_NE(registry.Find("iso-8859-16"), nullptr);
    EXPECT_NE(registry.Find("Windows-874"), nullptr);
    // "ISO_8859-2" normalises to "ISO_88592", and the underscore keeps it from matching
    // "ISO88592".
    EXPECT_EQ(registry.Find("ISO_8859-2"), nullptr);
    EXPECT_EQ(registry.Find("UTF-7"), nullptr);
}

TEST(EncodingRegistry, TablesFollowTheCharacterSets)
{
    struct Case
    {
        const char* encoding;
        int byte;
        std::int32_t cp;
    };
    const Case cases[] = {
        {"windows-1250", 0x8A, 0x0160}, {"windows-1252", 0x80, 0x20AC}, {"windows-1252", 0x81, '?'},
        {"windows-1253", 0xAA, '?'},    {"windows-1255", 0xCA, 0x05BA}, {"windows-874", 0xA1, 0x0E01},
        {"iso-8859-3", 0xA5, 0x00A5},   {"iso-8859-3", 0xA1, 0x0126},   {"iso-8859-15", 0xA4, 0x20AC},
        {"iso-8859-11", 0xDB, 0x00DB},  {"iso-8859-1", 0xE9, 0x00E9},   {"koi8-r", 0xC1, 0x0430},
        {"koi8-u", 0xA4, 0x0454},       {"cp932", 0xA1, 0xFF61},        {"cp932", 0xDF, 0xFF9F},
        {"cp932", 0x81, '?'},           {"cp932", 0xE0, '?'},           {"cp936", 0x80, 0x20AC},
        {"cp936", 0x81, '?'},           {"windows-1251", 0xC0, 0x0410}, {"windows-1258", 0xD2, 0x0309},
    };
    for (const Case& c : cases)
    {
        const Encoding* encoding = EncodingRegistry::Global().Find(c.encoding);
        ASSERT_NE(encoding, nullptr) << c.encoding;
        // high holds the code points for bytes 0x80 to 0xFF, indexed from 0. For example,
        // windows-1252 byte 0x80 reads index 0, which is U+20AC.
        EXPECT_EQ(encoding->high[c.byte - 0x80], c.cp) << c.encoding << " byte " << std::hex << c.byte;
    }
}

TEST(EncodingRegistry, FirstRegistrationStays)
{
    // The table is all zeros; only its address is compared below.
    static const std::int32_t high[128] = {};
    EncodingRegistry registry;
    registry.RegisterCodePages();
    const Encoding* before = registry.Find("cp1250");
    // "cp-1250" normalises to the registered "CP1250", so the new entry is refused and the old one
    // stays.
    EXPECT_FALSE(registry.Register("cp-1250", Encoding{nullptr, high}));
    EXPECT_EQ(registry.Find("CP1250"), before);
    EXPECT_TRUE(registry.Register("x-custom", Encoding{nullptr, high}));
    EXPECT_EQ(registry.Find("X-CUSTOM")->high, high);
    // Clear removes every name, including the code pages registered above.
    registry.Clear();
    EXPECT_EQ(registry.Size(), 0u);
}

// Every byte of every code page goes through the parser and arrives as its table says; bytes a code
// page leaves undefined ('?' in the table) arrive as U+FFFD.
TEST(EncodingRegistry, EveryCodePageParsesAllItsBytes)
{
    TempFolder folder;
    for (std::size_t i = 0; i < kCodePageTableCount; ++i)
    {
        const CodePageTable& table = kCodePageTables[i];
        // An encoding name in an XML declaration must begin with a letter.
        const char* name = table.alias ? table.alias : table.name;
        std::string document = std::string("<?xml version=\"1.0\" encoding=\"") + name + "\"?><t>";
        std::string expected;
        for (int b = 0x80; b < 0x100; ++b)
        {
            document += static_cast<char>(b);
            const std::int32_t cp = table.high[b - 0x80];
            // Any table value below 0x80, such as '?', is expected to arrive as U+FFFD.
            expected += EncodeUtf8(cp < 0x80 ? 0xFFFD : cp);
        }
        document += "</t>";

        XmlParserBase reader;
        // Each document is written to its own file named after the encoding and parsed from there.
        ASSERT_TRUE(reader.ParseFile(folder.Write(std::string(name) + ".xml", document))) << name;
        // GetText gives the text content of <t> in UTF-8.
        EXPECT_EQ(reader.GetText(), expected) << name;
    }
}

} // namespace
} // namespace common::xml::test
