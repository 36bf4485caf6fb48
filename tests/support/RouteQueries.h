#pragma once

// Route queries on a one-map place (a grid city, a town network), four ways: our overlay graph and
// bidirectional search over the written archive, a plain Dijkstra over the same base graph held in
// arrays (stopping when the destination is settled), and Boost Graph Library's Dijkstra over the same
// arrays, as a full one-to-all run and set up for one-to-one queries.
// Shared by the routing benchmark and its small version among the tests.
#include "tools/map_writer/RoadMaps.h"
#include "velmarlib/routing/BidirectionalAStar.h"
#include "velmarlib/routing/OverlayGraph.h"
#include "velmarlib/routing/SearchRecords.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <boost/graph/dijkstra_shortest_paths_no_color_map.hpp>

#include <algorithm>
#include <cstdint>
#include <queue>
#include <random>
#include <utility>
#include <vector>

namespace test_support
{

constexpr std::uint32_t kNoRoute = 0xFFFFFFFFu;

using RoadPair = std::pair<tools::map_writer::DirectedRoad, tools::map_writer::DirectedRoad>;

// Directed roads of map 0 picked at random, fixed by the seed.
inline std::vector<RoadPair> RandomRoadPairs(const tools::map_writer::RoadMaps& city, int count,
                                             std::uint32_t seed)
{
    std::mt19937 random(seed);
    const std::uint32_t roads = city.Network(0).RoadCount();
    std::vector<RoadPair> pairs;
    for (int i = 0; i < count; ++i)
    {
        const tools::map_writer::DirectedRoad from{static_cast<std::uint32_t>(random() % roads),
                                                   random() % 2 == 0};
        const tools::map_writer::DirectedRoad to{static_cast<std::uint32_t>(random() % roads),
                                                 random() % 2 == 0};
        pairs.push_back({from, to});
    }
    return pairs;
}

inline std::uint32_t NodeOf(tools::map_writer::DirectedRoad road)
{
    return road.road * 2 + (road.against ? 1 : 0);
}

// The base graph of map 0 in one route mode, in compressed rows: node = 2 * road + direction.
class BaseGraphArrays
{
public:
    using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                             boost::property<boost::edge_weight_t, std::uint32_t>>;

    BaseGraphArrays(const tools::map_writer::RoadMaps& city, std::uint32_t mode)
    {
        const auto& network = city.Network(0);
        std::vector<tools::map_writer::RoadArc> arcs;
        for (std::uint32_t node = 0; node < network.RoadCount() * 2; ++node)
        {
            m_first.push_back(static_cast<std::uint32_t>(m_target.size()));
            network.Forward({node / 2, (node & 1) != 0}, mode, arcs);
            for (const auto& arc : arcs)
            {
                m_target.push_back(NodeOf(arc.to));
                m_cost.push_back(arc.cost);
            }
        }
        m_first.push_back(static_cast<std::uint32_t>(m_target.size()));
        m_dist.assign(NodeCount(), kNoRoute);
    }

    std::uint32_t NodeCount() const { return static_cast<std::uint32_t>(m_first.size() - 1); }
    std::size_t ArcCount() const { return m_target.size(); }
    // The rows: the arcs of node n are [FirstArc(n), FirstArc(n + 1)).
    std::uint32_t FirstArc(std::uint32_t node) const { return m_first[node]; }
    std::uint32_t ArcTarget(std::uint32_t arc) const { return m_target[arc]; }
    std::uint32_t ArcCost(std::uint32_t arc) const { return m_cost[arc]; }

    // The plain Dijkstra: the cost from `from` to `to`, or kNoRoute; `settled` counts settled nodes.
    std::uint32_t Cost(std::uint32_t from, std::uint32_t to, std::uint64_t* settled = nullptr)
    {
        std::uint32_t cost = kNoRoute;
        Costs(from, &to, &cost, 1, settled);
        return cost;
    }

