/*
 * Checks how Canvas::BreakLines splits a single-style text into lines, using a helper that returns
 * each line's start and end character offsets. Widths for the limits come from MeasureText on the
 * same fixture, so the break points follow real glyph widths. The checks cover word breaks, line
 * feeds, cutting of words wider than a line without splitting surrogate pairs, and refusal of very
 * long texts.
 */
#include "TextFixture.h"

#include <gtest/gtest.h>

namespace
{

using graphics::LineRecord;
using graphics::LineSegment;
using graphics::SingleLineText;

class LineBreakTest : public graphics::test::TextFixture
{
protected:
    // {start, end} of every line.
    std::vector<std::pair<int, int>> Break(std::u16string_view value, int32_t width)
    {
        // lines and segments are members reused by every call, so they are cleared first.
        SingleLineText text = Make<SingleLineText>(value);
        lines.clear();
        segments.clear();
        EXPECT_TRUE(canvas.BreakLines(text, lines, segments, 1, width));
        std::vector<std::pair<int, int>> ranges;
        for (size_t i = 0; i < lines.size(); ++i)
        {
            // A single-style text gives one segment per line, so segments[i] belongs to lines[i].
            EXPECT_EQ(lines[i].segmentCount, 1);
            ranges.emplace_back(segments[i].start, segments[i].end);
        }
        return ranges;
    }
    int32_t Width(std::u16string_view value)
    {
        SingleLineText text = Make<SingleLineText>(value);
        return canvas.MeasureText(text);
    }

    std::vector<LineRecord> lines;
    std::vector<LineSegment> segments;
};

TEST_F(LineBreakTest, BreaksBetweenWordsWithinTheWidth)
{
    // One pixel more than "Hello big", so adding a space and "world" overflows the line.
    const int32_t width = Width(u"Hello big") + 1;
    // The spaces at offsets 9 and 15 belong to no line. The second line is 10..15 for "world" and
    // the third 16..21 for "again".
    EXPECT_EQ(Break(u"Hello big world again", width),
              (std::vector<std::pair<int, int>>{{0, 9}, {10, 15}, {16, 21}}));
    for (const LineRecord& line : lines)
        EXPECT_LE(line.lineWidth, width);
    // The line's width leaves out the space at which it broke.
    EXPECT_EQ(lines[0].lineWidth, Width(u"Hello big"));
}

TEST_F(LineBreakTest, LineFeedsEndLines)
{
    EXPECT_EQ(Break(u"ab\ncd\n\nef\n", 1000),
              (std::vector<std::pair<int, int>>{{0, 2}, {3, 5}, {6, 6}, {7, 9}}));
    // An empty text still yields one empty line, whose width is 0.
    EXPECT_EQ(Break(u"", 1000), (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(lines[0].lineWidth, 0);
}

// A word wider than the line is cut between characters; every line holds at least one character.
TEST_F(LineBreakTest, WordWiderThanAnyLineIsCut)
{
    // The limit fits "Donau" and nothing more, so the first line is 0..5. The remaining characters
    // up to 16 are spread over at least two more lines.
    const auto ranges = Break(u"Donaudampfschiff", Width(u"Donau") + 1);
    ASSERT_GE(ranges.size(), 3u);
    EXPECT_EQ(ranges.front(), (std::pair<int, int>{0, 5}));
    EXPECT_EQ(ranges.back().second, 16);
    // Even a width of 0 puts one character on each line rather than looping or returning no lines.
    const auto narrow = Break(u"abc", 0);
    EXPECT_EQ(narrow, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}}));
    // A surrogate pair is never split.
    const auto pairs = Break(u"\U0001F600\U0001F600", 1);
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{0, 2}, {2, 4}}));
}

TEST_F(LineBreakTest, RefusesTextsBeyondSegmentIndices)
{
    // The refusal returns false and leaves lines empty rather than partly filled.
    const std::u16string longText(40000, u'a');
    SingleLineText text = Make<SingleLineText>(longText);
    EXPECT_FALSE(canvas.BreakLines(text, lines, segments, 1, 100));
    EXPECT_TRUE(lines.empty());
}

} // namespace
