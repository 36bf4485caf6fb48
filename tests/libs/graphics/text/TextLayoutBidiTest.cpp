#include "libs/graphics/text/TextLayout.h"
#include "support/TestFonts.h"

#include <gtest/gtest.h>
#include <unicode/ubidi.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

using graphics::TextLayout;
using graphics::TextPoint;

struct VisualRun
{
    int32_t start;
    int32_t length;
    bool rtl;

    bool operator==(const VisualRun&) const = default;
};

std::ostream& operator<<(std::ostream& os, const VisualRun& run)
{
    return os << (run.rtl ? "R" : "L") << "[" << run.start << "+" << run.length << "]";
}

// Joins runs that continue each other in their direction, so that script runs and fallback pieces
// of one bidi run compare as that run.
void Append(std::vector<VisualRun>& runs, VisualRun run)
{
    if (!runs.empty())
    {
        VisualRun& last = runs.back();
        if (last.rtl == run.rtl && !run.rtl && last.start + last.length == run.start)
        {
            last.length += run.length;
            return;
        }
        if (last.rtl == run.rtl && run.rtl && run.start + run.length == last.start)
        {
            last.start = run.start;
            last.length += run.length;
            return;
        }
    }
    runs.push_back(run);
}

std::vector<VisualRun> ReferenceRuns(const std::u16string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), &ubidi_close);
    ubidi_setPara(bidi.get(), text.data(), static_cast<int32_t>(text.size()), UBIDI_DEFAULT_LTR, nullptr,
                  &status);
    const int32_t count = ubidi_countRuns(bidi.get(), &status);
    EXPECT_TRUE(U_SUCCESS(status));
    std::vector<VisualRun> runs;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t start = 0;
        int32_t length = 0;
        const bool rtl = ubidi_getVisualRun(bidi.get(), i, &start, &length) == UBIDI_RTL;
        Append(runs, {start, length, rtl});
    }
    return runs;
}

std::vector<VisualRun> LaidOutRuns(const TextLayout& layout)
{
    std::vector<VisualRun> runs;
    for (const graphics::TextRun& run : layout.runs())
        Append(runs, {run.firstChar, run.charCount, run.rtl});
    return runs;
}

class TextLayoutBidiTest : public ::testing::Test
{
protected:
    TextLayoutBidiTest()
        : fonts({tv::test::kDejaVuSans, tv::test::kLohitDevanagari}), layout(&fonts.Set(), 16)
    {
    }

    tv::test::TestFonts fonts;
    TextLayout layout;
};

struct BidiCase
{
    const char* name;
    std::u16string text;
    bool rtl;
};

// CTest names each case by what this prints.
void PrintTo(const BidiCase& c, std::ostream* os)
{
    *os << c.name;
}

const BidiCase kBidiCases[] = {
    {"Latin", u"Hello world", false},
    {"Arabic", u"مرحبا بالعالم", true},
    {"Hebrew", u"שלום עולם", true},
    {"LatinThenHebrew", u"abc אבג def", false},
    {"HebrewThenLatin", u"אבג abc דהו", true},
    {"HebrewDigits", u"שלום 123 עולם", true},
    {"ArabicDigits", u"مرحبا 456 abc", true},
    {"ArabicIndicDigits", u"عدد ١٢٣ و ٤٥", true},
    {"BracketedArabic", u"abc (مرحبا) def", false},
    {"ArabicBesideHebrew", u"مرحبا שלום", true},
    {"DigitsOnly", u"123 456", false},
    {"NestedLevels", u"abc אבג 12 דהו ghi", false},
    {"PunctuationEnds", u"!שלום?", true},
};

class BidiCases : public TextLayoutBidiTest, public ::testing::WithParamInterface<BidiCase>
{
};

// The runs of a laid-out line come in ICU's visual order, each character in exactly one run; the
// paragraph direction is that of the run holding the first character.
TEST_P(BidiCases, VisualRunsFollowIcu)
{
    const std::u16string& text = GetParam().text;
    ASSERT_TRUE(layout.Layout(text.data(), static_cast<int32_t>(text.size())));
    EXPECT_EQ(LaidOutRuns(layout), ReferenceRuns(text));
    EXPECT_EQ(layout.rtl(), GetParam().rtl);

    int32_t characters = 0;
    int penX = 0;
    for (const graphics::TextRun& run : layout.runs())
    {
        characters += run.charCount;
        EXPECT_EQ(run.X(0), penX) << "runs are placed one after the other";
        penX = run.X(run.glyphCount);
    }
    EXPECT_EQ(characters, static_cast<int32_t>(text.size()));
    EXPECT_EQ(layout.GetWidth(), penX);
}

