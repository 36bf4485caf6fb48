/*
 * Drives the parser through a table of small texts, each paired with the entry list Describe
 * should give, and runs each one as a separately named test. A further test checks that over-long
 * fields are cut to the IniParser limits. Parsing alone must leave the Ini unmodified.
 */
#include "IniTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using initest::Describe;
using initest::ParseText;
using Lines = std::vector<std::string>;

// One parser case: a readable name, the input bytes and the expected entries in Describe's form.
struct ParseCase
{
    const char* name;
    std::string text;
    Lines entries;
};

// The cases cover the byte order mark, where ';' starts a comment, quoting, keys without '=',
// headers, comment lines, repeated keys and headers, and blank lines.
const ParseCase kParseCases[] = {
    {"byte order mark is a blank", "\xEF\xBB\xBFkey=v", {"|key|v|"}},
    {"0xEF without the rest of the mark is a byte", "\xEF\xBBx=1\n\xEF", {"|\xEF\xBBx|1|", "|\xEF||"}},
    {"blank before ';' starts a comment", "key = value ; note", {"|key|value| note"}},
    {"';' after another byte is part of the value", "path=a/b;c", {"|path|a/b;c|"}},
    {"';' right after '=' is part of the value", "key=;x", {"|key|;x|"}},
    {"';' after a blank past '=' ends an empty value", "key= ;x", {"|key||x"}},
    {"quoted value keeps blanks and ';'", "key = 'a ; b' ; c", {"|key|a ; b| c"}},
    {"double quotes span lines", "k=\"a\nb\"\nn=1", {"|k|a\nb|", "|n|1|"}},
    {"unclosed quote runs to the end", "k='abc", {"|k|abc|"}},
    {"'=' and blanks after '=' are skipped", "k ==  = v  \t", {"|k|v|"}},
    {"line starting with '=' has no key and no section", "[S]\n=v", {"S|||", "||v|"}},
    {"key without '=' (CR LF)", "flag\r\nnext=1\r\n", {"|flag||", "|next|1|"}},
    {"key without '=' (LF) ends at the line feed", "flag\nnext=1\n", {"|flag||", "|next|1|"}},
    {"key without '=' keeps a comment", "flag x ; why\n", {"|flag|| why"}},
    {"header with a comment", "[Section] ; note\r\nk=v", {"Section||| note", "Section|k|v|"}},
    {"header name runs to ']' across lines", "[a\nb]\nk=1", {"a\nb|||", "a\nb|k|1|"}},
    {"unclosed header at the end", "[abc", {"abc|||"}},
    {"every comment line survives", ";one\n; two\n;\n;one\n", {"#one", "# two", "#", "#one"}},
    {"comment line strips one CR", ";x\r\r\n", {"#x\r"}},
    {"empty header with a comment is a comment line", "[S]\n[] ; c\n", {"S|||", "# c"}},
    {"first value of a repeated key wins", "[S]\nk=1\nK=2\n", {"S|||", "S|k|1|"}},
    {"repeated header is dropped, its keys stay",
     "[S]\na=1\n[T]\nb=2\n[s]\nc=3\n",
     {"S|||", "S|a|1|", "T|||", "T|b|2|", "s|c|3|"}},
    {"blank lines and indentation are skipped", "\n\n   \t[S]\n\n\t k = v\n\n", {"S|||", "S|k|v|"}},
    {"nothing gives nothing", "", {}},
};

class IniParseTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(IniParseTest, Entries)
{
    common::file::Ini ini;
    ParseText(ini, GetParam().text);
    EXPECT_EQ(Describe(ini), GetParam().entries);
    // Loading text is not an edit, so no case may mark the Ini modified.
    EXPECT_FALSE(ini.IsModified());
}

INSTANTIATE_TEST_SUITE_P(Syntax, IniParseTest, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info)
                         {
                             // One '_' for each run of other bytes keeps the names short.
                             std::string name;
                             // Test parameter names may hold only letters, digits and '_'. For
                             // example, "key without '=' (CR LF)" becomes "key_without_CR_LF_" in
                             // this loop, and the trailing '_' is removed below. A leading run of
                             // other bytes adds nothing, because the name is still empty at that
                             // point.
                             for (const char c : std::string(info.param.name))
                             {
                                 // The cast keeps bytes above 127 from reaching isalnum as
                                 // negative values.
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                                 else if (!name.empty() && name.back() != '_')
                                     name += '_';
                             }
                             while (!name.empty() && name.back() == '_')
                                 name.pop_back();
                             return name;
                         });

TEST(IniParseLimitsTest, OverLongFieldsAreCutKeepingTheLastByte)
{
    // Key, value and comment each end in a distinct last byte, so the test can see that the cut
    // keeps the end of the field. All four fields are longer than the size the test expects.
    const std::string key = std::string(600, 'k') + "K";
    const std::string value = std::string(3000, 'v') + "V";
    const std::string comment = std::string(1500, 'c') + "C";
    const std::string section = std::string(600, 's');
    common::file::Ini ini;
    ParseText(ini, "[" + section + "]\n" + key + "=" + value + "\n;" + comment + "\n");

    const auto& entries = ini.GetEntries();
    // Header, key line and comment line give exactly three entries; the cut-off parts must not
    // turn into extra entries.
    ASSERT_EQ(entries.size(), 3u);
    auto it = entries.begin();
    const common::file::IniEntry& header = *it++;
    EXPECT_EQ(header.section.size(), common::file::IniParser::kMaxSection);
    const common::file::IniEntry& line = *it++;
    EXPECT_EQ(line.key.size(), common::file::IniParser::kMaxKey);
    EXPECT_EQ(line.key.back(), 'K');
    EXPECT_EQ(line.value.size(), common::file::IniParser::kMaxValue);
    EXPECT_EQ(line.value.back(), 'V');
    const common::file::IniEntry& commentLine = *it;
    EXPECT_EQ(commentLine.comment.size(), common::file::IniParser::kMaxComment);
    EXPECT_EQ(commentLine.comment.back(), 'C');
}

} // namespace
