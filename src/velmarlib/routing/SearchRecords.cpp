/*
 * Keeps both directions' search records per vertex slot, with one binary heap per direction over
 * them. VertexSlots numbers the slots, so every lookup first finds or numbers the slot and then
 * calls Fit before touching a record; _Place keeps each record's heapIndex current, and a stale
 * index is recognised by the slot stored at that heap position.
 */
#include "velmarlib/routing/SearchRecords.h"

namespace velmarlib::routing
{

void SearchRecordStore::Clear(std::uint32_t renumberAt)
{
    // Past the limit the numbering restarts and the record memory is released by swapping, so the
    // loop below finds nothing to reset.
    if (m_slots.Count() > renumberAt)
    {
        m_slots.Clear();
        std::vector<SearchRecord>().swap(m_records);
        std::vector<std::uint32_t>().swap(m_predecessors);
    }
    for (std::uint32_t slot : m_used)
    {
        if (_Index(1, slot) < m_records.size())
        {
            // Predecessors need no reset, because Insert sets them when a record becomes present
            // again.
            m_records[_Index(0, slot)] = {};
            m_records[_Index(1, slot)] = {};
        }
    }
    m_used.clear();
    m_sizes = {};
}

SearchRecord& SearchRecordMap::FindOrInsert(const VertexKey& key)
{
    const std::uint32_t slot = m_store.Slots().SlotOf(key);
    // SlotOf may number a new slot, so Fit must follow it before the record is addressed.
    m_store.Fit();
    return m_store.Insert(m_direction, slot, IsBaseVertex(key.id));
}

SearchRecord* SearchRecordMap::Find(const VertexKey& key)
{
    const std::uint32_t slot = m_store.Slots().Find(key);
    if (slot == kNoSlot)
    {
        return nullptr;
    }
    m_store.Fit();
    SearchRecord& record = m_store.At(m_direction, slot);
    // A slot can exist because the other direction reached it; this direction's record is then not
    // present.
    return record.present != 0 ? &record : nullptr;
}

const SearchRecord* SearchRecordMap::Find(const VertexKey& key) const
{
    return const_cast<SearchRecordMap*>(this)->Find(key);
}

VertexKey SearchRecordMap::Predecessor(const SearchRecord& record) const
{
    const std::uint32_t predecessor = m_store.Predecessor(m_direction, m_store.SlotOf(record));
    return predecessor == kNoSlot ? VertexKey{} : m_store.Slots().KeyOf(predecessor);
}

void SearchQueue::_SiftUp(std::size_t index)
{
    const Entry moving = m_heap[index];
    while (index > 0)
    {
        const std::size_t parent = (index - 1) / 2;
        // On equal keys the entry stops moving, so equal keys keep their order; _SiftDown likewise
        // prefers the left child on ties.
        if (m_heap[parent].key <= moving.key)
        {
            break;
        }
        _Place(index, m_heap[parent]);
        index = parent;
    }
    _Place(index, moving);
}

void SearchQueue::_SiftDown(std::size_t parent)
{
    const Entry moving = m_heap[parent];
    const std::size_t size = m_heap.size();
    for (std::size_t child = 2 * parent + 1; child < size; child = 2 * parent + 1)
    {
        // The right child only when strictly smaller, chosen by a select rather than a jump: which
        // child is smaller cannot be predicted.
        child = child + 1 < size && m_heap[child + 1].key < m_heap[child].key ? child + 1 : child;
        if (moving.key <= m_heap[child].key)
        {
            break;
        }
        _Place(parent, m_heap[child]);
        parent = child;
    }
    _Place(parent, moving);
}

std::uint32_t SearchQueue::PopMin()
{
    if (m_heap.empty())
    {
        return kNoSlot;
    }
    // The popped record keeps its old heapIndex; _Lower detects this by the slot stored at that
    // position.
    const std::uint32_t top = m_heap.front().slot;
    m_heap.front() = m_heap.back();
    m_heap.pop_back();
    if (!m_heap.empty())
    {
        _SiftDown(0);
    }
    return top;
}

void SearchQueue::_Lower(SearchRecord& record, std::uint32_t cost, std::uint8_t stalledOrigin,
                         std::uint32_t slot)
{
    record.cost = cost;
    record.stalledOrigin = stalledOrigin != 0 ? 1 : 0;
    // A record taken off the heap without being settled (its direction ended) is not in it any more.
    std::size_t index = record.heapIndex;
    // Example: with a heap of 3 and a record holding kNoHeapIndex, or an index whose entry names
    // another slot, the record is appended at position 3 and sifted up.
    if (index >= m_heap.size() || m_heap[index].slot != slot)
    {
        index = m_heap.size();
        m_heap.push_back({cost, slot});
    }
    m_heap[index].key = cost;
    _SiftUp(index);
}

void SearchQueue::PushOrDecrease(std::uint32_t cost, std::uint8_t stalledOrigin, const VertexKey& vertex,
                                 const VertexKey& predecessor)
{
    SearchRecordStore& store = m_records.Store();
    const std::uint32_t from = predecessor.IsNone() ? kNoSlot : store.Slots().SlotOf(predecessor);
    const std::uint32_t slot = store.Slots().SlotOf(vertex);
    store.Fit();
    const bool base = IsBaseVertex(vertex.id);
    // Both slots are numbered before Fit, and the inner call keeps the base bit this Insert set.
    store.Insert(m_records.Direction(), slot, base); // present even when the cost lowers nothing
    PushOrDecrease(cost, stalledOrigin, slot | (base ? 0 : kOverlayTarget), from);
}

} // namespace velmarlib::routing
