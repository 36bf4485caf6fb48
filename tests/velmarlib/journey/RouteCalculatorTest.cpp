// Routes calculated step by step on written grid cities, checked against a plain Dijkstra over the
// same base graph: the unpacked road segments connect and their cost is the cheapest one in the exact
// modes; the route event, rejected endpoints, no connection, start and destination on one element,
// and paths that cannot be unpacked.
#include "velmarlib/journey/RouteCalculator.h"
#include "libs/common/eventloop/Messages.h"
#include "libs/common/eventloop/NotifiedBase.h"
#include "support/LogCapture.h"
#include "support/RouteDriver.h"
#include "support/RouteOracle.h"
#include "support/RouteQueries.h"
#include "support/WrittenMaps.h"
#include "libs/data/elements/ARelement.h"
#include "velmarlib/position/Location.h"
#include "velmarlib/routing/ForeignNeighbourFinder.h"
#include "velmarlib/routing/NeighbourFinders.h"
#include "velmarlib/routing/RoadCosts.h"
#include "velmarlib/routing/VertexOfElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>

namespace
{

using test_support::OracleNode;
using test_support::RouteDriver;
using test_support::RouteOracle;
using tools::map_writer::DirectedRoad;
using tools::map_writer::GridCity;
using tools::map_writer::GridOptions;
using tv::test::GridCase;
using tv::test::TownCase;
using velmarlib::journey::Route;
using velmarlib::journey::RouteEvent;
using velmarlib::journey::RouteSegment;
using velmarlib::position::Location;
using velmarlib::position::RoadPosition;
using velmarlib::routing::RouteCalculator;
using velmarlib::routing::VertexKey;

// A grid city written to archives and installed as the open maps.
class WrittenCity : public tv::test::WrittenMaps
{
public:
    // Builds a GridCity from the options and hands it to the constructor below.
    explicit WrittenCity(const GridOptions& options)
        : WrittenCity(std::make_unique<tools::map_writer::GridCity>(options))
    {
    }
    // Passes 32 << 20 and 16 << 20 (32 and 16 MiB) to WrittenMaps, then indexes each map's roads
    // by segment id.
    explicit WrittenCity(std::unique_ptr<tools::map_writer::RoadMaps> place)
        : WrittenMaps(std::move(place), 32u << 20, 16u << 20)
    {
        // One segment-id-to-road table per map. Route segments carry ids, and this turns them back
        // into the writer's road numbers that the oracle and Forward use.
        m_roadOfId.resize(static_cast<std::size_t>(city.MapCount()));
        for (int map = 0; map < city.MapCount(); ++map)
            for (std::uint32_t road = 0; road < city.Network(map).RoadCount(); ++road)
                m_roadOfId[static_cast<std::size_t>(map)][city.Network(map).GetRoad(road).id] = road;
    }

    // A calculator in the mode over every map, with their border crossings.
    std::unique_ptr<RouteCalculator> MakeCalculator(std::uint32_t mode) const
    {
        // Registers the border crossings of every map with the foreign finder, which the TwoMaps
        // grid needs for routes between maps. The cast requires the graph's foreign finder to be a
        // ForeignNeighbourFinder.
        auto calculator = std::make_unique<RouteCalculator>();
        calculator->SetMode(mode);
        auto& foreign =
            static_cast<velmarlib::routing::ForeignNeighbourFinder&>(calculator->Graph().ForeignFinder());
        for (int map = 0; map < city.MapCount(); ++map)
            foreign.AddMapCrossings(static_cast<std::uint32_t>(map));
        return calculator;
    }

    std::uint32_t RoadOf(std::uint32_t map, std::uint32_t segmentId) const
    {
        // at() throws for an id the map does not hold, so a stray segment fails the test instead
        // of reading some other road.
        return m_roadOfId[map].at(segmentId);
    }
    DirectedRoad Directed(const RouteSegment& segment) const
    {
        // Any nonzero direction of the segment becomes the DirectedRoad's true flag.
        return DirectedRoad{RoadOf(segment.mapIndex, segment.segmentId), segment.direction != 0};
    }
    std::uint32_t SegmentId(int map, std::uint32_t road) const { return city.Network(map).GetRoad(road).id; }

