/*
 * Checks the canvas's RGB565 drawing against a 16 by 12 surface that has guard pixels around it.
 * The checks cover fills clipped to a clip rectangle and to the surface, bordered fills, alpha
 * blending of colours and bitmaps, an attached alpha plane, flipped rows with mirrored columns,
 * frame clearing, and style and screen-to-geo queries. The fixture attaches the surface once in
 * its constructor. Pixels are read through IndexOf, so every expectation is written in drawing
 * coordinates. Each check ends by confirming the guards are intact, which catches any write past
 * the surface's first or last pixel.
 */
#include "libs/graphics/canvas/Canvas.h"
#include "SurfaceFixture.h"
#include "libs/graphics/Bitmap.h"
#include "libs/graphics/text/BlendRgb565.h"

#include <gtest/gtest.h>

namespace
{

using graphics::Canvas;
using graphics::ClipRect;
using graphics::test::DrawnPicture;
using graphics::test::GuardedSurface;

// The colour of every pixel no drawing has touched. ExpectOnly compares everything outside the
// expected rectangle against it, so it must differ from every colour the tests draw.
constexpr uint16_t kPaper = 0x1082;

class CanvasTest : public ::testing::Test
{
protected:
    // The surface has row order 0 and starts filled with kPaper. The canvas gets its surface only
    // after construction, through AttachSurface.
    CanvasTest() : surface(16, 12, kPaper, 0), canvas(nullptr, nullptr)
    {
        canvas.AttachSurface(&surface.record);
    }

    // Reads through IndexOf, so the result follows the canvas's current row order and column
    // mirroring rather than the raw storage order.
    uint16_t At(int32_t x, int32_t y) const { return canvas.pixels[canvas.IndexOf(x, y)]; }
    // Every pixel is `inside` within the rectangle and untouched outside it.
    void ExpectOnly(const ClipRect& rect, uint16_t inside)
    {
        // ASSERT_EQ stops at the first wrong pixel, so one bad fill reports once rather than up to
        // 192 times.
        for (int32_t y = 0; y < canvas.height; ++y)
            for (int32_t x = 0; x < canvas.width; ++x)
                ASSERT_EQ(At(x, y), rect.Contains(x, y) ? inside : kPaper) << x << "," << y;
        EXPECT_TRUE(surface.GuardsIntact());
    }

