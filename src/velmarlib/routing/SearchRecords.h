#pragma once

#include "velmarlib/routing/VertexSlots.h"

#include <array>
#include <cstdint>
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

// One vertex as one direction of the search knows it.
struct SearchRecord
{
    std::uint32_t heapIndex = kUnset;
    std::uint32_t cost = kUnset;
    std::uint32_t predecessor = kNoSlot; // the slot of the vertex it was reached from; kNoSlot: none
    std::uint8_t stalledOrigin = 0;
    std::uint8_t settled = 0;
    std::uint8_t present = 0; // the direction has reached the vertex (or been seeded with it)

    // The heap priority: the cost while the vertex waits in the heap (-1 until reached), 0 once
    // settled. Only a settled vertex's cost may fall below its key's (its stall test lowers it).
    std::uint32_t Key() const { return settled != 0 ? 0 : cost; }
};

// The records of both directions of one search, addressed by the graph's vertex slots: the two
// records of a vertex lie side by side, as relaxing an edge looks at both. Clearing touches only the
// slots that were used.
class SearchRecordStore
{
public:
    explicit SearchRecordStore(VertexSlots& slots) : m_slots(slots) {}

    VertexSlots& Slots() { return m_slots; }
    const VertexSlots& Slots() const { return m_slots; }
    // Makes room for every slot numbered so far; references to records stay valid only until then.
    void Fit()
    {
        if (m_pairs.size() < m_slots.Count())
        {
            m_pairs.resize(m_slots.Count());
        }
    }
    // The record of a slot below the fitted size, present or not.
    SearchRecord& At(int direction, std::uint32_t slot) { return m_pairs[slot].of[direction]; }
    const SearchRecord& At(int direction, std::uint32_t slot) const { return m_pairs[slot].of[direction]; }
    // The record of a slot below the fitted size, made present.
    SearchRecord& Insert(int direction, std::uint32_t slot)
    {
        Pair& pair = m_pairs[slot];
        SearchRecord& record = pair.of[direction];
        if (record.present == 0)
        {
            if (pair.of[1 - direction].present == 0)
            {
                m_used.push_back(slot);
            }
            record.present = 1;
            ++m_sizes[static_cast<std::size_t>(direction)];
        }
        return record;
    }
    std::size_t Size(int direction) const { return m_sizes[static_cast<std::size_t>(direction)]; }
    // Empties both directions; with more than `renumberAt` slots numbered, the numbering starts anew
    // as well (a graph that keeps nothing would otherwise number every vertex it ever met).
    void Clear(std::uint32_t renumberAt = kRenumberAt);

    static constexpr std::uint32_t kRenumberAt = 1u << 21;

private:
    // The two records of a slot, within one cache line.
    struct alignas(32) Pair
    {
        SearchRecord of[2];
    };
    static_assert(sizeof(Pair) == 32);

    VertexSlots& m_slots;
    std::vector<Pair> m_pairs;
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
// position, and each entry a copy of its record's key (the comparisons stay within the heap).
class SearchQueue
{
public:
    explicit SearchQueue(SearchRecordMap& records) : m_records(records) {}

    // The slot of the vertex with the smallest key, taken off the heap; kNoSlot when the heap is empty.
    std::uint32_t PopMin();
    // Lowers the vertex's key to `cost` (adding it when new) when that is strictly smaller; the slot
    // lies below the records' fitted size.
    void PushOrDecrease(std::uint32_t cost, std::uint8_t stalledOrigin, std::uint32_t slot,
                        std::uint32_t predecessor)
    {
        SearchRecord& record = m_records.Store().Insert(m_records.Direction(), slot);
        if (cost < record.Key())
        {
            _Lower(record, cost, stalledOrigin, slot, predecessor);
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
    void _Lower(SearchRecord& record, std::uint32_t cost, std::uint8_t stalledOrigin, std::uint32_t slot,
                std::uint32_t predecessor);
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
