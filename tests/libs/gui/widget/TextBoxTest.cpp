/*
 * Tests of TextBox and EditBox text handling and drawing. The fixture makes widgets through
 * RegistryFixture and draws them on a 160 x 48 canvas from CanvasFixture. Each drawn picture is
 * compared with a reference picture or scanned for inked or coloured pixels. Box and Edit give a
 * new widget the test text style and a size. Width measures a string in that same style, so cases
 * can choose box widths just above or just below a text's width.
 */
#include "libs/gui/widget/TextBox.h"
#include "CanvasFixture.h"
#include "RegistryFixture.h"
#include "libs/graphics/text/TextLayout.h"
#include "libs/gui/widget/EditBox.h"

#include <gtest/gtest.h>

namespace gui::widget
{
namespace
{

class TextBoxTest : public test::RegistryFixture, public test::CanvasFixture
{
protected:
    TextBoxTest() : CanvasFixture(160, 48) {}

    // Every box uses test::kTextStyle, so the widths that Width measures match the widths the box
    // lays out.
    TextBox& Box(std::int16_t width, std::int16_t height = 20)
    {
        auto& box = dynamic_cast<TextBox&>(Make(kTypeTextBox));
        box.SetColor(test::kTextStyle);
        box.m_size = {width, height};
        box.SetVerbatim(true);
        return box;
    }