    // The cost of the turns from each segment into the next (the first segment's cost and those of all
    // but the last), or nothing when two segments do not follow one another.
    std::optional<std::uint64_t> Travelled(const Route& route, std::uint32_t mode) const
    {
        std::uint64_t total = 0;
        std::vector<tools::map_writer::RoadArc> arcs;
        for (std::size_t i = 0; i + 1 < route.size(); ++i)
        {
            const int map = static_cast<int>(route[i].mapIndex);
            const int nextMap = static_cast<int>(route[i + 1].mapIndex);
            const DirectedRoad from = Directed(route[i]);
            const DirectedRoad to = Directed(route[i + 1]);
            // The cheapest arc between the two directed roads within one map. A matching border
            // arc then replaces it with the fixed kBorderCost, even when both roads are on one
            // map.
            std::optional<std::uint32_t> cheapest;
            if (map == nextMap)
            {
                city.Network(map).Forward(from, mode, arcs);
                for (const auto& arc : arcs)
                    if (arc.to == to && (!cheapest || arc.cost < *cheapest))
                        cheapest = arc.cost;
            }
            for (const auto& border : city.BorderArcs())
                if (border.fromMap == map && border.from == from && border.toMap == nextMap &&
                    border.to == to)
                    cheapest = tools::map_writer::RoadMaps::kBorderCost;
            // No arc leads from one segment to the next: the route does not connect. For example,
            // a three-segment route sums two turn costs, or fails at either gap.
            if (!cheapest)
                return std::nullopt;
            total += *cheapest;
        }
        return total;
    }

private:
    std::vector<std::map<std::uint32_t, std::uint32_t>> m_roadOfId;
};

Location GivenAt(const RoadPosition& position)
{
    // A location holding just this one road position.
    Location location;
    location.SetRoadPositions({position});
    return location;
}

// The element of a road, read from the open maps.
std::shared_ptr<ARelement> ElementOf(std::uint32_t map, std::uint32_t segmentId)
{
    // Direction 0; the element is read from the open maps through the segment, as
    // RouteSegmentElement shows.
    RouteSegment segment(map, segmentId, 0);
    return segment.GetElement();
}

// Checks a found route against the oracle: it leaves from the start's element and ends on the
// destination's, each segment follows the one before, and its cost (the rest of the first element,
// the turns, the part of the last element before the destination) is the cheapest the oracle knows
// (never below it in the distance modes, whose search ends at the first meeting).
void ExpectCheapestRoute(const WrittenCity& written, RouteCalculator& calculator, const Route& route,
                         const RoadPosition& from, const RoadPosition& to, std::uint32_t mode)
{
    ASSERT_FALSE(route.empty());
    const auto fromElement = ElementOf(from.mapIndex, from.segmentId);
    const auto toElement = ElementOf(to.mapIndex, to.segmentId);
    ASSERT_TRUE(fromElement && toElement);
    // The directions a position allows: its own (reverse gives 1), plus the opposite when
    // bothDirections is set.
    const auto directions = [](const RoadPosition& position)
    {
        std::vector<int> out{position.reverse != 0 ? 1 : 0};
        if (position.bothDirections != 0)
            out.push_back(1 - out[0]);
        return out;
    };
    // Only the low 18 bits of the part behind the start position count, as for the start seeds in
    // StartSeedsTakeOffThePartBehindEachPosition.
    const auto startPart = [&](int d) {
        return static_cast<std::int64_t>(calculator._PartialCost(fromElement.get(), d, from.offset) &
                                         0x3FFFF);
    };
    const auto endPart = [&](int d)
    { return static_cast<std::int64_t>(calculator._PartialCost(toElement.get(), d, to.offset)); };

    RouteOracle oracle(written.city, mode);
    std::optional<std::int64_t> cheapest;
    // Tries every allowed pair of directions and keeps the cheapest total. A total is the oracle's
    // cost from the start element to the end element, minus the part behind the start, plus the
    // part up to the destination. For example, 500 - 120 + 40 = 420.
    for (int d1 : directions(from))
        for (int d2 : directions(to))
        {
            const std::uint32_t cost =
                oracle.Cost(OracleNode{static_cast<int>(from.mapIndex),
                                       {written.RoadOf(from.mapIndex, from.segmentId), d1 != 0}},
                            OracleNode{static_cast<int>(to.mapIndex),
                                       {written.RoadOf(to.mapIndex, to.segmentId), d2 != 0}});
            if (cost == RouteOracle::kUnreachable)
                continue;
            const std::int64_t total = static_cast<std::int64_t>(cost) - startPart(d1) + endPart(d2);
            if (!cheapest || total < *cheapest)
                cheapest = total;
        }
    ASSERT_TRUE(cheapest.has_value()) << "a route where the oracle knows none";

    const RouteSegment& first = route.front();
    const RouteSegment& last = route.back();
    EXPECT_EQ(first.mapIndex, from.mapIndex);
    EXPECT_EQ(first.segmentId, from.segmentId);
    // A position open in one direction only fixes the direction of the route's first (or last)
    // segment.
    EXPECT_TRUE(from.bothDirections != 0 || first.direction == from.reverse);
    EXPECT_EQ(last.mapIndex, to.mapIndex);
    EXPECT_EQ(last.segmentId, to.segmentId);
    EXPECT_TRUE(to.bothDirections != 0 || last.direction == to.reverse);
    const auto travelled = written.Travelled(route, mode);
    ASSERT_TRUE(travelled.has_value()) << "segments that do not connect";
    // The same accounting as the oracle's totals, but taken in the directions the route actually
    // took.
    const std::int64_t cost =
        static_cast<std::int64_t>(*travelled) - startPart(first.direction) + endPart(last.direction);
    // Modes 0 to 7 must reach the oracle's cheapest cost exactly; from mode 8 on the cost only has
    // to be no lower.
    if (mode < 8)
        EXPECT_EQ(cost, *cheapest);
    else
        EXPECT_GE(cost, *cheapest);
}

// Given road positions on distinct roads of the city (never the island), fixed by the seed.
std::vector<std::pair<RoadPosition, RoadPosition>> RandomEnds(const WrittenCity& written, int count,
                                                              std::uint32_t seed)
{
    // A fixed seed gives the same pairs on every run, so a failure repeats.
    std::mt19937 random(seed);
    const auto pick = [&]
    {
        for (;;)
        {
            // Draws the map, then a road off the island, an offset from 0 up to the road's length,
            // a direction and a penalty of 0 to 19. bothDirections is set for remainders 1 and 2,
            // so two draws in three.
            const int map = static_cast<int>(random() % static_cast<std::uint32_t>(written.city.MapCount()));
            const auto& network = written.city.Network(map);
            const std::uint32_t road = random() % network.RoadCount();
            if (written.city.IsIsland(map, road))
                continue;
            RoadPosition position;
            position.mapIndex = static_cast<std::uint32_t>(map);
            position.segmentId = network.GetRoad(road).id;
            position.offset = static_cast<std::int32_t>(random() % (network.Length(road) + 1));
            position.reverse = static_cast<std::uint8_t>(random() % 2);
            position.bothDirections = static_cast<std::uint8_t>(random() % 3 != 0);
            position.penalty = random() % 20;
            return position;
        }
    };
    std::vector<std::pair<RoadPosition, RoadPosition>> ends;
    while (static_cast<int>(ends.size()) < count)
    {
        const RoadPosition from = pick();
        const RoadPosition to = pick();
        // A pair on one and the same road is drawn again.
        if (from.mapIndex != to.mapIndex || from.segmentId != to.segmentId)
            ends.push_back({from, to});
    }
    return ends;
}

// Names one pair of a city's routes in a failure.
std::string PairTrace(std::uint32_t mode, const RoadPosition& from, const RoadPosition& to)
{
    std::ostringstream text;
    text << "mode " << mode << ", map " << from.mapIndex << " segment " << from.segmentId << " -> map "
         << to.mapIndex << " segment " << to.segmentId;
    return text.str();
}

// A fresh calculator in the mode over the city, run by the driver from start to destination until it
// reports the end.
std::unique_ptr<RouteCalculator> RunRoute(const WrittenCity& written, std::uint32_t mode,
                                          const Location& start, const Location& destination,
                                          RouteDriver& driver)
{
    // Each run uses a fresh calculator, so no search state carries over between pairs or modes.
    auto calculator = written.MakeCalculator(mode);
    calculator->SetStart(start);
    calculator->SetDestination(destination);
    // driver.Run returns the last step reached. The rejected-endpoint cases show 2 after a search
    // that ran to its end, and 0 when an endpoint was refused.
    EXPECT_EQ(driver.Run(*calculator), 2u);
    return calculator;
}

class CityRoutes : public ::testing::TestWithParam<tv::test::CityCase>
{
};

TEST_P(CityRoutes, GivenRoadPositionsGiveTheCheapestConnectedRouteInEveryMode)
{
    WrittenCity written(GetParam().make());
    // Seed 11 fixes the pairs; each pair is routed in all twelve modes.
    const auto ends = RandomEnds(written, GetParam().pairs, 11);
    for (std::uint32_t mode = 0; mode < 12; ++mode)
    {
        for (const auto& [from, to] : ends)
        {
            SCOPED_TRACE(PairTrace(mode, from, to));
            RouteDriver driver;
            const auto calculator = RunRoute(written, mode, GivenAt(from), GivenAt(to), driver);
            ASSERT_EQ(driver.Events().size(), 1u);
            RouteEvent& event = *driver.Events()[0];
            EXPECT_EQ(event.GetCode(), RouteEvent::kSearchFinished);
            ASSERT_NE(event.GetRoute(), nullptr);
            ExpectCheapestRoute(written, *calculator, *event.GetRoute(), from, to, mode);
            // A finished search reports at least 90, in line with the 4, 90, 100 progress seen in
            // RouteEvents.
            EXPECT_GE(calculator->Search().Progress(), 90);
            // Every segment of the route must read back an element carrying its own id.
            for (const RouteSegment& segment : *event.GetRoute())
            {
                RouteSegment copy = segment;
                const auto element = copy.GetElement();
                ASSERT_NE(element, nullptr);
                EXPECT_EQ(static_cast<std::uint32_t>(element->id), segment.segmentId);
            }
        }
    }
}

// Grid cities, whose straight level and upright roads leave room for a point beside each.
class CitySnapping : public ::testing::TestWithParam<tv::test::CityCase>
{
};

// A point 15 units beside the middle of each of two roads (not on the island): snapping takes each
// point to its road.
TEST_P(CitySnapping, SnappedPointsGiveTheCheapestConnectedRoute)
{
    WrittenCity written(GetParam().make());
    const auto ends = RandomEnds(written, GetParam().pairs, 12);
    // A point beside the road's middle: the location has only a geo point until the calculator
    // snaps it onto a road.
    const auto beside = [&](const RoadPosition& position)
    {
        Location location;
        location.SetGeoPoint(
            test_support::PointBeside(written.city.Network(static_cast<int>(position.mapIndex))
                                          .GetRoad(written.RoadOf(position.mapIndex, position.segmentId))));
        return location;
    };
    // Two modes below 8 and one from 8 on.
    for (std::uint32_t mode : {0u, 5u, 9u})
    {
        for (const auto& [from, to] : ends)
        {
            SCOPED_TRACE(PairTrace(mode, from, to));
            RouteDriver driver;
            const auto calculator = RunRoute(written, mode, beside(from), beside(to), driver);
            ASSERT_EQ(driver.Events().size(), 1u);
            ASSERT_NE(driver.Events()[0]->GetRoute(), nullptr);
            for (Location* location : {&calculator->Start(), &calculator->Destination()})
            {
                // Snapping gives exactly one position, open in both directions, on the very road
                // the point was placed beside.
                ASSERT_EQ(location->GetRoadSegmentCount(), 1u);
                const RoadPosition& snapped = location->GetRoadSegment(0);
                EXPECT_EQ(snapped.bothDirections, 1);
            }
            EXPECT_EQ(calculator->Start().GetRoadSegment(0).segmentId, from.segmentId);
            EXPECT_EQ(calculator->Destination().GetRoadSegment(0).segmentId, to.segmentId);
            // Checked against the snapped positions, since their offsets are only known after
            // snapping.
            ExpectCheapestRoute(written, *calculator, *driver.Events()[0]->GetRoute(),
                                calculator->Start().GetRoadSegment(0),
                                calculator->Destination().GetRoadSegment(0), mode);
        }
    }
}

// The number in each case is how many random pairs that city routes; the generator names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(Cities, CityRoutes,
                         ::testing::Values(GridCase("OneMap", tv::test::SmallGrid(), 12),
                                           GridCase("TwoMaps", tv::test::TwoMapGrid(), 8),
                                           GridCase("Medium", tv::test::MediumGrid(false), 6),
                                           TownCase("Towns", tv::test::SmallTowns(), 12)),
                         [](const auto& info) { return std::string(info.param.name); });
