// Snapping a location's point to road positions on written maps: the growing radius takes the
// nearest road of the first pass that finds one, the fixed radius every road segment within reach.
#include "NearestOnPolyline.h"
#include "RoadMap.h"
#include "WrittenGrid.h"
#include "libs/common/debug/LogLevel.h"
#include "support/LogCapture.h"
#include "libs/data/elements/ARelement.h"
#include "velmarlib/position/Location.h"
#include "velmarlib/position/RoadSearch.h"

#include <gtest/gtest.h>

namespace
{

using position_test::At;
using position_test::NearestOnPolyline;
using velmarlib::geomath::GeoPoint;
using velmarlib::position::Location;
using velmarlib::position::RoadPosition;

constexpr const char* kMaximalRadius = "Location|2|Location magneting reached maximal radius.";

// Checks a snapped position against the nearest place on the road's polyline.
void ExpectSnappedTo(const RoadPosition& position, std::uint32_t mapIndex, std::uint32_t id,
                     const std::vector<GeoPoint>& road, GeoPoint point)
{
    const position_test::Nearest nearest = NearestOnPolyline(road, point);
    EXPECT_EQ(position.mapIndex, mapIndex);
    EXPECT_EQ(position.segmentId, id);
    // The projection works in whole degrees: its foot may lie up to about 2 % of the distance from
    // the segment start away from the true one.
    EXPECT_NEAR(position.offset, nearest.offset, 12 + (nearest.offset + nearest.distance) / 50);
    EXPECT_EQ(position.reverse, 0);
    EXPECT_EQ(position.bothDirections, 1);
    EXPECT_NEAR(position.penalty, nearest.distance / 30, 1) << "distance " << nearest.distance << " dm";
}

// Two parallel roads 1 km long; the radii tried are 50, 300, 1800 and 10800 units.
class GrowingRadius : public ::testing::Test
{
protected:
    const std::vector<GeoPoint> road1{At(0, 0), At(1000, 0)};
    const std::vector<GeoPoint> road2{At(0, -45), At(400, -45), At(1000, -60)};
    position_test::RoadMap map{{{1, road1}, {2, road2}}};
};

TEST_F(GrowingRadius, TakesTheNearestRoadOfTheFirstPassThatFindsOne)
{
    struct Case
    {
        const char* what;
        GeoPoint point;
        std::uint32_t id;
        const std::vector<GeoPoint>& road;
    };
    const Case cases[] = {
        {"40 m north of road 1: the first pass (500 dm)", At(100, 40), 1, road1},
        {"between the roads, nearer road 2", At(700, -35), 2, road2},
        {"100 m north: the second pass (3000 dm)", At(100, 100), 1, road1},
        {"1.5 km south: the third pass", At(500, -1600), 2, road2},
        {"beyond the west end: its first point", At(-200, 10), 1, road1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Location location;
        location.SetGeoPoint(c.point);
        ASSERT_EQ(location.GetRoadSegmentCount(), 0u) << "nothing before it is asked for";
        EXPECT_TRUE(location._EnsureRoadSegments());
        ASSERT_EQ(location.GetRoadSegmentCount(), 1u);
        ExpectSnappedTo(location.GetRoadSegment(0), 0, c.id, c.road, c.point);
        const ARelement* element = location.GetElement(0);
        ASSERT_NE(element, nullptr) << "the element comes with the position";
        EXPECT_EQ(element->id, static_cast<std::int32_t>(c.id));
        EXPECT_EQ(location.GetFlags(), Location::kRoadPositionsComputed);
    }
    // 40 m: 396 dm, so the penalty is 13.
    Location near;
    near.SetGeoPoint(At(100, 40));
    EXPECT_EQ(near.GetRoadSegment(0).penalty, 13u);
}

TEST_F(GrowingRadius, GivesUpAfterTheLargestRadiusWithAWarning)
{
    auto* log = new test_support::LogCapture("Location", common::debug::LevelWarning);
    Location location;
    location.SetGeoPoint(At(500, 11000));
    EXPECT_FALSE(location._EnsureRoadSegments());
    EXPECT_EQ(location.GetRoadSegmentCount(), 0u);
    EXPECT_EQ(location.GetFlags() & Location::kRoadPositionsComputed, Location::kRoadPositionsComputed);
    EXPECT_TRUE(location.IsValid()) << "the point is still there";
    // Snapping runs once: asking again neither searches nor warns again.
    EXPECT_FALSE(location._EnsureRoadSegments());
    EXPECT_EQ(&location.GetRoadSegment(0), &Location::EmptyRoadPosition());
    EXPECT_EQ(log->Take(), std::vector<std::string>{kMaximalRadius});

    // 10 km away is still within the last radius.
    Location far;
    far.SetGeoPoint(At(500, 10000));
    EXPECT_TRUE(far._EnsureRoadSegments());
    EXPECT_TRUE(log->Take().empty());
    delete log;
}

TEST_F(GrowingRadius, APreferredRoadWinsOverANearerOne)
{
    auto* log = new test_support::LogCapture("Location", common::debug::LevelWarning);
    const GeoPoint point = At(100, -10);
    Location location;
    location.SetGeoPoint(point);
    const std::pair<std::uint32_t, std::uint32_t> second{0, 2};
    location._ConvertGeoPointToRoadSegments(&second);
    ASSERT_EQ(location.GetRoadSegmentCount(), 1u);
    ExpectSnappedTo(location.GetRoadSegment(0), 0, 2, road2, point);

    // A preferred road that is nowhere near: no position at all, not the nearest one.
    Location other;
    other.SetGeoPoint(point);
    const std::pair<std::uint32_t, std::uint32_t> missing{0, 77};
    other._ConvertGeoPointToRoadSegments(&missing);
    EXPECT_EQ(other.GetRoadSegmentCount(), 0u);
    EXPECT_EQ(log->Take(), std::vector<std::string>{kMaximalRadius});
    delete log;
}

// Around the point At(500, 500): roads at 20 m, 60 m (kept), 150 m (outside the box), one whose
// nearest place is its first point 80 m east (surcharged by half the limit) and one at 90 m that
// sorts after it; a non-road element and a road of class 16 lie closer than all of them.
class FixedRadius : public ::testing::Test
{
protected:
    const GeoPoint point = At(500, 500);
    const std::vector<GeoPoint> north{At(300, 520), At(700, 520)};
    const std::vector<GeoPoint> south{At(300, 440), At(700, 440)};
    position_test::RoadMap map{{{11, north},
                                {12, south},
                                {13, {At(300, 650), At(700, 650)}},
                                {14, {At(580, 500), At(800, 500)}},
                                {15, {At(300, 410), At(700, 410)}},
                                {16, {At(300, 505), At(700, 505)}, 1, 6},
                                {17, {At(300, 495), At(700, 495)}, 10, 16}}};
};

TEST_F(FixedRadius, TakesEveryRoadWithinReachNearestFirst)
{
    auto* log = new test_support::LogCapture("Location", common::debug::LevelWarning);
    Location location;
    location.SetGeoPoint(point, 100);
    ASSERT_TRUE(location._EnsureRoadSegments());
    ASSERT_EQ(location.GetRoadSegmentCount(), 2u) << "the 80 m end point stops the walk before the 90 m road";
    ExpectSnappedTo(location.GetRoadSegment(0), 0, 11, north, point);
    ExpectSnappedTo(location.GetRoadSegment(1), 0, 12, south, point);
    ASSERT_NE(location.GetElement(1), nullptr);
    EXPECT_EQ(location.GetElement(1)->id, 12);

    // With a limit of 1600 dm the end point, 792 dm away, is kept even with its surcharge of 800 dm,
    // and its penalty comes from its distance alone; the road 150 m north comes last.
    Location wider;
    wider.SetGeoPoint(point, 160);
    ASSERT_TRUE(wider._EnsureRoadSegments());
    std::vector<std::uint32_t> ids;
    for (const RoadPosition& position : wider.GetRoadPositions())
        ids.push_back(position.segmentId);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{11, 12, 14, 15, 13}));
    ASSERT_EQ(wider.GetRoadSegmentCount(), 5u);
    EXPECT_EQ(wider.GetRoadSegment(2).penalty, 26u);
    EXPECT_EQ(wider.GetRoadSegment(2).offset, 0);

