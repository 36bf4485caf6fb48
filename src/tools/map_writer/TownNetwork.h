#pragma once

#include "tools/map_writer/RoadMaps.h"
#include "libs/geomath/GeoPoint.h"

#include <cstdint>
#include <random>

namespace tools::map_writer
{

struct TownOptions
{
    int towns = 18;         // towns per side of the square they are laid out in
    int streets = 15;       // street junctions per side of a town
    int spacing = 70;       // units between neighbouring street junctions (about 70 m)
    int gap = 2000;         // units between the edges of neighbouring towns
    int chainRoads = 4;     // roads in the chain between two neighbouring towns
    int hubEvery = 3;       // the towns of every n-th row and column are hubs (their chains: level 2)
    int oneWayEvery = 3;    // every n-th street line of a town is one-way (0: none)
    int missingStreets = 4; // streets left out, in a hundred (never leaving a junction fewer than 3)
    int bannedTurns = 0;    // random banned turns
    int closedRoads = 0;    // random streets closed in both directions
    int restrictedEnds = 0; // random road ends with the restriction bit
    std::uint32_t seed = 1;
    velmarlib::geomath::GeoPoint origin{20250000, 15000000};
};

// A synthetic region of towns in one map: each town a small grid of dense streets whose junctions
// lie a little off their lines, the towns laid out in a square and joined to their neighbours by
// chains of faster roads between the middles of their facing sides. Chains between ordinary towns
// are of overlay level 1; the chains of hub towns (every n-th row and column) are of level 2. So the
// overlay's level-1 cells are the towns and its level-2 cells the blocks of ordinary towns between
// the hubs. One-way streets, banned turns, closed streets and restricted road ends as in a grid city.
class TownNetwork : public RoadMaps
{
public:
    using Options = TownOptions;

    explicit TownNetwork(const TownOptions& options);

private:
    // Adds the streets of the town at (tx, ty) and returns its gates: the junctions in the middle of
    // its west, east, south and north sides.
    void _AddTown(int tx, int ty, std::uint32_t gates[4]);
    void _AddChain(std::uint32_t from, std::uint32_t to, int level);
    bool _IsHub(int tx, int ty) const;
    int _Jitter(int range);

    TownOptions m_options;
    std::uint32_t m_nextId = 1;
    std::mt19937 m_random;
};

} // namespace tools::map_writer