// The Towns city is left out here: the snapping test places points beside the straight roads of
// grid cities only.
INSTANTIATE_TEST_SUITE_P(Cities, CitySnapping,
                         ::testing::Values(GridCase("OneMap", tv::test::SmallGrid(), 12),
                                           GridCase("TwoMaps", tv::test::TwoMapGrid(), 8),
                                           GridCase("Medium", tv::test::MediumGrid(false), 6)),
                         [](const auto& info) { return std::string(info.param.name); });

// A road of map 0 open in both directions, not on the island.
std::uint32_t TwoWayRoad(const WrittenCity& written, int minimumLevel = 0)
{
    const auto& network = written.city.Network(0);
    for (std::uint32_t road = 0; road < network.RoadCount(); ++road)
    {
        const std::uint32_t flags = network.GetRoad(road).flags;
        // Bits 13 and 14 both set mark a road open both ways;
        // StartSeedsTakeOffThePartBehindEachPosition looks for bit 14 alone. minimumLevel asks for
        // a road of at least that level.
        if (!written.city.IsIsland(0, road) && (flags & (3u << 13)) == (3u << 13) &&
            network.GetRoad(road).level >= minimumLevel)
            return road;
    }
    // Without such a road the test fails, and road 0 is returned so the caller can go on.
    ADD_FAILURE() << "no two-way road";
    return 0;
}

