/*
 * Checks the Bitmap record on its own: planes made by Create and CreateUnfilled, frame selection,
 * the optional alpha plane, Clear and Free, delay-driven Animate, Colorize on the selected frame,
 * and the 565 and alpha conversions. Each test builds its own Bitmap, so nothing is shared between
 * tests. The expected sizes show GetMemorySize counting a fixed 88 bytes plus, over all frames, 2
 * bytes per colour pixel, 1 per alpha pixel and 4 per delay.
 */
#include "libs/graphics/Bitmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace graphics
{
namespace
{

TEST(Bitmap, EmptyRecord)
{
    Bitmap bitmap;
    EXPECT_EQ(bitmap.GetMemorySize(), 88u);
    EXPECT_FALSE(bitmap.HasTransparency());
    EXPECT_FALSE(bitmap.pixels);
    EXPECT_EQ(bitmap.frameCount, 0u);
}

TEST(Bitmap, CreateFramesAndSelect)
{
    Bitmap bitmap;
    bitmap.nameKey = 7;
    // 3 by 2 pixels in 4 frames is 24 pixels in all; nameKey is set first to show that Create
    // resets it.
    ASSERT_TRUE(bitmap.Create(3, 2, 4));
    EXPECT_EQ(bitmap.nameKey, 0u);
    EXPECT_FALSE(bitmap.alpha);
    EXPECT_EQ(bitmap.currentFrame, 0u);
    EXPECT_EQ(bitmap.currentPixels, bitmap.pixels.get());
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(bitmap.pixels[i], 0);
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(bitmap.delays[f], 0u);
    // 24 pixels at 2 bytes give 48, and 4 delays at 4 bytes give 16.
    EXPECT_EQ(bitmap.GetMemorySize(), 88u + 48 + 16);

    // Frame 4 is one past the last frame, so the selection stays at 0.
    bitmap.SetFrame(4);
    EXPECT_EQ(bitmap.currentFrame, 0u);
    // The argument fills the new plane; 16 is the opaque level, as AlphaFrom8Bit(255) shows
    // further down.
    ASSERT_TRUE(bitmap.CreateAlpha(16));
    bitmap.SetFrame(2);
    // Frame 2 begins after 2 frames of 6 pixels, at offset 12 in both planes.
    EXPECT_EQ(bitmap.currentPixels, bitmap.pixels.get() + 12);
    EXPECT_EQ(bitmap.currentAlpha, bitmap.alpha.get() + 12);
    EXPECT_EQ(bitmap.GetMemorySize(), 88u + 48 + 24 + 16);

    bitmap.pixels[5] = 9;
    bitmap.delays[1] = 3;
    // Clear zeroes the pixels, alpha and delays of every frame but keeps the planes.
    bitmap.Clear();
    EXPECT_EQ(bitmap.pixels[5], 0);
    EXPECT_EQ(bitmap.alpha[5], 0);
    EXPECT_EQ(bitmap.delays[1], 0u);

    bitmap.Free(false);
    EXPECT_EQ(bitmap.GetMemorySize(), 88u);
    EXPECT_EQ(bitmap.currentPixels, nullptr);
}

// An ".api" file may name no frames: the bitmap then has sizes but no current frame, and recolouring
// or stepping it touches nothing (its planes are empty).
TEST(Bitmap, WithoutFramesThereIsNoCurrentFrame)
{
    const std::uint8_t file[] = {'A', 'P', 'I', 0, 3, 0, 2, 0, 0, 0, 1, 0, 0x00, 0xF8};
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromMemory(file, sizeof file));
    EXPECT_EQ(bitmap.width, 3u);
    EXPECT_EQ(bitmap.frameCount, 0u);
    EXPECT_EQ(bitmap.currentPixels, nullptr);
    // A half-clear tint and a step on a record with no frames must leave both current-frame
    // pointers null.
    bitmap.Colorize(0x80FF0000, 0x0000FF);
    bitmap.Animate(10);
    EXPECT_FALSE(bitmap.Animate(500));
    EXPECT_EQ(bitmap.currentPixels, nullptr);
    EXPECT_EQ(bitmap.currentAlpha, nullptr);
}

TEST(Bitmap, CreateRefusesHugeOrNegativeSizes)
{
    Bitmap bitmap;
    // At 4096 by 4096 the limit lies between 4 frames (67,108,864 pixels, accepted below) and 5
    // frames (83,886,080 pixels, refused).
    EXPECT_FALSE(bitmap.Create(65535, 65535, 1));
    EXPECT_FALSE(bitmap.Create(4096, 4096, 5));
    EXPECT_FALSE(bitmap.Create(10, -1, 1));
    EXPECT_FALSE(bitmap.pixels);
    EXPECT_TRUE(bitmap.Create(4096, 4096, 4));
}

TEST(Bitmap, UnfilledCreateKeepsTheRecordAndTheLimits)
{
    // The form for readers that write every pixel gives the record Create gives; only the pixel and
    // alpha values are left unset.
    Bitmap filled, unfilled;
    filled.nameKey = unfilled.nameKey = 7;
    ASSERT_TRUE(filled.Create(3, 2, 4) && unfilled.CreateUnfilled(3, 2, 4));
    EXPECT_FALSE(unfilled.alpha);
    filled.SetFrame(2);
    unfilled.SetFrame(2);
    // CreateAlpha(0) fills with zero while the unfilled form leaves values unset, so the record
    // below compares layout, not contents.
    ASSERT_TRUE(filled.CreateAlpha(0) && unfilled.CreateAlphaUnfilled());
    const auto record = [](Bitmap& b)
    {
        return std::vector<std::uint64_t>{b.width,
                                          static_cast<std::uint64_t>(b.height),
                                          b.frameCount,
                                          b.currentFrame,
                                          b.nameKey,
                                          static_cast<std::uint64_t>(b.currentPixels - b.pixels.get()),
                                          static_cast<std::uint64_t>(b.currentAlpha - b.alpha.get()),
                                          b.delays[0] + b.delays[3],
                                          b.GetMemorySize()};
    };
    EXPECT_EQ(record(unfilled), record(filled));

    EXPECT_FALSE(unfilled.CreateUnfilled(4096, 4096, 5));
    EXPECT_FALSE(unfilled.CreateUnfilled(10, -1, 1));
    EXPECT_FALSE(unfilled.pixels);
}

TEST(Bitmap, TransparencyLooksAtFirstFrameOnly)
{
    Bitmap bitmap;
    // 2 by 2 in 2 frames: alpha indices 0 to 3 are frame 0 and 4 to 7 are frame 1, so the clear
    // pixel at index 6 is not seen.
    ASSERT_TRUE(bitmap.Create(2, 2, 2));
    ASSERT_TRUE(bitmap.CreateAlpha(16));
    bitmap.alpha[6] = 0;
    EXPECT_FALSE(bitmap.HasTransparency());
    // A value of 15, one below the opaque 16, in frame 0 counts as transparency.
    bitmap.alpha[3] = 15;
    EXPECT_TRUE(bitmap.HasTransparency());
}

TEST(Bitmap, AnimateStepsThroughDelays)
{
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(1, 1, 3));
    bitmap.delays[0] = 100;
    bitmap.delays[1] = 50;
    bitmap.delays[2] = 0;
    bitmap.SetFrame(1);

    // The first call anchors the clock at 1000 and returns to frame 0, although frame 1 was
    // selected.
    EXPECT_TRUE(bitmap.Animate(1000));
    EXPECT_EQ(bitmap.currentFrame, 0u);
    EXPECT_FALSE(bitmap.Animate(1099));
    EXPECT_EQ(bitmap.remainingDelay, 1u);
    EXPECT_TRUE(bitmap.Animate(1100));
    EXPECT_EQ(bitmap.currentFrame, 1u);
    EXPECT_EQ(bitmap.remainingDelay, 50u);
    // Frame 1's 50 ms end at 1150; frame 2's zero delay makes it the frame that stays.
    EXPECT_TRUE(bitmap.Animate(1150));
    EXPECT_EQ(bitmap.currentFrame, 2u);
    EXPECT_FALSE(bitmap.Animate(5000));
    EXPECT_FALSE(bitmap.changed);
    EXPECT_EQ(bitmap.currentFrame, 2u);
}

