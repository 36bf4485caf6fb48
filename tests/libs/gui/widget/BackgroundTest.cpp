#include "CanvasFixture.h"
#include "libs/graphics/Bitmap.h"
#include "libs/gui/widget/BitmapBackground.h"
#include "libs/gui/widget/GradientBackground.h"
#include "support/GuiArchive.h"

#include <gtest/gtest.h>

namespace gui::widget
{
namespace
{

using graphics::Rgb888ToRgb565;

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kBlack = 0xFF000000;

class BackgroundTest : public testing::Test, public test::CanvasFixture
{
protected:
    BackgroundTest() : CanvasFixture(40, 20) {}
    void Draw(WidgetBase& widget) { CanvasFixture::Draw(widget, {0, 0, 40, 20}); }
};

TEST_F(BackgroundTest, SolidFillWithBorderOnTheWidgetsSides)
{
    WidgetBase widget;
    widget.SetBackgroundColor(kGreen);
    widget.SetBackgroundColor2(kRed);
    widget.SetBackgroundValue(2);
    widget.m_borderLeft = false;
    Draw(widget);
    EXPECT_EQ(At(20, 0), Rgb888ToRgb565(kRed));
    EXPECT_EQ(At(20, 1), Rgb888ToRgb565(kRed));
    EXPECT_EQ(At(20, 2), Rgb888ToRgb565(kGreen));
    EXPECT_EQ(At(39, 10), Rgb888ToRgb565(kRed));
    EXPECT_EQ(At(0, 10), Rgb888ToRgb565(kGreen));
}

TEST_F(BackgroundTest, ThePresentStateChoosesTheBackground)
{
    WidgetBase widget;
    widget.SetBackgroundValue(0);
    widget.SetBackgroundColor(kGreen);
    widget.SetBackgroundColorForState(kState1, kBlue);
    widget.SetBackgroundColorForState(kStateDisabled, kRed);
    struct Case
    {
        std::uint32_t flags;
        std::uint32_t colour;
    };
    for (const Case& c : {Case{0, kGreen}, Case{behaviour::kPressed, kBlue},
                          Case{behaviour::kPressed | behaviour::kDisabled, kRed}})
    {
        widget.m_flags = c.flags;
        Draw(widget);
        EXPECT_EQ(At(10, 10), Rgb888ToRgb565(c.colour)) << c.flags;
    }
}

class GradientTest : public BackgroundTest
{
protected:
    GradientTest()
    {
        gradient.SetBackgroundValue(0);
        gradient.SetBackgroundColor(kBlack);
        gradient.SetClassField(ClassField::GradientColour3, kRed, 0);
    }
    GradientBackground gradient;
};

TEST_F(GradientTest, SplitHalves)
{
    Draw(gradient);
    EXPECT_EQ(At(5, 9), Rgb888ToRgb565(kBlack));
    EXPECT_EQ(At(5, 10), Rgb888ToRgb565(kRed));
    gradient.m_vertical = true;
    Draw(gradient);
    EXPECT_EQ(At(19, 15), Rgb888ToRgb565(kBlack));
    EXPECT_EQ(At(20, 15), Rgb888ToRgb565(kRed));
}

TEST_F(GradientTest, LinearStripsStartAtColourOne)
{
    gradient.SetClassField(ClassField::TwoDimensional, 1, 0);
    gradient.SetClassField(ClassField::ClassPair1, 1, 0);
    Draw(gradient);
    EXPECT_EQ(At(0, 10), Rgb888ToRgb565(kBlack));
    EXPECT_EQ(At(20, 10), Rgb888ToRgb565(0xFF7F0000));
    EXPECT_EQ(At(39, 10), Rgb888ToRgb565(0xFFF80000));

    // Start and end at the same place: only the two solid parts.
    gradient.SetClassField(ClassField::ClassPair2, 50, 50);
    Draw(gradient);
    EXPECT_EQ(At(19, 3), Rgb888ToRgb565(kBlack));
    EXPECT_EQ(At(20, 3), Rgb888ToRgb565(kRed));
}

TEST_F(GradientTest, TwoDimensionalMirrorsANegativeDirection)
{
    gradient.SetClassField(ClassField::TwoDimensional, 1, 0);
    gradient.SetClassField(ClassField::ClassPair1, static_cast<std::uint32_t>(-1), 0);
    Draw(gradient);
    // Column 0 shows the colour computed for column 39: 255 * 39 / 40.
    EXPECT_EQ(At(0, 5), Rgb888ToRgb565(0xFFF80000));
    EXPECT_EQ(At(39, 5), Rgb888ToRgb565(kBlack));
}

// The most negative direction has no 32-bit magnitude: it must draw as its tame twin does (same axis,
// same mirroring, the full interpolation), not stop the engine.
TEST_F(GradientTest, ExtremeDirectionsDrawLikeTheirTwins)
{
    constexpr auto kMin = static_cast<std::uint32_t>(INT32_MIN);
    constexpr auto kMinusOne = static_cast<std::uint32_t>(-1);
    struct Case
    {
        std::uint32_t x, y, twinX, twinY;
    };
    for (const Case& c : {Case{kMin, 0, kMinusOne, 0}, Case{0, kMin, 0, kMinusOne},
                          Case{kMin, kMin, kMinusOne, kMinusOne}})
    {
        gradient.SetClassField(ClassField::TwoDimensional, 1, 0);
        gradient.SetClassField(ClassField::ClassPair1, c.twinX, c.twinY);
        Draw(gradient);
        const std::vector<std::uint16_t> twin = picture.pixels;
        gradient.SetClassField(ClassField::ClassPair1, c.x, c.y);
        Draw(gradient);
        EXPECT_EQ(picture.pixels, twin) << c.x << " " << c.y;
        EXPECT_NE(At(0, 0), At(39, 19)) << c.x << " " << c.y;
    }
}

// Percents far outside 0..100 put the ends of a linear gradient far outside the rectangle: what shows
// is the slice of the interpolation that meets it, at full precision.
TEST_F(GradientTest, PercentsFarOutsideTheRectangleDrawTheirSlice)
{
    struct Case
    {
        bool horizontal;
        std::int32_t start, end;
        std::uint32_t colour; // of every pixel of the 40 x 20 surface
    };
    const Case cases[] = {
        {true, 0, INT32_MAX, kBlack},
        {false, 0, INT32_MAX, kBlack},
        // Both ends about equally far out: the middle colour, 255 x 0.5 truncated.
        {true, INT32_MIN, INT32_MAX, 0xFF7F0000},
        {false, INT32_MIN, INT32_MAX, 0xFF7F0000},
        // Everything lies after the end: colour 3.
        {true, INT32_MIN, -1000, kRed},
    };
    for (const Case& c : cases)
    {
        gradient.SetClassField(ClassField::TwoDimensional, 1, 0);
        gradient.SetClassField(ClassField::ClassPair1, c.horizontal ? 1 : 0, c.horizontal ? 0 : 1);
        gradient.SetClassField(ClassField::ClassPair2, static_cast<std::uint32_t>(c.start),
                               static_cast<std::uint32_t>(c.end));
        // A rectangle far larger than the surface, as a widget laid out at its full size.
        CanvasFixture::Draw(gradient, {0, 0, 1000, 1000});
        for (int y = 0; y < 20; y += 19)
            for (int x = 0; x < 40; x += 13)
                EXPECT_EQ(At(x, y), Rgb888ToRgb565(c.colour)) << c.start << ".." << c.end << " at " << x << "," << y;
    }
}

TEST(SolidBackgroundColours, RestoreBringsBackTheFirstValue)
{
    GradientBackground gradient;
    gradient.SetBackgroundColor(1);
    gradient.SetBackgroundColor(2);
    gradient.SetClassField(ClassField::GradientColour3, 3, 0);
    gradient.SetClassField(ClassField::GradientColour3, 4, 0);
    gradient.RestoreColor();
    EXPECT_EQ(gradient.GetBackgroundColor(), 1u);
    EXPECT_EQ(gradient.m_colour3, 3u);
}

class BitmapBackgroundTest : public BackgroundTest
{
protected:
    void SetUp() override
    {
        graphics::Bitmap bitmap;
        ASSERT_TRUE(bitmap.Create(3, 2, 1));
        for (int i = 0; i < 6; ++i)
            bitmap.pixels[i] = 0xF800;
        ASSERT_TRUE(gui.writer.AddBitmap("abcd", bitmap));
        ASSERT_TRUE(gui.writer.AddBitmap("abcde", bitmap));
        ASSERT_TRUE(gui.Open());
    }

