#include "TextFixture.h"

#include <gtest/gtest.h>

namespace
{

using graphics::ClipRect;
using graphics::EditText;
using graphics::EditTextMultiLine;
using graphics::MultiLineText;
using graphics::SingleLineText;
using graphics::TextPoint;
using graphics::test::DrawnPicture;
using graphics::test::TextFixture;

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kRed = 0xF800;
constexpr uint16_t kBlue = 0x001F;

class TextObjectTest : public TextFixture
{
};

struct AlignCase
{
    const char* name;
    std::u16string text;
    uint8_t alignment;
    // Where the ink must sit: -1 at the start, 0 in the middle, 1 at the end of each axis.
    int horizontal;
    int vertical;
};

void PrintTo(const AlignCase& c, std::ostream* os)
{
    *os << c.name;
}

class TextAlignment : public TextFixture, public ::testing::WithParamInterface<AlignCase>
{
};

TEST_P(TextAlignment, PlacesTheInkInTheBox)
{
    const AlignCase& c = GetParam();
    SingleLineText text = Make<SingleLineText>(c.text, c.alignment);
    ASSERT_TRUE(canvas.DrawText(text, nullptr, canvas.width, canvas.height));
    const ClipRect ink = InkBox();
    ASSERT_FALSE(ink.IsEmpty());
    // Within the room the line box leaves around the ink (side bearings, ascent, descent).
    const auto check = [](int where, int32_t low, int32_t high, int32_t size)
    {
        if (where < 0)
            EXPECT_LE(low, 8);
        else if (where > 0)
            EXPECT_GE(high, size - 12);
        else
            EXPECT_LE(std::abs((low + high) - size), 8);
    };
    check(c.horizontal, ink.left, ink.right, canvas.width);
    check(c.vertical, ink.top, ink.bottom, canvas.height);
    EXPECT_TRUE(tv::test::MatchesReferencePicture(std::string("graphics/canvas/align_") + c.name,
                                                  DrawnPicture(canvas)));
}

const AlignCase kAlignCases[] = {
    {"top_left", u"Hamburg 12", 0x11, -1, -1},    {"centred", u"Hamburg 12", 0x33, 0, 0},
    {"bottom_right", u"Hamburg 12", 0x22, 1, 1},  {"bottom_left_rtl", u"שלום עולם", 0x22, -1, 1},
    {"start_rtl", u"مرحبا بالعالم", 0x11, 1, -1},
};

INSTANTIATE_TEST_SUITE_P(Text, TextAlignment, ::testing::ValuesIn(kAlignCases));

TEST_F(TextObjectTest, OutlineDrawsTwoPassesTheFillLower)
{
    SingleLineText text = Make<SingleLineText>(u"Oslo");
    style.text.outlineWidth = 2;
    style.text.outlineOff = 1;
    Restyle();
    ASSERT_TRUE(canvas.DrawText(text, nullptr, 0, 0));
    const ClipRect plain = InkBox();
    EXPECT_TRUE(InkBox(kBlue).IsEmpty());

    ClearSurface();
    style.text.outlineOff = 0;
    Restyle();
    ASSERT_TRUE(canvas.DrawText(text, nullptr, 0, 0));
    const ClipRect fill = InkBox(kWhite);
    const ClipRect outline = InkBox(kBlue);
    ASSERT_FALSE(outline.IsEmpty());
    // The stroked glyphs reach 2 pixels beyond the plain ones, which are drawn 2 pixels lower.
    EXPECT_EQ(InkBox().top, plain.top);
    EXPECT_GE(fill.top, plain.top + 2);
    EXPECT_TRUE(tv::test::MatchesReferencePicture("graphics/canvas/outlined", DrawnPicture(canvas)));
}

TEST_F(TextObjectTest, HighlightedCharactersTakeTheHighlightColour)
{
    const std::u16string value = u"ABCDEFG";
    SingleLineText text = Make<SingleLineText>(value);
    text.highlightStart = 2;
    text.highlightEnd = 5;
    ASSERT_TRUE(canvas.DrawText(text, nullptr, 0, 0));
    graphics::TextLayout layout(&fonts.Set(), 20);
    ASSERT_TRUE(layout.Layout(value.data(), 7));
    const ClipRect red = InkBox(kRed);
    ASSERT_FALSE(red.IsEmpty());
    EXPECT_GE(red.left, layout.GetCaretPos(2, true).x - 1);
    EXPECT_LE(red.right, layout.GetCaretPos(5, false).x + 2);
    EXPECT_TRUE(tv::test::MatchesReferencePicture("graphics/canvas/highlighted", DrawnPicture(canvas)));

    // The outline pass keeps the outline colour: no red outline around the highlighted letters.
    ClearSurface();
    style.text.outlineWidth = 1;
    Restyle();
    ASSERT_TRUE(canvas.DrawText(text, nullptr, 0, 0));
    EXPECT_FALSE(InkBox(kBlue).IsEmpty());
    EXPECT_GE(InkBox(kRed).left, red.left);
}

TEST_F(TextObjectTest, EditTextHighlightsItsSelectionRange)
{
    EditText text = Make<EditText>(u"ABCDEFG");
    text.x = 10;
    text.selectionStartX = 20;
    text.selectionEndX = 45;
    EXPECT_FALSE(text.IsHighlighted(29));
    EXPECT_TRUE(text.IsHighlighted(30));
    EXPECT_FALSE(text.IsHighlighted(55));
    ASSERT_TRUE(canvas.DrawText(text, nullptr, 0, 0));
    const ClipRect red = InkBox(kRed);
    EXPECT_GE(red.left, 30);
    EXPECT_LT(red.left, 60);
}

TEST(SelectionContains, PointsBetweenStartAndEnd)
{
    struct Case
    {
        TextPoint start, end;
        int32_t x, y;
        bool inside;
    };
    const Case cases[] = {
        {{10, 0}, {30, 0}, 10, 0, true}, {{10, 0}, {30, 0}, 30, 0, false}, {{10, 0}, {30, 0}, 20, 22, false},
        {{10, 0}, {5, 44}, 50, 0, true}, {{10, 0}, {5, 44}, 9, 0, false},  {{10, 0}, {5, 44}, 99, 22, true},
        {{10, 0}, {5, 44}, 4, 44, true}, {{10, 0}, {5, 44}, 5, 44, false}, {{10, 0}, {5, 44}, 0, 66, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(graphics::SelectionContains(c.start, c.end, c.x, c.y), c.inside) << c.x << "," << c.y;
    EditTextMultiLine text;
    text.selectionStart = text.selectionEnd = {3, 0};
    EXPECT_FALSE(text.IsHighlightedAt(3, 0));
    text.selectionEnd = {9, 0};
    EXPECT_TRUE(text.IsHighlightedAt(3, 0));
    EXPECT_EQ(text.measureHint, 64);
    EXPECT_EQ(text.highlightStart, -1);
}

TEST_F(TextObjectTest, EmptyTextsAndBoxes)
{
    SingleLineText empty = Make<SingleLineText>(u"");
    EXPECT_TRUE(canvas.DrawText(empty, nullptr, canvas.width, canvas.height));
    EXPECT_TRUE(InkBox().IsEmpty());
    // No box: the text sits at its position.
    SingleLineText text = Make<SingleLineText>(u"Oslo", 0x33);
    text.x = 30;
    text.y = 10;
    ASSERT_TRUE(canvas.DrawText(text, nullptr, 0, 0));
    EXPECT_GE(InkBox().left, 30);
    EXPECT_LE(InkBox().left, 33);
    graphics::BaseText base;
    EXPECT_FALSE(base.Draw(canvas, nullptr, 10, 10, 20));
}

// Texts partly or wholly off the surface, with a clip larger than the surface, write nothing past it.
TEST_F(TextObjectTest, GlyphsStayOnTheSurface)
{
    const ClipRect huge{-1000, -1000, 1000, 1000};
    for (const auto& [x, y] :
         {std::pair{-12, -14}, std::pair{140, 30}, std::pair{-5, 40}, std::pair{150, -10}})
    {
        SingleLineText text = Make<SingleLineText>(u"Wanderweg");
        text.x = x;
        text.y = y;
        style.text.outlineWidth = 3;
        Restyle();
        EXPECT_TRUE(canvas.DrawText(text, &huge, 0, 0));
        MultiLineText lines(text);
        const graphics::LineRecord record{1, 100};
        const graphics::LineSegment segment{0, 9};
        lines.lineCount = 1;
        lines.lines = &record;
        lines.segments = &segment;
        EXPECT_TRUE(canvas.DrawText(lines, &huge, 0, 0));
        EXPECT_TRUE(surface.GuardsIntact());
    }
    canvas.SetRowOrder(0);
    canvas.SetMode(0);
    SingleLineText text = Make<SingleLineText>(u"Wanderweg");
    text.x = 140;
    EXPECT_TRUE(canvas.DrawText(text, &huge, 0, 0));
    EXPECT_TRUE(surface.GuardsIntact());
}

class MultiLineTest : public TextFixture
{
protected:
    MultiLineTest() : TextFixture(120, 100) {}
};

TEST_F(MultiLineTest, LinesFollowThePitchAndAlignEach)
{
    const std::u16string value = u"Ein langer Weg nach Hause";
    MultiLineText text = Make<MultiLineText>(value, 0x12);
    std::vector<graphics::LineRecord> lines;
    std::vector<graphics::LineSegment> segments;
    ASSERT_TRUE(canvas.BreakLines(text, lines, segments, 1, 110));
    ASSERT_GE(lines.size(), 2u);
    text.lineCount = static_cast<int32_t>(lines.size());
    text.lines = lines.data();
    text.segments = segments.data();
    ASSERT_TRUE(canvas.DrawText(text, nullptr, canvas.width, canvas.height));
    // Each line ends at the right edge (end alignment), lines 22 pixels apart at size 20.
    for (size_t i = 0; i < lines.size(); ++i)
    {
        ClipRect band{0, static_cast<int32_t>(i) * 22, canvas.width, static_cast<int32_t>(i) * 22 + 22};
        int32_t right = 0;
        for (int32_t y = band.top; y < band.bottom; ++y)
            for (int32_t x = 0; x < canvas.width; ++x)
                if (canvas.pixels[canvas.IndexOf(x, y)] != graphics::test::kPaper)
                    right = std::max(right, x + 1);
        EXPECT_GE(right, canvas.width - 4) << "line " << i;
    }
    EXPECT_TRUE(tv::test::MatchesReferencePicture("graphics/canvas/multi_line", DrawnPicture(canvas)));

    // Only lines that meet the clip are drawn.
    ClearSurface();
    const ClipRect firstLine{0, 0, canvas.width, 20};
    ASSERT_TRUE(canvas.DrawText(text, &firstLine, canvas.width, canvas.height));
    EXPECT_LE(InkBox().bottom, 20);
}

// A pixel size whose pitch is 0, and a line table shorter than the layout's lines, draw without
// dividing by zero or reading past the table; what they draw still lies where the lines are.
TEST_F(MultiLineTest, DegenerateLineTables)
{
    const std::u16string value = u"ab cd";
    MultiLineText text = Make<MultiLineText>(value);
    const graphics::LineRecord records[2] = {{1, 10}, {1, 10}};
    const graphics::LineSegment segments[2] = {{0, 2}, {3, 5}};
    text.lineCount = 2;
    text.lines = records;
    text.segments = segments;
    // Drawn straight, without a font set made current: nothing to draw with, and no failure.
    EXPECT_TRUE(text.Draw(canvas, nullptr, 100, 100, 1));
    EXPECT_TRUE(InkBox().IsEmpty());
    // Size 20: line height 28, pitch 22. "ab" in the first band, "cd" in the second only.
    EXPECT_TRUE(canvas.DrawText(text, nullptr, 100, 100));
    const ClipRect both = InkBox();
    EXPECT_LT(both.top, 22);
    EXPECT_GT(both.bottom, 28);
    EXPECT_LE(both.bottom, 22 + 28);
    ClearSurface();
    const ClipRect secondBand{0, 28, canvas.width, canvas.height};
    text.lineCount = 1;
    EXPECT_TRUE(canvas.DrawText(text, nullptr, 100, 100));
    const ClipRect first = InkBox();
    EXPECT_FALSE(first.IsEmpty());
    EXPECT_LE(first.bottom, secondBand.top);

    // Size 1: pitch 0, every line at the top; nothing reaches below the one-pixel line height's band.
    ClearSurface();
    text.lineCount = 2;
    graphics::CanvasStyle tiny = style;
    tiny.pixelSize = 1;
    canvas.SetStyle(2, tiny);
    text.style = 2;
    EXPECT_TRUE(canvas.DrawText(text, nullptr, 100, 100));
    const ClipRect tinyInk = InkBox();
    EXPECT_TRUE(tinyInk.IsEmpty() || tinyInk.bottom <= 4) << tinyInk.top << ".." << tinyInk.bottom;

    // No lines: nothing drawn.
    ClearSurface();
    text.lineCount = 0;
    EXPECT_TRUE(canvas.DrawText(text, nullptr, 100, 100));
    EXPECT_TRUE(InkBox().IsEmpty());
    EXPECT_TRUE(surface.GuardsIntact());
}

} // namespace
