/*
 * Turns vertex ids into vertices for the route search. Overlay vertices are decoded from their
 * byte offset in the map's "ROUT" section, and base vertices are built by the base finder; the
 * foreign finder adds border edges when the vertex's flags select them. The result lives in one
 * current vertex that is reused only for the same key and direction, so each GetVertex call may
 * overwrite what the previous one returned. Under edge penalties the vertex also gets back edges
 * built from its neighbours' records, and _Penalties prices an edge from the penalty tables.
 */
#include "velmarlib/routing/OverlayGraph.h"

#include "libs/common/debug/Log.h"
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "velmarlib/routing/BaseNeighbourFinder.h"
#include "velmarlib/routing/ForeignNeighbourFinder.h"

#include <algorithm>
#include <set>

namespace velmarlib::routing
{

namespace
{

// The first copy of a record that runs across blocks, and the largest one tried (a record holds at
// most 4095 edges of at most 4588 bits and 65535 incoming ids: about 2.6 MB).
constexpr std::size_t kFirstRecordCopy = 16384;
// Copies double from the first size up to this one, so at most nine reads are tried, from 16 KiB
// to 4 MiB.
constexpr std::size_t kLastRecordCopy = std::size_t{4} << 20;
constexpr std::size_t kRecentRecordBlocks = 16;

} // namespace

// A nonzero c replaces b. The terms a, c and d count in units of 2^20, and the result is the
// largest term: with a 1, b 5 and c, d 0 it is 1048576.
std::uint32_t EdgePenalty::Value() const
{
    const std::uint32_t middle = c != 0 ? static_cast<std::uint32_t>(c) << 20 : b;
    return std::max({static_cast<std::uint32_t>(a) << 20, middle, static_cast<std::uint32_t>(d) << 20});
}

// The finders get the address of m_mode, so a later mode change reaches them.
OverlayGraph::OverlayGraph()
    : m_foreign(std::make_unique<ForeignNeighbourFinder>(&m_mode)),
      m_base(std::make_unique<BaseNeighbourFinder>(&m_mode))
{
}

OverlayGraph::~OverlayGraph() = default;

void OverlayGraph::SetFinders(std::unique_ptr<IBaseNeighbourFinder> base,
                              std::unique_ptr<IForeignNeighbourFinder> foreign)
{
    m_base = std::move(base);
    m_foreign = std::move(foreign);
}

void OverlayGraph::ResetCurrent()
{
    m_currentKey = VertexKey{};
}

// Bit 31 of the value is compared with the direction: when they agree, flag bit 2 is tested,
// otherwise bit 1. A value with bit 31 set tests bit 2 in a backward search and bit 1 in a forward
// one.
bool OverlayGraph::BorderSelects(std::uint32_t value, std::uint8_t borderFlags, int direction)
{
    const int along = (value >> 31) == static_cast<std::uint32_t>(direction) ? 2 : 1;
    return (borderFlags & along) != 0;
}

int OverlayGraph::GetLevel(const OverlayVertex& vertex, std::uint32_t id) const
{
    // Modes above 7 put every vertex at level 2; otherwise base ids are level 0.
    if (m_mode > 7)
    {
        return 2;
    }
    return IsBaseVertex(id) ? 0 : vertex.level;
}

data::map::ArchiveReadBuffer* OverlayGraph::_RoutingSection(std::uint32_t mapIndex)
{
    MapArchive* map = data::map::GetMap(mapIndex);
    if (map == nullptr)
    {
        return nullptr;
    }
    // There is one buffer per map index, made on first use. The result is null when the map is not
    // open or its section cannot be opened.
    if (m_sections.size() <= mapIndex)
    {
        m_sections.resize(mapIndex + 1);
    }
    std::unique_ptr<data::map::ArchiveReadBuffer>& section = m_sections[mapIndex];
    if (section == nullptr)
    {
        section = std::make_unique<data::map::ArchiveReadBuffer>();
        // A search reads records from the few blocks that hold the cells around it, back and forth.
        section->KeepRecentBlocks(kRecentRecordBlocks);
    }
    // A buffer stays attached to its section until it is opened on another or its archive closes.
    if (section->GetArchive() != map && !section->Open(map, data::map::SectionTag("ROUT")))
    {
        return nullptr;
    }
    return section.get();
}

template <class Decode>
bool OverlayGraph::_DecodeInMemory(data::map::ArchiveReadBuffer& section, std::uint32_t id, Decode&& decode)
{
    // Most records lie whole in the block the section exposes: they are decoded there.
    const char* bytes = section.ReadPointer();
    const char* end = section.ReadEnd();
    const std::size_t exposed = bytes != nullptr && bytes < end ? static_cast<std::size_t>(end - bytes) : 0;
    if (exposed > 0 && decode(bytes, exposed))
    {
        return true;
    }
    // One that runs on beyond the block is decoded from a copy of the bytes from its start on, taken
    // larger until it holds the record or the section ends.
    std::size_t held = exposed;
    // The copy starts at twice the exposed bytes or 16384, whichever is more. A false from decode
    // means the bytes did not hold the whole record.
    for (std::size_t size = std::max<std::size_t>(kFirstRecordCopy, 2 * exposed); size <= kLastRecordCopy;
         size *= 2)
    {
        // Each pass seeks back to the record's start because sgetn moved the position.
        if (section.pubseekpos(id) != std::streampos(id))
        {
            return false;
        }
        // m_recordCopy is reused for every record, so the bytes passed to decode hold only until
        // the next copy.
        m_recordCopy.resize(size);
        const auto got =
            static_cast<std::size_t>(section.sgetn(m_recordCopy.data(), static_cast<std::streamsize>(size)));
        if (got <= held)
        {
            return false; // nothing beyond what was tried already
        }
        if (decode(m_recordCopy.data(), got))
        {
            return true;
        }
        // A short read means the section has ended, so a larger copy would add nothing.
        if (got < size)
        {
            return false;
        }
        held = got;
    }
    return false;
}

bool OverlayGraph::_Decode(OverlayVertex& vertex, std::uint32_t mapIndex, std::uint32_t id, bool withVias)
{
    data::map::ArchiveReadBuffer* section = _RoutingSection(mapIndex);
    // The id is the record's byte offset in the section; a failed seek means there is no such
    // record.
    if (section == nullptr || section->pubseekpos(id) != std::streampos(id))
    {
        return false;
    }
    // What memory cannot give is read through the stream, which also decides a record cut short.
    if (_DecodeInMemory(*section, id,
                        [&](const char* bytes, std::size_t size)
                        { return vertex.ReadFrom(bytes, size, mapIndex, withVias); }) ||
        (section->pubseekpos(id) == std::streampos(id) && vertex.ReadFrom(*section, mapIndex, withVias)))
    {
        ++m_decoded;
        return true;
    }
    return false;
}

bool OverlayGraph::FetchSearchEdges(int direction, std::uint32_t mapIndex, std::uint32_t id,
                                    RecordSearchEdges& out)
{
    // This path decodes only the edges a search needs and adds no base, border or back edges. So
    // it declines base vertices, calls while _NoPenalties is false, records unusable in this mode,
    // and vertices whose border edges apply in this direction.
    if (IsBaseVertex(id) || !_NoPenalties())
    {
        return false;
    }
    data::map::ArchiveReadBuffer* section = _RoutingSection(mapIndex);
    const int slot = static_cast<int>(m_mode & 7);
    if (section == nullptr || section->pubseekpos(id) != std::streampos(id) ||
        !_DecodeInMemory(*section, id,
                         [&](const char* bytes, std::size_t size)
                         { return DecodeSearchEdges(bytes, size, slot, direction, out); }) ||
        !out.usable || BorderSelects(out.value, out.borderFlags, direction))
    {
        return false;
    }
    ++m_decoded;
    if (m_mode > 7)
    {
        out.level = 2;
    }
    return true;
}

bool OverlayGraph::ReadVertex(OverlayVertex& vertex, std::uint32_t mapIndex, std::uint32_t id)
{
    if (!_Decode(vertex, mapIndex, id, true))
    {
        LOG_ERROR(common::debug::channels::RouteSearch, "Cannot read the vertex %u") % id;
        return false;
    }
    return true;
}

// Vertices are held by unique_ptr, so pointers handed out stay valid as the cache grows. A failed
// read is not cached and is tried again on the next call.
bool OverlayGraph::CacheReadVertex(OverlayVertex*& out, std::uint32_t mapIndex, std::uint32_t id)
{
    const VertexKey key{mapIndex, id};
    const auto found = m_cache.find(key);
    if (found != m_cache.end())
    {
        out = found->second.get();
        return true;
    }
    auto vertex = std::make_unique<OverlayVertex>();
    if (!ReadVertex(*vertex, mapIndex, id))
    {
        return false;
    }
    out = vertex.get();
    m_cache.emplace(key, std::move(vertex));
    return true;
}

OverlayVertex* OverlayGraph::GetVertex(int direction, std::uint32_t mapIndex, std::uint32_t id)
{
    const VertexKey key{mapIndex, id};
    // The border edges of a vertex depend on the search direction, so the current vertex is only
    // reused for the direction it was made for.
    if (key == m_currentKey && direction == m_currentDirection)
    {
        return &m_current;
    }
    m_currentDirection = direction;
    // The key is cleared before rebuilding, so a failed build leaves nothing that a later call
    // would reuse.
    m_currentKey = VertexKey{};
    if (IsBaseVertex(id))
    {
        m_current.Clear();
        m_current.value = id & ~kBaseVertex;
        m_base->FillBaseSync(mapIndex, m_current, direction);
        if (BorderSelects(m_current, direction))
        {
            m_foreign->Fill(mapIndex, m_current, direction);
        }
    }
    else
    {
        if (!_Decode(m_current, mapIndex, id, m_decodeVias))
        {
            LOG_ERROR(common::debug::channels::RouteSearch, "Cannot read the vertex %u") % id;
            return nullptr;
        }
        if (BorderSelects(m_current, direction))
        {
            m_foreign->Fill(mapIndex, m_current, direction);
        }
        const int slot = static_cast<int>(m_mode & 7);
        // An overlay vertex with no edges, or with cost -1 in the current slot on every edge, gets
        // base edges instead, at level 0.
        const bool usable = std::any_of(m_current.edges.begin(), m_current.edges.end(),
                                        [slot](const OverlayEdge& edge) { return edge.costs[slot] != -1; });
        if (!usable)
        {
            m_base->FillBaseSync(mapIndex, m_current, direction);
            m_current.level = 0;
        }
        // Back edges matter only for edge penalties, which modes 8 and above skip, and only for
        // vertices that have an entry in edgePenalties.
        if (m_mode < 8 && edgePenalties.count(key) != 0 && !_ResolveBackEdges(m_current, mapIndex, id))
        {
            return nullptr;
        }
    }
    m_currentKey = key;
    return &m_current;
}

void OverlayGraph::SetKeepVertices(bool keep, std::size_t limit)
{
    m_slots.SetKeep(keep, limit);
    ResetCurrent();
}

void OverlayGraph::_DropVertices()
{
    m_slots.DropVertices();
    ResetCurrent();
}

bool OverlayGraph::_ResolveBackEdges(OverlayVertex& vertex, std::uint32_t mapIndex, std::uint32_t id)
{
    // Extra edges that are already present are taken as resolved.
    if (!vertex.extraEdges.empty())
    {
        return true;
    }
    // A set reads each via vertex once, however many edges name it.
    std::set<std::uint32_t> vias;
    for (const OverlayEdge& edge : vertex.edges)
    {
        if (edge.viaCount == -1)
        {
            vias.insert(edge.via);
        }
    }
    for (std::uint32_t via : vias)
    {
        // One missing back edge fails the whole vertex, and GetVertex then returns null.
        if (!_FindBackEdge(vertex, mapIndex, via, id))
        {
            return false;
        }
    }
    const std::vector<std::uint32_t> incoming = vertex.incoming;
    for (std::uint32_t other : incoming)
    {
        if (!_FindBackEdge(vertex, mapIndex, other, id))
        {
            return false;
        }
    }
    // Back edges come from vertices of the same map, so they all take mapIndex.
    for (OverlayEdge& edge : vertex.extraEdges)
    {
        edge.targetMap = mapIndex;
    }
    return true;
}

bool OverlayGraph::_FindBackEdge(OverlayVertex& source, std::uint32_t mapIndex, std::uint32_t other,
                                 std::uint32_t sourceId)
{
    OverlayVertex temporary;
    OverlayVertex* vertex = &temporary;
    // With the cache on, the neighbour stays cached for later vertices; otherwise it is decoded
    // into a temporary. A failed read finds no edges.
    const bool read =
        m_useCache ? CacheReadVertex(vertex, mapIndex, other) : ReadVertex(temporary, mapIndex, other);
    bool found = false;
    for (std::size_t i = 0; read && i < vertex->edges.size(); ++i)
    {
        const OverlayEdge& edge = vertex->edges[i];
        if (edge.target != sourceId)
        {
            continue;
        }
        OverlayEdge reverse = edge;
        reverse.target = other;
        // The direction bits swap: 1 becomes 2, 2 becomes 1, and 3 stays 3.
        reverse.directionBits =
            static_cast<std::uint16_t>((edge.directionBits & 1) << 1 | (edge.directionBits >> 1 & 1));
        // Records which edge of the neighbour this reverses: its index in the low 16 bits, which
        // _Penalties reads back, with the neighbour's level above them. Edge 5 of a level-1 vertex
        // gives 65541.
        reverse.backReference = static_cast<std::uint32_t>(i) + vertex->level * 65536u;
        source.extraEdges.push_back(std::move(reverse));
        found = true;
    }
    if (!found)
    {
        LOG_ERROR(common::debug::channels::RouteSearch, "Cannot find backedge from vertex %u to vertex %u") %
            other % sourceId;
    }
    return found;
}

std::uint32_t OverlayGraph::_PenaltyValue(std::uint32_t stored)
{
    // A value with either of the top two bits set counts as a flat 0x100000, the 2^20 unit
    // EdgePenalty uses; others keep their low 22 bits. 0x80000005 gives 0x100000, and 0x123 gives
    // 0x123.
    return (stored & 0xC0000000u) != 0 ? 0x100000u : (stored & 0x3FFFFFu);
}

std::uint32_t OverlayGraph::_Penalties(int direction, const OverlayEdge& edge, std::size_t edgeIndex,
                                       std::uint32_t currentMap, std::uint32_t currentId) const
{
    std::uint32_t extra = 0;
    // The vertex penalty belongs to the current vertex in a forward search and to the edge's
    // target in a backward one.
    const VertexKey entering =
        direction == 0 ? VertexKey{currentMap, currentId} : VertexKey{edge.targetMap, edge.target};
    if (IsBaseVertex(entering.id))
    {
        // The base table ignores bits 29 and 30 of the id.
        const auto found = basePenalties.find(VertexKey{entering.map, entering.id & ~0x60000000u});
        if (found != basePenalties.end())
        {
            extra = _PenaltyValue(found->second);
        }
    }
    else
    {
        const auto found = overlayPenalties.find(entering);
        if (found != overlayPenalties.end())
        {
            extra = _PenaltyValue(found->second);
        }
    }
    if (!IsBaseVertex(currentId))
    {
        // Edge penalties are keyed by the vertex whose list holds the edge. For a back edge that
        // is the target, with the index from the low 16 bits of backReference; otherwise it is the
        // current vertex with this edge's own index.
        const bool reverse = edge.backReference != 0;
        const VertexKey owner =
            reverse ? VertexKey{edge.targetMap, edge.target} : VertexKey{currentMap, currentId};
        const auto index = static_cast<std::uint16_t>(reverse ? edge.backReference & 0xFFFF : edgeIndex);
        const auto records = edgePenalties.find(owner);
        if (records != edgePenalties.end())
        {
            const auto record = records->second.find(index);
            if (record != records->second.end())
            {
                // The edge penalty adds to the vertex penalty found above.
                extra += record->second.Value();
            }
        }
    }
    return extra;
}

} // namespace velmarlib::routing