TEST(Bitmap, AnimateWalksWholeCyclesAndWrapsTheClock)
{
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(1, 1, 3));
    bitmap.delays[0] = 10;
    bitmap.delays[1] = 20;
    bitmap.delays[2] = 30;
    // The start is 16 ms before the 32-bit clock wraps, so start + 155 overflows to 139, and the
    // checks hold only if elapsed time is taken as an unsigned difference.
    const std::uint32_t start = 0xFFFFFFF0u;
    EXPECT_TRUE(bitmap.Animate(start));
    // 2 cycles of 60 ms plus 35 ms: frame 0 (10) and frame 1 (20) done, 5 ms into frame 2.
    EXPECT_TRUE(bitmap.Animate(start + 155));
    EXPECT_EQ(bitmap.currentFrame, 2u);
    EXPECT_EQ(bitmap.remainingDelay, 25u);
    // 179 is one ms short of frame 2's remaining 25; 180 completes it and wraps to frame 0.
    EXPECT_FALSE(bitmap.Animate(start + 179));
    EXPECT_TRUE(bitmap.Animate(start + 180));
    EXPECT_EQ(bitmap.currentFrame, 0u);
}

struct ColorizeCase
{
    const char* name;
    std::uint16_t pixel;
    std::uint8_t alphaIn;
    std::uint32_t color1;
    std::uint32_t color2;
    std::uint16_t expectedPixel;
    std::uint8_t expectedAlpha;
};

