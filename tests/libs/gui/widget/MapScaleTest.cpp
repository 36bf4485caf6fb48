#include "libs/gui/widget/MapScale.h"
#include "CanvasFixture.h"
#include "RegistryFixture.h"
#include "libs/geomath/Distance.h"
#include "libs/gui/widget/Map.h"

#include <gtest/gtest.h>

namespace gui::widget
{
namespace
{

using velmarlib::geomath::GeoPoint;
using velmarlib::geomath::kUnitsPerDegree;

// The map widget a scale belongs to: a view across the whole screen.
class TestMap : public velmarlib::ui::Map
{
public:
    graphics::ClipRect GetViewRect() const override { return view; }
    graphics::ClipRect view;
};

constexpr std::uint32_t kTick = 0xFF000000;
constexpr std::uint32_t kInner = 0xFFFFFFFF;

GeoPoint OnEquator(std::int64_t units)
{
    return {static_cast<std::int32_t>(180 * kUnitsPerDegree + units),
            static_cast<std::uint32_t>(90 * kUnitsPerDegree)};
}

// Units of longitude at the equator whose great-circle length is the metres, truncated.
std::int64_t UnitsFor(std::uint32_t metres)
{
    std::int64_t units = metres;
    while (static_cast<std::uint32_t>(velmarlib::geomath::HaversineDistance(OnEquator(0), OnEquator(units))) <
           metres)
        ++units;
    return units;
}

class MapScaleTest : public test::RegistryFixture, public test::CanvasFixture
{
protected:
    explicit MapScaleTest(std::int32_t width = 480, std::int32_t height = 60) : CanvasFixture(width, height)
    {
        auto* block = new AcsBlok(std::make_unique<TestMap>());
        registry.Append(block);
        registry.IndexInsert(0x4D4150, block);
        map = static_cast<TestMap*>(block->widget.get());
        map->m_id = 0x4D4150;
        map->view = {0, 0, width, height};
        scale = &dynamic_cast<MapScale&>(Make(kTypeMapScale, map));
        scale->SetColor(test::kTextStyle);
        scale->SetBackgroundColor(kInner);
        scale->SetBackgroundColor2(kTick);
    }

    // The view spans this many metres across and down.
    void Span(std::uint32_t metres)
    {
        const std::int64_t units = metres == 0 ? 0 : UnitsFor(metres);
        const std::int32_t w = canvas.ScreenWidth();
        const std::int32_t h = canvas.ScreenHeight();
        canvas.SetScreenToGeo([units, w, h](std::int32_t x, std::int32_t y)
                              { return OnEquator(units * x / w + units * y / h); });
    }

    TestMap* map = nullptr;
    MapScale* scale = nullptr;
};

TEST(MapScaleSteps, HorizontalAndVerticalTablesDiffer)
{
    EXPECT_EQ(MapScale::HorizontalStep(1000), 100u);
    EXPECT_EQ(MapScale::HorizontalStep(12000), 2000u);
    EXPECT_EQ(MapScale::HorizontalStep(620), 50u);
    EXPECT_EQ(MapScale::VerticalStep(620), 100);
    EXPECT_EQ(MapScale::HorizontalStep(70000), 5000u);
    EXPECT_EQ(MapScale::VerticalStep(70000), 10000);
    EXPECT_EQ(MapScale::HorizontalStep(4000000), 500000u);
}

// 200 pixels over a view of 1000 m on a screen 480 wide: 100 m steps of 48 pixels, five segments.
TEST_F(MapScaleTest, HorizontalBarOfFiveSegments)
{
    Span(1000);
    Draw(*scale, {0, 30, 200, 60});
    const std::uint16_t tick = graphics::Rgb888ToRgb565(kTick);
    for (int x : {0, 48, 96, 144, 192})
        EXPECT_EQ(At(x, 55), tick) << x;
    EXPECT_EQ(At(20, 55), test::kPaper);
    EXPECT_EQ(At(20, 58), tick);
    EXPECT_EQ(At(196, 58), test::kPaper);
    EXPECT_TRUE(Inked({0, 20, 200, 54}));
    EXPECT_TRUE(tv::test::MatchesReferencePicture("gui/map_scale", picture));
}

TEST_F(MapScaleTest, VerticalBar)
{
    Span(1000);
    Draw(*scale, {0, 0, 20, 60});
    // 60 rows over 1000 m: 100 m steps of 6 rows, a tick 6 wide at each, segments 3 wide.
    const std::uint16_t tick = graphics::Rgb888ToRgb565(kTick);
    EXPECT_EQ(At(5, 0), tick);
    EXPECT_EQ(At(5, 6), tick);
    EXPECT_EQ(At(5, 3), test::kPaper);
    EXPECT_EQ(At(1, 3), tick);
    // The odd segments are hollow.
    EXPECT_EQ(At(1, 9), graphics::Rgb888ToRgb565(kInner));
    EXPECT_EQ(At(7, 1), test::kPaper);
}

// A view without extent gives no scale (rather than a division by zero).
TEST_F(MapScaleTest, NoDistanceNoScale)
{
    Span(0);
    Draw(*scale, {0, 30, 200, 60});
    EXPECT_FALSE(Inked({0, 0, 480, 60}));
    scale->m_parentId = 0;
    Span(1000);
    Draw(*scale, {0, 30, 200, 60});
    EXPECT_FALSE(Inked({0, 0, 480, 60}));
}

class TinyMapScaleTest : public MapScaleTest
{
protected:
    TinyMapScaleTest() : MapScaleTest(12, 4) {}
};

// On a screen 12 pixels wide a view of half the earth makes segments shorter than a pixel: no bar,
// and no endless loop.
TEST_F(TinyMapScaleTest, SegmentsShorterThanAPixelGiveNoBar)
{
    Span(19000000);
    Draw(*scale, {0, 0, 12, 4});
    EXPECT_FALSE(Inked({0, 0, 12, 4}));
}

TEST_F(MapScaleTest, RedrawFollowsTheMap)
{
    scale->m_flags &= ~behaviour::kNeedsRedraw;
    map->m_flags &= ~behaviour::kNeedsRedraw;
    scale->Update();
    EXPECT_FALSE(scale->m_flags & behaviour::kNeedsRedraw);
    map->MarkRedraw();
    scale->Update();
    EXPECT_TRUE(scale->m_flags & behaviour::kNeedsRedraw);
}

} // namespace
} // namespace gui::widget