    Location narrow;
    narrow.SetGeoPoint(point, 10);
    EXPECT_FALSE(narrow._EnsureRoadSegments()) << "no road within 10 m";
    EXPECT_TRUE(log->Take().empty()) << "a fixed radius never warns";
    delete log;
}

TEST(RoadSearch, ChildTest)
{
    // The query box reaches 100 units round (20250000, 10125000).
    const velmarlib::position::RoadSearch search(100, position_test::kOrigin);
    const std::int32_t x = position_test::kOrigin.x;
    const std::int32_t y = static_cast<std::int32_t>(position_test::kOrigin.y);
    struct Case
    {
        const char* what;
        velmarlib::geomath::BoundingBox box;
        bool hasElements;
        bool hasChildren;
        bool passes;
    };
    const Case cases[] = {
        {"inside", {x - 10, y - 10, x + 10, y + 10}, true, false, true},
        {"covering", {x - 1000, y - 1000, x + 1000, y + 1000}, false, true, true},
        {"inside but empty", {x - 10, y - 10, x + 10, y + 10}, false, false, false},
        {"touching the east edge only", {x + 100, y - 10, x + 200, y + 10}, true, false, false},
        {"north of the box", {x - 10, y + 101, x + 10, y + 200}, true, false, false},
        {"east of the box", {x + 101, y - 10, x + 200, y + 10}, true, false, false},
    };
    for (const Case& c : cases)
    {
        TileNode node;
        node.box = c.box;
        node.hasElements = c.hasElements;
        node.hasChildren = c.hasChildren;
        EXPECT_EQ(search.Passes(node), c.passes) << c.what;
    }

    // A box reaching past the antimeridian takes children from the start of the longitudes: a child
    // whose minimum x plus one full turn lies below the box's maximum x.
    const velmarlib::position::RoadSearch wrapped(100,
                                                  GeoPoint{velmarlib::geomath::kFullTurn - 20, 10125000});
    TileNode west;
    west.box = {10, y - 10, 50, y + 10};
    west.hasElements = true;
    EXPECT_TRUE(wrapped.Passes(west));
    west.box = {90, y - 10, 150, y + 10};
    EXPECT_FALSE(wrapped.Passes(west));
}

