/*
 * Exercises the editing side of Ini on text parsed from memory: lookups with Get and FindSection,
 * replacing and placing entries with Set and Add, and the layout that Write produces. Results are
 * compared through Describe, which flattens the entry list in order. Each test therefore also
 * fixes where an entry lands relative to comment lines and headers. The round-trip tests write the
 * entries, parse the text again and check that every value survives.
 */
#include "IniTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using initest::Describe;
using initest::ParseText;
using initest::WriteText;
using Lines = std::vector<std::string>;

// Turns a lookup into a string, using "<missing>" so that an absent key can be told apart from an
// empty value.
std::string ValueOf(const common::file::Ini& ini, const char* section, const char* key)
{
    const auto found = ini.Get(section, key);
    // The value is taken together with its length, so only those bytes count.
    return found.found ? std::string(found.value, found.length) : std::string("<missing>");
}

// The second comment line sits between the last LOG key and the Updater header. SetPlacesNewKeys
// relies on it to check that a new LOG key goes above that comment.
const char kLogFile[] =
    "; top\n[LOG]\nDebugger.Error=ALL ; errors\nFile.Error=ALL\n; about the next section\n"
    "[Updater]\nPackagesUrl=http://127.0.0.1/\n";

TEST(IniEditTest, GetIgnoresAsciiCase)
{
    common::file::Ini ini;
    ParseText(ini, kLogFile);
    EXPECT_EQ(ValueOf(ini, "log", "debugger.error"), "ALL");
    EXPECT_EQ(ValueOf(ini, "UPDATER", "packagesurl"), "http://127.0.0.1/");
    // A key that belongs to one section is not found under another.
    EXPECT_EQ(ValueOf(ini, "LOG", "PackagesUrl"), "<missing>");
    const auto missing = ini.Get("LOG", "nope");
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.value, nullptr);
    // A comment line is no key of any section.
    EXPECT_FALSE(ini.Get("", "").found);
}

TEST(IniEditTest, SetReplacesInPlaceKeepingCommentAndCase)
{
    common::file::Ini ini;
    ParseText(ini, kLogFile);
    // Section and key are spelled in a different case than in the file. The entry keeps the file's
    // spelling and its trailing comment, and only the value changes.
    EXPECT_TRUE(ini.Set("log", "DEBUGGER.ERROR", "NONE"));
    EXPECT_TRUE(ini.IsModified());
    EXPECT_EQ(Describe(ini),
              (Lines{"# top", "LOG|||", "LOG|Debugger.Error|NONE| errors", "LOG|File.Error|ALL|",
                     "# about the next section", "Updater|||", "Updater|PackagesUrl|http://127.0.0.1/|"}));
}

TEST(IniEditTest, SetPlacesNewKeys)
{
    struct Case
    {
        const char* section;
        const char* key;
        Lines entries;
    } cases[] = {
        // After the section's last key, ahead of the comment that belongs to the next section.
        {"Log",
         "File.Debug",
         {"# top", "LOG|||", "LOG|Debugger.Error|ALL| errors", "LOG|File.Error|ALL|", "Log|File.Debug|v|",
          "# about the next section", "Updater|||", "Updater|PackagesUrl|http://127.0.0.1/|"}},
        // A new section goes to the end, with its header.
        {"New",
         "k",
         {"# top", "LOG|||", "LOG|Debugger.Error|ALL| errors", "LOG|File.Error|ALL|",
          "# about the next section", "Updater|||", "Updater|PackagesUrl|http://127.0.0.1/|", "New|||",
          "New|k|v|"}},
        // A key outside every section stays above the first header.
        {"",
         "top",
         {"# top", "|top|v|", "LOG|||", "LOG|Debugger.Error|ALL| errors", "LOG|File.Error|ALL|",
          "# about the next section", "Updater|||", "Updater|PackagesUrl|http://127.0.0.1/|"}},
    };
    // Each case parses a fresh copy, so the placements do not affect each other.
    for (const Case& c : cases)
    {
        common::file::Ini ini;
        ParseText(ini, kLogFile);
        // A new entry takes the section spelling passed to Set, as the expected "Log|File.Debug"
        // line under the "LOG" header shows.
        EXPECT_TRUE(ini.Set(c.section, c.key, "v"));
        EXPECT_EQ(Describe(ini), c.entries) << c.section << "/" << c.key;
    }
}

TEST(IniEditTest, SetOnAnEmptyIni)
{
    common::file::Ini ini;
    // A key in a named section gets a header entry in front of it; a key with an empty section
    // gets none.
    ini.Set("S", "a", "1");
    common::file::Ini noSection;
    noSection.Set("", "a", "1");
    EXPECT_EQ(Describe(ini), (Lines{"S|||", "S|a|1|"}));
    EXPECT_EQ(Describe(noSection), (Lines{"|a|1|"}));
}

