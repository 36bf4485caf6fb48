#pragma once

#include "velmarlib/routing/KeyTable.h"
#include "velmarlib/routing/RecordEdges.h"
#include "velmarlib/routing/RoadCosts.h"
#include "velmarlib/routing/VertexKey.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmarlib::routing
{

constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
// Set in a SlotEdge's target when the target is an overlay vertex.
constexpr std::uint32_t kOverlayTarget = 0x80000000u;

// An edge as one direction of a search walks it: the target's slot and the edge's cost for the
// direction it is listed for.
struct SlotEdge
{
    std::uint32_t target;
    std::uint32_t cost;
    std::uint32_t Slot() const { return target & ~kOverlayTarget; }
};

// A vertex as one direction of a search walks it: its level (the graph's GetLevel), the edges it
// relaxes (those usable in its direction) and then the edges its stall test looks along (usable in
// the other direction), each run in the order of the vertex's own and extra edges. Edges that cannot
// be taken (cost -1) are left out.
struct SlotVertex
{
    int level = 0;
    const SlotEdge* edges = nullptr;
    std::uint32_t relaxCount = 0;
    std::uint32_t stallCount = 0;
    const SlotEdge* RelaxBegin() const { return edges; }
    const SlotEdge* RelaxEnd() const { return edges + relaxCount; }
    const SlotEdge* StallBegin() const { return edges + relaxCount; }
    const SlotEdge* StallEnd() const { return edges + relaxCount + stallCount; }
};

// Numbers a graph's vertices densely as they become known: one slot per (map index, vertex id), kept
// until the search over the graph restarts it between two searches, so that a search finds its
// records by slot instead of by hashing. Per slot and search direction it can keep the vertex in the
// compact form a search walks, made once from the graph's vertex with the costs the graph gives its
// edges. A numbering belongs to its graph's thread and serves one search at a time.
class VertexSlots
{
public:
    // The slot of the key, numbered now when it has none.
    std::uint32_t SlotOf(const VertexKey& key);
    // The slot of the key; kNoSlot when it has none.
    std::uint32_t Find(const VertexKey& key) const;
    const VertexKey& KeyOf(std::uint32_t slot) const { return m_keys[slot]; }
    std::uint32_t Count() const { return static_cast<std::uint32_t>(m_keys.size()); }

    // Whether made vertices are kept; beyond `limit` of them all are dropped and made again.
    void SetKeep(bool keep, std::size_t limit);
    bool Keeps() const { return m_keep; }
    // Drops the kept vertices (the numbering stays).
    void DropVertices();
    // Forgets the numbering and the kept vertices; only while no search holds records by slot.
    void Clear();

    // The vertex of the slot for the search direction (0 forward, 1 backward): the kept one, or one
    // made from the graph's GetVertex, GetLevel and EdgeCost (or, where the graph can, straight from
    // its record: FetchSearchEdges); false when the graph cannot deliver it. What `out` points to
    // stays valid until the next Fetch or drop.
    template <class Graph> bool Fetch(Graph& graph, int direction, std::uint32_t slot, SlotVertex& out)
    {
        if (m_keep && _Kept(direction, slot, out))
        {
            return true;
        }
        const VertexKey key = m_keys[slot]; // SlotOf below may move the keys
        if constexpr (requires { graph.FetchSearchEdges(direction, key.map, key.id, m_record); })
        {
            if (graph.FetchSearchEdges(direction, key.map, key.id, m_record))
            {
                return _FromRecord(direction, slot, key.map, out);
            }
        }
        auto* vertex = graph.GetVertex(direction, key.map, key.id);
        if (vertex == nullptr)
        {
            return false;
        }
        const std::size_t first = _Begin();
        std::uint32_t counts[2] = {};
        for (int pass = 0; pass < 2; ++pass)
        {
            const int costDirection = pass == 0 ? direction : 1 - direction;
            for (std::size_t i = 0; i < vertex->EdgeCount(); ++i)
            {
                const std::uint32_t cost = graph.EdgeCost(costDirection, *vertex, i, key.map, key.id);
                if (cost == kNoCost)
                {
                    continue;
                }
                const auto& edge = vertex->Edge(i);
                const VertexKey target{edge.targetMap, edge.target};
                _Edges().push_back({SlotOf(target) | (IsBaseVertex(edge.target) ? 0 : kOverlayTarget), cost});
                ++counts[pass];
            }
        }
        return _End(direction, slot, first, graph.GetLevel(*vertex, key.id), counts[0], counts[1], out);
    }

private:
    struct Kept
    {
        std::uint32_t first = 0;
        std::uint32_t relaxCount = 0;
        std::uint32_t stallCount = 0;
        std::int8_t level = 0;
        std::uint8_t made = 0;
    };
    static std::uint64_t _Pack(const VertexKey& key) { return std::uint64_t{key.map} << 32 | key.id; }
    bool _Kept(int direction, std::uint32_t slot, SlotVertex& out);
    std::vector<SlotEdge>& _Edges() { return m_keep ? m_keptEdges : m_scratch; }
    // Where the edges of the vertex being made begin (dropping the kept ones first when full).
    std::size_t _Begin();
    bool _End(int direction, std::uint32_t slot, std::size_t first, int level, std::uint32_t relaxCount,
              std::uint32_t stallCount, SlotVertex& out);
    // Makes the vertex of the slot from the record edges just fetched (all in the map, all overlay).
    bool _FromRecord(int direction, std::uint32_t slot, std::uint32_t map, SlotVertex& out);

    // 16,384 entries from the start: a search between two towns numbers some thousands of vertices,
    // and a new graph's first search would otherwise rehash the table at every doubling.
    static constexpr int kFirstTableBits = 14;

    std::vector<VertexKey> m_keys;
    KeyTable m_table{kFirstTableBits}; // to the slot
    bool m_keep = false;
    std::size_t m_keepLimit = 0;
    std::size_t m_madeCount = 0;
    std::array<std::vector<Kept>, 2> m_kept; // per direction, by slot
    std::vector<SlotEdge> m_keptEdges;
    std::vector<SlotEdge> m_scratch; // the edges of a vertex that is not kept
    RecordSearchEdges m_record;      // the record edges of the vertex being made
};

} // namespace velmarlib::routing
