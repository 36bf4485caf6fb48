#pragma once

#include "libs/data/map/ArchiveReadBuffer.h"
#include "velmarlib/routing/NeighbourFinders.h"
#include "velmarlib/routing/OverlayVertex.h"
#include "velmarlib/routing/RecordEdges.h"
#include "velmarlib/routing/VertexKey.h"
#include "velmarlib/routing/VertexSlots.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace velmarlib::routing
{

// A per-edge penalty record; its penalty is the largest of a << 20, (c << 20 when c is non-zero,
// else b) and d << 20.
struct EdgePenalty
{
    std::uint16_t a = 0;
    std::uint32_t b = 0;
    std::uint16_t c = 0;
    std::uint16_t d = 0;
    std::uint32_t Value() const;
};

// The routing graph of the open maps: overlay vertices decoded from each map's routing section,
// base vertices made from road elements by the base neighbour finder, edges across borders by the
// foreign one. One current vertex is kept (reused while the same key is asked again); decoded
// vertices may be cached for the reverse-edge search. Its vertices are numbered in slots, and a
// search may have them kept in the compact form it walks (SetKeepVertices). A graph belongs to one
// thread.
class OverlayGraph
{
public:
    OverlayGraph();
    ~OverlayGraph();
    OverlayGraph(const OverlayGraph&) = delete;
    OverlayGraph& operator=(const OverlayGraph&) = delete;

    // Replaces the neighbour finders (the defaults read the open maps).
    void SetFinders(std::unique_ptr<IBaseNeighbourFinder> base,
                    std::unique_ptr<IForeignNeighbourFinder> foreign);
    IBaseNeighbourFinder& BaseFinder() { return *m_base; }
    IForeignNeighbourFinder& ForeignFinder() { return *m_foreign; }

    // Route mode 0-11: the cost slot is mode & 7; modes 8 and above use base vertices only.
    void SetMode(std::uint32_t mode)
    {
        if (mode != m_mode)
            _DropVertices();
        m_mode = mode;
    }
    std::uint32_t GetMode() const { return m_mode; }
    const std::uint32_t* ModePointer() const { return &m_mode; }

    // The current vertex set to the key (direction 0 forward, 1 backward); null when an overlay
    // record cannot be read or a reverse edge is missing.
    OverlayVertex* GetVertex(int direction, std::uint32_t mapIndex, std::uint32_t id);
    // The edges a search walks of an overlay vertex whose record is all it has in this direction and
    // mode (a usable edge, no border edges, no penalties), decoded straight from the record; their
    // costs and order are those GetVertex and EdgeCost give. The current vertex is left alone. False
    // when the vertex needs GetVertex (a base vertex, any other case, or a record that cannot be read
    // from memory).
    bool FetchSearchEdges(int direction, std::uint32_t mapIndex, std::uint32_t id, RecordSearchEdges& out);
    // Forgets the current vertex (the key becomes (0, -1)).
    void ResetCurrent();
    const VertexKey& CurrentKey() const { return m_currentKey; }

    // Decodes a record of the map's routing section ("Cannot read the vertex %u" logged on failure).
    bool ReadVertex(OverlayVertex& vertex, std::uint32_t mapIndex, std::uint32_t id);
    // The cached vertex, read and cached on a miss.
    bool CacheReadVertex(OverlayVertex*& out, std::uint32_t mapIndex, std::uint32_t id);
    void SetUseCache(bool use) { m_useCache = use; }
    // Whether GetVertex decodes via lists (unpacking needs them, searching does not). The current
    // vertex is made anew after a change; kept vertices hold no via lists and stay.
    void SetDecodeVias(bool decode)
    {
        if (decode != m_decodeVias)
            ResetCurrent();
        m_decodeVias = decode;
    }
    // Whether the vertices a search walks are kept, once made for a direction and the mode, in the
    // compact form of the slots (edge costs included) instead of being decoded and filled anew; at
    // most `limit` vertices are kept.
    void SetKeepVertices(bool keep, std::size_t limit = 1u << 20);
    void ClearKeptVertices() { _DropVertices(); }
    // The numbering of the vertices and the kept compact vertices, for the search.
    VertexSlots& Slots() { return m_slots; }

    // The cost of the vertex's edge at index (own edges, then extra edges) for the search direction,
    // with the penalties of the tables; kNoCost when it cannot be taken.
    std::uint32_t EdgeCost(int direction, const OverlayVertex& vertex, std::size_t edgeIndex,
                           std::uint32_t currentMap, std::uint32_t currentId) const
    {
        const OverlayEdge& edge = edgeIndex < vertex.edges.size()
                                      ? vertex.edges[edgeIndex]
                                      : vertex.extraEdges[edgeIndex - vertex.edges.size()];
        if ((edge.directionBits & (direction == 0 ? 1 : 2)) == 0)
        {
            return kNoCost;
        }
        // The penalty tables are empty unless a caller fills them; most searches then skip their lookups.
        const std::uint32_t extra =
            m_mode < 8 && !_NoPenalties() ? _Penalties(direction, edge, edgeIndex, currentMap, currentId) : 0;
        const std::int32_t slot = edge.costs[m_mode & 7];
        const std::uint32_t cost = static_cast<std::uint32_t>(slot) + extra;
        return cost < extra || (extra == 0 && slot == -1) ? kNoCost : cost;
    }
    // 2 in modes above 7, 0 for base vertices, otherwise the vertex's level.
    int GetLevel(const OverlayVertex& vertex, std::uint32_t id) const;
    // Whether the vertex's border flags ask for the foreign finder in this direction.
    static bool BorderSelects(const OverlayVertex& vertex, int direction)
    {
        return BorderSelects(vertex.value, vertex.borderFlags, direction);
    }
    static bool BorderSelects(std::uint32_t value, std::uint8_t borderFlags, int direction);

    // The penalty tables; empty unless a caller fills them. Kept vertices carry the costs of the
    // tables as they were when the vertex was made: fill them before searching, or clear the kept
    // vertices after changing them.
    std::unordered_map<VertexKey, std::uint32_t, VertexKeyHash> overlayPenalties;
    std::unordered_map<VertexKey, std::uint32_t, VertexKeyHash> basePenalties;
    std::unordered_map<VertexKey, std::map<std::uint16_t, EdgePenalty>, VertexKeyHash> edgePenalties;

    // Counts for statistics and tests.
    std::uint64_t VerticesDecoded() const { return m_decoded; }

private:
    bool _FindBackEdge(OverlayVertex& source, std::uint32_t mapIndex, std::uint32_t other,
                       std::uint32_t sourceId);
    bool _ResolveBackEdges(OverlayVertex& vertex, std::uint32_t mapIndex, std::uint32_t id);
    data::map::ArchiveReadBuffer* _RoutingSection(std::uint32_t mapIndex);
    // Decodes the record of the id from the map's routing section (counted in VerticesDecoded).
    bool _Decode(OverlayVertex& vertex, std::uint32_t mapIndex, std::uint32_t id, bool withVias);
    // Runs decode(bytes, size) over the section's bytes from the record on, which the section stands
    // at: the block it exposes, or for a record that runs on beyond that block, copies of ever more
    // of the section. False when no bytes in memory hold the whole record (the stream decoder then
    // reads it, or finds it cut short); the section's position is then undefined.
    template <class Decode>
    bool _DecodeInMemory(data::map::ArchiveReadBuffer& section, std::uint32_t id, Decode&& decode);
    bool _NoPenalties() const
    {
        return overlayPenalties.empty() && basePenalties.empty() && edgePenalties.empty();
    }
    static std::uint32_t _PenaltyValue(std::uint32_t stored);
    // What the penalty tables add to an edge's cost.
    std::uint32_t _Penalties(int direction, const OverlayEdge& edge, std::size_t edgeIndex,
                             std::uint32_t currentMap, std::uint32_t currentId) const;
    // Drops the kept vertices and the current one: what was made for the old settings is not handed
    // out again.
    void _DropVertices();

    OverlayVertex m_current;
    VertexKey m_currentKey;
    int m_currentDirection = 0; // border edges are made for one search direction
    std::uint32_t m_mode = 0;
    std::unordered_map<VertexKey, std::unique_ptr<OverlayVertex>, VertexKeyHash> m_cache;
    bool m_useCache = false;
    bool m_decodeVias = true;
    std::unique_ptr<IForeignNeighbourFinder> m_foreign;
    std::unique_ptr<IBaseNeighbourFinder> m_base;
    std::vector<std::unique_ptr<data::map::ArchiveReadBuffer>> m_sections; // per map index
    std::vector<char> m_recordCopy;                                        // a record that runs across blocks
    VertexSlots m_slots;
    std::uint64_t m_decoded = 0;
};

} // namespace velmarlib::routing
