/*
 * Builds a synthetic square grid city as one or two road networks and keeps lookup tables over it
 * for tests. The constructor adds the grid roads, which create their junctions on first use, so
 * each map only holds junctions its roads touch; the cut column's junctions exist in both maps. It
 * then raises road levels around arterial and motorway lines, adds random restrictions and the
 * optional island, and with two maps marks the border ends and records every crossing between the
 * maps. m_gridRoads backs FindRoad and m_islandRoads backs IsIsland; later steps read the junction
 * tables that the road pass filled, so the order of steps matters.
 */
#include "tools/map_writer/GridCity.h"

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace tools::map_writer
{

// Returns the junction at grid point (i, j) of a map, adding it on first request. The index is j *
// size + i: with size 16, (3, 2) is slot 35. The value 0xFFFFFFFF marks a point not yet created.
std::uint32_t GridCity::_Junction(int map, int i, int j)
{
    const std::size_t index =
        static_cast<std::size_t>(j) * static_cast<std::size_t>(m_options.size) + static_cast<std::size_t>(i);
    std::uint32_t& junction = m_junctions[static_cast<std::size_t>(map)][index];
    if (junction == 0xFFFFFFFFu)
    {
        junction =
            _Map(map).AddJunction({m_options.origin.x + i * m_options.spacing,
                                   m_options.origin.y + static_cast<std::uint32_t>(j * m_options.spacing)});
    }
    return junction;
}

void GridCity::_AddRoad(int map, int i0, int j0, int i1, int j1, int line, bool horizontal,
                        std::uint32_t& nextId)
{
    // Each road gets a fresh generator seeded from the options seed, its line, its start point and
    // its direction, so its speed draw and bend depend only on these and not on the order in which
    // roads are added.
    std::mt19937 random(m_options.seed * 7919u + static_cast<std::uint32_t>(line * 131 + i0 * 17 + j0) * 2u +
                        (horizontal ? 1u : 0u));
    Road road;
    road.id = nextId++;
    road.from = _Junction(map, i0, j0);
    road.to = _Junction(map, i1, j1);
    const bool motorway = m_options.motorwayEvery > 0 && line % m_options.motorwayEvery == 0;
    const bool arterial = !motorway && m_options.arterialEvery > 0 && line % m_options.arterialEvery == 0;
    if (motorway)
    {
        // random() % 31 puts the last argument between 100 and 130.
        road.flags = RoadFlags(2, 4, 100 + random() % 31);
        road.level = 2;
    }
    else if (arterial)
    {
        road.flags = RoadFlags(1, 4, 60 + random() % 11);
        road.level = 1;
    }
    else
    {
        road.flags = RoadFlags(0, 6, 30 + random() % 21);
        if (horizontal && m_options.oneWayEvery > 0 && line % m_options.oneWayEvery == 1)
        {
            road.flags &= ~((line / m_options.oneWayEvery) % 2 == 0 ? kTravelAgainst : kTravelAlong);
        }
    }
    // A bend in the middle of some roads, so polylines have more than one segment.
    if (random() % 3 == 0)
    {
        const velmarlib::geomath::GeoPoint a = _Map(map).Junction(road.from);
        const velmarlib::geomath::GeoPoint b = _Map(map).Junction(road.to);
        // The midpoint moves 7 units across the road (in y for horizontal roads, in x for vertical
        // ones), so the polyline really bends.
        const velmarlib::geomath::GeoPoint middle{(a.x + b.x) / 2 + (horizontal ? 0 : 7),
                                                  (a.y + b.y) / 2 + (horizontal ? 7u : 0u)};
        road.points = {a, middle, b};
    }
    const std::uint32_t index = _Map(map).AddRoad(road);
    // The key is the road's lower or left end and its direction, which is the key FindRoad looks
    // up.
    m_gridRoads[static_cast<std::size_t>(map)][{i0, j0, horizontal}] = index;
}

GridCity::GridCity(const GridOptions& options) : RoadMaps("grid"), m_options(options)
{
    // Any map count is clamped to 1 or 2. With one map the cut lies beyond the last column, and
    // mapOf returns 0 anyway.
    const int maps = std::clamp(options.maps, 1, 2);
    const int n = options.size;
    const int cut = maps == 2 ? n / 2 : n;
    for (int map = 0; map < maps; ++map)
    {
        _NewMap();
        // Each map gets a full n * n junction table with every slot unset.
        m_junctions.emplace_back(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0xFFFFFFFFu);
        m_gridRoads.emplace_back();
        m_islandRoads.emplace_back();
    }
    // Road ids are counted per map and start at 1.
    std::vector<std::uint32_t> nextId(static_cast<std::size_t>(maps), 1);
    // Map 0 holds the columns up to the cut (with the cut's own vertical roads), map 1 the rest.
    const auto mapOf = [&](int i0, int i1)
    { return maps == 2 && std::min(i0, i1) >= cut && !(i0 == cut && i1 == cut) ? 1 : 0; };
    // mapOf with n 16 and cut 8: the horizontal road 7-8 goes to map 0 and 8-9 to map 1, while
    // column 8's vertical roads go to map 0, so column 8's junctions are created in both maps.
    for (int j = 0; j < n; ++j)
    {
        for (int i = 0; i < n; ++i)
        {
            // A horizontal road lies on row line j and a vertical road on column line i; that line
            // decides its class.
            if (i + 1 < n)
            {
                const int map = mapOf(i, i + 1);
                _AddRoad(map, i, j, i + 1, j, j, true, nextId[static_cast<std::size_t>(map)]);
            }
            if (j + 1 < n)
            {
                const int map = mapOf(i, i);
                _AddRoad(map, i, j, i, j + 1, i, false, nextId[static_cast<std::size_t>(map)]);
            }
        }
    }

    // Portals: a road touching a junction of an arterial (or motorway) line is of that line's level
    // at least, so the shortcut searches of each level stay within the cells between its lines.
    const auto lineLevel = [&](int line)
    {
        if (options.motorwayEvery > 0 && line % options.motorwayEvery == 0)
            return 2;
        return options.arterialEvery > 0 && line % options.arterialEvery == 0 ? 1 : 0;
    };
    for (int map = 0; map < maps; ++map)
    {
        RoadNetwork& network = _Map(map);
        for (int j = 0; j < n; ++j)
        {
            for (int i = 0; i < n; ++i)
            {
                const std::uint32_t junction =
                    m_junctions[static_cast<std::size_t>(map)][static_cast<std::size_t>(j * n + i)];
                // In two-map mode, the junctions of the other side were never created in this map.
                if (junction == 0xFFFFFFFFu)
                    continue;
                // A junction takes the higher of its column's and row's levels: a motorway column
                // crossing a street row gives 2. Levels are only raised, never lowered.
                const int level = std::max(lineLevel(i), lineLevel(j));
                for (std::uint32_t road : network.RoadsAt(junction))
                {
                    Road& r = network.GetRoad(road);
                    r.level = static_cast<std::uint8_t>(std::max<int>(r.level, level));
                }
            }
        }
    }

    // One generator serves both maps in turn, so map 1's restrictions depend on what map 0 drew.
    std::mt19937 random(options.seed);
    for (int map = 0; map < maps; ++map)
    {
        RoadNetwork& network = _Map(map);
        network.AddRandomRestrictions(options.closedRoads, options.restrictedEnds, options.bannedTurns,
                                      random);
        if (options.island && map == 0)
        {
            // A 3 x 3 grid of streets east of the city, joined to nothing.
            const int offset = n + 10;
            // corner is indexed [column][row].
            std::uint32_t corner[3][3];
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i)
                    corner[i][j] = network.AddJunction(
                        {options.origin.x + (offset + i) * options.spacing,
                         options.origin.y + static_cast<std::uint32_t>(j * options.spacing)});
            for (int j = 0; j < 3; ++j)
            {
                for (int i = 0; i < 3; ++i)
                {
                    for (bool horizontal : {true, false})
                    {
                        // Horizontal roads skip the last column and vertical roads the last row,
                        // which leaves 12 roads.
                        if ((horizontal && i == 2) || (!horizontal && j == 2))
                            continue;
                        Road road;
                        // Island ids continue map 0's sequence, so they never repeat a grid road's
                        // id.
                        road.id = nextId[0]++;
                        road.from = corner[i][j];
                        road.to = horizontal ? corner[i + 1][j] : corner[i][j + 1];
                        road.flags = RoadFlags(0, 6, 40);
                        // The set stores the index AddRoad returns, not the road id.
                        m_islandRoads[0].insert(network.AddRoad(road));
                    }
                }
            }
        }
    }

    if (maps == 2)
    {
        // The junctions of the cut column lie on the border: every road end there is marked, and the
        // roads touching it are top-level overlay vertices (no shortcut can cross the border, so a
        // route climbs to the border on either side). The crossings lead to base vertices, which make
        // all their edges from their roads and so are vertices in every route mode.
        for (int map = 0; map < 2; ++map)
        {
            RoadNetwork& network = _Map(map);
            for (int j = 0; j < n; ++j)
            {
                // By mapOf, the cut column's junction of each row exists in both maps.
                const std::uint32_t junction =
                    m_junctions[static_cast<std::size_t>(map)][static_cast<std::size_t>(j * n + cut)];
                for (std::uint32_t road : network.RoadsAt(junction))
                {
                    Road& r = network.GetRoad(road);
                    // Only the road end at the border junction is marked: slot 0 when the road
                    // starts there, else slot 1.
                    r.border[r.from == junction ? 0 : 1] = true;
                    // This runs after the restrictions and level passes, so border roads end at
                    // level 2 whatever they had before.
                    r.level = 2;
                }
            }
        }
        for (int map = 0; map < 2; ++map)
        {
            const RoadNetwork& here = _Map(map);
            const RoadNetwork& there = Network(1 - map);
            for (int j = 0; j < n; ++j)
            {
                const std::uint32_t a =
                    m_junctions[static_cast<std::size_t>(map)][static_cast<std::size_t>(j * n + cut)];
                const std::uint32_t b =
                    m_junctions[static_cast<std::size_t>(1 - map)][static_cast<std::size_t>(j * n + cut)];
                for (std::uint32_t road : here.RoadsAt(a))
                {
                    // A road that ends at a has against set on leaving; arriving is the reverse
                    // direction, the one that travels into a.
                    const DirectedRoad leaving{road, here.GetRoad(road).from != a};
                    const DirectedRoad arriving{road, !leaving.against};
                    for (std::uint32_t other : there.RoadsAt(b))
                    {
                        const DirectedRoad entering{other, there.GetRoad(other).from != b};
                        // One arc for each pair of a road arriving at the border here and a road
                        // leaving it there. On an inner row, map 0 has three roads at the cut
                        // (left, up, down) and map 1 has one (right), giving three arcs each way.
                        m_borderArcs.push_back({map, arriving, 1 - map, entering});
                    }
                }
            }
        }
    }
}

bool GridCity::FindRoad(int map, int i, int j, bool horizontal, std::uint32_t& road) const
{
    const auto& roads = m_gridRoads[static_cast<std::size_t>(map)];
    const auto found = roads.find({i, j, horizontal});
    // False for a road that lies in the other map and for island roads, which are not in the
    // table.
    if (found == roads.end())
    {
        return false;
    }
    road = found->second;
    return true;
}

bool GridCity::IsIsland(int map, std::uint32_t road) const
{
    return m_islandRoads[static_cast<std::size_t>(map)].count(road) != 0;
}

} // namespace tools::map_writer
