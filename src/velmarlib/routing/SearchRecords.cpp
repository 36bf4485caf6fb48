#include "velmarlib/routing/SearchRecords.h"

#include <new>
#include <utility>

namespace velmarlib::routing
{

namespace
{

// One ring of node pools per thread: the record maps of a thread's searches share them.
thread_local NodePool* t_ring = nullptr;

} // namespace

SearchRecordMap::SearchRecordMap() : m_buckets(1024, nullptr), m_pool(NodePool::Acquire(sizeof(Node), t_ring))
{
    static_assert(sizeof(Node) == 40, "record nodes are 40 bytes");
    if (t_ring == nullptr)
    {
        t_ring = m_pool;
    }
}

SearchRecordMap::~SearchRecordMap()
{
    Clear();
    if (m_pool->Users() == 1 && t_ring == m_pool)
    {
        t_ring = m_pool->Next() != m_pool ? m_pool->Next() : nullptr;
    }
    m_pool->Release();
}

void SearchRecordMap::Clear()
{
    for (Node*& bucket : m_buckets)
    {
        while (bucket != nullptr)
        {
            Node* next = bucket->next;
            bucket->~Node();
            m_pool->Free(bucket);
            bucket = next;
        }
    }
    m_size = 0;
}

SearchRecord* SearchRecordMap::Find(const VertexKey& key)
{
    for (Node* node = m_buckets[Hash(key) & (m_buckets.size() - 1)]; node != nullptr; node = node->next)
    {
        if (node->key == key)
        {
            return &node->record;
        }
    }
    return nullptr;
}

const SearchRecord* SearchRecordMap::Find(const VertexKey& key) const
{
    return const_cast<SearchRecordMap*>(this)->Find(key);
}

SearchRecord& SearchRecordMap::FindOrInsert(const VertexKey& key)
{
    if (SearchRecord* found = Find(key))
    {
        return *found;
    }
    if (m_size >= m_buckets.size())
    {
        _Grow();
    }
    Node*& bucket = m_buckets[Hash(key) & (m_buckets.size() - 1)];
    bucket = new (m_pool->Allocate()) Node{bucket, key, SearchRecord{}};
    ++m_size;
    return bucket->record;
}

void SearchRecordMap::_Grow()
{
    std::vector<Node*> buckets(m_buckets.size() * 2, nullptr);
    for (Node* bucket : m_buckets)
    {
        while (bucket != nullptr)
        {
            Node* next = bucket->next;
            Node*& target = buckets[Hash(bucket->key) & (buckets.size() - 1)];
            bucket->next = target;
            target = bucket;
            bucket = next;
        }
    }
    m_buckets = std::move(buckets);
}

void SearchQueue::_Swap(std::size_t a, std::size_t b)
{
    std::swap(m_heap[a], m_heap[b]);
    m_heap[a].record->heapIndex = static_cast<std::uint32_t>(a);
    m_heap[b].record->heapIndex = static_cast<std::uint32_t>(b);
}

void SearchQueue::_SiftUp(std::size_t index)
{
    while (index > 0)
    {
        const std::size_t parent = (index - 1) / 2;
        if (m_heap[parent].record->key <= m_heap[index].record->key)
        {
            break;
        }
        _Swap(parent, index);
        index = parent;
    }
}

void SearchQueue::_SiftDown(std::size_t parent)
{
    for (std::size_t child = 2 * parent + 1; child < m_heap.size(); child = 2 * parent + 1)
    {
        if (child + 1 < m_heap.size() && m_heap[child + 1].record->key < m_heap[child].record->key)
        {
            ++child;
        }
        if (m_heap[parent].record->key <= m_heap[child].record->key)
        {
            break;
        }
        _Swap(parent, child);
        parent = child;
    }
}

VertexKey SearchQueue::PopMin()
{
    if (m_heap.empty())
    {
        return VertexKey{};
    }
    const VertexKey top = m_heap.front().key;
    m_heap.front() = m_heap.back();
    m_heap.pop_back();
    if (!m_heap.empty())
    {
        m_heap.front().record->heapIndex = 0;
        _SiftDown(0);
    }
    return top;
}

void SearchQueue::PushOrDecrease(std::uint32_t cost, std::uint8_t stalledOrigin, const VertexKey& vertex,
                                 const VertexKey& predecessor)
{
    SearchRecord& record = m_records.FindOrInsert(vertex);
    if (cost >= record.key)
    {
        return;
    }
    record.cost = cost;
    record.key = cost;
    record.predecessor = predecessor;
    record.stalledOrigin = stalledOrigin;
    if (record.heapIndex == kUnset)
    {
        record.heapIndex = static_cast<std::uint32_t>(m_heap.size());
        m_heap.push_back({vertex, &record});
    }
    _SiftUp(record.heapIndex);
}

} // namespace velmarlib::routing
