#pragma once

// A plain Dijkstra over the base graph of written places, grid cities and town networks (the road
// networks our writer made the maps from, with the border crossings between maps): the cost of the
// cheapest way from one directed road to another, counting every road travelled before the
// destination.
#include "tools/map_writer/RoadMaps.h"
#include "velmarlib/routing/SearchRecords.h"

#include <cstdint>
#include <queue>
#include <unordered_map>
#include <vector>

namespace test_support
{

struct OracleNode
{
    int map = 0;
    tools::map_writer::DirectedRoad road;
    bool operator==(const OracleNode&) const = default;
};

class RouteOracle
{
public:
    static constexpr std::uint32_t kUnreachable = 0xFFFFFFFFu;

    RouteOracle(const tools::map_writer::RoadMaps& city, std::uint32_t mode) : m_city(city), m_mode(mode)
    {
        for (const auto& arc : city.BorderArcs())
            m_border[Key({arc.fromMap, arc.from})].push_back(Key({arc.toMap, arc.to}));
    }

    // The costs from `from` to every node (kUnreachable where it cannot go); computed once per start.
    std::uint32_t Cost(const OracleNode& from, const OracleNode& to)
    {
        if (!(from == m_start) || m_dist.empty())
            _Run(from);
        const auto found = m_dist.find(Key(to));
        return found == m_dist.end() ? kUnreachable : found->second;
    }

private:
    static std::uint64_t Key(const OracleNode& node)
    {
        return static_cast<std::uint64_t>(node.map) << 40 | static_cast<std::uint64_t>(node.road.road) << 1 |
               (node.road.against ? 1 : 0);
    }

    void _Run(const OracleNode& from)
    {
        m_start = from;
        m_dist.clear();
        using Item = std::pair<std::uint32_t, std::uint64_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
        m_dist[Key(from)] = 0;
        heap.push({0, Key(from)});
        std::vector<tools::map_writer::RoadArc> arcs;
        while (!heap.empty())
        {
            // Named values, not a structured binding: the lambda below captures them, which clang 14 refuses
            // for bindings.
            const std::uint32_t cost = heap.top().first;
            const std::uint64_t key = heap.top().second;
            heap.pop();
            if (cost != m_dist[key])
                continue;
            const int map = static_cast<int>(key >> 40);
            const tools::map_writer::DirectedRoad road{
                static_cast<std::uint32_t>((key & 0xFFFFFFFFFFull) >> 1), (key & 1) != 0};
            const auto relax = [&](std::uint64_t next, std::uint32_t arcCost)
            {
                const std::uint32_t total = velmarlib::routing::AddCosts(cost, arcCost);
                const auto found = m_dist.find(next);
                if (found == m_dist.end() || total < found->second)
                {
                    m_dist[next] = total;
                    heap.push({total, next});
                }
            };
            m_city.Network(map).Forward(road, m_mode, arcs);
            for (const auto& arc : arcs)
                relax(Key({map, arc.to}), arc.cost);
            const auto border = m_border.find(key);
            if (border != m_border.end())
                for (std::uint64_t next : border->second)
                    relax(next, tools::map_writer::RoadMaps::kBorderCost);
        }
    }

    const tools::map_writer::RoadMaps& m_city;
    std::uint32_t m_mode;
    OracleNode m_start;
    std::unordered_map<std::uint64_t, std::uint32_t> m_dist;
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> m_border;
};

} // namespace test_support
