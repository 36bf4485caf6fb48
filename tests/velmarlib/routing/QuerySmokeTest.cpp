// The routing benchmark's queries on a 64 x 64 grid: our search over the written archive, with a
// fresh graph and with one that keeps its vertices, the plain Dijkstra over the base graph in arrays
// and Boost Graph Library's Dijkstra over the same arrays all give the same costs in mode 0.
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "support/RouteQueries.h"
#include "support/MapStorage.h"
#include "support/TempFolder.h"
#include "tools/map_writer/GridCity.h"

#include <gtest/gtest.h>

namespace
{

using test_support::BaseGraphArrays;
using test_support::NodeOf;
using velmarlib::routing::BidirectionalAStar;
using velmarlib::routing::OverlayGraph;

TEST(QuerySmoke, SearchPlainAndBoostAgreeOnAWrittenGrid)
{
    tools::map_writer::GridOptions options;
    options.size = 64;
    options.bannedTurns = 60;
    options.closedRoads = 20;
    options.restrictedEnds = 40;
    options.seed = 17;
    tools::map_writer::GridCity city(options);
    tv::test::TempFolder folder;
    const std::string path = folder.File("grid.vel");
    std::string error;
    ASSERT_TRUE(city.Write({path}, {}, &error)) << error;
    test_support::MapStorage storage{64u << 20, 32u << 20};
    MapArchive map;
    ASSERT_TRUE(map.Open(path, storage.Get()));
    data::map::MapList list;
    list.Add(&map);
    data::map::SetMapList(&list);

    BaseGraphArrays arrays(city, 0);
    const auto boostGraph = arrays.MakeBoostGraph();
    std::vector<std::uint32_t> boostDist(arrays.NodeCount());
    OverlayGraph warm;
    warm.SetMode(0);
    warm.SetDecodeVias(false);
    warm.SetKeepVertices(true);
    BidirectionalAStar<OverlayGraph> warmSearch(warm);
    int routes = 0;
    for (const auto& pair : test_support::RandomRoadPairs(city, 30, 2024))
    {
        const std::uint32_t expected = arrays.Cost(NodeOf(pair.first), NodeOf(pair.second));
        BaseGraphArrays::BoostRun(boostGraph, NodeOf(pair.first), boostDist);
        EXPECT_EQ(boostDist[NodeOf(pair.second)], expected);
        OverlayGraph cold;
        cold.SetMode(0);
        cold.SetDecodeVias(false);
        BidirectionalAStar<OverlayGraph> coldSearch(cold);
        EXPECT_EQ(test_support::SearchCost(city, cold, coldSearch, pair, 0), expected);
        EXPECT_EQ(test_support::SearchCost(city, warm, warmSearch, pair, 0), expected);
        routes += expected != test_support::kNoRoute ? 1 : 0;
    }
    EXPECT_GT(routes, 25);
    data::map::SetMapList(nullptr);
}

} // namespace
