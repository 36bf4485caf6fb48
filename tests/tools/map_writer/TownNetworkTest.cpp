// The town network our writer makes for routing tests and benchmarks: towns of streets at level 0,
// chains between neighbouring towns at level 1, or 2 where a hub town is an end, and the size the
// routing benchmark relies on.
#include "tools/map_writer/TownNetwork.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{

using tools::map_writer::Road;
using tools::map_writer::TownNetwork;
using tools::map_writer::TownOptions;

TEST(TownNetwork, StreetsAndChainsOfTheirLevels)
{
    TownOptions options;
    options.towns = 3; // hubs in row and column 0 around a block of four ordinary towns
    options.streets = 6;
    options.chainRoads = 3;
    options.missingStreets = 20;
    const TownNetwork towns(options);
    ASSERT_EQ(towns.MapCount(), 1);
    const auto& network = towns.Network(0);
    std::map<int, int> byLevel;
    std::set<std::uint32_t> ids;
    int oneWay = 0;
    for (std::uint32_t road = 0; road < network.RoadCount(); ++road)
    {
        const Road& r = network.GetRoad(road);
        ++byLevel[r.level];
        EXPECT_TRUE(ids.insert(r.id).second) << "ids are unique";
        const std::uint32_t open =
            r.flags & (tools::map_writer::kTravelAlong | tools::map_writer::kTravelAgainst);
        if (r.level == 0 && open != (tools::map_writer::kTravelAlong | tools::map_writer::kTravelAgainst))
            ++oneWay;
        if (r.level > 0)
        {
            EXPECT_EQ(open, tools::map_writer::kTravelAlong | tools::map_writer::kTravelAgainst)
                << "chains are two-way";
        }
    }
    // Twelve chains of three roads: the four inside the block of ordinary towns at level 1.
    EXPECT_EQ(byLevel[1], 4 * 3);
    EXPECT_EQ(byLevel[2], 8 * 3);
    EXPECT_GT(oneWay, 0);
    // Streets: at most 2 * 6 * 5 per town, some left out.
    EXPECT_LT(byLevel[0], 9 * 60);
    EXPECT_GT(byLevel[0], 9 * 45);
    // The streets left out make no dead ends: inside a town only the four corners have two roads,
    // every other junction three at least; the junctions along a chain join two chain roads.
    int corners = 0;
    for (std::uint32_t junction = 0; junction < network.JunctionCount(); ++junction)
    {
        const auto& at = network.RoadsAt(junction);
        int chains = 0;
        for (std::uint32_t road : at)
            chains += network.GetRoad(road).level > 0 ? 1 : 0;
        if (chains == static_cast<int>(at.size()))
        {
            EXPECT_EQ(at.size(), 2u) << "a junction along a chain";
            continue;
        }
        EXPECT_GE(at.size(), 2u);
        corners += at.size() == 2 ? 1 : 0;
    }
    EXPECT_EQ(corners, 9 * 4);
}

TEST(TownNetwork, TheBenchmarkNetworkHasAQuarterMillionDirectedRoads)
{
    const TownNetwork towns{TownOptions{}};
    EXPECT_GE(towns.Network(0).RoadCount() * 2, 250000u);
}

} // namespace