    // Measures the string as one line in the test style on the fixture's canvas.
    std::int32_t Width(const std::u16string& text)
    {
        graphics::SingleLineText object;
        object.text = text.c_str();
        object.length = static_cast<std::int32_t>(text.size());
        object.style = test::kTextStyle;
        return canvas.MeasureText(object);
    }
};

TEST_F(TextBoxTest, HighlightMarksAndMasking)
{
    TextBox& box = Box(150);
    // The string is split after each \x01 because a hex escape would otherwise absorb the hex
    // letters that follow, a to f. The length is 14: "Hello " is 6, then 1 for the mark, 3 for
    // abc, 1 for the mark and 3 for def.
    box.SetText("Hello \x01"
                "abc\x01"
                "def",
                14, false);
    EXPECT_EQ(box.DisplayText(), u"Hello abcdef");
    // The marks are dropped from the shown text, and the highlight spans indices 6 to 9 with the
    // end excluded, which covers exactly "abc".
    EXPECT_EQ(box.m_textObject.highlightStart, 6);
    EXPECT_EQ(box.m_textObject.highlightEnd, 9);

    TextBox& secret = Box(150);
    // With kSelectedRow set, the text is shown as one asterisk per character.
    secret.m_flags |= behaviour::kSelectedRow;
    secret.SetText("abc", 3, false);
    EXPECT_EQ(secret.DisplayText(), u"***");
}

// A line too wide for the box is rendered fitted into the state's bitmap; one that fits is drawn
// directly.
TEST_F(TextBoxTest, TooWideLinesUseAFittedBitmap)
{
    // A 60-wide box cannot hold the 26-character line, so the normal state gets a fitted bitmap
    // exactly 60 wide. Drawing it at x 10 inks only the 10 to 70 span.
    TextBox& box = Box(60);
    box.SetText("A rather long line of text", 26, false);
    graphics::Bitmap* fitted = box.GetBitmapOfState(kStateNormal);
    ASSERT_NE(fitted, nullptr);
    EXPECT_EQ(fitted->width, 60u);
    Draw(box, {10, 10, 70, 30});
    EXPECT_TRUE(Inked({10, 10, 70, 30}));
    EXPECT_FALSE(Inked({70, 0, 160, 48}));
    EXPECT_TRUE(tv::test::MatchesReferencePicture("gui/text_box_fitted", picture));

    // "Hi" fits, so the state's bitmap is dropped and the text is drawn directly.
    box.SetText("Hi", 2, false);
    EXPECT_EQ(box.GetBitmapOfState(kStateNormal), nullptr);
    Clear();
    Draw(box, {10, 10, 70, 30});
    EXPECT_TRUE(Inked({10, 10, 70, 30}));
}

TEST_F(TextBoxTest, CommasAreCutUntilTheTextFits)
{
    const std::string text = "Alphabet soup, Beta, Gamma";
    struct Case
    {
        std::int32_t width;
        std::u16string shown;
        bool fitted;
    };
    // Plus 2 pixels leaves room for the text to fit. At the first width only ", Gamma" is cut, and
    // at the second width ", Beta" goes too. At 20 pixels under "Alphabet soup" there is no comma
    // left to cut, so that piece stays and is fitted into the bitmap.
    for (const Case& c : {Case{Width(u"Alphabet soup, Beta") + 2, u"Alphabet soup, Beta", false},
                          Case{Width(u"Alphabet soup") + 2, u"Alphabet soup", false},
                          Case{Width(u"Alphabet soup") - 20, u"Alphabet soup", true}})
    {
        TextBox& box = Box(static_cast<std::int16_t>(c.width));
        // Cutting at commas is switched on per box through its class field.
        box.SetClassField(ClassField::TextCutAtCommas, 1, 0);
        box.SetText(text.c_str(), text.size(), false);
        EXPECT_EQ(box.DisplayText(), c.shown) << c.width;
        EXPECT_EQ(box.GetBitmapOfState(kStateNormal) != nullptr, c.fitted) << c.width;
    }
}

TEST_F(TextBoxTest, MultiLineTextBreaksAndScrolls)
{
    TextBox& box = Box(70, 30);
    box.SetMultiLine(true);
    box.m_textFlags |= TextBox::kScrollable;
    box.SetOptionFlags(0x11);
    box.SetText("one two three four five six", 27, false);
    const TextBox::StateLines& lines = box.m_states[kStateNormal];
    ASSERT_GE(lines.lines.size(), 3u);
    Size content;
    box.GetContentSize(content);
    // The content height is the line count times the pitch. For example, 4 lines of pitch 12 give
    // 48.
    EXPECT_EQ(content.height, static_cast<std::int32_t>(lines.lines.size()) * lines.pitch);
    for (const graphics::LineRecord& line : lines.lines)
        EXPECT_LE(line.lineWidth, 70);
    // A 500-pixel drag up clamps the offset at the bottom, minus the content height less the
    // 30-pixel box. In the example above that is -18. A 600-pixel drag down clamps it at 0.
    box.OnMouseMove(0, -500, 0, 0);
    EXPECT_EQ(box.m_scrollOffset, -(static_cast<std::int32_t>(lines.lines.size()) * lines.pitch - 30));
    box.OnMouseMove(0, 600, 0, 0);
    EXPECT_EQ(box.m_scrollOffset, 0);
    Draw(box, {0, 0, 70, 30});
    EXPECT_TRUE(tv::test::MatchesReferencePicture("gui/text_box_multi_line", picture));
}

TEST_F(TextBoxTest, EachStateDrawsInItsStyle)
{
    // A second style registered under kTextStyle + 1 draws red. The box takes it through
    // SetColor2, and the test expects red pixels only once the box is pressed.
    graphics::CanvasStyle pressed;
    pressed.fontSet = &fonts.Set();
    pressed.pixelSize = 16;
    pressed.text.textColour = 0xFF0000;
    canvas.SetStyle(test::kTextStyle + 1, pressed);
    TextBox& box = Box(80);
    box.SetColor2(test::kTextStyle + 1);
    box.SetText("State", 5, false);
    Draw(box, {0, 0, 80, 20});
    // The normal drawing is kept so the pressed one can be shown to differ.
    const tv::test::Picture normal = picture;
    box.m_flags |= behaviour::kPressed;
    Clear();
    Draw(box, {0, 0, 80, 20});
    EXPECT_NE(picture, normal);
    bool red = false;
    for (std::uint16_t p : picture.pixels)
        red |= p == graphics::Rgb888ToRgb565(0xFF0000);
    EXPECT_TRUE(red);
}

class EditBoxTest : public TextBoxTest
{
protected:
    // Unlike Box, Edit does not call SetVerbatim.
    EditBox& Edit(std::int16_t width, std::int16_t height = 20)
    {
        auto& box = dynamic_cast<EditBox&>(Make(kTypeEditBox));
        box.SetColor(test::kTextStyle);
        box.m_size = {width, height};
        return box;
    }
};

TEST_F(EditBoxTest, SelectionGivesTheSelectedCharacters)
{
    EditBox& box = Edit(150);
    box.SetText("abcdefg", 7, false);
    // After SetText the caret stands at the end, 7.
    EXPECT_EQ(box.m_caret, 7);
    // The ends are given in reverse, and the selection still covers indices 2 to 5. GetTextW
    // returns its length, 3. Equal ends select nothing.
    box.SetSelection(5, 2);
    std::u16string out;
    EXPECT_EQ(box.GetTextW(out), 3);
    EXPECT_EQ(out, u"cde");
    box.SetSelection(4, 4);
    EXPECT_EQ(box.GetTextW(out), 0);
    EXPECT_TRUE(out.empty());

    box.SetSelection(1, 5);
    Draw(box, {0, 0, 150, 20});
    bool selected = false;
    for (std::uint16_t p : picture.pixels)
        selected |= p == graphics::Rgb888ToRgb565(0x00FF00);
    EXPECT_TRUE(selected);
    EXPECT_TRUE(tv::test::MatchesReferencePicture("gui/edit_box_selection", picture));
}

// Combining marks and right-to-left text: the caret stays in view and a right-to-left line starts at
// the box's right end.
TEST_F(EditBoxTest, CombiningAndRightToLeftInput)
{
    EditBox& combining = Edit(150);
    const std::string accented = "cafe\xCC\x81 au lait";
    combining.SetText(accented.c_str(), accented.size(), false);
    // The caret of 13 counts the combining mark as its own unit: 4 for "cafe", 1 for the mark and
    // 8 for " au lait".
    EXPECT_EQ(combining.m_caret, 13);
    EXPECT_EQ(combining.m_scrollX, 0);

    EditBox& hebrew = Edit(150);
    const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    hebrew.SetText(shalom.c_str(), shalom.size(), false);
    ASSERT_NE(hebrew.m_layout, nullptr);
    EXPECT_TRUE(hebrew.m_layout->rtl());
    const std::int32_t width = hebrew.m_layout->GetWidth();
    // A right-to-left line is scrolled so that it ends one pixel inside the box's right edge.
    // kEndAligned gives a left-to-right line the same placement.
    EXPECT_EQ(hebrew.m_scrollX, 150 - width - 1);

    EditBox& end = Edit(150);
    end.SetOptionFlags(EditBox::kEndAligned);
    end.SetText("abc", 3, false);
    EXPECT_EQ(end.m_scrollX, 150 - end.m_layout->GetWidth() - 1);

    // A long line keeps its caret (at the end) inside the box.
    EditBox& narrow = Edit(40);
    narrow.SetText("a long text that does not fit", 29, false);
    const graphics::TextPoint caret = narrow.m_layout->GetCaretPos(narrow.m_caret, true);
    // The caret's pixel x plus the scroll must lie within 0 to 39 of the 40-wide box.
    EXPECT_LT(narrow.m_scrollX + caret.x, 40);
    EXPECT_GE(narrow.m_scrollX + caret.x, 0);
}

TEST_F(EditBoxTest, MultiLineTextGetsAClosingLineFeed)
{
    EditBox& box = Edit(60, 40);
    box.SetMultiLine(true);
    box.SetText("first second third", 18, false);
    // The multi-line store gets a closing '\n', while the displayed text still ends with the last
    // letter of "third".
    EXPECT_EQ(box.m_multiString.back(), u'\n');
    EXPECT_EQ(box.GetDisplayText().back(), u'd');
    EXPECT_GE(box.m_lines.size(), 2u);
}

} // namespace
} // namespace gui::widget
