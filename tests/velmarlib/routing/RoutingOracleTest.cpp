// Written grid cities and town networks searched by the overlay graph and the bidirectional search,
// against a plain Dijkstra over the same base graph: in the exact modes (0-7) the costs are equal; the
// distance modes stop at the first meeting and are never cheaper than the oracle.
#include "support/RouteOracle.h"
#include "support/WrittenMaps.h"
#include "velmarlib/routing/BidirectionalAStar.h"
#include "velmarlib/routing/ForeignNeighbourFinder.h"
#include "velmarlib/routing/OverlayGraph.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

using test_support::OracleNode;
using test_support::RouteOracle;
using tools::map_writer::DirectedRoad;
using tools::map_writer::GridOptions;
using tools::map_writer::RoadMaps;
using tv::test::GridCase;
using tv::test::TownCase;
using velmarlib::routing::BidirectionalAStar;
using velmarlib::routing::OverlayGraph;
using velmarlib::routing::VertexKey;

class RoutingOracle : public ::testing::TestWithParam<tv::test::CityCase>
{
protected:
    void SetUp() override
    {
        grid = std::make_unique<tv::test::WrittenMaps>(GetParam().make(), 64u << 20, 32u << 20);
        ASSERT_FALSE(::testing::Test::HasFailure());
        city = &grid->city;
    }

    // A new graph for the mode, with every map's border crossings.
    std::unique_ptr<OverlayGraph> MakeGraph(std::uint32_t mode)
    {
        auto graph = std::make_unique<OverlayGraph>();
        graph->SetMode(mode);
        graph->SetDecodeVias(false);
        graph->SetKeepVertices(true);
        auto& foreign = static_cast<velmarlib::routing::ForeignNeighbourFinder&>(graph->ForeignFinder());
        for (int map = 0; map < city->MapCount(); ++map)
            foreign.AddMapCrossings(static_cast<std::uint32_t>(map));
        return graph;
    }

    // Random directed roads of the place, fixed by the seed, and pairs with an end on its island, if
    // it has one (counted in `island`).
    std::vector<std::pair<OracleNode, OracleNode>> Pairs(int count, std::uint32_t seed, int& island)
    {
        std::mt19937 random(seed);
        std::vector<std::pair<OracleNode, OracleNode>> pairs;
        const auto pick = [&]
        {
            const int map = static_cast<int>(random() % static_cast<std::uint32_t>(city->MapCount()));
            const std::uint32_t roads = city->Network(map).RoadCount();
            return OracleNode{map,
                              DirectedRoad{static_cast<std::uint32_t>(random() % roads), random() % 2 == 0}};
        };
        for (int i = 0; i < count; ++i)
            pairs.push_back({pick(), pick()});
        const OracleNode same = pick();
        pairs.push_back({same, same}); // the origin is also the destination
        for (std::uint32_t road = 0; road < city->Network(0).RoadCount(); ++road)
        {
            if (city->IsIsland(0, road))
            {
                pairs.push_back({pick(), OracleNode{0, DirectedRoad{road, false}}}); // no way there
                pairs.push_back({OracleNode{0, DirectedRoad{road, true}}, pick()});
                island += 2;
                break;
            }
        }
        return pairs;
    }

    // The node's vertex: its overlay vertex, or its base vertex (always in the modes from 8 on).
    VertexKey Vertex(const OracleNode& node, std::uint32_t mode) const
    {
        const std::uint32_t overlay = city->VertexOf(node.map, node.road);
        const auto& road = city->Network(node.map).GetRoad(node.road.road);
        const std::uint32_t base = road.id | velmarlib::routing::kBaseVertex |
                                   (node.road.against ? velmarlib::routing::kAgainst : 0);
        return VertexKey{static_cast<std::uint32_t>(node.map), mode >= 8 ? base : overlay};
    }

    std::unique_ptr<tv::test::WrittenMaps> grid;
    const RoadMaps* city = nullptr;
};

