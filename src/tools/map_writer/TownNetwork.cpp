/*
 * Generates a synthetic road map of towns in one RoadNetwork, with every random value drawn from
 * one seeded generator, so equal options give an equal map. The constructor first builds every
 * town through _AddTown, which lays out a jittered street grid and reports four gate junctions. It
 * then joins the facing gates of neighbouring towns with _AddChain and finally adds random
 * restrictions. The draws follow this fixed call order, so changing the order of calls or the
 * number of draws changes the whole map.
 */
#include "tools/map_writer/TownNetwork.h"

#include <algorithm>
#include <vector>

namespace tools::map_writer
{

TownNetwork::TownNetwork(const TownOptions& options)
    : RoadMaps("towns"), m_options(options), m_random(options.seed)
{
    _NewMap();
    // There is at least one town per side. gates holds four junction ids per town, at (ty * towns
    // + tx) * 4 + side.
    const int towns = std::max(options.towns, 1);
    std::vector<std::uint32_t> gates(static_cast<std::size_t>(towns * towns) * 4);
    for (int ty = 0; ty < towns; ++ty)
    {
        for (int tx = 0; tx < towns; ++tx)
        {
            _AddTown(tx, ty, &gates[static_cast<std::size_t>(ty * towns + tx) * 4]);
        }
    }
    const auto gate = [&](int tx, int ty, int side)
    { return gates[static_cast<std::size_t>(ty * towns + tx) * 4 + side]; };
    // Chains are added only after all towns exist, so every gate id is valid. Each town's east
    // gate (1) joins the next town's west gate (0), and its north gate (3) joins the upper town's
    // south gate (2).
    for (int ty = 0; ty < towns; ++ty)
    {
        for (int tx = 0; tx < towns; ++tx)
        {
            if (tx + 1 < towns)
            {
                _AddChain(gate(tx, ty, 1), gate(tx + 1, ty, 0), _IsHub(tx, ty) || _IsHub(tx + 1, ty) ? 2 : 1);
            }
            if (ty + 1 < towns)
            {
                _AddChain(gate(tx, ty, 3), gate(tx, ty + 1, 2), _IsHub(tx, ty) || _IsHub(tx, ty + 1) ? 2 : 1);
            }
        }
    }

    _Map(0).AddRandomRestrictions(options.closedRoads, options.restrictedEnds, options.bannedTurns, m_random);
}

bool TownNetwork::_IsHub(int tx, int ty) const
{
    // A hubEvery of 0 disables hubs and avoids a modulo by zero. With 3, every town in rows or
    // columns 0, 3, 6 and so on is a hub.
    return m_options.hubEvery > 0 && (tx % m_options.hubEvery == 0 || ty % m_options.hubEvery == 0);
}

int TownNetwork::_Jitter(int range)
{
    // Returns a value in [-range, range]; range 14 takes m_random() % 29 and subtracts 14. A range
    // of 0 or less consumes no draw.
    return range > 0 ? static_cast<int>(m_random() % static_cast<std::uint32_t>(2 * range + 1)) - range : 0;
}

void TownNetwork::_AddTown(int tx, int ty, std::uint32_t gates[4])
{
    RoadNetwork& network = _Map(0);
    const int n = std::max(m_options.streets, 3);
    const int spacing = m_options.spacing;
    // Towns repeat every pitch units; with the defaults, (15 - 1) * 70 + 2000 = 2980.
    const int pitch = (n - 1) * spacing + m_options.gap;
    const auto index = [n](int i, int j) { return static_cast<std::size_t>(j * n + i); };
    std::vector<std::uint32_t> junctions(static_cast<std::size_t>(n * n));
    for (int j = 0; j < n; ++j)
    {
        for (int i = 0; i < n; ++i)
        {
            junctions[index(i, j)] = network.AddJunction(
                {m_options.origin.x + tx * pitch + i * spacing + _Jitter(spacing / 5),
                 m_options.origin.y +
                     static_cast<std::uint32_t>(ty * pitch + j * spacing + _Jitter(spacing / 5))});
        }
    }
    // n / 2 is the middle street line; for n = 15, the gates sit at column or row 7.
    gates[0] = junctions[index(0, n / 2)];
    gates[1] = junctions[index(n - 1, n / 2)];
    gates[2] = junctions[index(n / 2, 0)];
    gates[3] = junctions[index(n / 2, n - 1)];

    // Every street of the grid, then some left out where both their junctions keep three streets
    // (never at a gate): the town stays in one piece without dead ends.
    struct Street
    {
        int i;
        int j;
        bool horizontal;
    };
    std::vector<Street> streets;
    // Corner junctions reach degree 2, edge junctions 3 and inner junctions 4. So only streets
    // between two inner junctions can be left out, and each removal keeps both ends at three
    // streets or more.
    std::vector<int> degree(junctions.size(), 0);
    for (int j = 0; j < n; ++j)
    {
        for (int i = 0; i < n; ++i)
        {
            for (bool horizontal : {true, false})
            {
                if ((horizontal && i + 1 < n) || (!horizontal && j + 1 < n))
                {
                    streets.push_back({i, j, horizontal});
                    ++degree[index(i, j)];
                    ++degree[horizontal ? index(i + 1, j) : index(i, j + 1)];
                }
            }
        }
    }
    for (const Street& street : streets)
    {
        const std::size_t a = index(street.i, street.j);
        const std::size_t b =
            street.horizontal ? index(street.i + 1, street.j) : index(street.i, street.j + 1);
        const bool gate = std::find(gates, gates + 4, junctions[a]) != gates + 4 ||
                          std::find(gates, gates + 4, junctions[b]) != gates + 4;
        // With missingStreets 4, about 4 in 100 of the eligible streets are left out.
        const bool leftOut = static_cast<int>(m_random() % 100) < m_options.missingStreets;
        if (leftOut && !gate && degree[a] > 3 && degree[b] > 3)
        {
            --degree[a];
            --degree[b];
            continue;
        }
        Road road;
        road.id = m_nextId++;
        road.from = junctions[a];
        road.to = junctions[b];
        road.flags = RoadFlags(0, 6, 30 + m_random() % 21);
        const int line = street.horizontal ? street.j : street.i;
        if (m_options.oneWayEvery > 0 && line % m_options.oneWayEvery == 1)
        {
            road.flags &= ~((line / m_options.oneWayEvery) % 2 == 0 ? kTravelAgainst : kTravelAlong);
        }
        // About one street in three gets its middle point moved sideways by up to spacing / 6,
        // which is 11 units at the default spacing.
        if (m_random() % 3 == 0)
        {
            // A bend off the middle, so that polylines have more than one segment.
            const velmarlib::geomath::GeoPoint from = network.Junction(road.from);
            const velmarlib::geomath::GeoPoint to = network.Junction(road.to);
            const int bend = _Jitter(spacing / 6);
            const velmarlib::geomath::GeoPoint middle{
                (from.x + to.x) / 2 + (street.horizontal ? 0 : bend),
                static_cast<std::uint32_t>(static_cast<int>((from.y + to.y) / 2) +
                                           (street.horizontal ? bend : 0))};
            road.points = {from, middle, to};
        }
        network.AddRoad(std::move(road));
    }
}

void TownNetwork::_AddChain(std::uint32_t from, std::uint32_t to, int level)
{
    RoadNetwork& network = _Map(0);
    const velmarlib::geomath::GeoPoint a = network.Junction(from);
    const velmarlib::geomath::GeoPoint b = network.Junction(to);
    // A chainRoads of 0 or less still gives one direct road between the gates.
    const int count = std::max(m_options.chainRoads, 1);
    std::uint32_t previous = from;
    for (int k = 1; k <= count; ++k)
    {
        std::uint32_t next = to;
        if (k < count)
        {
            // A junction along the way, a little to the side.
            const auto along = [&](std::int64_t p, std::int64_t q) { return p + (q - p) * k / count; };
            next = network.AddJunction({static_cast<std::int32_t>(along(a.x, b.x) + _Jitter(40)),
                                        static_cast<std::uint32_t>(along(a.y, b.y) + _Jitter(40))});
        }
        Road road;
        road.id = m_nextId++;
        road.from = previous;
        road.to = next;
        // Level-2 chain roads get 2 as the first flag argument and a third drawn from 100..130;
        // level-1 chain roads get 1 and 70..90.
        road.flags =
            level == 2 ? RoadFlags(2, 4, 100 + m_random() % 31) : RoadFlags(1, 4, 70 + m_random() % 21);
        road.level = static_cast<std::uint8_t>(level);
        network.AddRoad(std::move(road));
        previous = next;
    }
}

} // namespace tools::map_writer
