#pragma once

#include "velmarlib/routing/NodePool.h"
#include "velmarlib/routing/OverlayGraph.h"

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
    std::uint32_t key = kUnset; // the heap priority; 0 once settled
    VertexKey predecessor;
    std::uint8_t stalledOrigin = 0;
};

// A hash map from (map index, vertex id) to SearchRecord (hash = map index + vertex id), with its
// nodes from a shared pool of 40-byte nodes.
class SearchRecordMap
{
public:
    SearchRecordMap();
    ~SearchRecordMap();
    SearchRecordMap(const SearchRecordMap&) = delete;
    SearchRecordMap& operator=(const SearchRecordMap&) = delete;

    SearchRecord& FindOrInsert(const VertexKey& key);
    SearchRecord* Find(const VertexKey& key);
    const SearchRecord* Find(const VertexKey& key) const;
    void Clear();
    std::size_t Size() const { return m_size; }

private:
    struct Node
    {
        Node* next;
        VertexKey key;
        SearchRecord record;
    };
    static std::size_t Hash(const VertexKey& key) { return static_cast<std::uint32_t>(key.map + key.id); }
    void _Grow();

    std::vector<Node*> m_buckets;
    std::size_t m_size = 0;
    NodePool* m_pool;
};

// One direction's binary min-heap of vertices by their records' keys; each record keeps its position.
class SearchQueue
{
public:
    explicit SearchQueue(SearchRecordMap& records) : m_records(records) {}

    // The vertex with the smallest key, taken off the heap; (0, -1) when the heap is empty.
    VertexKey PopMin();
    // Lowers the vertex's key to `cost` (adding it when new) when that is strictly smaller.
    void PushOrDecrease(std::uint32_t cost, std::uint8_t stalledOrigin, const VertexKey& vertex,
                        const VertexKey& predecessor);
    std::size_t Size() const { return m_heap.size(); }
    void Clear() { m_heap.clear(); }

private:
    struct Entry
    {
        VertexKey key;
        SearchRecord* record;
    };
    void _SiftUp(std::size_t index);
    void _SiftDown(std::size_t index);
    void _Swap(std::size_t a, std::size_t b);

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
