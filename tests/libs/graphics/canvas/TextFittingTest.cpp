/*
 * Checks fitting text into a width: cutting with a trailing "..." through ElideText, squeezing or
 * stretching through FitTextToWidth, the smallest allowed size, a font whose full stop has no
 * width, and ScratchedText drawn into its own bitmap. The fixture's face starts at 20 pixels.
 * Width lays out a text with the current face to measure it, so every limit is derived from real
 * glyph widths. Several tests read the face's sizeRequested and then call SetPixelSize again,
 * checking that the next size change restores the face.
 */
#include "libs/graphics/canvas/TextFitting.h"
#include "TextFixture.h"
#include "libs/graphics/Bitmap.h"

#include <gtest/gtest.h>

namespace
{

using graphics::FitTextToWidth;
using graphics::ScratchedText;
using graphics::TextLayout;

class TextFittingTest : public graphics::test::TextFixture
{
protected:
    // Every test starts from 20 pixels, so widths measured here are comparable.
    TextFittingTest() { fonts.Set().SetPixelSize(20); }

    int32_t Width(const std::u16string& value)
    {
        TextLayout layout(&fonts.Set(), -1);
        EXPECT_TRUE(layout.Layout(value.data(), static_cast<int32_t>(value.size())));
        return layout.GetWidth();
    }
};

// Twenty copies of one wide character, so a fraction of its width maps to a predictable fraction
// of the text.
const std::u16string kTwentyM(20, u'm');

TEST_F(TextFittingTest, TextOfOneAndAQuarterWidthsIsCut)
{
    const int32_t total = Width(kTwentyM);
    std::u16string text = kTwentyM;
    int32_t measured = 0;
    bool elided = false;
    // A limit of 4/5 of the width means the text is 1.25 widths, enough to be cut. The cut text
    // must end in "...", be shorter, and fit.
    ASSERT_TRUE(graphics::ElideText(fonts.Set(), text, total * 4 / 5, measured, elided));
    EXPECT_TRUE(elided);
    EXPECT_EQ(text.substr(text.size() - 3), u"...");
    EXPECT_LT(text.size(), kTwentyM.size());
    EXPECT_LE(Width(text), total * 4 / 5);
}

TEST_F(TextFittingTest, TextOfOnePointTwoWidthsIsSqueezed)
{
    const int32_t total = Width(kTwentyM);
    // Here the text is about 1.2 widths, so it is squeezed instead: its characters are kept and
    // its width ends within 10 pixels below the limit.
    const int32_t width = total * 10 / 12 + 1;
    std::u16string text = kTwentyM;
    ASSERT_TRUE(FitTextToWidth(fonts.Set(), text, width, false, false));
    EXPECT_EQ(text, kTwentyM);
    EXPECT_LE(Width(text), width);
    EXPECT_GT(Width(text), width - 10);
    EXPECT_EQ(fonts.Face(0).sizeRequested, 1u);
    // The next size change restores the face.
    fonts.Set().SetPixelSize(20);
    EXPECT_EQ(Width(kTwentyM), total);
}

TEST_F(TextFittingTest, StretchWidensToTheWidth)
{
    std::u16string text = u"abc";
    // Twice the text's width. Stretching must land between 90% and 100% of it.
    const int32_t width = Width(text) * 2;
    ASSERT_TRUE(FitTextToWidth(fonts.Set(), text, width, true, false));
    EXPECT_LE(Width(text), width);
    EXPECT_GT(Width(text), width * 9 / 10);
    // An empty text never widens: stretching ends and the search settles.
    std::u16string empty;
    fonts.Set().SetPixelSize(20);
    // Stretching an empty text cannot widen it, yet the call still reports success.
    EXPECT_TRUE(FitTextToWidth(fonts.Set(), empty, 50, true, false));
}

TEST_F(TextFittingTest, TooFewCharactersToCutFails)
{
    std::u16string text = u"WWWWWWWW";
    // Eight W's cannot be brought within 20 pixels by cutting, so the call fails.
    EXPECT_FALSE(FitTextToWidth(fonts.Set(), text, 20, false, false));
}

// Squeezing stops above 210/64 pixels (about 3.3): a text that would need a narrower size is refused
// untouched, and a face already at 3 pixels refuses any search.
TEST_F(TextFittingTest, SqueezingToTheSmallestSizeIsRefused)
{
    fonts.Set().SetPixelSize(2);
    const int32_t atTwoPixels = Width(kTwentyM);
    fonts.Set().SetPixelSize(3);
    const int32_t atThreePixels = Width(kTwentyM);
    fonts.Set().SetPixelSize(20);
    const int32_t atTwentyPixels = Width(kTwentyM);
    // The cases below only make sense if the text is narrower at 2 pixels than at 3.
    ASSERT_LT(atTwoPixels, atThreePixels);

    struct Case
    {
        const char* name;
        int pixelSize;
        int32_t width;
        bool stretch;
        bool search;
        bool fits;
    };
    const Case cases[] = {
        {"a third of the width fits at about 6.7 pixels", 20, atTwentyPixels / 3, false, true, true},
        {"the width of 2 pixels lies below the smallest size", 20, atTwoPixels, false, true, false},
        {"stretching first ends the same", 20, atTwoPixels, true, false, false},
        {"one pixel", 20, 1, false, true, false},
        {"a face at 3 pixels refuses even a text that fits", 3, atTwentyPixels, false, true, false},
        // Under 1.25 widths the text is not cut but squeezed, which a 3-pixel face cannot do.
        {"a face at 3 pixels refuses to squeeze a text a little too wide", 3, atThreePixels * 9 / 10, false,
         false, false},
        {"a face at 4 pixels starts above the limit", 4, atTwentyPixels, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fonts.Set().SetPixelSize(c.pixelSize);
        std::u16string text = kTwentyM;
        EXPECT_EQ(FitTextToWidth(fonts.Set(), text, c.width, c.stretch, c.search), c.fits);
        // In every case, fitted or refused, the characters stay as they were; only a fitted case
        // is checked against its width.
        EXPECT_EQ(text, kTwentyM);
        if (c.fits)
        {
            EXPECT_LE(Width(text), c.width);
        }
    }
}

// A face whose full stop has no width: the dots always fit, nothing divides by the dot's advance.
class ZeroDotFontSet : public graphics::FontSet
{
public:
    // Keeps the normal advance for every glyph except the full stop, whose advance becomes zero.
    void getGlyphAdvance(graphics::le::LEGlyphID glyph, graphics::le::LEPoint& advance) const override
    {
        FontSet::getGlyphAdvance(glyph, advance);
        if (glyph == mapCharToGlyph(u'.'))
            advance = {};
    }
};

TEST_F(TextFittingTest, DotWithoutWidthStillCuts)
{
    ZeroDotFontSet set;
    // Copying the face groups gives the same glyphs as the fixture's set, and the first group is
    // made current before measuring.
    set.faceGroups = fonts.Set().faceGroups;
    set.fallbackGroups = fonts.Set().fallbackGroups;
    set.MakeCurrent(set.faceGroups[0]);
    ASSERT_EQ(graphics::GetDotAdvance(set), 0);
    std::u16string text = kTwentyM;
    int32_t measured = 0;
    bool elided = false;
    const int32_t width = Width(kTwentyM) / 2;
    // The return value is not checked here; only the cut and the trailing dots are.
    graphics::ElideText(set, text, width, measured, elided);
    EXPECT_TRUE(elided);
    EXPECT_EQ(text.substr(text.size() - 3), u"...");
}

TEST_F(TextFittingTest, ScratchedTextRendersIntoItsBitmap)
{
    graphics::Bitmap bitmap;
    // The first four characters are highlighted.
    ScratchedText text = Make<ScratchedText>(u"Autobahnkreuz Nord", 0x31);
    text.bitmap = &bitmap;
    text.highlightStart = 0;
    text.highlightEnd = 4;
    // The bitmap takes the requested 90 by 30 size and gets an alpha plane.
    ASSERT_TRUE(canvas.DrawText(text, nullptr, 90, 30));
    ASSERT_EQ(bitmap.width, 90u);
    ASSERT_EQ(bitmap.height, 30);
    ASSERT_NE(bitmap.alpha, nullptr);
    int inked = 0;
    int highlighted = 0;
    for (int i = 0; i < 90 * 30; ++i)
    {
        inked += bitmap.currentAlpha[i] != 0;
        // A highlighted pixel is fully opaque, at level 16, and red (0xF800).
        highlighted += bitmap.currentAlpha[i] == 16 && bitmap.currentPixels[i] == 0xF800;
    }
    EXPECT_GT(inked, 100);
    EXPECT_GT(highlighted, 10);
    // Nothing is drawn on the canvas itself, and the face's scale is restored by the next size change.
    EXPECT_TRUE(InkBox().IsEmpty());
    EXPECT_EQ(fonts.Face(0).sizeRequested, 1u);

    // Too narrow to cut or squeeze: nothing drawn, false.
    ScratchedText narrow = Make<ScratchedText>(u"Autobahnkreuz Nord");
    narrow.bitmap = &bitmap;
    // At 6 pixels wide the text can be neither cut nor squeezed.
    EXPECT_FALSE(canvas.DrawText(narrow, nullptr, 6, 30));
    ScratchedText noBitmap = Make<ScratchedText>(u"Nord");
    // A ScratchedText with no bitmap, or a box of zero size, fails.
    EXPECT_FALSE(canvas.DrawText(noBitmap, nullptr, 90, 30));
    EXPECT_FALSE(canvas.DrawText(text, nullptr, 0, 0));
}

} // namespace