TEST(IniEditTest, AddAppendsWithHeaderAndKeepsExistingPairs)
{
    common::file::Ini ini;
    // With no entries there is no entry for the empty section. Once the first comment line is
    // added, FindSection("") returns that line.
    EXPECT_EQ(ini.FindSection(""), nullptr);
    ini.Add("", "", "", "made by hand");
    ini.Add("LOG", "File.Error", "ALL");
    // Add finds the existing pair without regard to case and returns it unchanged, so neither the
    // new value nor the comment is applied.
    const common::file::IniEntry& again = ini.Add("log", "file.error", "NONE", "ignored");
    EXPECT_EQ(again.value, "ALL");
    ini.Add("LOG", "", "", "header comment ignored: the header exists");
    // A second comment with no section goes to the end, after the LOG key, not next to the first
    // comment.
    ini.Add("", "", "", "second comment");
    EXPECT_TRUE(ini.IsModified());
    EXPECT_EQ(Describe(ini), (Lines{"#made by hand", "LOG|||", "LOG|File.Error|ALL|", "#second comment"}));
    ASSERT_NE(ini.FindSection("log"), nullptr);
    EXPECT_EQ(ini.FindSection("log")->section, "LOG");
    EXPECT_EQ(ini.FindSection("")->comment, "made by hand");
    EXPECT_EQ(ini.FindSection("Other"), nullptr);
}

TEST(IniEditTest, WriterLayout)
{
    common::file::Ini ini;
    ParseText(ini, ";top\n[S] ; head\nk = v ; note\nbare\n=lone\n");
    // Every line ends in CR LF and each header is preceded by an empty line. Two tabs separate key
    // and '=', one tab separates '=' and value, and two tabs come before a comment. A key without
    // a value still gets '=', and a line with no key starts with the tabs.
    EXPECT_EQ(WriteText(ini), ";top\r\n"
                              "\r\n[S]\t\t; head\r\n"
                              "k\t\t=\tv\t\t; note\r\n"
                              "bare\t\t=\t\r\n"
                              "\t\t=\tlone\r\n");
}

TEST(IniEditTest, ValuesReadBackAsTheyWereSet)
{
    // The values hold ';', quotes, leading and trailing blanks, a line feed, a tab and '=', the
    // cases where the writer must choose between quoting and leaving the text bare.
    const char* values[] = {"plain",
                            "a;b",
                            "a ; b",
                            " lead",
                            "trail ",
                            ";x",
                            "=x",
                            "'q'",
                            "\"q\"",
                            "two\nlines",
                            "tab\t;x",
                            "",
                            "http://h/p?a=1&b=2",
                            ";\" b'"};
    common::file::Ini ini;
    for (std::size_t i = 0; i < std::size(values); ++i)
    {
        ini.Set("S", ("k" + std::to_string(i)).c_str(), values[i]);
    }
    const std::string text = WriteText(ini);
    // "a;b" needs no quotes, because a ';' directly after another byte is read as part of the
    // value.
    EXPECT_NE(text.find("k1\t\t=\ta;b\r\n"), std::string::npos) << "quotes only where needed";

    common::file::Ini reread;
    ParseText(reread, text);
    // Each key reads back exactly only if the writer chose a form that the parser undoes.
    for (std::size_t i = 0; i < std::size(values); ++i)
    {
        EXPECT_EQ(ValueOf(reread, "S", ("k" + std::to_string(i)).c_str()), values[i]) << text;
    }
}

TEST(IniEditTest, KeysUnderARepeatedHeaderAreReadBackInTheirSection)
{
    common::file::Ini ini;
    ParseText(ini, "[S]\na=1\n[T]\nb=2\n[S]\nc=3\n");
    const std::string text = WriteText(ini);
    common::file::Ini reread;
    ParseText(reread, text);
    // After writing and parsing again, c still belongs to S and not to T, whose header comes
    // before it in the entry list.
    EXPECT_EQ(ValueOf(reread, "S", "c"), "3");
    EXPECT_EQ(ValueOf(reread, "T", "c"), "<missing>");
    // The written form is stable: writing the reparsed entries gives the same text again.
    EXPECT_EQ(WriteText(reread), text);
}

TEST(IniEditTest, PropertyTableListsKeyLines)
{
    common::file::Ini ini;
    ParseText(ini, ";c\ntop=0\n[LOG]\nFile.Error=ALL\n[MAPMARKS]\nm=1\n[mapmarks]\nn=2\n");
    // The property comes back as a variant and is expected to hold a StringTable owned through a
    // unique_ptr.
    const common::ui::PropertyValue value = ini.GetProperty(common::file::Ini::kEntriesProperty);
    const auto* table = std::get_if<std::unique_ptr<common::util::StringTable>>(&value);
    ASSERT_NE(table, nullptr);
    const common::util::StringTable& rows = **table;
    // The second [mapmarks] header is dropped; its key keeps the lower-case section name.
    ASSERT_EQ(rows.GetRowCount(), 3u);
    // The name column shows the section in brackets followed by the key, and the path column joins
    // section and key with ';'. A key outside any section has an empty section, as "[]:top" and
    // ";top" show.
    const char* expected[3][3] = {{"[]:top", "0", ";top"},
                                  {"[LOG]:File.Error", "ALL", "LOG;File.Error"},
                                  {"[mapmarks]:n", "2", "mapmarks;n"}};
    for (std::size_t row = 0; row < 3; ++row)
    {
        EXPECT_EQ(rows.GetByName(row, common::file::Ini::kNameColumn), expected[row][0]);
        EXPECT_EQ(rows.GetByName(row, common::file::Ini::kValueColumn), expected[row][1]);
        EXPECT_EQ(rows.GetByName(row, common::file::Ini::kPathColumn), expected[row][2]);
    }
}

} // namespace