    bool Load(BitmapBackground& background)
    {
        return background.LoadBitmap(ActrlSez::kDefaultKindTag, &gui.archive, 0, 0);
    }

    tv::test::GuiArchive gui;
};

TEST_F(BitmapBackgroundTest, NamesOfFiveCharactersAreFetchedOnce)
{
    BitmapBackground shortName;
    shortName.SetBitmapName("abcd", false);
    EXPECT_FALSE(Load(shortName));
    EXPECT_EQ(shortName.GetBitmap(), nullptr);

    BitmapBackground background;
    background.SetBitmapName("abcde", false);
    EXPECT_TRUE(Load(background));
    ASSERT_NE(background.GetBitmap(), nullptr);
    EXPECT_FALSE(Load(background));
    EXPECT_EQ(gui.cache.GetCachedCount(), 1u);
    Draw(background);
    EXPECT_EQ(At(2, 1), 0xF800);
    EXPECT_EQ(At(3, 1), test::kPaper);
}

// A bitmap given after a cached one belongs to the background: the cached one goes back to the cache
// and the given one is destroyed with the background (the leak checker watches).
TEST_F(BitmapBackgroundTest, SetBitmapAfterACachedOneOwnsTheNewOne)
{
    auto background = std::make_unique<BitmapBackground>();
    background->SetBitmapName("abcde", false);
    ASSERT_TRUE(Load(*background));
    EXPECT_TRUE(background->IsFromCache());
    auto own = std::make_unique<graphics::Bitmap>();
    ASSERT_TRUE(own->Create(1, 1, 1));
    background->SetBitmap(own.release());
    EXPECT_FALSE(background->IsFromCache());
    EXPECT_EQ(gui.cache.GetCachedCount(), 0u);
    EXPECT_GT(background->GetMemorySize(), static_cast<std::int32_t>(sizeof(BitmapBackground)));
    background.reset();
}

} // namespace
} // namespace gui::widget