TEST_P(RoutingOracle, CostsEqualTheOracleInEveryExactMode)
{
    int island = 0;
    const auto pairs = Pairs(GetParam().pairs, 3, island);
    for (std::uint32_t mode = 0; mode < 12; ++mode)
    {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        auto graph = MakeGraph(mode);
        BidirectionalAStar<OverlayGraph> search(*graph);
        RouteOracle oracle(*city, mode);
        int unreachable = 0;
        for (const auto& [from, to] : pairs)
        {
            const std::uint32_t expected = oracle.Cost(from, to);
            graph->ResetCurrent();
            search.Reset();
            search.AddSource(Vertex(from, mode), 0);
            search.AddTarget(Vertex(to, mode), 0);
            while (search.Step())
            {
            }
            const auto trace = testing::Message()
                               << "map " << from.map << " road " << from.road.road
                               << (from.road.against ? "r" : "f") << " -> map " << to.map << " road "
                               << to.road.road << (to.road.against ? "r" : "f");
            if (expected == RouteOracle::kUnreachable)
            {
                ++unreachable;
                EXPECT_FALSE(search.Found()) << trace;
                continue;
            }
            ASSERT_TRUE(search.Found()) << trace;
            if (mode < 8)
            {
                EXPECT_EQ(search.BestTotal(), expected) << trace;
            }
            else
            {
                EXPECT_GE(search.BestTotal(), expected) << trace;
            }
        }
        // Random ends may lie on the island as well.
        if (island > 0)
        {
            EXPECT_GE(unreachable, island);
        }
        else
        {
            EXPECT_EQ(unreachable, 0);
        }
    }
}

GridOptions LargeGrid()
{
    GridOptions o;
    o.size = 64;
    o.bannedTurns = 60;
    o.closedRoads = 12;
    o.restrictedEnds = 40;
    o.island = true;
    o.seed = 9;
    return o;
}

INSTANTIATE_TEST_SUITE_P(Places, RoutingOracle,
                         ::testing::Values(GridCase("Small", tv::test::SmallGrid(), 40),
                                           GridCase("Medium", tv::test::MediumGrid(true), 30),
                                           GridCase("Large", LargeGrid(), 10),
                                           GridCase("TwoMaps", tv::test::TwoMapGrid(), 40),
                                           TownCase("Towns", tv::test::SmallTowns(), 40)),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// A one-way street makes the backward shortcuts that start on it travelled the wrong way cost more
// than a record holds. Those are left out, so the overlay vertices whose own road may be travelled
// keep their record edges and the searches stay on the overlay instead of walking the base streets.
// (A few still fall back: a vertex whose only local way onto its own road's wrong-way twin is a
// turn-around keeps such a shortcut.)
TEST(GridOverlay, OneWayStreetsLeaveTheOtherOverlayVerticesTheirRecordEdges)
{
    GridOptions options;
    options.size = 24;
    options.arterialEvery = 4;
    options.motorwayEvery = 8;
    options.oneWayEvery = 3;
    tv::test::WrittenMaps grid(options, 64u << 20, 32u << 20);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const tools::map_writer::RoadNetwork& network = grid.city.Network(0);
    for (std::uint32_t mode = 0; mode < 8; ++mode)
    {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        OverlayGraph graph;
        graph.SetMode(mode);
        int wrongWay = 0;
        int legal = 0;
        int fallBack = 0;
        for (std::uint32_t road = 0; road < network.RoadCount(); ++road)
        {
            for (bool against : {false, true})
            {
                const DirectedRoad directed{road, against};
                const std::uint32_t id = grid.city.VertexOf(0, directed);
                if (velmarlib::routing::IsBaseVertex(id))
                    continue;
                if (network.Cost(directed, mode) >= (1u << 24))
                {
                    ++wrongWay;
                    continue;
                }
                const auto* vertex = graph.GetVertex(0, 0, id);
                ASSERT_NE(vertex, nullptr) << "road " << road;
                ++legal;
                if (graph.GetLevel(*vertex, id) == 0)
                    ++fallBack;
            }
        }
        EXPECT_GT(wrongWay, 0);
        EXPECT_GT(legal, 500);
        EXPECT_LE(fallBack * 50, legal) << fallBack << " of " << legal << " fall back to base edges";
    }
}
