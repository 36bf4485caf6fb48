/*
 * Checks how Progress and TrafficBar draw onto a CanvasFixture surface, reading the drawn pixels
 * back with At and comparing them to RGB565 colours. A vertical Progress fills the share given by
 * its value in the first background colour, from either end, and fills the rest in the second
 * colour. SetMaximum takes only positive maxima. A TrafficBar spreads its {end distance, level}
 * segments over the bar's width, leaves out what the current route has passed and stretches what
 * remains. The bar fixture installs a static current route in its constructor and clears it in its
 * destructor, so no later test sees this fixture's route.
 */
#include "CanvasFixture.h"
#include "libs/gui/widget/Progress.h"
#include "libs/gui/widget/TrafficBar.h"

#include <gtest/gtest.h>

namespace gui::widget
{
namespace
{

using graphics::Rgb888ToRgb565;

constexpr std::uint32_t kFilled = 0xFF0000FF;
constexpr std::uint32_t kEmpty = 0xFF00FF00;

class ProgressTest : public testing::Test, public test::CanvasFixture
{
protected:
    // One column by 100 rows makes the count of filled rows read directly against the value 33.
    ProgressTest() : CanvasFixture(10, 100)
    {
        progress.SetType(kTypeProgress);
        progress.m_vertical = true;
        progress.SetBackgroundColor(kFilled);
        progress.SetBackgroundColor2(kEmpty);
        progress.SetValue(33, false);
    }
    // The rows of the first column that have the colour.
    int Rows(std::uint32_t colour) const
    {
        // Counts only column 0; the column checks in the tests sample x = 5.
        int n = 0;
        for (int y = 0; y < 100; ++y)
            n += At(0, y) == Rgb888ToRgb565(colour) ? 1 : 0;
        return n;
    }

    Progress progress;
};

TEST_F(ProgressTest, FillsItsShareFromEitherEnd)
{
    Draw(progress, {0, 0, 10, 100});
    EXPECT_EQ(Rows(kFilled), 33);
    EXPECT_EQ(At(5, 32), Rgb888ToRgb565(kFilled));
    EXPECT_EQ(At(5, 33), Rgb888ToRgb565(kEmpty));
    // The option flag moves the filled share to the far end: rows 0..66 are empty and rows 67..99
    // are filled.
    progress.SetOptionFlag(true);
    Clear();
    Draw(progress, {0, 0, 10, 100});
    EXPECT_EQ(At(5, 66), Rgb888ToRgb565(kEmpty));
    EXPECT_EQ(At(5, 67), Rgb888ToRgb565(kFilled));
    // A value of 500 is above the maximum, and the test expects the fill to cover all 100 rows.
    progress.SetValue(500, false);
    Clear();
    Draw(progress, {0, 0, 10, 100});
    EXPECT_EQ(Rows(kFilled), 100);
}

TEST_F(ProgressTest, ANoughtSecondColourLeavesTheRestUndrawn)
{
    // A second colour of 0 leaves the unfilled rows as paper instead of painting them.
    progress.SetBackgroundColor2(0);
    Draw(progress, {0, 0, 10, 100});
    EXPECT_EQ(Rows(kFilled), 33);
    EXPECT_EQ(At(5, 50), test::kPaper);
}

TEST(ProgressMaximum, OnlyPositiveMaximaAreTaken)
{
    Progress progress;
    // Zero and -5 are both refused, so the maximum stays at 99. The test also expects the kColor
    // bit of m_mask to be set.
    progress.SetMaximum(0);
    progress.SetMaximum(-5);
    EXPECT_EQ(progress.GetMaximum(), 99);
    EXPECT_TRUE(progress.m_mask & prop::kColor);
    progress.SetMaximum(10);
    EXPECT_EQ(progress.GetMaximum(), 10);
}

class Route : public TrafficRoute
{
public:
    // A stub route that is always started, with a distance the tests set through `travelled`.
    bool IsStarted() const override { return true; }
    std::int32_t DistanceTravelled() const override { return travelled; }
    std::int32_t travelled = 0;
};

class TrafficBarTest : public testing::Test, public test::CanvasFixture
{
protected:
    TrafficBarTest() : CanvasFixture(100, 4)
    {
        bar.SetType(kTypeTrafficBar);
        // With a total of 1000 on 100 columns, each segment takes its share: level 0 up to 250
        // (columns 0..24), level 3 up to 500 (25..49) and level 1 up to 1000 (50..99).
        bar.m_segments = {{250, 0}, {500, 3}, {1000, 1}};
        // The current route is static, so the destructor must reset it to null or it would point
        // at this destroyed fixture.
        TrafficBar::SetCurrentRoute(&route);
    }
    ~TrafficBarTest() override { TrafficBar::SetCurrentRoute(nullptr); }

    // The colour runs along the bar: {first column, colour}.
    std::vector<std::pair<int, std::uint16_t>> Runs()
    {
        // Clearing before each draw keeps columns that no run reaches as paper rather than
        // leftovers of the previous draw.
        Clear();
        Draw(bar, {0, 0, 100, 4});
        std::vector<std::pair<int, std::uint16_t>> runs;
        // Samples only row 2, starting a new run wherever the colour changes.
        for (int x = 0; x < 100; ++x)
            if (runs.empty() || runs.back().second != At(x, 2))
                runs.emplace_back(x, At(x, 2));
        return runs;
    }

    static std::uint16_t Level(int level) { return Rgb888ToRgb565(TrafficBar::LevelColour(level)); }

    Route route;
    TrafficBar bar;
};

TEST_F(TrafficBarTest, SegmentsScaleToTheBar)
{
    bar.SetOptionFlag(true);
    EXPECT_EQ(Runs(),
              (std::vector<std::pair<int, std::uint16_t>>{{0, Level(0)}, {25, Level(3)}, {50, Level(1)}}));
    bar.SetOptionFlag(false);
    // Without the flag the order is reversed: level 1 starts at column 0, level 3 at 50 and level
    // 0 at 75.
    EXPECT_EQ(Runs(),
              (std::vector<std::pair<int, std::uint16_t>>{{0, Level(1)}, {50, Level(3)}, {75, Level(0)}}));
    EXPECT_TRUE(tv::test::MatchesReferencePicture("gui/traffic_bar", picture));
}

TEST_F(TrafficBarTest, PassedSegmentsAreLeftOutAndTheRestStretches)
{
    bar.SetOptionFlag(true);
    // At 250 travelled, the 750 that remain stretch over 100 columns: 250 / 750 × 100 = 33.3, so
    // level 1 starts at column 33.
    route.travelled = 250;
    EXPECT_EQ(Runs(), (std::vector<std::pair<int, std::uint16_t>>{{0, Level(3)}, {33, Level(1)}}));
    // Past the total distance nothing is left, and the whole row stays paper.
    route.travelled = 2000;
    EXPECT_EQ(Runs(), (std::vector<std::pair<int, std::uint16_t>>{{0, test::kPaper}}));
}

// A bar without traffic shows its background and nothing more.
TEST_F(TrafficBarTest, NoSegmentsDrawOnlyTheBackground)
{
    bar.m_segments.clear();
    bar.SetBackgroundColor(0xFF404040);
    bar.SetBackgroundValue(0);
    EXPECT_EQ(Runs(), (std::vector<std::pair<int, std::uint16_t>>{{0, Rgb888ToRgb565(0x404040)}}));
}

} // namespace
} // namespace gui::widget
