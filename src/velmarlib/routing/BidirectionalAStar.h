#pragma once

#include "libs/common/debug/Log.h"
#include "velmarlib/routing/RoadCosts.h"
#include "velmarlib/routing/SearchRecords.h"
#include "velmarlib/routing/VertexSlots.h"

#include <algorithm>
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

    // The graph gives its vertex numbering (Slots()) and, through it, its vertices in the form the
    // search walks.
    explicit BidirectionalAStar(Graph& graph) : m_graph(graph), m_records(graph.Slots()) {}

    // Empties both directions for a new search.
    void Reset()
    {
        m_meeting = VertexKey{};
        m_best = kUnset;
        m_found = false;
        m_forward.queue.Clear();
        m_backward.queue.Clear();
        m_records.Clear();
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
            _Settle(m_forward, 0);
            return true;
        }
        if (nb > 0)
        {
            _Settle(m_backward, 1);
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
        Direction(SearchRecordStore& store, int direction) : records(store, direction) {}
        SearchRecordMap records;
        SearchQueue queue{records};
        PruneState prune;
    };

    void _Settle(Direction& side, int direction)
    {
        const std::uint32_t slot = side.queue.PopMin();
        SearchRecord* record = &m_records.At(direction, slot);
        ++m_settled;
        if (record->Key() > m_best)
        {
            side.queue.Clear(); // everything left costs more than the best connection known
            return;
        }
        std::uint32_t progress = 0;
        if (m_best == kUnset && m_estimate != 0)
        {
            progress = (record->Key() & 0xFFFFFF) * 90u / m_estimate;
        }
        else if (m_best != 0)
        {
            progress = (record->cost & 0xFFFFFF) * 90u / ((m_best & 0xFFFFFF) + 1);
        }
        if (static_cast<std::int32_t>(progress) > m_progress)
        {
            m_progress = static_cast<std::int32_t>(progress);
        }
        record->settled = 1;

        const SearchRecord& there = m_records.At(1 - direction, slot);
        if (there.present != 0 && record->stalledOrigin != 0)
        {
            return;
        }
        if (there.present != 0 && there.stalledOrigin == 0 && there.Key() == 0 &&
            AddCosts(there.cost, record->cost) <= m_best)
        {
            m_best = AddCosts(there.cost, record->cost);
            m_meeting = m_records.Slots().KeyOf(slot);
            m_found = true;
        }
        if (record->stalledOrigin != 0)
        {
            return;
        }
        const bool base = record->base != 0;
        const bool distanceMode = m_graph.GetMode() > 7;
        SlotVertex vertex;
        const bool fetched = !base && !distanceMode;
        if (fetched && !m_graph.Slots().Fetch(m_graph, direction, slot, vertex))
        {
            return; // a vertex the graph cannot deliver is a dead end
        }
        const int level = fetched ? vertex.level : (distanceMode ? 2 : 0);
        // In the distance modes every vertex counts as level 2, so the search ends with the first
        // meeting. In the exact modes a level-2 vertex is still expanded after a meeting: stopping
        // there loses the cheapest route whenever it climbs through more than one such vertex.
        if (m_found && level == 2 && distanceMode)
        {
            return;
        }
        PruneState& prune = side.prune;
        if (level != 0)
        {
            prune.smallest = std::min(prune.smallest, record->cost);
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
            if (prune.overlaySettled && record->cost > AddCosts(prune.smallest, kPruneMargin) &&
                prune.count > prune.mark + kPruneCount)
            {
                return;
            }
        }
        if (!fetched && !m_graph.Slots().Fetch(m_graph, direction, slot, vertex))
        {
            return;
        }
        m_records.Fit(); // the vertex's edges may have numbered new slots
        record = &m_records.At(direction, slot);
        const bool stalled = _CheckStall(direction, slot, *record, vertex);
        _Relax(direction, slot, *record, vertex, stalled, base, side.queue);
    }

    // Whether the settled vertex is reached more cheaply through one of its neighbours already
    // reached in this direction (the edges it could be entered by); such a vertex takes that cost.
    bool _CheckStall(int direction, std::uint32_t slot, SearchRecord& record, const SlotVertex& vertex)
    {
        bool stalled = false;
        for (const SlotEdge* edge = vertex.StallBegin(); edge != vertex.StallEnd(); ++edge)
        {
            const std::uint32_t target = edge->Slot();
            // A neighbour not reached (never present, or present with cost -1) has cost -1: the sum
            // saturates at -2, which no settled cost exceeds, so it needs no test of its own.
            const std::uint32_t through = AddCosts(m_records.At(direction, target).cost, edge->cost);
            if (through < record.cost)
            {
                if (target == m_records.Predecessor(direction, slot))
                {
                    LOG_INFO(common::debug::channels::RouteSearch,
                             "Stalling %u via previous node %u => edge weight inconsistency!") %
                        m_records.Slots().KeyOf(slot).id % m_records.Slots().KeyOf(target).id;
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

    void _Relax(int direction, std::uint32_t slot, const SearchRecord& record, const SlotVertex& vertex,
                bool stalled, bool base, SearchQueue& queue)
    {
        for (const SlotEdge* edge = vertex.RelaxBegin(); edge != vertex.RelaxEnd(); ++edge)
        {
            if (stalled && base && (edge->target & kOverlayTarget) != 0)
            {
                continue;
            }
            const std::uint32_t target = edge->Slot();
            const std::uint32_t total = AddCosts(edge->cost, record.cost);
            queue.PushOrDecrease(total, stalled ? 1 : 0, edge->target, slot);
            // Only a record made present has a cost other than -1.
            const SearchRecord& there = m_records.At(1 - direction, target);
            if (there.cost != kUnset && !stalled && there.stalledOrigin == 0 &&
                AddCosts(total, there.cost) < m_best)
            {
                m_best = AddCosts(total, there.cost);
            }
        }
    }

    Graph& m_graph;
    VertexKey m_meeting;
    std::uint32_t m_best = kUnset;
    bool m_found = false;
    SearchRecordStore m_records;
    Direction m_forward{m_records, 0};
    Direction m_backward{m_records, 1};
    std::int32_t m_progress = 0;
    std::uint32_t m_estimate = 0;
    std::uint64_t m_settled = 0;
};

} // namespace velmarlib::routing
