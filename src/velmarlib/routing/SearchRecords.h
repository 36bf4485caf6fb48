#pragma once

#include "velmarlib/routing/VertexSlots.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace velmarlib::routing
{

constexpr std::uint32_t kUnset = 0xFFFFFFFFu;

// A sum of costs that stays below kUnset instead of wrapping.
inline std::uint32_t AddCosts(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t sum = a + b;
    return sum < a || sum >= kUnset ? kUnset - 1 : sum;
}

// One vertex as one direction of the search knows it, in 8 bytes so that the records of both
// directions of a vertex share 16 bytes: the search reads them on every edge it looks along. The
// predecessor is kept apart by the store (written only when the cost falls, read when unpacking).
struct SearchRecord
{
    static constexpr std::uint32_t kNoHeapIndex = (1u << 28) - 1;

    std::uint32_t cost = kUnset;
    std::uint32_t heapIndex : 28 = kNoHeapIndex; // the position in the direction's heap
    std::uint32_t base : 1 = 0; // a base vertex; set when made present (settling needs no key then)
    std::uint32_t stalledOrigin : 1 = 0;
    std::uint32_t settled : 1 = 0;
    std::uint32_t present : 1 = 0; // the direction has reached the vertex (or been seeded with it)

    // The heap priority: the cost while the vertex waits in the heap (-1 until reached), 0 once
    // settled. Only a settled vertex's cost may fall below its key's (its stall test lowers it).
    std::uint32_t Key() const { return settled != 0 ? 0 : cost; }
};
static_assert(sizeof(SearchRecord) == 8);

// The records of both directions of one search, addressed by the graph's vertex slots: the two
// records of a vertex lie side by side, as relaxing an edge looks at both, and the predecessors lie
// apart. Clearing touches only the slots that were used.
class SearchRecordStore
{
public:
    explicit SearchRecordStore(VertexSlots& slots) : m_slots(slots) {}

    VertexSlots& Slots() { return m_slots; }
    const VertexSlots& Slots() const { return m_slots; }
    // Makes room for every slot numbered so far; references to records stay valid only until then.
    void Fit()
    {
        if (m_records.size() < 2 * static_cast<std::size_t>(m_slots.Count()))
        {
            // A heap holds each slot at most once, so its positions fit the records' 28 bits.
            if (m_slots.Count() >= SearchRecord::kNoHeapIndex)
            {
                throw std::length_error("too many search vertices");
            }
            m_records.resize(2 * static_cast<std::size_t>(m_slots.Count()));
            m_predecessors.resize(m_records.size());
        }
    }
    // The record of a slot below the fitted size, present or not.
    SearchRecord& At(int direction, std::uint32_t slot) { return m_records[_Index(direction, slot)]; }
    const SearchRecord& At(int direction, std::uint32_t slot) const
    {
        return m_records[_Index(direction, slot)];
    }
    // The record of a slot below the fitted size, made present (with no predecessor when it was not);
    // `base`: whether the slot's vertex is a base vertex.
    SearchRecord& Insert(int direction, std::uint32_t slot, bool base)
    {
        const std::size_t index = _Index(direction, slot);
        SearchRecord& record = m_records[index];
        if (record.present == 0)
        {
            if (m_records[index ^ 1].present == 0)
            {
                m_used.push_back(slot);
            }
            record.present = 1;
            record.base = base ? 1 : 0;
            m_predecessors[index] = kNoSlot;
            ++m_sizes[static_cast<std::size_t>(direction)];
        }
        return record;
    }
    // The slot of the vertex a present record was reached from; kNoSlot: none.
    std::uint32_t Predecessor(int direction, std::uint32_t slot) const
    {
        return m_predecessors[_Index(direction, slot)];
    }
    void SetPredecessor(int direction, std::uint32_t slot, std::uint32_t predecessor)
    {
        m_predecessors[_Index(direction, slot)] = predecessor;
    }
    // The slot of a record this store holds.
    std::uint32_t SlotOf(const SearchRecord& record) const
    {
        return static_cast<std::uint32_t>((&record - m_records.data()) / 2);
    }
    std::size_t Size(int direction) const { return m_sizes[static_cast<std::size_t>(direction)]; }
    // Empties both directions; with more than `renumberAt` slots numbered, the numbering starts anew
    // as well (a graph that keeps nothing would otherwise number every vertex it ever met).
    void Clear(std::uint32_t renumberAt = kRenumberAt);

    static constexpr std::uint32_t kRenumberAt = 1u << 21;

private:
    // The forward record of a slot, then its backward one.
    static std::size_t _Index(int direction, std::uint32_t slot)
    {
        return 2 * static_cast<std::size_t>(slot) + static_cast<std::size_t>(direction);
    }

    VertexSlots& m_slots;
    std::vector<SearchRecord> m_records;
    std::vector<std::uint32_t> m_predecessors; // by the records' index
    std::vector<std::uint32_t> m_used;
    std::array<std::size_t, 2> m_sizes{};
};

// One direction's records as a map from (map index, vertex id) to SearchRecord.
class SearchRecordMap
{
public:
    SearchRecordMap(SearchRecordStore& store, int direction) : m_store(store), m_direction(direction) {}

    SearchRecord& FindOrInsert(const VertexKey& key);
    SearchRecord* Find(const VertexKey& key);
    const SearchRecord* Find(const VertexKey& key) const;
    // The vertex the record was reached from; (0, -1) for none.
    VertexKey Predecessor(const SearchRecord& record) const;
    std::size_t Size() const { return m_store.Size(m_direction); }

    SearchRecordStore& Store() { return m_store; }
    int Direction() const { return m_direction; }

private:
    SearchRecordStore& m_store;
    int m_direction;
};

// One direction's binary min-heap of vertex slots by their records' keys; each record keeps its
// position, and each entry a copy of its record's key (the comparisons stay within the heap). A wider
// heap would sift through fewer levels, but it pops equal keys in another order, and which of several
// equally cheap routes a search finds must not change.
class SearchQueue
{
public:
    explicit SearchQueue(SearchRecordMap& records) : m_records(records) {}

    // The slot of the vertex with the smallest key, taken off the heap; kNoSlot when the heap is empty.
    std::uint32_t PopMin();
    // Lowers the vertex's key to `cost` (adding it when new) when that is strictly smaller. `target`
    // is the vertex's slot, below the records' fitted size, with kOverlayTarget set for an overlay
    // vertex, as edges give it.
    void PushOrDecrease(std::uint32_t cost, std::uint8_t stalledOrigin, std::uint32_t target,
                        std::uint32_t predecessor)
    {
        // A record not yet present has key -1, above every sum of costs: one test decides both.
        const std::uint32_t slot = target & ~kOverlayTarget;
        SearchRecordStore& store = m_records.Store();
        if (cost < store.At(m_records.Direction(), slot).Key())
        {
            SearchRecord& record = store.Insert(m_records.Direction(), slot, (target & kOverlayTarget) == 0);
            store.SetPredecessor(m_records.Direction(), slot, predecessor);
            _Lower(record, cost, stalledOrigin, slot);
        }
    }
    // The same by key (seeds; the predecessor (0, -1) for none).
    void PushOrDecrease(std::uint32_t cost, std::uint8_t stalledOrigin, const VertexKey& vertex,
                        const VertexKey& predecessor);
    std::size_t Size() const { return m_heap.size(); }
    void Clear() { m_heap.clear(); }

private:
    struct Entry
    {
        std::uint32_t key;
        std::uint32_t slot;
    };
    void _Lower(SearchRecord& record, std::uint32_t cost, std::uint8_t stalledOrigin, std::uint32_t slot);
    void _SiftUp(std::size_t index);
    void _SiftDown(std::size_t index);
    void _Place(std::size_t index, const Entry& entry)
    {
        m_heap[index] = entry;
        m_records.Store().At(m_records.Direction(), entry.slot).heapIndex = static_cast<std::uint32_t>(index);
    }

    SearchRecordMap& m_records;
    std::vector<Entry> m_heap;
};

// Where one direction stands with pruning the base level: the smallest cost of a settled overlay
// vertex, the base vertices settled, and how many had been settled when the first overlay vertex was.
struct PruneState
{
    std::uint32_t smallest = kUnset;
    std::uint32_t count = 0;
    std::uint32_t mark = 0;
    bool overlaySettled = false;
};

} // namespace velmarlib::routing