void PrintTo(const ColorizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class BitmapColorize : public testing::TestWithParam<ColorizeCase>
{
};

TEST_P(BitmapColorize, RecoloursCurrentFrame)
{
    const ColorizeCase& c = GetParam();
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(1, 1, 2));
    ASSERT_TRUE(bitmap.CreateAlpha(c.alphaIn));
    // Frame 0 holds a marker to show that Colorize changes only frame 1, the selected one.
    bitmap.pixels[0] = 0x1234;
    bitmap.pixels[1] = c.pixel;
    bitmap.SetFrame(1);
    bitmap.Colorize(c.color1, c.color2);
    EXPECT_EQ(bitmap.pixels[1], c.expectedPixel);
    EXPECT_EQ(bitmap.alpha[1], c.expectedAlpha);
    EXPECT_EQ(bitmap.pixels[0], 0x1234); // other frames untouched
}

// In these cases white pixels take color1's RGB and black ones take color2's, while color1's top
// byte scales the alpha of white pixels and black ones keep theirs.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapColorize,
    testing::Values(ColorizeCase{"WhiteStaysWhite", 0xFFFF, 16, 0xFFFFFFFF, 0x000000, 0xFFFF, 16},
                    ColorizeCase{"BlackStaysBlack", 0x0000, 16, 0xFFFFFFFF, 0x000000, 0x0000, 16},
                    ColorizeCase{"WhiteToRed", 0xFFFF, 16, 0xFFFF0000, 0x0000FF, 0xF800, 16},
                    ColorizeCase{"BlackToBlue", 0x0000, 16, 0xFFFF0000, 0x0000FF, 0x001F, 16},
                    ColorizeCase{"ClearWhiteFades", 0xFFFF, 16, 0x00FFFFFF, 0x000000, 0xFFFF, 0},
                    ColorizeCase{"ClearBlackKeepsAlpha", 0x0000, 12, 0x00FFFFFF, 0x000000, 0x0000, 12},
                    // s = 21, t = 21 * 127 / 41 = 65, alpha = 190 * 16 / 255 = 11
                    ColorizeCase{"HalfFadesGrey", 0x8410, 16, 0x80FFFFFF, 0x000000, 0x8410, 11}),
    [](const testing::TestParamInfo<ColorizeCase>& info) { return info.param.name; });

TEST(Bitmap, ColorizeFadeGivesOpaquePlaneFirst)
{
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(2, 1, 2));
    bitmap.pixels[0] = 0xFFFF;
    bitmap.pixels[1] = 0x0000;
    bitmap.Colorize(0xFFFFFFFF, 0);
    EXPECT_FALSE(bitmap.alpha); // an opaque tint needs no plane
    // A clear tint creates the plane: white fades to 0, black keeps 16, and frame 1, which is not
    // recoloured, shows that the plane starts opaque.
    bitmap.Colorize(0x00FFFFFF, 0);
    ASSERT_TRUE(bitmap.alpha);
    EXPECT_EQ(bitmap.currentAlpha, bitmap.alpha.get());
    EXPECT_EQ(bitmap.alpha[0], 0);
    EXPECT_EQ(bitmap.alpha[1], 16);
    EXPECT_EQ(bitmap.alpha[2], 16);
    EXPECT_EQ(bitmap.alpha[3], 16);
}

TEST(Bitmap, Rgb888ToRgb565Truncates)
{
    // The top byte is dropped and each channel is truncated: 0x34 >> 3 = 6, 0x56 >> 2 = 21, 0x78
    // >> 3 = 15.
    EXPECT_EQ(Rgb888ToRgb565(0xAB345678), (6 << 11) | (21 << 5) | 15);
    EXPECT_EQ(Rgb888ToRgb565(0x00FFFFFF), 0xFFFF);
    // These values fit v * 16 / 255 rounded down: 240 gives 15.06, so 15, and 15 gives 0.94, so 0.
    EXPECT_EQ(AlphaFrom8Bit(255), 16);
    EXPECT_EQ(AlphaFrom8Bit(240), 15);
    EXPECT_EQ(AlphaFrom8Bit(128), 8);
    EXPECT_EQ(AlphaFrom8Bit(15), 0);
}

} // namespace
} // namespace graphics