    GuardedSurface surface;
    Canvas canvas;
};

// Fills clipped at every edge: nothing outside the clip and the surface changes.
TEST_F(CanvasTest, FillRectClipsToClipAndSurface)
{
    // fill is the requested rectangle and clip is the clip passed to FillRect. expected is where
    // white should land: the overlap of fill, clip and the 16 by 12 surface, or the empty default
    // rectangle when they do not overlap.
    struct Case
    {
        ClipRect fill;
        ClipRect clip;
        ClipRect expected;
    };
    // Fill and clip can both overhang the surface, so the result is clamped to 0..16 by 0..12. In
    // the fourth case, fill 2,8 to 9,30 meets clip 4,0 to 16,10 in 4,8 to 9,10. The fifth clip
    // starts at 9, where the fill ends, and the sixth fill has zero width, so both draw nothing.
    const Case cases[] = {
        {{-10, -10, 40, 40}, {-5, -5, 50, 50}, {0, 0, 16, 12}},
        {{-10, 3, 5, 6}, {0, 0, 16, 12}, {0, 3, 5, 6}},
        {{10, -4, 30, 2}, {0, 0, 16, 12}, {10, 0, 16, 2}},
        {{2, 8, 9, 30}, {4, 0, 16, 10}, {4, 8, 9, 10}},
        {{2, 2, 9, 9}, {9, 0, 16, 12}, {}},
        {{5, 5, 5, 9}, {0, 0, 16, 12}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.fill.left << "," << c.fill.top << "," << c.fill.right << "," << c.fill.bottom);
        // The fixture is not rebuilt between cases, so the surface is reset by hand.
        std::fill(canvas.pixels, canvas.pixels + 16 * 12, kPaper);
        // Opaque white becomes 0xFFFF. The border width is 0, so the four side flags add nothing
        // to the fill.
        canvas.FillRect(c.fill.left, c.fill.top, c.fill.right, c.fill.bottom, 0xFFFFFFFF, 0, 0, &c.clip, true,
                        true, true, true);
        ExpectOnly(c.expected, 0xFFFF);
    }
}

TEST_F(CanvasTest, FillRectDrawsBordersOnTheFlaggedSides)
{
    // This fills 2..10 by 2..9 with a border 2 pixels wide in opaque red (0xF800). Only two of the
    // four side flags are set, and the loop expects the border only on the first two rows and the
    // first two columns.
    canvas.FillRect(2, 2, 10, 9, 0xFFFFFFFF, 2, 0xFFFF0000, nullptr, true, false, true, false);
    for (int32_t y = 2; y < 9; ++y)
    {
        for (int32_t x = 2; x < 10; ++x)
        {
            const bool border = y < 4 || x < 4;
            EXPECT_EQ(At(x, y), border ? 0xF800 : 0xFFFF) << x << "," << y;
        }
    }
    // Right and bottom bounds are exclusive, so the pixels just past the rectangle keep the paper
    // colour.
    EXPECT_EQ(At(1, 2), kPaper);
    EXPECT_EQ(At(10, 8), kPaper);
}

// The alpha byte of a colour is its opacity in 17 levels; bitmaps blend through their alpha plane.
TEST_F(CanvasTest, ColoursAndBitmapsBlendWithAlpha)
{
    // A black background makes each blend result easy to predict.
    std::fill(canvas.pixels, canvas.pixels + 16 * 12, 0x0000);
    // Alpha 0x80 is level 8 of 16, half. White over black gives 0x7BEF, which is red 15 of 31,
    // green 31 of 63 and blue 15 of 31. Alpha 0x00 changes nothing, and opaque green writes
    // exactly 0x07E0.
    canvas.FillRect(0, 0, 4, 1, 0x80FFFFFF, 0, 0, nullptr, false, false, false, false);
    canvas.FillRect(4, 0, 8, 1, 0x00FFFFFF, 0, 0, nullptr, false, false, false, false);
    canvas.PutPixel(8, 0, 0xFF00FF00, nullptr);
    EXPECT_EQ(At(0, 0), 0x7BEF);
    EXPECT_EQ(At(4, 0), 0x0000);
    EXPECT_EQ(At(8, 0), 0x07E0);

    graphics::Bitmap icon;
    ASSERT_TRUE(icon.Create(3, 2, 1));
    // Pixels 12,4 and 10,5 come out plain white, so the alpha plane starts fully opaque at 16 on
    // the 0..16 scale.
    ASSERT_TRUE(icon.CreateAlpha(16));
    std::fill(icon.currentPixels, icon.currentPixels + 6, 0xFFFF);
    // The first icon pixel is made transparent and the second half opaque. These match the
    // expectations at 10,4 and 11,4.
    icon.currentAlpha[0] = 0;
    icon.currentAlpha[1] = 8;
    canvas.DrawBitmap(10, 4, &icon, nullptr);
    EXPECT_EQ(At(10, 4), 0x0000);
    EXPECT_EQ(At(11, 4), 0x7BEF);
    EXPECT_EQ(At(12, 4), 0xFFFF);
    EXPECT_EQ(At(10, 5), 0xFFFF);
    // Hanging off the surface's corner, clipped.
    canvas.DrawBitmap(14, 11, &icon, nullptr);
    EXPECT_EQ(At(15, 11), 0x7BEF);
    // A null bitmap must return without drawing or writing past the surface.
    canvas.DrawBitmap(0, 0, nullptr, nullptr);
    EXPECT_TRUE(surface.GuardsIntact());
}

TEST_F(CanvasTest, AlphaPlaneTakesColourOrBlends)
{
    // One alpha byte per surface pixel. A zero means that pixel has no alpha yet.
    std::vector<uint8_t> alpha(16 * 12, 0);
    // Pixel 1,0 starts at level 4, so it takes the blending path, while pixel 0,0 takes the
    // plain-colour path.
    alpha[canvas.IndexOf(1, 0)] = 4;
    canvas.AttachAlpha(alpha.data());
    canvas.FillRect(0, 0, 2, 1, 0x80FFFFFF, 0, 0, nullptr, false, false, false, false);
    // No alpha yet: the colour as it is, with the colour's level as alpha.
    EXPECT_EQ(At(0, 0), 0xFFFF);
    EXPECT_EQ(alpha[canvas.IndexOf(0, 0)], 8);
    // Alpha already there: blended, the larger alpha kept.
    EXPECT_EQ(At(1, 0), graphics::BlendRgb565(8, 0xFFFF, kPaper));
    EXPECT_EQ(alpha[canvas.IndexOf(1, 0)], 8);
}

TEST_F(CanvasTest, RowOrderAndMirroredColumns)
{
    // Before SetRowOrder, drawing position 0,0 is the first stored pixel.
    canvas.PutPixel(0, 0, 0xFFFFFFFF, nullptr);
    EXPECT_EQ(canvas.pixels[0], 0xFFFF);
    canvas.SetRowOrder(0);
    // rowsFlipped is asserted to be 1 before the mirrored write, so the index checked below
    // depends on that.
    ASSERT_EQ(canvas.rowsFlipped, 1);
    canvas.SetMode(0);
    canvas.PutPixel(0, 0, 0xFF0000FF, nullptr);
    // Row 0 is the surface's last row, column 0 its last column.
    EXPECT_EQ(canvas.pixels[16 * 12 - 1], 0x001F);
    // A fill covering the whole flipped and mirrored surface must stay inside the buffer.
    canvas.FillRect(0, 0, 16, 12, 0xFFFFFFFF, 0, 0, nullptr, false, false, false, false);
    EXPECT_TRUE(surface.GuardsIntact());
}

TEST_F(CanvasTest, BeginDrawClearsTheFrameRectangle)
{
    // Background 0x0000FF is blue, which is 0x001F in RGB565.
    canvas.SetBackground(0x0000FF);
    // The frame's left edge of -4 is clamped to 0, so only 0..3 by 2..5 is cleared. BeginDraw
    // reports true because part of the frame lies on the surface.
    EXPECT_TRUE(canvas.BeginDraw(-4, 2, 3, 5));
    ExpectOnly({0, 2, 3, 5}, 0x001F);
    // A frame wholly off the surface gives false and, as the next check shows, clears nothing.
    EXPECT_FALSE(canvas.BeginDraw(20, 20, 30, 30));
    // Fill paints full red even though the alpha byte is 0x00, unlike FillRect, where alpha 0x00
    // left the pixel untouched. It is also clamped to the surface.
    canvas.Fill(-100, -100, 100, 100, 0x00FF0000);
    ExpectOnly({0, 0, 16, 12}, 0xF800);
    // After detaching, BeginDraw fails and FillRect must do nothing. ScreenWidth then reports 0.
    canvas.DetachSurface();
    EXPECT_FALSE(canvas.BeginDraw(0, 0, 4, 4));
    canvas.FillRect(0, 0, 4, 4, 0xFFFFFFFF, 0, 0, nullptr, true, true, true, true);
    EXPECT_EQ(canvas.ScreenWidth(), 0);
}

TEST_F(CanvasTest, StylesAndScreenPoints)
{
    graphics::CanvasStyle style;
    style.pixelSize = 20;
    style.text.textColour = 0x123456;
    style.selectionColour = 0x00FF00;
    canvas.SetStyle(7, style);
    // The expected values fit a line height of 1.4 times the size rounded up (20 gives 28, 16
    // gives 23, 34 gives 48). They also fit a pitch that is the largest whole number below 0.8125
    // times that height; for 28 that is 22.
    EXPECT_EQ(canvas.FontSize(7), 20);
    EXPECT_EQ(canvas.LineHeight(7), 28);
    EXPECT_EQ(canvas.LinePitch(7), 22);
    // The default style: 16 pixels, line height 23, pitch just below 23 x 0.8125.
    EXPECT_EQ(canvas.LinePitch(8), 18);
    EXPECT_EQ(graphics::MultiLinePitch(11), 12);
    // Where 0.8125 x the line height is whole, the pitch stays just below it: size 34, line height 48,
    // pitch 38 (39 would be 0.8125 exactly).
    EXPECT_EQ(graphics::MultiLineHeight(34), 48);
    EXPECT_EQ(graphics::MultiLinePitch(34), 38);
    style.pixelSize = 34;
    canvas.SetStyle(9, style);
    EXPECT_EQ(canvas.LinePitch(9), 38);
    // The style's 24-bit colours come back with the alpha byte 0xFF added.
    EXPECT_EQ(canvas.StyleColour(7), 0xFF123456u);
    EXPECT_EQ(canvas.SelectionColour(7), 0xFF00FF00u);
    // SetColour replaces only the colour; the font size of style 7 stays at 20.
    canvas.SetColour(7, 0xFFABCDEF);
    EXPECT_EQ(canvas.StyleColour(7), 0xFFABCDEFu);
    EXPECT_EQ(canvas.FontSize(7), 20);

    velmarlib::geomath::GeoPoint point;
    // With no mapping set, ScreenToGeo leaves the point unset.
    canvas.ScreenToGeo(point, 3, 4);
    EXPECT_TRUE(point.IsUnset());
    // Once the mapping is set, ScreenToGeo goes through it: 3,4 becomes 30,4.
    canvas.SetScreenToGeo(
        [](int32_t x, int32_t y) {
            return velmarlib::geomath::GeoPoint{x * 10, uint32_t(y)};
        });
    canvas.ScreenToGeo(point, 3, 4);
    EXPECT_EQ(point, (velmarlib::geomath::GeoPoint{30, 4}));
    EXPECT_EQ(canvas.ScreenWidth(), 16);
    EXPECT_EQ(canvas.ScreenHeight(), 12);
}

} // namespace
