#pragma once

#include "libs/common/debug/Log.h"
#include "velmarlib/routing/RoadCosts.h"
#include "velmarlib/routing/SearchRecords.h"

#include <cstdint>

namespace velmarlib::routing
{

// The cheapest connection between seeded start vertices (forward) and destination vertices
// (backward) of a graph: a bidirectional Dijkstra (keys are costs, no estimate) that alternates by
// heap size, with stall detection and the pruning of base-level expansion once overlay vertices are
// reached. Costs are unsigned 32-bit sums that saturate below kUnset. The search runs on its
// caller's thread; Step is called until it returns false.
template <class Graph> class BidirectionalAStar
{
public:
    static constexpr std::uint32_t kPruneMargin = 6000;
    static constexpr std::uint32_t kPruneCount = 10000;

    explicit BidirectionalAStar(Graph& graph) : m_graph(graph) {}

    // Empties both directions for a new search.
    void Reset()
    {
        m_meeting = VertexKey{};
        m_best = kUnset;
        m_found = false;
        m_forward.queue.Clear();
        m_backward.queue.Clear();
        m_forward.records.Clear();
        m_backward.records.Clear();
        m_forward.prune = PruneState{};
        m_backward.prune = PruneState{};
        m_progress = 0;
        m_settled = 0;
    }

    void AddSource(const VertexKey& vertex, std::uint32_t cost)
    {
        m_forward.queue.PushOrDecrease(cost, 0, vertex, VertexKey{});
    }
    void AddTarget(const VertexKey& vertex, std::uint32_t cost)
    {
        m_backward.queue.PushOrDecrease(cost, 0, vertex, VertexKey{});
    }

    // Settles one vertex; false when both heaps are empty (the search is over).
    bool Step()
    {
        const std::size_t nf = m_forward.queue.Size();
        const std::size_t nb = m_backward.queue.Size();
        if (nf > 0 && (nb == 0 || nf <= nb))
        {
            _Settle(m_forward, m_backward.records, 0);
            return true;
        }
        if (nb > 0)
        {
            _Settle(m_backward, m_forward.records, 1);
            return true;
        }
        return false;
    }

    bool Found() const { return m_found; }
    const VertexKey& Meeting() const { return m_meeting; }
    std::uint32_t BestTotal() const { return m_best; }
    std::int32_t Progress() const { return m_progress; }
    void SetProgress(std::int32_t progress) { m_progress = progress; }
    void SetEstimate(std::uint32_t estimate) { m_estimate = estimate; }
    std::uint64_t SettledCount() const { return m_settled; }
    SearchRecordMap& ForwardRecords() { return m_forward.records; }
    SearchRecordMap& BackwardRecords() { return m_backward.records; }
    SearchQueue& ForwardQueue() { return m_forward.queue; }
    SearchQueue& BackwardQueue() { return m_backward.queue; }

private:
    struct Direction
    {
        SearchRecordMap records;
        SearchQueue queue{records};
        PruneState prune;
    };

    void _Settle(Direction& side, SearchRecordMap& other, int direction)
    {
        const VertexKey vertex = side.queue.PopMin();
        SearchRecord& record = *side.records.Find(vertex);
        ++m_settled;
        if (record.key > m_best)
        {
            side.queue.Clear(); // everything left costs more than the best connection known
            return;
        }
        std::uint32_t progress = 0;
        if (m_best == kUnset && m_estimate != 0)
        {
            progress = (record.key & 0xFFFFFF) * 90u / m_estimate;
        }
        else if (m_best != 0)
        {
            progress = (record.cost & 0xFFFFFF) * 90u / ((m_best & 0xFFFFFF) + 1);
        }
        if (static_cast<std::int32_t>(progress) > m_progress)
        {
            m_progress = static_cast<std::int32_t>(progress);
        }
        record.key = 0;

        const SearchRecord* there = other.Find(vertex);
        if (there != nullptr && record.stalledOrigin != 0)
        {
            return;
        }
        if (there != nullptr && there->stalledOrigin == 0 && there->key == 0 &&
            AddCosts(there->cost, record.cost) <= m_best)
        {
            m_best = AddCosts(there->cost, record.cost);
            m_meeting = vertex;
            m_found = true;
        }
        if (record.stalledOrigin != 0)
        {
            return;
        }
        auto* fetched = IsBaseVertex(vertex.id) || m_graph.GetMode() > 7
                            ? nullptr
                            : m_graph.GetVertex(direction, vertex.map, vertex.id);
        if (!IsBaseVertex(vertex.id) && m_graph.GetMode() <= 7 && fetched == nullptr)
        {
            return; // a vertex the graph cannot deliver is a dead end
        }
        const int level =
            fetched != nullptr ? m_graph.GetLevel(*fetched, vertex.id) : (m_graph.GetMode() > 7 ? 2 : 0);
        // In the distance modes every vertex counts as level 2, so the search ends with the first
        // meeting. In the exact modes a level-2 vertex is still expanded after a meeting: stopping
        // there loses the cheapest route whenever it climbs through more than one such vertex.
        if (m_found && level == 2 && m_graph.GetMode() > 7)
        {
            return;
        }
        PruneState& prune = side.prune;
        if (level != 0)
        {
            prune.smallest = std::min(prune.smallest, record.cost);
            if (!prune.overlaySettled)
            {
                prune.overlaySettled = true;
                prune.mark = prune.count;
            }
        }
        else
        {
            ++prune.count;
            // Pruning starts once an overlay vertex is settled; the margin saturates.
            if (prune.overlaySettled && record.cost > AddCosts(prune.smallest, kPruneMargin) &&
                prune.count > prune.mark + kPruneCount)
            {
                return;
            }
        }
        auto* current = m_graph.GetVertex(direction, vertex.map, vertex.id);
        if (current == nullptr)
        {
            return;
        }
        const bool stalled = _CheckStall(direction, vertex, record, *current, side.records);
        _Relax(direction, vertex, record, *current, stalled, side, other);
    }

    template <class Vertex>
    bool _CheckStall(int direction, const VertexKey& vertex, SearchRecord& record, Vertex& current,
                     SearchRecordMap& records)
    {
        bool stalled = false;
        for (std::size_t i = 0; i < current.EdgeCount(); ++i)
        {
            const std::uint32_t cost = m_graph.EdgeCost(1 - direction, current, i, vertex.map, vertex.id);
            if (cost == kNoCost)
            {
                continue;
            }
            const auto& edge = current.Edge(i);
            const VertexKey target{edge.targetMap, edge.target};
            const SearchRecord* neighbour = records.Find(target);
            if (neighbour == nullptr || neighbour->cost == kUnset)
            {
                continue;
            }
            const std::uint32_t through = AddCosts(neighbour->cost, cost);
            if (through < record.cost)
            {
                if (target == record.predecessor)
                {
                    LOG_INFO(common::debug::channels::RouteSearch,
                             "Stalling %u via previous node %u => edge weight inconsistency!") %
                        vertex.id % target.id;
                }
                else
                {
                    stalled = true;
                    record.cost = through;
                }
            }
        }
        return stalled;
    }

    template <class Vertex>
    void _Relax(int direction, const VertexKey& vertex, const SearchRecord& record, Vertex& current,
                bool stalled, Direction& side, SearchRecordMap& other)
    {
        for (std::size_t i = 0; i < current.EdgeCount(); ++i)
        {
            const std::uint32_t cost = m_graph.EdgeCost(direction, current, i, vertex.map, vertex.id);
            if (cost == kNoCost)
            {
                continue;
            }
            const auto& edge = current.Edge(i);
            const VertexKey target{edge.targetMap, edge.target};
            if (stalled && IsBaseVertex(vertex.id) && !IsBaseVertex(target.id))
            {
                continue;
            }
            const std::uint32_t total = AddCosts(cost, record.cost);
            side.queue.PushOrDecrease(total, stalled ? 1 : 0, target, vertex);
            const SearchRecord* there = other.Find(target);
            if (there != nullptr && there->cost != kUnset && !stalled && there->stalledOrigin == 0 &&
                AddCosts(total, there->cost) < m_best)
            {
                m_best = AddCosts(total, there->cost);
            }
        }
    }

    Graph& m_graph;
    VertexKey m_meeting;
    std::uint32_t m_best = kUnset;
    bool m_found = false;
    Direction m_forward;
    Direction m_backward;
    std::int32_t m_progress = 0;
    std::uint32_t m_estimate = 0;
    std::uint64_t m_settled = 0;
};

} // namespace velmarlib::routing
