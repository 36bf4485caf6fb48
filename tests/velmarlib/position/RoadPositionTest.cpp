// Locations made from given road positions on a written grid city: positions and elements by index,
// the shared empty position beyond the list, elements read once and kept, and their debug text.
#include "WrittenGrid.h"
#include "libs/common/debug/LogLevel.h"
#include "support/LogCapture.h"
#include "libs/data/elements/ARelement.h"
#include "velmarlib/position/Location.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{

using velmarlib::position::Location;
using velmarlib::position::RoadPosition;

class GivenRoadPositions : public ::testing::Test
{
protected:
    // An 8 by 8 written grid is the installed map for each test.
    position_test::WrittenGrid grid{tools::map_writer::GridOptions{.size = 8}};
};

TEST_F(GivenRoadPositions, PositionsAndElementsByIndex)
{
    const std::uint32_t road = grid.RoadId(2, 3, true);
    Location location;
    // Element 9999999 is not in the map; this position is also reverse and carries a penalty of 7.
    location.SetRoadPositions({{0, road, 120, 0, 0, 0}, {0, 9999999, 0, 1, 0, 7}});
    ASSERT_EQ(location.GetRoadSegmentCount(), 2u);
    EXPECT_EQ(location.GetRoadSegment(0), (RoadPosition{0, road, 120, 0, 0, 0}));
    EXPECT_EQ(location.GetRoadSegment(1).segmentId, 9999999u);
    // Any index past the list returns the same shared empty position, which equals a default
    // RoadPosition.
    EXPECT_EQ(&location.GetRoadSegment(2), &Location::EmptyRoadPosition());
    EXPECT_EQ(Location::EmptyRoadPosition(), RoadPosition{});

    const ARelement* element = location.GetElement(0);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->id, static_cast<std::int32_t>(road));
    // The second call returns the pointer that was kept, without reading again.
    EXPECT_EQ(location.GetElement(0), element) << "read once, then kept";

    auto* log = new test_support::LogCapture("Location", common::debug::LevelError);
    EXPECT_EQ(location.GetElement(1), nullptr);
    EXPECT_EQ(location.GetElement(1), nullptr);
    const std::vector<std::string> lines = log->Take();
    delete log;
    // A failed read is not kept, so each call tries again and logs again.
    ASSERT_EQ(lines.size(), 2u) << "an unreadable element is tried again on every call";
    EXPECT_EQ(lines[0], "Location|1|Could not read element with map id 0 and segment id 9999999.");

    // Beyond the list there is no slot to read into.
    EXPECT_EQ(location.GetElement(2), nullptr);
    EXPECT_EQ(location.GetElement(1000), nullptr);
    // Given positions are never replaced or counted as computed.
    EXPECT_TRUE(location._EnsureRoadSegments());
    EXPECT_EQ(location.GetFlags() & Location::kRoadPositionsComputed, 0);
}

TEST_F(GivenRoadPositions, PrintWritesTheListAndTheResolvedPoint)
{
    const std::uint32_t road = grid.RoadId(2, 3, false);
    const std::string key = grid.MapKey();
    Location location;
    // The third position names map 7, which is not open, so it prints (null).
    location.SetRoadPositions({{0, road, 0, 0, 0, 0}, {0, road, 250, 1, 0, 9}, {7, 5, 3, 0, 1, 0}});
    std::ostringstream text;
    location.Print(text);
    std::ostringstream point;
    point << grid.Junction(2, 3);
    // Each entry prints f for forward, r for reverse or u for both directions, then @offset and
    // +pen only when the penalty is not zero; the point printed after the list is resolved from
    // the first position, offset 0, which is the junction.
    EXPECT_EQ(text.str(), "RoadPos([" + key + ":" + std::to_string(road) + "f@0, " + key + ":" +
                              std::to_string(road) + "r@250+pen9, (null):5u@3])" + point.str());
}

TEST(Location, DefaultLocation)
{
    Location location;
    EXPECT_FALSE(location.IsValid());
    EXPECT_EQ(location.GetName(), "");
    EXPECT_EQ(location.GetElement(0), nullptr);
    std::ostringstream text;
    location.Print(text);
    // A default location prints the empty point and an empty list.
    EXPECT_EQ(text.str(), ")(-180.000000;-90.000000)[]");
}

} // namespace