RoadPosition At(const WrittenCity& written, std::uint32_t road, std::int32_t offset, std::uint8_t reverse,
                std::uint8_t both, std::uint32_t penalty = 0)
{
    RoadPosition position;
    position.segmentId = written.SegmentId(0, road);
    position.offset = offset;
    position.reverse = reverse;
    position.bothDirections = both;
    position.penalty = penalty;
    return position;
}

// The application's loop as the signal's owner: it records what is posted, or refuses it.
class RecordingLoop : public common::eventloop::NotifiedBase
{
public:
    explicit RecordingLoop(bool accepts) : m_accepts(accepts) {}
    // The return value reports whether the loop took the message. Refusing lets the test check
    // what happens to an event nobody receives.
    bool PostMsg(std::uint32_t message, intptr_t lParam, uintptr_t) override
    {
        if (!m_accepts)
            return false;
        posted.push_back({message, lParam});
        return true;
    }
    std::vector<std::pair<std::uint32_t, intptr_t>> posted;

private:
    bool m_accepts;
};

TEST(RouteEvents, AreEmittedAtOnceWithoutOwnerLoopAndPostedAsTheEventMessageToOne)
{
    WrittenCity written(tv::test::SmallGrid());
    const auto ends = RandomEnds(written, 1, 5);
    {
        auto calculator = written.MakeCalculator(0);
        calculator->SetStart(GivenAt(ends[0].first));
        calculator->SetDestination(GivenAt(ends[0].second));
        RouteDriver driver;
        // Without an owner loop, the event reaches the driver at once, on the calling thread.
        driver.Run(*calculator);
        ASSERT_EQ(driver.Events().size(), 1u);
        EXPECT_EQ(driver.Events()[0]->GetCode(), RouteEvent::kSearchFinished);
        // TakeRoute moves the route out of the event, so the event's own pointer reads null
        // afterwards.
        auto route = driver.Events()[0]->TakeRoute();
        ASSERT_NE(route, nullptr);
        EXPECT_FALSE(route->empty());
        EXPECT_EQ(driver.Events()[0]->GetRoute(), nullptr) << "the receiver took the route over";
        EXPECT_EQ(driver.Progress(), (std::vector<int>{4, 90, 100}));
    }
    for (bool accepts : {true, false})
    {
        SCOPED_TRACE(accepts ? "the loop takes the event" : "the loop refuses it");
        RecordingLoop loop(accepts);
        auto calculator = written.MakeCalculator(0);
        calculator->SetStart(GivenAt(ends[0].first));
        calculator->SetDestination(GivenAt(ends[0].second));
        // With an owner loop, the event is posted as kEventMessage (1027) with the event in
        // lParam. It reaches the driver only when the test calls Deliver.
        RouteDriver driver(&loop);
        driver.Run(*calculator);
        EXPECT_TRUE(driver.Events().empty()) << "nothing is delivered on the calculating thread";
        if (!accepts)
        {
            EXPECT_TRUE(loop.posted.empty()); // the refused event is deleted (the leak checker watches)
            continue;
        }
        ASSERT_EQ(loop.posted.size(), 1u);
        EXPECT_EQ(loop.posted[0].first, 1027u);
        EXPECT_EQ(loop.posted[0].first, common::eventloop::kEventMessage);
        driver.Deliver(loop.posted[0].second);
        ASSERT_EQ(driver.Events().size(), 1u);
        EXPECT_EQ(driver.Events()[0]->GetCode(), RouteEvent::kSearchFinished);
        EXPECT_NE(driver.Events()[0]->GetRoute(), nullptr);
    }
}