    // The same to several nodes at once: it stops when all of them are settled (kNoRoute for those
    // never reached).
    void Costs(std::uint32_t from, const std::uint32_t* to, std::uint32_t* costs, std::size_t count,
               std::uint64_t* settled = nullptr)
    {
        using Item = std::pair<std::uint32_t, std::uint32_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
        m_dist[from] = 0;
        m_touched.push_back(from);
        heap.push({0, from});
        std::fill(costs, costs + count, kNoRoute);
        std::size_t left = count;
        while (!heap.empty() && left > 0)
        {
            const auto [cost, node] = heap.top();
            heap.pop();
            if (cost != m_dist[node])
                continue;
            if (settled != nullptr)
                ++*settled;
            for (std::size_t i = 0; i < count; ++i)
            {
                if (to[i] == node && costs[i] == kNoRoute)
                {
                    costs[i] = cost;
                    --left;
                }
            }
            for (std::uint32_t arc = m_first[node]; arc < m_first[node + 1]; ++arc)
            {
                const std::uint32_t total = velmarlib::routing::AddCosts(cost, m_cost[arc]);
                const std::uint32_t next = m_target[arc];
                if (total < m_dist[next])
                {
                    if (m_dist[next] == kNoRoute)
                        m_touched.push_back(next);
                    m_dist[next] = total;
                    heap.push({total, next});
                }
            }
        }
        for (std::uint32_t node : m_touched)
            m_dist[node] = kNoRoute;
        m_touched.clear();
    }

    BoostGraph MakeBoostGraph() const
    {
        BoostGraph graph(NodeCount());
        for (std::uint32_t node = 0; node < NodeCount(); ++node)
            for (std::uint32_t arc = m_first[node]; arc < m_first[node + 1]; ++arc)
                boost::add_edge(node, m_target[arc], m_cost[arc], graph);
        return graph;
    }

    // Boost's Dijkstra from `from` over the whole graph (it has no target to stop at); costs saturate
    // as ours do. `dist` holds NodeCount() entries.
    static void BoostRun(const BoostGraph& graph, std::uint32_t from, std::vector<std::uint32_t>& dist)
    {
        boost::dijkstra_shortest_paths(
            graph, from,
            boost::distance_map(
                boost::make_iterator_property_map(dist.data(), boost::get(boost::vertex_index, graph)))
                .distance_inf(kNoRoute)
                .distance_combine([](std::uint32_t x, std::uint32_t y)
                                  { return velmarlib::routing::AddCosts(x, y); }));
    }

private:
    std::vector<std::uint32_t> m_first;
    std::vector<std::uint32_t> m_target;
    std::vector<std::uint32_t> m_cost;
    std::vector<std::uint32_t> m_dist;
    std::vector<std::uint32_t> m_touched;
};

// Boost's Dijkstra set up for one query from one node to another, as a user of the library sets it up
// for that: the graph in compressed sparse rows, a visitor that stops the search when the destination
// is examined, and after each query only the distances it touched are reset (no run over every node).
class BoostOneToOne
{
public:
    explicit BoostOneToOne(const BaseGraphArrays& arrays)
        : m_graph(MakeGraph(arrays)), m_dist(arrays.NodeCount(), kNoRoute)
    {
    }

    // The cost from `from` to `to`, or kNoRoute; `examined` counts the nodes taken from the queue.
    std::uint32_t Cost(std::uint32_t from, std::uint32_t to, std::uint64_t* examined = nullptr)
    {
        std::uint64_t count = 0;
        m_dist[from] = 0;
        try
        {
            const auto index = boost::get(boost::vertex_index, m_graph);
            boost::dijkstra_shortest_paths_no_color_map_no_init(
                m_graph, from, boost::dummy_property_map(),
                boost::make_iterator_property_map(m_dist.data(), index), boost::get(&Arc::cost, m_graph),
                index, std::less<std::uint32_t>(),
                [](std::uint32_t x, std::uint32_t y) { return velmarlib::routing::AddCosts(x, y); }, kNoRoute,
                std::uint32_t{0}, StopAt(to, m_touched, count));
        }
        catch (const Reached&)
        {
        }
        const std::uint32_t cost = m_dist[to];
        // The start is the first node discovered: it is among the touched ones.
        for (const std::uint32_t node : m_touched)
            m_dist[node] = kNoRoute;
        m_touched.clear();
        if (examined != nullptr)
            *examined += count;
        return cost;
    }

private:
    struct Arc
    {
        std::uint32_t cost = 0;
    };
    using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, Arc,
                                                     boost::no_property, std::uint32_t, std::uint32_t>;

