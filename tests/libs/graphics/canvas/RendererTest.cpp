/*
 * Checks Renderer's handling of its surface: row offsets for top-down and bottom-up storage and
 * after SetRowOrder, detaching back to the constructed state, DrawFrame outlining a rectangle in
 * black, and HighlightRect staying on the surface. Each surface is a GuardedSurface, so any write
 * past the pixel buffer shows up in GuardsIntact.
 */
#include "libs/graphics/canvas/Renderer.h"
#include "SurfaceFixture.h"

#include <gtest/gtest.h>

namespace
{

using graphics::ClipRect;
using graphics::Renderer;
using graphics::test::GuardedSurface;

TEST(Renderer, RowOffsetsFollowTheRowOrder)
{
    // A 4 by 3 surface with row order 1.
    GuardedSurface bottomUp(4, 3, 0, 1);
    Renderer renderer;
    renderer.AttachSurface(&bottomUp.record);
    // Each value is a drawing row's start in the buffer. Drawing row 0 starts at 8, which is
    // stored row 2 times 4 pixels.
    EXPECT_EQ(renderer.RowOffsets(), (std::vector<int32_t>{8, 4, 0}));
    // 12 is 4 by 3 pixels, and those 12 pixels need one mask word.
    EXPECT_EQ(renderer.PlaneSize(), 12u);
    EXPECT_EQ(renderer.MaskWords(), 1u);
    renderer.SetRowOrder(0);
    EXPECT_EQ(renderer.RowOffsets(), (std::vector<int32_t>{0, 4, 8}));

    GuardedSurface topDown(4, 3, 0, 0);
    Renderer second;
    second.AttachSurface(&topDown.record);
    EXPECT_EQ(second.RowOffsets(), (std::vector<int32_t>{0, 4, 8}));
    // No alpha plane exists until one is attached.
    EXPECT_EQ(second.alpha, nullptr);
}

TEST(Renderer, DetachReturnsToTheConstructedState)
{
    GuardedSurface surface(4, 3, 0, 0);
    Renderer renderer;
    renderer.AttachSurface(&surface.record);
    // Passing null keeps the current surface, so the width stays 4.
    renderer.AttachSurface(nullptr);
    EXPECT_EQ(renderer.GetWidth(), 4);
    renderer.DetachSurface();
    EXPECT_EQ(renderer.GetWidth(), 0);
    EXPECT_EQ(renderer.GetHeight(), 0);
    EXPECT_EQ(renderer.pixels, nullptr);
    // Row order and rowsFlipped return to 1, as the expectations require of a detached renderer.
    EXPECT_EQ(renderer.surfaceRowOrder, 1);
    EXPECT_EQ(renderer.rowsFlipped, 1);
    EXPECT_TRUE(renderer.RowOffsets().empty());
    // Without a surface the row order is only noted.
    renderer.SetRowOrder(0);
    EXPECT_EQ(renderer.rowsFlipped, 0);
    EXPECT_TRUE(renderer.RowOffsets().empty());
}

TEST(Renderer, DrawFrameBlackensOnlyTheFrame)
{
    GuardedSurface surface(20, 10, 0xFFFF, 0);
    Renderer renderer;
    renderer.AttachSurface(&surface.record);
    // The frame spans 2..12 by 1..7, matching inFrame below. Its one-pixel outline turns black and
    // everything else stays white.
    ASSERT_TRUE(Renderer::DrawFrame(2, {0, 0, 20, 10}, renderer, 1, 12, 7));
    int black = 0;
    int interiorWhite = 0;
    for (int32_t y = 0; y < 10; ++y)
    {
        for (int32_t x = 0; x < 20; ++x)
        {
            const uint16_t p = renderer.pixels[renderer.IndexOf(x, y)];
            const bool inFrame = x >= 2 && x < 12 && y >= 1 && y < 7;
            const bool edge = inFrame && (x == 2 || x == 11 || y == 1 || y == 6);
            EXPECT_EQ(p, edge ? 0 : 0xFFFF) << x << "," << y;
            black += p == 0;
            interiorWhite += inFrame && !edge && p == 0xFFFF;
        }
    }
    // The outline of a 10 by 6 frame has 2 times 10 plus 2 times 4, which is 28 pixels. The 8 by 4
    // interior leaves 32 white pixels.
    EXPECT_EQ(black, 28);
    EXPECT_EQ(interiorWhite, 32);
    // A frame whose left edge of 30 lies past the width of 20 gives false.
    EXPECT_FALSE(Renderer::DrawFrame(30, {0, 0, 20, 10}, renderer, 1, 40, 7));
}

// A rectangle reaching past the surface on every side is framed only where it meets the surface: its
// edges that lie on the surface turn black, nothing else changes, and nothing is written beside it. A
// bottom-up surface (row order 1) keeps drawing row 0 as its last stored row.
TEST(Renderer, HighlightRectStaysOnTheSurface)
{
    constexpr int32_t kWidth = 20;
    constexpr int32_t kHeight = 10;
    for (const uint8_t rowOrder : {uint8_t{0}, uint8_t{1}})
    {
        // The cases are a rectangle overhanging all four sides, one overhanging left and bottom,
        // one overhanging top and right, and one wholly inside.
        for (const ClipRect rect : {ClipRect{-5, -5, 30, 20}, ClipRect{-3, 2, 5, 30}, ClipRect{15, -8, 40, 4},
                                    ClipRect{3, 1, 9, 8}})
        {
            SCOPED_TRACE(testing::Message() << "row order " << int(rowOrder) << ", rectangle " << rect.left
                                            << "," << rect.top << "-" << rect.right << "," << rect.bottom);
            GuardedSurface surface(kWidth, kHeight, 0xFFFF, rowOrder);
            EXPECT_TRUE(graphics::HighlightRect(surface.record, rect));
            EXPECT_TRUE(surface.GuardsIntact());
            for (int32_t y = 0; y < kHeight; ++y)
            {
                // On a bottom-up surface, drawing row y is stored at row height-1-y.
                const int32_t storedRow = rowOrder == 1 ? kHeight - 1 - y : y;
                for (int32_t x = 0; x < kWidth; ++x)
                {
                    const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                    // Edges are taken from the unclipped rectangle. An edge lying off the surface
                    // draws nothing, so the first case changes no pixel.
                    const bool edge =
                        x == rect.left || x == rect.right - 1 || y == rect.top || y == rect.bottom - 1;
                    EXPECT_EQ(surface.record.pixels[storedRow * kWidth + x], inside && edge ? 0 : 0xFFFF)
                        << x << "," << y;
                }
            }
        }
    }
    GuardedSurface surface(kWidth, kHeight, 0xFFFF, 1);
    // A rectangle wholly off the surface gives false, and the guards must still be intact.
    EXPECT_FALSE(graphics::HighlightRect(surface.record, {30, 30, 40, 40}));
    EXPECT_TRUE(surface.GuardsIntact());
}

} // namespace