TEST(RouteCalculatorEnds, RejectedEndpointsAndNoConnectionEndWithoutRoute)
{
    WrittenCity written(tv::test::SmallGrid());
    const std::uint32_t road = TwoWayRoad(written);
    std::uint32_t island = 0;
    // The first road of map 0 on the island: a destination there is a valid element, but no route
    // reaches it.
    while (!written.city.IsIsland(0, island))
        ++island;
    RoadPosition missing = At(written, road, 0, 0, 1);
    missing.segmentId = 0x7000000; // no such element
    struct Case
    {
        const char* name;
        std::optional<RoadPosition> from; // nothing: a location without point or positions
        RoadPosition to;
        std::size_t lastStep;
        int code;
        const char* line;
    };
    // lastStep is 0 when an endpoint is refused before any search, and 2 when the search ran and
    // found nothing.
    const Case cases[] = {
        {"start on no element", missing, At(written, road, 10, 0, 1), 0, RouteEvent::kStartRejected,
         "Route start RoadPos("},
        {"start nowhere", std::nullopt, At(written, road, 10, 0, 1), 0, RouteEvent::kStartRejected,
         "Route start )"},
        {"destination on no element", At(written, road, 10, 0, 1), missing, 0,
         RouteEvent::kDestinationRejected, "Route destination RoadPos("},
        {"destination on the island", At(written, road, 10, 0, 1), At(written, island, 5, 0, 1), 2,
         RouteEvent::kSearchFinished, "DID NOT find route RoadPos("},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* log = new test_support::LogCapture("RouteSearch", common::debug::LevelInfo);
        auto calculator = written.MakeCalculator(0);
        if (c.from)
            calculator->SetStart(GivenAt(*c.from));
        calculator->SetDestination(GivenAt(c.to));
        RouteDriver driver;
        EXPECT_EQ(driver.Run(*calculator), c.lastStep);
        ASSERT_EQ(driver.Events().size(), 1u);
        EXPECT_EQ(driver.Events()[0]->GetCode(), c.code);
        EXPECT_EQ(driver.Events()[0]->GetRoute(), nullptr);
        const auto lines = log->Take();
        delete log;
        const bool rejection = c.code != RouteEvent::kSearchFinished;
        std::ostringstream prefix; // the calculator's address opens its lines
        // Only a line that opens with this prefix and contains the case's text counts. It must
        // also end in " REJECTED." exactly when the case is a rejection.
        prefix << "RouteSearch|3|" << static_cast<const void*>(calculator.get()) << ": ";
        const auto found = std::find_if(
            lines.begin(), lines.end(),
            [&](const std::string& line)
            {
                return line.rfind(prefix.str(), 0) == 0 && line.find(c.line) != std::string::npos &&
                       (line.size() > 10 && line.compare(line.size() - 10, 10, " REJECTED.") == 0) ==
                           rejection;
            });
        EXPECT_NE(found, lines.end()) << testing::PrintToString(lines);
    }
}

