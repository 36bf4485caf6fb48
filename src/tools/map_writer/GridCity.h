#pragma once

#include "tools/map_writer/RoadMaps.h"
#include "libs/geomath/GeoPoint.h"

#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace tools::map_writer
{

struct GridOptions
{
    int size = 16;          // junctions per side
    int spacing = 100;      // units between neighbouring junctions (about 100 m)
    int arterialEvery = 8;  // lines of arterials (overlay level 1)
    int motorwayEvery = 32; // lines of motorways (overlay level 2)
    int oneWayEvery = 3;    // every n-th horizontal street line is one-way (0: none)
    int bannedTurns = 0;    // random banned turns
    int closedRoads = 0;    // random streets closed in both directions
    int restrictedEnds = 0; // random road ends with the restriction bit
    bool island = false;    // a small grid of its own, joined to nothing
    int maps = 1;           // 2: the grid is cut at its middle column into two maps
    std::uint32_t seed = 1;
    velmarlib::geomath::GeoPoint origin{20250000, 15000000};
};

// A synthetic grid city: streets on every line, arterials and motorways on every n-th one, one-way
// streets, banned turns, closed roads, an optional island, in one map or in two maps joined at a
// border.
class GridCity : public RoadMaps
{
public:
    using Options = GridOptions;

    explicit GridCity(const GridOptions& options);

    // The road of a map joining grid junctions (i, j) and (i + 1, j) (horizontal) or (i, j + 1);
    // the island's roads are not in the grid.
    bool FindRoad(int map, int i, int j, bool horizontal, std::uint32_t& road) const;
    bool IsIsland(int map, std::uint32_t road) const override;

private:
    std::uint32_t _Junction(int map, int i, int j);
    void _AddRoad(int map, int i0, int j0, int i1, int j1, int line, bool horizontal, std::uint32_t& nextId);

    GridOptions m_options;
    std::vector<std::vector<std::uint32_t>> m_junctions; // per map: grid index -> junction or -1
    std::vector<std::map<std::tuple<int, int, bool>, std::uint32_t>> m_gridRoads;
    std::vector<std::set<std::uint32_t>> m_islandRoads;
};

} // namespace tools::map_writer