// A caret at any cluster boundary, hit-tested at its x, gives back an edge whose caret is at the same
// x; on a line of one direction it is the same character index.
TEST_P(BidiCases, CaretAndHitTestRoundTrip)
{
    const std::u16string& text = GetParam().text;
    const auto length = static_cast<int32_t>(text.size());
    ASSERT_TRUE(layout.Layout(text.data(), length));
    std::set<int32_t> boundaries{length};
    bool mixed = false;
    for (const graphics::TextRun& run : layout.runs())
    {
        mixed |= run.rtl != layout.runs().front().rtl;
        for (const int32_t c : run.charIndices)
            boundaries.insert(run.firstChar + c);
    }
    for (const int32_t index : boundaries)
    {
        for (const bool leading : {true, false})
        {
            if ((index == 0 && !leading) || (index == length && leading))
                continue;
            SCOPED_TRACE(testing::Message() << "index " << index << (leading ? " leading" : " trailing"));
            const TextPoint caret = layout.GetCaretPos(index, leading);
            bool hitLeading = false;
            const int32_t hit = layout.HitTest(caret.x, hitLeading);
            EXPECT_EQ(layout.GetCaretPos(hit, hitLeading).x, caret.x);
            if (!mixed)
            {
                EXPECT_EQ(hit, index);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Text, BidiCases, ::testing::ValuesIn(kBidiCases));

TEST_F(TextLayoutBidiTest, EmptyTextHasNoGlyphs)
{
    ASSERT_TRUE(layout.Layout(u"", 0));
    EXPECT_TRUE(layout.runs().empty());
    EXPECT_EQ(layout.GetWidth(), 0);
    uint32_t glyph = 0;
    int x = 0, y = 0, index = 0, advance = 0;
    EXPECT_FALSE(layout.NextGlyph(glyph, x, y, index, advance));
    bool leading = true;
    EXPECT_EQ(layout.HitTest(10, leading), 0);
    EXPECT_FALSE(leading);
    EXPECT_EQ(layout.GetCaretPos(0, true), TextPoint{});
    EXPECT_FALSE(layout.IsRtlAt(0, true));
    EXPECT_EQ(layout.GetCharAdvance(0), 0);
    EXPECT_FALSE(layout.Layout(nullptr, 3));
    EXPECT_FALSE(layout.Layout(u"abc", -1));
}

TEST_F(TextLayoutBidiTest, CaretEdgesInRightToLeftRun)
{
    const std::u16string text = u"שלום";
    ASSERT_TRUE(layout.Layout(text.data(), 4));
    ASSERT_EQ(layout.runs().size(), 1u);
    const graphics::TextRun& run = layout.runs().front();
    // Index 0 is the run's right edge; the end of the text its left edge.
    EXPECT_EQ(layout.GetCaretPos(0, false).x, layout.GetWidth());
    EXPECT_EQ(layout.GetCaretPos(4, false).x, 0);
    // The leading edge of character 1 is its right side: the left side of character 0.
    EXPECT_EQ(layout.GetCaretPos(1, true).x, run.X(run.glyphCount - 1));
    EXPECT_TRUE(layout.IsRtlAt(2, true));
    EXPECT_GT(layout.GetCharAdvance(1), 0);
}

TEST_F(TextLayoutBidiTest, HitTestMidpointCountsAsSecondHalf)
{
    ASSERT_TRUE(layout.Layout(u"WW", 2));
    const graphics::TextRun& run = layout.runs().front();
    const int middle = (run.X(0) + run.X(1)) / 2;
    bool leading = true;
    EXPECT_EQ(layout.HitTest(middle, leading), 1);
    EXPECT_FALSE(leading);
    EXPECT_EQ(layout.HitTest(middle - 1, leading), 0);
    EXPECT_TRUE(leading);
    // Beyond the ends x is clamped.
    EXPECT_EQ(layout.HitTest(-50, leading), 0);
    EXPECT_EQ(layout.HitTest(5000, leading), 2);
}

TEST_F(TextLayoutBidiTest, RtlFollowsTheParagraphsFirstRun)
{
    const std::u16string latinFirst = u"abc שלום";
    ASSERT_TRUE(layout.Layout(latinFirst.data(), static_cast<int32_t>(latinFirst.size())));
    EXPECT_FALSE(layout.rtl());
    EXPECT_TRUE(layout.IsRtlAt(5, true));
    EXPECT_FALSE(layout.IsRtlAt(4, false));
    const std::u16string hebrewFirst = u"שלום abc";
    ASSERT_TRUE(layout.Layout(hebrewFirst.data(), static_cast<int32_t>(hebrewFirst.size())));
    EXPECT_TRUE(layout.rtl());
}

class TextLayoutLinesTest : public TextLayoutBidiTest
{
protected:
    static constexpr int32_t kPitch = 20;

    // Lays the text out with one segment per line.
    bool LayOut(const std::u16string& text, const std::vector<std::pair<int16_t, int16_t>>& ranges)
    {
        lines.clear();
        segments.clear();
        for (const auto& [start, end] : ranges)
        {
            segments.push_back({start, end});
            lines.push_back({1, 0});
        }
        if (!layout.LayoutLines(lines.data(), segments.data(), static_cast<int32_t>(lines.size()), kPitch,
                                text.data(), static_cast<int32_t>(text.size())))
            return false;
        // Each line's width is what it was laid out to.
        for (const graphics::TextRun& run : layout.runs())
            lines[run.Y(0) / kPitch].lineWidth =
                std::max(lines[run.Y(0) / kPitch].lineWidth, run.X(run.glyphCount));
        return true;
    }

    std::vector<graphics::LineRecord> lines;
    std::vector<graphics::LineSegment> segments;
};

TEST_F(TextLayoutLinesTest, LinesStartAtTheLeftAndRecordDroppedCharacters)
{
    const std::u16string text = u"Hello big world";
    ASSERT_TRUE(LayOut(text, {{0, 5}, {6, 9}, {10, 15}}));
    ASSERT_EQ(layout.runs().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(layout.runs()[i].X(0), 0);
        EXPECT_EQ(layout.runs()[i].Y(0), static_cast<int>(i) * kPitch);
    }
    EXPECT_EQ(layout.lineInfos(), (std::vector<graphics::LineInfo>{{5, 5, 0}, {9, 9, kPitch}}));

    uint32_t glyph = 0;
    int x = 0, y = 0, index = 0, advance = 0;
    std::vector<int> indices;
    while (layout.NextGlyph(glyph, x, y, index, advance))
        indices.push_back(index);
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13, 14}));
}