// A grid city cut into two maps: points between streets snap to the nearer street, in either map.
TEST(GridSnapping, APointBetweenTwoStreetsSnapsToTheNearerOne)
{
    position_test::WrittenGrid grid{tools::map_writer::GridOptions{.size = 8, .maps = 2}};
    ASSERT_TRUE(grid.written);
    struct Case
    {
        const char* what;
        int i, j;
        int dx, dy; // from junction (i, j), in units; at this latitude 50 units east are 36 m
        bool horizontal;
        int map;
    };
    const Case cases[] = {
        {"20 units north of a street, 80 south of the next", 1, 3, 50, 20, true, 0},
        {"nearer the northern street", 2, 4, 50, 75, true, 0},
        {"in the second map", 6, 2, 50, 22, true, 1},
        {"near a street running north", 5, 5, 8, 60, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const GeoPoint junction = grid.Junction(c.i, c.j);
        const GeoPoint point{junction.x + c.dx, junction.y + static_cast<std::uint32_t>(c.dy)};
        const bool north = !c.horizontal ? false : c.dy > 50;
        const int j = north ? c.j + 1 : c.j;
        std::uint32_t index = 0;
        ASSERT_TRUE(grid.city.FindRoad(c.map, c.i, j, c.horizontal, index));
        const tools::map_writer::Road& road = grid.city.Network(c.map).GetRoad(index);

        Location location;
        location.SetGeoPoint(point);
        ASSERT_TRUE(location._EnsureRoadSegments());
        ASSERT_EQ(location.GetRoadSegmentCount(), 1u);
        ExpectSnappedTo(location.GetRoadSegment(0), static_cast<std::uint32_t>(c.map), road.id, road.points,
                        point);
    }
}

} // namespace
