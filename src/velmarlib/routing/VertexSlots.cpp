/*
 * Numbers vertex keys with dense slots in the order they are first seen, and can keep each slot's
 * built edge list per direction, so a vertex's edges are built once until they are dropped.
 * Building runs _Begin, appends the edges, then calls _End; kept vertices are dropped when the
 * numbering is cleared, when keeping is changed, or when the kept count reaches its limit.
 */
#include "velmarlib/routing/VertexSlots.h"

namespace velmarlib::routing
{

// This lets Find pass the table's miss value on as the slot.
static_assert(KeyTable::kNone == kNoSlot);

std::uint32_t VertexSlots::Find(const VertexKey& key) const
{
    return m_table.Look(_Pack(key)).value;
}

std::uint32_t VertexSlots::SlotOf(const VertexKey& key)
{
    const std::uint64_t packed = _Pack(key);
    const KeyTable::Probe probe = m_table.Look(packed);
    if (probe.value != KeyTable::kNone)
    {
        return probe.value;
    }
    // The new slot is the key's index in m_keys.
    const auto slot = static_cast<std::uint32_t>(m_keys.size());
    m_table.Put(probe, packed, slot);
    m_keys.push_back(key);
    return slot;
}

void VertexSlots::Clear()
{
    m_keys.clear();
    m_table.Clear();
    // Kept vertices refer to slots, so they cannot outlive the numbering.
    DropVertices();
}

void VertexSlots::SetKeep(bool keep, std::size_t limit)
{
    m_keep = keep;
    m_keepLimit = limit;
    DropVertices();
}

void VertexSlots::DropVertices()
{
    for (std::vector<Kept>& kept : m_kept)
    {
        kept.clear();
    }
    m_keptEdges.clear();
    m_madeCount = 0;
}

bool VertexSlots::_Kept(int direction, std::uint32_t slot, SlotVertex& out)
{
    const std::vector<Kept>& kept = m_kept[static_cast<std::size_t>(direction)];
    // A made value of 0 marks a slot whose vertex has not been built in this direction.
    if (slot >= kept.size() || kept[slot].made == 0)
    {
        return false;
    }
    const Kept& vertex = kept[slot];
    out.level = vertex.level;
    out.edges = m_keptEdges.data() + vertex.first;
    out.relaxCount = vertex.relaxCount;
    out.stallCount = vertex.stallCount;
    return true;
}

std::size_t VertexSlots::_Begin()
{
    if (!m_keep)
    {
        m_scratch.clear();
        return 0;
    }
    // Reaching the limit drops every kept vertex before another one is built.
    if (m_madeCount >= m_keepLimit)
    {
        DropVertices();
    }
    return m_keptEdges.size();
}

bool VertexSlots::_End(int direction, std::uint32_t slot, std::size_t first, int level,
                       std::uint32_t relaxCount, std::uint32_t stallCount, SlotVertex& out)
{
    const std::vector<SlotEdge>& edges = _Edges();
    out.level = level;
    out.edges = edges.data() + first;
    out.relaxCount = relaxCount;
    out.stallCount = stallCount;
    if (m_keep)
    {
        std::vector<Kept>& kept = m_kept[static_cast<std::size_t>(direction)];
        if (kept.size() < m_keys.size())
        {
            // Sized to every slot numbered so far, including targets numbered while this vertex
            // was built.
            kept.resize(m_keys.size());
        }
        kept[slot] = Kept{static_cast<std::uint32_t>(first), relaxCount, stallCount,
                          static_cast<std::int8_t>(level), 1};
        ++m_madeCount;
    }
    return true;
}

bool VertexSlots::_FromRecord(int direction, std::uint32_t slot, std::uint32_t map, SlotVertex& out)
{
    const std::size_t first = _Begin();
    std::vector<SlotEdge>& edges = _Edges();
    // Relax edges come first, so the first relaxCount edges are relaxed and the next stallCount
    // serve the stall test; targets are numbered in the record's map and marked as overlay
    // vertices.
    for (const std::vector<RecordEdge>* list : {&m_record.relax, &m_record.stall})
    {
        for (const RecordEdge& edge : *list)
        {
            edges.push_back({SlotOf(VertexKey{map, edge.target}) | kOverlayTarget, edge.cost});
        }
    }
    return _End(direction, slot, first, m_record.level, static_cast<std::uint32_t>(m_record.relax.size()),
                static_cast<std::uint32_t>(m_record.stall.size()), out);
}

} // namespace velmarlib::routing
