/*
 * Hands out fixed-size nodes from chunks and a free list. One pool is shared among all users of a
 * node size through a user count and a ring of pools.
 */
#include "velmarlib/routing/NodePool.h"

#include <new>

namespace velmarlib::routing
{

namespace
{

constexpr std::size_t kHeader = 16; // the chunk header; nodes follow it, 8-byte aligned like their sizes

} // namespace

NodePool* NodePool::Acquire(std::size_t nodeSize, NodePool* ring)
{
    // Rounding keeps each node 8-byte aligned behind the header and big enough for a free-list
    // link; 12 bytes become 16.
    const std::size_t size = nodeSize < sizeof(FreeNode) ? sizeof(FreeNode) : (nodeSize + 7) / 8 * 8;
    if (ring != nullptr)
    {
        NodePool* pool = ring;
        do
        {
            if (pool->m_nodeSize == size)
            {
                ++pool->m_users;
                return pool;
            }
            pool = pool->m_next;
        } while (pool != ring);
    }
    auto* pool = new NodePool(size);
    pool->m_users = 1;
    if (ring != nullptr)
    {
        pool->m_next = ring->m_next;
        pool->m_previous = ring;
        ring->m_next->m_previous = pool;
        ring->m_next = pool;
    }
    return pool;
}

void NodePool::Release()
{
    if (--m_users == 0)
    {
        delete this;
    }
}

NodePool::~NodePool()
{
    while (m_newest != nullptr)
    {
        Chunk* next = m_newest->next;
        ::operator delete(m_newest);
        m_newest = next;
    }
    // A pool alone in its ring points to itself, so unlinking it changes nothing.
    m_previous->m_next = m_next;
    m_next->m_previous = m_previous;
}

void* NodePool::Allocate()
{
    if (m_free != nullptr)
    {
        FreeNode* node = m_free;
        m_free = node->next;
        return node;
    }
    if (m_newest == nullptr || m_newest->left == 0)
    {
        // Nodes come from the end of the newest chunk downwards. With 24-byte nodes a 4096-byte
        // chunk holds 170, handed out at offsets 16 + 169 * 24 down to 16.
        const std::size_t bytes = m_chunks < 16 ? 4096 : 65536;
        // A node larger than a chunk's bytes gets a chunk of its own.
        const std::size_t count = bytes >= m_nodeSize ? bytes / m_nodeSize : 1;
        auto* chunk = static_cast<Chunk*>(::operator new(kHeader + count * m_nodeSize));
        chunk->next = m_newest;
        chunk->left = count;
        m_newest = chunk;
        ++m_chunks;
    }
    --m_newest->left;
    return reinterpret_cast<std::uint8_t*>(m_newest) + kHeader + m_newest->left * m_nodeSize;
}

void NodePool::Free(void* node)
{
    auto* freed = static_cast<FreeNode*>(node);
    // The freed node's own first bytes hold the link, which is why a node is at least a FreeNode
    // large.
    freed->next = m_free;
    m_free = freed;
}

} // namespace velmarlib::routing