    // Thrown by the visitor: the destination is examined, its distance is final.
    struct Reached
    {
    };

    struct StopAt : boost::default_dijkstra_visitor
    {
        StopAt(std::uint32_t target, std::vector<std::uint32_t>& touched, std::uint64_t& examined)
            : target(target), touched(&touched), examined(&examined)
        {
        }

        std::uint32_t target;
        std::vector<std::uint32_t>* touched;
        std::uint64_t* examined;

        void discover_vertex(std::uint32_t node, const Graph&) const { touched->push_back(node); }
        void examine_vertex(std::uint32_t node, const Graph&) const
        {
            ++*examined;
            if (node == target)
                throw Reached{};
        }
    };

    static Graph MakeGraph(const BaseGraphArrays& arrays)
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> arcs;
        std::vector<Arc> costs;
        arcs.reserve(arrays.ArcCount());
        costs.reserve(arrays.ArcCount());
        for (std::uint32_t node = 0; node < arrays.NodeCount(); ++node)
            for (std::uint32_t arc = arrays.FirstArc(node); arc < arrays.FirstArc(node + 1); ++arc)
            {
                arcs.emplace_back(node, arrays.ArcTarget(arc));
                costs.push_back(Arc{arrays.ArcCost(arc)});
            }
        return Graph(boost::edges_are_sorted, arcs.begin(), arcs.end(), costs.begin(), arrays.NodeCount());
    }

    Graph m_graph;
    std::vector<std::uint32_t> m_dist;
    std::vector<std::uint32_t> m_touched;
};

// A point 15 units beside the middle of a straight, level or upright road (above a horizontal one, east of a
// vertical one), off the road but nearest to it.
inline velmarlib::geomath::GeoPoint PointBeside(const tools::map_writer::Road& road)
{
    const auto a = road.points.front();
    const auto b = road.points.back();
    velmarlib::geomath::GeoPoint point{(a.x + b.x) / 2, (a.y + b.y) / 2};
    if (a.y == b.y)
        point.y += 15;
    else
        point.x += 15;
    return point;
}

// The graph vertex of a directed road of map 0: its overlay vertex, or its base vertex (always in the
// modes from 8 on, whose graph is the base graph).
inline velmarlib::routing::VertexKey RoadVertex(const tools::map_writer::RoadMaps& city,
                                                tools::map_writer::DirectedRoad road, std::uint32_t mode)
{
    const auto& r = city.Network(0).GetRoad(road.road);
    const std::uint32_t base =
        r.id | velmarlib::routing::kBaseVertex | (road.against ? velmarlib::routing::kAgainst : 0);
    return velmarlib::routing::VertexKey{0, mode >= 8 ? base : city.VertexOf(0, road)};
}

// Our search from one directed road to another over the graph (reset first); kNoRoute when none.
inline std::uint32_t
SearchCost(const tools::map_writer::RoadMaps& city, velmarlib::routing::OverlayGraph& graph,
           velmarlib::routing::BidirectionalAStar<velmarlib::routing::OverlayGraph>& search,
           const RoadPair& pair, std::uint32_t mode, std::uint64_t* settled = nullptr)
{
    graph.ResetCurrent();
    search.Reset();
    search.AddSource(RoadVertex(city, pair.first, mode), 0);
    search.AddTarget(RoadVertex(city, pair.second, mode), 0);
    while (search.Step())
    {
    }
    if (settled != nullptr)
        *settled += search.SettledCount();
    return search.Found() ? search.BestTotal() : kNoRoute;
}

} // namespace test_support
