#include "libs/graphics/text/GlyphRender.h"
#include "libs/graphics/text/BlendRgb565.h"
#include "support/TestFonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{

using graphics::BlendRgb565;
using graphics::CoverageLevel;
using graphics::FontFace;
using graphics::Glyph;
using graphics::RenderContext;
using graphics::RenderGlyph;
using tv::test::TestFonts;

TEST(BlendRgb565, MixesEachField)
{
    EXPECT_EQ(BlendRgb565(8, 0xFFFF, 0x0000), 0x7BEF);
    EXPECT_EQ(BlendRgb565(0, 0xFFFF, 0x1234), 0x1234);
    EXPECT_EQ(BlendRgb565(16, 0xFFFF, 0x1234), 0xFFFF);
    // Each field is weighted on its own: red 31*12/16 -> 23, green 0 -> 0, blue 0*12 + 31*4 -> 7.
    EXPECT_EQ(BlendRgb565(12, 0xF800, 0x001F), (23 << 11) | 7);
}

// Every alpha level against every value of each field, the other fields of both colours varied:
// red and green round the sum of the weighted values, blue rounds each weighted value.
TEST(BlendRgb565, EveryFieldValueAndLevel)
{
    const auto field = [](uint16_t v, int shift, int bits) { return (v >> shift) & ((1 << bits) - 1); };
    for (int a = 0; a <= 16; ++a)
        for (uint32_t p = 0; p < 0x10000; p += 7)
            for (const uint16_t c : {uint16_t{0}, uint16_t{0xFFFF}, uint16_t{0x5A5A}, static_cast<uint16_t>(~p),
                                     static_cast<uint16_t>(p * 31)})
            {
                const uint16_t pixel = static_cast<uint16_t>(p);
                const int red = (field(pixel, 11, 5) * (16 - a) + field(c, 11, 5) * a) >> 4;
                const int green = (field(pixel, 5, 6) * (16 - a) + field(c, 5, 6) * a) >> 4;
                const int blue = ((field(pixel, 0, 5) * (16 - a)) >> 4) + ((field(c, 0, 5) * a) >> 4);
                ASSERT_EQ(BlendRgb565(a, c, pixel), red << 11 | green << 5 | blue) << a << " " << c << " " << p;
            }
}

TEST(BlendRgb565, CoverageHasSeventeenLevels)
{
    EXPECT_EQ(CoverageLevel(255), 16);
    EXPECT_EQ(CoverageLevel(15), 0);
    EXPECT_EQ(CoverageLevel(16), 1);
    EXPECT_EQ(CoverageLevel(128), 8);
}

class GlyphRenderTest : public ::testing::Test
{
protected:
    GlyphRenderTest() : fonts({tv::test::kDejaVuSans, tv::test::kLohitDevanagari})
    {
        context.library = fonts.Library();
        context.stroker = fonts.Stroker();
    }

    FontFace& Sans() { return fonts.Face(0); }
    uint32_t GlyphOf(char32_t ch) { return FT_Get_Char_Index(Sans().face, ch); }

    TestFonts fonts;
    RenderContext context;
};

TEST_F(GlyphRenderTest, SetPixelSizeSetsFacesBelowTheLimit)
{
    graphics::FontSet& set = fonts.Set();
    set.SetPixelSize(209);
    for (size_t i = 0; i < 2; ++i)
    {
        const FT_Face ft = fonts.Face(i).face;
        EXPECT_EQ(fonts.Face(i).pixelSize, 209);
        EXPECT_EQ(fonts.Face(i).lineHeight, 209 * (ft->bbox.yMax - ft->bbox.yMin) / ft->units_per_EM);
        EXPECT_EQ(ft->size->metrics.x_ppem, 209);
    }
    set.SetPixelSize(210);
    EXPECT_EQ(Sans().pixelSize, 209);
    EXPECT_EQ(Sans().face->size->metrics.x_ppem, 209);

    // A face whose scale was changed elsewhere is set again even at the same size.
    FT_Set_Pixel_Sizes(Sans().face, 50, 50);
    set.SetPixelSize(209);
    EXPECT_EQ(Sans().face->size->metrics.x_ppem, 50);
    Sans().sizeRequested = 1;
    set.SetPixelSize(209);
    EXPECT_EQ(Sans().face->size->metrics.x_ppem, 209);
    EXPECT_EQ(Sans().sizeRequested, 0u);
}