TEST_F(TextLayoutLinesTest, HitTestFindsLinesAndClampsBelowTheLast)
{
    const std::u16string text = u"Hello big world";
    ASSERT_TRUE(LayOut(text, {{0, 5}, {6, 9}, {10, 15}}));
    bool leading = false;
    EXPECT_EQ(layout.HitTestLines(1, 25, leading, lines.data(), 3, 0, kPitch, 200), 6);
    EXPECT_TRUE(leading);
    // Below the last line: the last line; right of it: its end.
    EXPECT_EQ(layout.HitTestLines(1, 500, leading, lines.data(), 3, 0, kPitch, 200), 10);
    EXPECT_EQ(layout.HitTestLines(1000, 45, leading, lines.data(), 3, 0, kPitch, 200), 15);
    EXPECT_FALSE(leading);
    // End-aligned lines are shifted by the room left of them: x left of the line clamps to its start.
    EXPECT_EQ(layout.HitTestLines(0, 25, leading, lines.data(), 3, 0x02, kPitch, 200), 6);
    const int lineStart = 200 - lines[1].lineWidth;
    const graphics::TextRun& big = layout.runs()[1];
    EXPECT_EQ(layout.HitTestLines(lineStart + big.X(1), 25, leading, lines.data(), 3, 0x02, kPitch, 200), 7);
}

TEST_F(TextLayoutLinesTest, EachLineIsReorderedOnItsOwn)
{
    // The paragraph is right-to-left (its first strong character is Hebrew); its first line starts
    // after two dropped spaces.
    const std::u16string text = u"  שלום abc אבג";
    ASSERT_TRUE(LayOut(text, {{2, 10}, {11, 14}}));
    EXPECT_TRUE(layout.rtl());
    // Line 0: "abc" (left-to-right inside the right-to-left line) is leftmost.
    const graphics::TextRun& first = layout.runs().front();
    EXPECT_FALSE(first.rtl);
    EXPECT_EQ(first.firstChar, 7);
    EXPECT_EQ(first.X(0), 0);
    EXPECT_EQ(layout.runs().back().Y(0), kPitch);
    EXPECT_TRUE(layout.runs().back().rtl);
}

} // namespace
