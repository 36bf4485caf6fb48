#include "libs/graphics/text/ScriptRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct Run
{
    int32_t start;
    int32_t end;
    UScriptCode script;

    bool operator==(const Run&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Run& run)
{
    return os << "[" << run.start << "," << run.end << ") " << uscript_getShortName(run.script);
}

std::vector<Run> Runs(const std::u16string& text, int32_t start = 0, int32_t length = -1)
{
    graphics::ScriptRun iterator(text.data(), start, length < 0 ? static_cast<int32_t>(text.size()) : length);
    std::vector<Run> runs;
    while (iterator.next())
        runs.push_back({iterator.getScriptStart(), iterator.getScriptEnd(), iterator.getScriptCode()});
    return runs;
}

struct Case
{
    const char* name;
    std::u16string text;
    std::vector<Run> runs;
};

// CTest names each case by what this prints.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ScriptRunCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(ScriptRunCases, SplitsByScript)
{
    EXPECT_EQ(Runs(GetParam().text), GetParam().runs);
}

const Case kCases[] = {
    {"Empty", u"", {}},
    {"OneScript", u"Hello, world 42!", {{0, 16, USCRIPT_LATIN}}},
    {"CommonOnly", u"123 - 456", {{0, 9, USCRIPT_COMMON}}},
    // Spaces and punctuation go with the run before them; a leading one with the run after it.
    {"LatinGreek", u" abc αβγ.", {{0, 5, USCRIPT_LATIN}, {5, 9, USCRIPT_GREEK}}},
    {"ArabicLatin", u"مرحبا abc", {{0, 6, USCRIPT_ARABIC}, {6, 9, USCRIPT_LATIN}}},
    // The closing bracket belongs to the script of its opening bracket's run.
    {"Brackets", u"abc (αβ) d", {{0, 5, USCRIPT_LATIN}, {5, 7, USCRIPT_GREEK}, {7, 10, USCRIPT_LATIN}}},
    {"NestedBrackets",
     u"a(β[γ])δ",
     {{0, 2, USCRIPT_LATIN}, {2, 6, USCRIPT_GREEK}, {6, 7, USCRIPT_LATIN}, {7, 8, USCRIPT_GREEK}}},
    {"CombiningMarks", u"e\u0301\u0308Ж\u0301", {{0, 3, USCRIPT_LATIN}, {3, 5, USCRIPT_CYRILLIC}}},
    // A supplementary character is one unit pair; a lone surrogate is a run of an unknown script.
    {"Surrogates", u"ab\U00020000c", {{0, 2, USCRIPT_LATIN}, {2, 4, USCRIPT_HAN}, {4, 5, USCRIPT_LATIN}}},
    {"LoneSurrogate",
     std::u16string(u"a") + char16_t(0xD800) + u"b",
     {{0, 1, USCRIPT_LATIN}, {1, 2, USCRIPT_UNKNOWN}, {2, 3, USCRIPT_LATIN}}},
};

INSTANTIATE_TEST_SUITE_P(Text, ScriptRunCases, ::testing::ValuesIn(kCases));

TEST(ScriptRun, WalksOnlyItsRangeAndRestarts)
{
    const std::u16string text = u"abc αβγ def";
    graphics::ScriptRun iterator(text.data(), 2, 5);
    ASSERT_TRUE(iterator.next());
    EXPECT_EQ(iterator.getScriptStart(), 2);
    EXPECT_EQ(iterator.getScriptEnd(), 4);
    ASSERT_TRUE(iterator.next());
    EXPECT_EQ(iterator.getScriptEnd(), 7);
    EXPECT_EQ(iterator.getScriptCode(), USCRIPT_GREEK);
    EXPECT_FALSE(iterator.next());
    iterator.reset();
    ASSERT_TRUE(iterator.next());
    EXPECT_EQ(iterator.getScriptStart(), 2);
}

} // namespace