// The coverage equals FreeType's own anti-aliased bitmap of the glyph, reduced to 17 levels, with the
// bitmap's first row at `top` below the line box top.
TEST_F(GlyphRenderTest, CoverageMatchesFreeTypeBitmap)
{
    fonts.Set().SetPixelSize(24);
    for (const char32_t ch : {U'H', U'g', U'@', U'Ж', U'ع'})
    {
        SCOPED_TRACE(static_cast<uint32_t>(ch));
        Glyph glyph;
        ASSERT_TRUE(RenderGlyph(context, Sans(), GlyphOf(ch), 0, glyph));
        ASSERT_EQ(FT_Load_Glyph(Sans().face, GlyphOf(ch), FT_LOAD_NO_BITMAP), 0);
        ASSERT_EQ(FT_Render_Glyph(Sans().face->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& reference = Sans().face->glyph->bitmap;
        const int refLeft = Sans().face->glyph->bitmap_left;
        const int refTop = 24 - Sans().face->glyph->bitmap_top;
        int inked = 0;
        int exact = 0;
        for (int r = 0; r < glyph.rows; ++r)
        {
            for (int c = 0; c < glyph.width; ++c)
            {
                const int rr = glyph.top + r - refTop;
                const int rc = glyph.left + c - refLeft;
                uint8_t expected = 0;
                if (rr >= 0 && rr < static_cast<int>(reference.rows) && rc >= 0 &&
                    rc < static_cast<int>(reference.width))
                    expected = CoverageLevel(reference.buffer[rr * reference.pitch + rc]);
                // Direct spans and FreeType's bitmap may round an edge pixel one level apart.
                const int ours = context.coverage[r * glyph.width + c];
                ASSERT_LE(std::abs(ours - expected), 1) << "row " << r << " column " << c;
                exact += ours == expected;
                inked += expected != 0;
            }
        }
        EXPECT_GT(inked, 10);
        EXPECT_GT(exact, glyph.width * glyph.rows * 9 / 10);
    }
}

TEST_F(GlyphRenderTest, StrokedGlyphIsLargerOnEverySide)
{
    fonts.Set().SetPixelSize(20);
    Glyph plain;
    Glyph stroked;
    ASSERT_TRUE(RenderGlyph(context, Sans(), GlyphOf(U'O'), 0, plain));
    ASSERT_TRUE(RenderGlyph(context, Sans(), GlyphOf(U'O'), 2, stroked));
    EXPECT_EQ(stroked.width, plain.width + 4);
    EXPECT_EQ(stroked.rows, plain.rows + 4);
    EXPECT_EQ(stroked.left, plain.left - 2);
    EXPECT_EQ(stroked.top, plain.top);
    EXPECT_EQ(stroked.advance, plain.advance);
    // The border surrounds the plain glyph: the middle of the O's hole stays empty, its ring is inked.
    const int middle = (stroked.rows / 2) * stroked.width;
    EXPECT_EQ(context.coverage[middle + stroked.width / 2], 0);
    EXPECT_GT(context.coverage[middle + 2], 0);
}

TEST_F(GlyphRenderTest, EmptyGlyphHasOneRowAndNoInk)
{
    fonts.Set().SetPixelSize(20);
    Glyph space;
    ASSERT_TRUE(RenderGlyph(context, Sans(), GlyphOf(U' '), 0, space));
    EXPECT_EQ(space.width, 0);
    EXPECT_EQ(space.rows, 1);
    EXPECT_GT(space.advance, 0);
}

// Glyphs beyond a 210 x 210 box and sides beyond 255 pixels render whole: no byte wraps, nothing is
// written outside the coverage (the sanitizer watches the buffer).
TEST_F(GlyphRenderTest, LargeStrokedGlyphRendersWhole)
{
    fonts.Set().SetPixelSize(209);
    Glyph glyph;
    ASSERT_TRUE(RenderGlyph(context, Sans(), GlyphOf(U'W'), 40, glyph));
    EXPECT_GT(glyph.width, 255);
    EXPECT_GT(static_cast<int64_t>(glyph.width) * glyph.rows, 44100);
    EXPECT_LT(glyph.left, -20);
    // The stroke reaches both outer columns and the last row of the bitmap's ink.
    int leftInk = 0;
    int rightInk = 0;
    for (int r = 0; r < glyph.rows; ++r)
    {
        leftInk += context.coverage[r * glyph.width] + context.coverage[r * glyph.width + 1];
        rightInk += context.coverage[r * glyph.width + glyph.width - 1] +
                    context.coverage[r * glyph.width + glyph.width - 2];
    }
    EXPECT_GT(leftInk, 0);
    EXPECT_GT(rightInk, 0);
}

TEST_F(GlyphRenderTest, RefusesUnrenderableGlyphs)
{
    fonts.Set().SetPixelSize(20);
    Glyph glyph;
    EXPECT_FALSE(RenderGlyph(context, Sans(), static_cast<uint32_t>(Sans().face->num_glyphs) + 5, 0, glyph));
    fonts.Set().SetPixelSize(200);
    EXPECT_FALSE(RenderGlyph(context, Sans(), GlyphOf(U'W'), 3000, glyph));
}

// The direct path draws the glyph's spans into a surface: the same coverage as the cached glyph,
// one row lower, clipped to the surface.
TEST_F(GlyphRenderTest, DrawOutlineGlyphBlendsSpansIntoSurface)
{
    fonts.Set().SetPixelSize(20);
    Glyph cached;
    ASSERT_TRUE(RenderGlyph(context, Sans(), GlyphOf(U'A'), 0, cached));
    const std::vector<uint8_t> coverage(context.coverage.begin(),
                                        context.coverage.begin() + cached.width * cached.rows);

    constexpr int kWidth = 30;
    constexpr int kRows = 30;
    constexpr int kGuard = kWidth * 2;
    std::vector<uint16_t> surface(kWidth * kRows + kGuard, 0x1111);
    std::vector<uint8_t> alpha(kWidth * kRows, 0);
    graphics::SpanTarget target;
    target.pixels = surface.data();
    target.alpha = alpha.data();
    target.stride = kWidth;
    target.rows = kRows;
    target.colour = 0xFFFF;
    target.highlightColour = 0xF800;
    ASSERT_EQ(FT_Load_Glyph(Sans().face, GlyphOf(U'A'), FT_LOAD_NO_BITMAP), 0);
    const int x = 5;
    const int y = 3;
    graphics::DrawOutlineGlyph(context, Sans(), x, y, 0, target);

    for (int r = 0; r < kRows; ++r)
    {
        for (int c = 0; c < kWidth; ++c)
        {
            const int gr = r - (y + cached.top + 1);
            const int gc = c - (x + cached.left);
            const uint8_t level = gr >= 0 && gr < cached.rows && gc >= 0 && gc < cached.width
                                      ? coverage[gr * cached.width + gc]
                                      : 0;
            // A pixel without alpha takes the colour unblended and the coverage as its alpha.
            ASSERT_EQ(alpha[r * kWidth + c], level) << r << "," << c;
            ASSERT_EQ(surface[r * kWidth + c], level ? 0xFFFF : 0x1111) << r << "," << c;
        }
    }

    // Over pixels that have alpha the highlight colour blends and the larger alpha stays; half the
    // glyph hangs off the left and bottom edges and nothing is written past them.
    target.useHighlight = 1;
    ASSERT_EQ(FT_Load_Glyph(Sans().face, GlyphOf(U'A'), FT_LOAD_NO_BITMAP), 0);
    graphics::DrawOutlineGlyph(context, Sans(), -cached.width / 2, kRows - 10, 0, target);
    for (int i = kWidth * kRows; i < kWidth * kRows + kGuard; ++i)
        ASSERT_EQ(surface[i], 0x1111);
    bool blended = false;
    for (int i = 0; i < kWidth * kRows; ++i)
        blended |= surface[i] != 0x1111 && surface[i] != 0xFFFF && (surface[i] & 0xF800) != 0;
    EXPECT_TRUE(blended);
}

TEST_F(GlyphRenderTest, DotAdvanceIsTheFullStopsAdvance)
{
    fonts.Set().SetPixelSize(40);
    ASSERT_EQ(FT_Load_Glyph(Sans().face, GlyphOf(U'.'), FT_LOAD_NO_BITMAP), 0);
    EXPECT_EQ(graphics::GetDotAdvance(fonts.Set()), Sans().face->glyph->advance.x >> 6);
    EXPECT_GT(graphics::GetDotAdvance(fonts.Set()), 5);
}

} // namespace
