// The routing benchmark's queries on a 64 x 64 grid and on a network of 16 towns: our search over the
// written archive, with a fresh graph and with one that keeps its vertices, the plain Dijkstra over
// the base graph in arrays (to one road, and to several at once) and Boost Graph Library's Dijkstra
// over the same arrays (a full run, and one set up for one-to-one queries) all give the same costs in
// mode 0.
#include "support/RouteQueries.h"
#include "support/WrittenMaps.h"

#include <gtest/gtest.h>

namespace
{

using test_support::BaseGraphArrays;
using test_support::NodeOf;
using velmarlib::routing::BidirectionalAStar;
using velmarlib::routing::OverlayGraph;

class QuerySmoke : public ::testing::TestWithParam<tv::test::CityCase>
{
};

TEST_P(QuerySmoke, SearchPlainAndBoostAgree)
{
    tv::test::WrittenMaps written(GetParam().make(), 64u << 20, 32u << 20);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const tools::map_writer::RoadMaps& place = written.city;

    BaseGraphArrays arrays(place, 0);
    const auto boostGraph = arrays.MakeBoostGraph();
    std::vector<std::uint32_t> boostDist(arrays.NodeCount());
    test_support::BoostOneToOne oneToOne(arrays);
    OverlayGraph warm;
    warm.SetMode(0);
    warm.SetDecodeVias(false);
    warm.SetKeepVertices(true);
    BidirectionalAStar<OverlayGraph> warmSearch(warm);
    const auto pairs = test_support::RandomRoadPairs(place, GetParam().pairs, 2024);
    int routes = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        const auto& pair = pairs[i];
        const std::uint32_t expected = arrays.Cost(NodeOf(pair.first), NodeOf(pair.second));
        BaseGraphArrays::BoostRun(boostGraph, NodeOf(pair.first), boostDist);
        EXPECT_EQ(boostDist[NodeOf(pair.second)], expected);
        EXPECT_EQ(oneToOne.Cost(NodeOf(pair.first), NodeOf(pair.second)), expected);
        const std::uint32_t targets[2] = {NodeOf(pair.second), NodeOf(pairs[(i + 1) % pairs.size()].second)};
        std::uint32_t both[2] = {};
        arrays.Costs(NodeOf(pair.first), targets, both, 2);
        EXPECT_EQ(both[0], expected);
        EXPECT_EQ(both[1], boostDist[targets[1]]);
        OverlayGraph cold;
        cold.SetMode(0);
        cold.SetDecodeVias(false);
        BidirectionalAStar<OverlayGraph> coldSearch(cold);
        EXPECT_EQ(test_support::SearchCost(place, cold, coldSearch, pair, 0), expected);
        EXPECT_EQ(test_support::SearchCost(place, warm, warmSearch, pair, 0), expected);
        routes += expected != test_support::kNoRoute ? 1 : 0;
    }
    EXPECT_GT(routes, GetParam().pairs * 5 / 6);
}

tools::map_writer::GridOptions SmokeGrid()
{
    tools::map_writer::GridOptions options;
    options.size = 64;
    options.bannedTurns = 60;
    options.closedRoads = 20;
    options.restrictedEnds = 40;
    options.seed = 17;
    return options;
}

tools::map_writer::TownOptions SmokeTowns()
{
    tools::map_writer::TownOptions options;
    options.towns = 4;
    options.streets = 10;
    options.bannedTurns = 40;
    options.closedRoads = 10;
    options.restrictedEnds = 30;
    options.seed = 23;
    return options;
}

INSTANTIATE_TEST_SUITE_P(Places, QuerySmoke,
                         ::testing::Values(tv::test::GridCase("Grid", SmokeGrid(), 30),
                                           tv::test::TownCase("Towns", SmokeTowns(), 30)),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