TEST(RouteCalculatorEnds, StartAndDestinationOnOneElement)
{
    WrittenCity written(tv::test::SmallGrid());
    const std::uint32_t road = TwoWayRoad(written);
    const std::int32_t length = static_cast<std::int32_t>(written.city.Network(0).Length(road));
    // Quarter and three-quarter points: for a road of length 400, near is 100 and far is 300.
    const std::int32_t near = length / 4;
    const std::int32_t far = length * 3 / 4;
    struct Case
    {
        const char* name;
        std::uint8_t reverse;
        std::int32_t s;
        std::int32_t t;
        bool behind;
    };
    // Ahead means the destination lies further in the direction of travel (s < t along, s > t
    // against). Behind means the route has to turn round.
    const Case cases[] = {
        {"ahead along", 0, near, far, false},
        {"ahead against", 1, far, near, false},
        {"behind along", 0, far, near, true},
        {"behind against", 1, near, far, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto calculator = written.MakeCalculator(0);
        // The start carries penalty 3 and the destination penalty 5; both allow one direction
        // only.
        calculator->SetStart(GivenAt(At(written, road, c.s, c.reverse, 0, 3)));
        calculator->SetDestination(GivenAt(At(written, road, c.t, c.reverse, 0, 5)));
        ASSERT_EQ(calculator->_CheckEndpoints(), RouteCalculator::kNextStep);

        const auto element = ElementOf(0, written.SegmentId(0, road));
        const VertexKey vertex{0, velmarlib::routing::VertexOfElement(*element, c.reverse != 0, false)};
        const auto* seed = calculator->Search().BackwardRecords().Find(vertex);
        ASSERT_NE(seed, nullptr);
        // Ahead, the backward seed is just the destination penalty 5. Behind, it adds the part up
        // to t, the whole element and a turn-round. For example, a partial cost of 75, an element
        // cost of 100 and a turn cost K give 180 + K.
        const std::uint32_t expectedSeed = c.behind
                                               ? calculator->_PartialCost(element.get(), c.reverse, c.t) +
                                                     calculator->_ElementCost(element.get(), c.reverse) +
                                                     RouteCalculator::kTurnRoundCost + 5
                                               : 5;
        EXPECT_EQ(seed->cost, expectedSeed);

        RouteDriver driver;
        // The signal is set so that the event from _Unpack reaches the driver when the steps are
        // called by hand.
        calculator->SetSignal(&driver.GetSignal());
        while (calculator->_SearchStep() == RouteCalculator::kCallAgain)
        {
        }
        EXPECT_EQ(calculator->_Unpack(), RouteCalculator::kNextStep);
        ASSERT_EQ(driver.Events().size(), 1u);
        const Route* route = driver.Events()[0]->GetRoute();
        ASSERT_NE(route, nullptr);
        const RouteSegment along(0, written.SegmentId(0, road), c.reverse);
        const RouteSegment turned(0, written.SegmentId(0, road), c.reverse != 0 ? 0 : 1);
        // Behind: along the road, turned round on it, then along it again.
        const Route expected = c.behind ? Route{along, turned, along} : Route{along};
        EXPECT_EQ(*route, expected);
    }
}

TEST(RouteCalculatorEnds, StartSeedsTakeOffThePartBehindEachPosition)
{
    WrittenCity written(tv::test::SmallGrid());
    const auto& network = written.city.Network(0);
    std::uint32_t oneWay = 0;
    // The first road of map 0 off the island that has bit 14 alone of the two direction bits.
    while (written.city.IsIsland(0, oneWay) || (network.GetRoad(oneWay).flags & (3u << 13)) != (1u << 14))
        ++oneWay;
    const std::uint32_t twoWay = TwoWayRoad(written);
    // Against the one-way road: its cost carries the forbidden-direction surcharge, which neither the
    // largest cost nor the part behind the position takes in.
    const RoadPosition wrongWay = At(written, oneWay, 250, 1, 0, 4);
    const RoadPosition plain = At(written, twoWay, 700, 0, 0);
    auto calculator = written.MakeCalculator(0);
    Location start;
    start.SetRoadPositions({wrongWay, plain});
    calculator->SetStart(start);
    calculator->SetDestination(GivenAt(At(written, twoWay, 10, 0, 1)));
    ASSERT_EQ(calculator->_CheckEndpoints(), RouteCalculator::kNextStep);

    const auto wrongElement = ElementOf(0, wrongWay.segmentId);
    const auto plainElement = ElementOf(0, plain.segmentId);
    ASSERT_GE(calculator->_ElementCost(wrongElement.get(), 1), velmarlib::routing::kForbiddenSurcharge);
    // The costs are compared in their low 18 bits only.
    const std::uint32_t largest = std::max(calculator->_ElementCost(wrongElement.get(), 1) & 0x3FFFF,
                                           calculator->_ElementCost(plainElement.get(), 0) & 0x3FFFF);
    const auto seed = [&](const std::shared_ptr<ARelement>& element, const RoadPosition& position)
    {
        const VertexKey vertex{0,
                               velmarlib::routing::VertexOfElement(*element, position.reverse != 0, false)};
        const auto* record = calculator->Search().ForwardRecords().Find(vertex);
        // kUnset stands for a vertex the forward search holds no record of.
        return record == nullptr ? velmarlib::routing::kUnset : record->cost;
    };
    // Each forward seed is its penalty plus the largest element cost, minus the part behind the
    // position. For example, largest 900 and a part of 300 give 4 + 600 for the wrong-way seed.
    EXPECT_EQ(seed(wrongElement, wrongWay),
              4 + largest - (calculator->_PartialCost(wrongElement.get(), 1, 250) & 0x3FFFF));
    EXPECT_EQ(seed(plainElement, plain),
              largest - (calculator->_PartialCost(plainElement.get(), 0, 700) & 0x3FFFF));
    EXPECT_EQ(calculator->Search().ForwardQueue().Size(), 2u) << "one seed per direction of each position";
}

TEST(RouteCalculatorEnds, SeedsUseBaseVerticesFromModeEightOn)
{
    WrittenCity written(tv::test::SmallGrid());
    // At least level 1, so the test can assert that the road's vertex is an overlay one.
    const std::uint32_t road = TwoWayRoad(written, 1);
    const std::uint32_t other = TwoWayRoad(written);
    const auto element = ElementOf(0, written.SegmentId(0, road));
    for (std::uint32_t mode : {0u, 7u, 8u, 11u})
    {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        auto calculator = written.MakeCalculator(mode);
        calculator->SetStart(GivenAt(At(written, road, 30, 0, 1)));
        calculator->SetDestination(GivenAt(At(written, other, 30, 0, 1)));
        ASSERT_EQ(calculator->_CheckEndpoints(), RouteCalculator::kNextStep);
        for (bool against : {false, true})
        {
            const VertexKey overlay{0, written.city.VertexOf(0, {road, against})};
            ASSERT_FALSE(velmarlib::routing::IsBaseVertex(overlay.id)) << "an overlay road";
            // The base vertex key is the segment id with kBaseVertex, plus kAgainst for the
            // opposite direction.
            const VertexKey base{0, written.SegmentId(0, road) | velmarlib::routing::kBaseVertex |
                                        (against ? velmarlib::routing::kAgainst : 0)};
            const auto& records = calculator->Search().ForwardRecords();
            // From mode 8 on only base vertices are seeded; below it only overlay vertices are.
            EXPECT_EQ(records.Find(mode >= 8 ? base : overlay) != nullptr, true);
            EXPECT_EQ(records.Find(mode >= 8 ? overlay : base), nullptr);
        }
    }
}

// Finders that make no edges at all.
struct NoEdges : velmarlib::routing::IBaseNeighbourFinder, velmarlib::routing::IForeignNeighbourFinder
{
    // Both fills leave the vertex unchanged, so no vertex ever gains an edge.
    void FillBaseSync(std::uint32_t, velmarlib::routing::OverlayVertex&, int) override {}
    void Fill(std::uint32_t, velmarlib::routing::OverlayVertex&, int) override {}
};

TEST(RouteCalculatorEnds, APathThatCannotBeUnpackedEndsWithoutRoute)
{
    WrittenCity written(tv::test::SmallGrid());
    const auto ends = RandomEnds(written, 1, 21);
    struct Case
    {
        const char* name;
        // Runs between the search and the unpacking.
        std::function<void(RouteCalculator&)> spoil;
    };
    const Case cases[] = {
        {"edges the graph no longer makes", [](RouteCalculator& calculator)
         { calculator.Graph().SetFinders(std::make_unique<NoEdges>(), std::make_unique<NoEdges>()); }},
        {"a meeting vertex the graph cannot read",
         [](RouteCalculator& calculator)
         {
             // Both searches meet on a record beyond the routing section.
             calculator.Search().Reset();
             // The same vertex as source and target, so the two searches meet on it at once.
             calculator.Search().AddSource(VertexKey{0, 0x3FFFFFF0}, 0);
             calculator.Search().AddTarget(VertexKey{0, 0x3FFFFFF0}, 0);
             while (calculator.Search().Step())
             {
             }
             ASSERT_TRUE(calculator.Search().Found());
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto calculator = written.MakeCalculator(8);
        calculator->SetStart(GivenAt(ends[0].first));
        calculator->SetDestination(GivenAt(ends[0].second));
        RouteDriver driver;
        calculator->SetSignal(&driver.GetSignal());
        ASSERT_EQ(calculator->_CheckEndpoints(), RouteCalculator::kNextStep);
        while (calculator->_SearchStep() == RouteCalculator::kCallAgain)
        {
        }
        ASSERT_TRUE(calculator->Search().Found());
        c.spoil(*calculator);
        // _Unpack still returns kNextStep and posts kSearchFinished, only without a route.
        EXPECT_EQ(calculator->_Unpack(), RouteCalculator::kNextStep);
        ASSERT_EQ(driver.Events().size(), 1u);
        EXPECT_EQ(driver.Events()[0]->GetCode(), RouteEvent::kSearchFinished);
        EXPECT_EQ(driver.Events()[0]->GetRoute(), nullptr);
    }
}

// Base vertices whose edges come from a table: shortcuts standing for via lists and single via vertices,
// as the unpacking meets them.
class ScriptedEdges : public velmarlib::routing::IBaseNeighbourFinder,
                      public velmarlib::routing::IForeignNeighbourFinder
{
public:
    static std::uint32_t Base(std::uint32_t segment, bool against = false)
    {
        // A vertex value: the segment id with the base bit, plus kAgainst for the opposite
        // direction.
        return segment | velmarlib::routing::kBaseVertex | (against ? velmarlib::routing::kAgainst : 0);
    }
    // An edge that stands for a list of via segments. directionBits holds 1 or 2, the cost goes in
    // costs[0], and viaCount is the list's length.
    static velmarlib::routing::OverlayEdge Edge(std::uint32_t target, std::uint16_t bits, std::int32_t cost,
                                                std::vector<std::uint32_t> vias)
    {
        velmarlib::routing::OverlayEdge edge;
        edge.target = Base(target);
        edge.directionBits = bits;
        edge.costs[0] = cost;
        edge.viaCount = static_cast<std::int16_t>(vias.size());
        edge.vias = std::move(vias);
        return edge;
    }
    // viaCount -1 marks a single via vertex, held in via instead of a list.
    static velmarlib::routing::OverlayEdge SingleVia(std::uint32_t target, std::uint16_t bits,
                                                     std::int32_t cost, std::uint32_t via)
    {
        velmarlib::routing::OverlayEdge edge = Edge(target, bits, cost, {});
        edge.viaCount = -1;
        edge.via = Base(via);
        return edge;
    }

    void FillBaseSync(std::uint32_t, velmarlib::routing::OverlayVertex& vertex, int) override
    {
        // vertex.edges is assigned only when the table has an entry for the value.
        const auto found = edges.find(vertex.value);
        if (found != edges.end())
            vertex.edges = found->second;
    }
    void Fill(std::uint32_t, velmarlib::routing::OverlayVertex&, int) override {}

    // By vertex value (segment id, direction in bit 31).
    std::map<std::uint32_t, std::vector<velmarlib::routing::OverlayEdge>> edges;
};

TEST(RouteUnpacking, ShortcutsUnfoldIntoTheRoadsTheyStandFor)
{
    // S -> A stands for 101, 102 (against); A -> B for the single via W, whose edges from A and to B
    // stand for 103 and 104; backwards, B -> T stands for the single via X with 106 and 107 (against).
    static constexpr std::uint32_t S = 1, A = 2, B = 3, T = 4, W = 5, X = 6;
    const std::uint32_t against = velmarlib::routing::kAgainst;
    const auto scripted = [&]
    {
        auto table = std::make_unique<ScriptedEdges>();
        // Forward, the cheapest way from S to A is the cost-10 edge. The cost-30 edge is dearer,
        // and the cost-1 edge has direction bits 2, so its vias 999 and 998 never reach the route.
        table->edges[S] = {ScriptedEdges::Edge(A, 1, 30, {999}), ScriptedEdges::Edge(A, 2, 1, {998}),
                           ScriptedEdges::Edge(A, 1, 10, {101, 102 | against})};
        // A reaches B through the single via W at cost 10. W's own edges give the two halves: to B
        // through 104, and a direction-2 edge to A through 103.
        table->edges[A] = {ScriptedEdges::SingleVia(B, 1, 10, W)};
        table->edges[W] = {ScriptedEdges::Edge(B, 1, 5, {104}), ScriptedEdges::Edge(A, 2, 5, {103})};
        // The backward search goes from T to B through X. The total is 10 + 10 + 10 = 30, the
        // BestTotal checked below.
        table->edges[T] = {ScriptedEdges::SingleVia(B, 2, 10, X)};
        table->edges[X] = {ScriptedEdges::Edge(B, 2, 5, {106}),
                           ScriptedEdges::Edge(T, 1, 5, {107 | against})};
        return table;
    };
    // Bit 31 of a value becomes the segment's direction; the other bits are its id.
    const auto segments = [](std::vector<std::uint32_t> values)
    {
        Route route;
        for (std::uint32_t value : values)
            route.push_back(RouteSegment(0, value & 0x7FFFFFFF, (value & 0x80000000u) != 0 ? 1 : 0));
        return route;
    };
    struct Case
    {
        const char* name;
        std::function<void(ScriptedEdges&)> change;
        std::optional<Route> expected;
    };
    const Case cases[] = {
        {"sound shortcuts", [](ScriptedEdges&) {},
         segments({S, 101, 102 | against, A, 103, W, 104, B, 106, X, 107 | against, T})},
        {"a via edge that only the backward search could take",
         [](ScriptedEdges& table) { table.edges[W][0].directionBits = 2; },
         segments({S, 101, 102 | against, A, 103, W, 104, B, 106, X, 107 | against, T})},
        {"a via vertex without its edge", [](ScriptedEdges& table) { table.edges[W].pop_back(); },
         std::nullopt},
        {"a via vertex that names itself",
         [](ScriptedEdges& table) { table.edges[X] = {ScriptedEdges::SingleVia(B, 2, 5, X)}; }, std::nullopt},
    };
    for (std::uint32_t mode : {0u, 8u})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", mode " << mode);
            RouteCalculator calculator;
            calculator.SetMode(mode);
            auto table = scripted();
            c.change(*table);
            calculator.Graph().SetFinders(std::move(table), std::make_unique<NoEdges>());
            RouteDriver driver;
            calculator.SetSignal(&driver.GetSignal());
            // Source and target are added by hand, without _CheckEndpoints.
            calculator.Search().AddSource(VertexKey{0, ScriptedEdges::Base(S)}, 0);
            calculator.Search().AddTarget(VertexKey{0, ScriptedEdges::Base(T)}, 0);
            while (calculator._SearchStep() == RouteCalculator::kCallAgain)
            {
            }
            ASSERT_TRUE(calculator.Search().Found());
            EXPECT_EQ(calculator.Search().BestTotal(), 30u);
            EXPECT_EQ(calculator._Unpack(), RouteCalculator::kNextStep);
            ASSERT_EQ(driver.Events().size(), 1u);
            EXPECT_EQ(driver.Events()[0]->GetCode(), RouteEvent::kSearchFinished);
            const Route* route = driver.Events()[0]->GetRoute();
            if (c.expected)
            {
                ASSERT_NE(route, nullptr);
                EXPECT_EQ(*route, *c.expected);
            }
            else
            {
                EXPECT_EQ(route, nullptr);
            }
        }
    }
}

TEST(RouteSegmentElement, IsReadOnceAndSharedByCopies)
{
    WrittenCity written(tv::test::SmallGrid());
    const std::uint32_t id = written.SegmentId(0, TwoWayRoad(written));
    RouteSegment segment(0, id, 1);
    // GetElement reads the element and keeps it in elements[1]; a copy of the segment holds the
    // same pointer.
    const auto element = segment.GetElement();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(element->id), id);
    const RouteSegment copy = segment;
    EXPECT_EQ(copy.elements[1], element);

    auto* log = new test_support::LogCapture("Journey", common::debug::LevelError);
    // An id with no element gives nullptr, leaves elements[1] null and logs exactly one error line
    // from the element reader.
    RouteSegment missing(0, 0x7000000, 0);
    EXPECT_EQ(missing.GetElement(), nullptr);
    EXPECT_EQ(missing.elements[1], nullptr);
    const auto lines = log->Take();
    delete log;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ElementReader::FindElement() failed!"), std::string::npos);
}

} // namespace
