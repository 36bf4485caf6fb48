#pragma once

#include "tools/map_writer/MapContent.h"
#include "tools/map_writer/OverlayBuilder.h"
#include "tools/map_writer/RoadNetwork.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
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
// border. Its road networks are also what the tests' oracle searches.
class GridCity
{
public:
    // A crossing between maps: leaving `from` (in fromMap) at a border junction onto `to` (in toMap).
    struct BorderArc
    {
        int fromMap;
        DirectedRoad from;
        int toMap;
        DirectedRoad to;
    };
    static constexpr std::uint32_t kBorderCost = 30;

    explicit GridCity(const GridOptions& options);

    int MapCount() const { return static_cast<int>(m_networks.size()); }
    const RoadNetwork& Network(int map) const { return *m_networks[map]; }
    const std::vector<BorderArc>& BorderArcs() const { return m_borderArcs; }
    // The road of a map joining grid junctions (i, j) and (i + 1, j) (horizontal) or (i, j + 1);
    // the island's roads are not in the grid.
    bool FindRoad(int map, int i, int j, bool horizontal, std::uint32_t& road) const;
    bool IsIsland(int map, std::uint32_t road) const;

    // Builds the overlays and writes one archive per map.
    bool Write(const std::vector<std::string>& paths, const ContentLayout& layout = {},
               std::string* error = nullptr);
    // After Write: the graph vertex of a directed road (its overlay vertex, else its base vertex).
    std::uint32_t VertexOf(int map, DirectedRoad road) const;

private:
    struct MapBuild
    {
        std::unique_ptr<OverlayBuilder> overlay;
    };
    std::uint32_t _Junction(int map, int i, int j);
    void _AddRoad(int map, int i0, int j0, int i1, int j1, int line, bool horizontal, std::uint32_t& nextId);
    std::string _BorderSection(int map) const;

    GridOptions m_options;
    std::vector<std::unique_ptr<RoadNetwork>> m_networks;
    std::vector<std::vector<std::uint32_t>> m_junctions; // per map: grid index -> junction or -1
    std::vector<std::map<std::tuple<int, int, bool>, std::uint32_t>> m_gridRoads;
    std::vector<std::set<std::uint32_t>> m_islandRoads;
    std::vector<BorderArc> m_borderArcs;
    std::vector<MapBuild> m_builds;
};

} // namespace tools::map_writer
