#include "velmarlib/routing/VertexSlots.h"

#include <algorithm>

namespace velmarlib::routing
{

namespace
{

constexpr int kFirstTableBits = 10;

} // namespace

VertexSlots::VertexSlots()
    : m_table(std::size_t{1} << kFirstTableBits, Entry{0, kNoSlot}), m_shift(64 - kFirstTableBits)
{
}

std::uint32_t VertexSlots::Find(const VertexKey& key) const
{
    const std::uint64_t packed = _Pack(key);
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t i = _Home(packed);; i = (i + 1) & mask)
    {
        const Entry& entry = m_table[i];
        if (entry.slot == kNoSlot || entry.key == packed)
        {
            return entry.slot;
        }
    }
}

std::uint32_t VertexSlots::SlotOf(const VertexKey& key)
{
    const std::uint64_t packed = _Pack(key);
    const std::size_t mask = m_table.size() - 1;
    std::size_t i = _Home(packed);
    for (; m_table[i].slot != kNoSlot; i = (i + 1) & mask)
    {
        if (m_table[i].key == packed)
        {
            return m_table[i].slot;
        }
    }
    const auto slot = static_cast<std::uint32_t>(m_keys.size());
    m_table[i] = Entry{packed, slot};
    m_keys.push_back(key);
    if (m_keys.size() * 2 > m_table.size())
    {
        _Grow();
    }
    return slot;
}

void VertexSlots::_Grow()
{
    std::vector<Entry> table(m_table.size() * 2, Entry{0, kNoSlot});
    --m_shift;
    const std::size_t mask = table.size() - 1;
    for (const Entry& entry : m_table)
    {
        if (entry.slot == kNoSlot)
        {
            continue;
        }
        std::size_t i = _Home(entry.key);
        while (table[i].slot != kNoSlot)
        {
            i = (i + 1) & mask;
        }
        table[i] = entry;
    }
    m_table = std::move(table);
}

void VertexSlots::Clear()
{
    m_keys.clear();
    m_table.assign(std::size_t{1} << kFirstTableBits, Entry{0, kNoSlot});
    m_shift = 64 - kFirstTableBits;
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
