#pragma once

#include <cstddef>
#include <cstdint>

namespace velmarlib::routing
{

// A fixed-size node allocator, shared by the users of one node size: pools of different sizes form a
// ring. Nodes come from the free list first, else from the newest chunk, from its last node
// downwards; the first 16 chunks hold 4096 bytes of nodes, later ones 65536. A ring belongs to one
// thread.
class NodePool
{
public:
    // A pool of the size from the ring, with one more user; a new one is linked into the ring after
    // `ring` (or starts a ring when it is null). Sizes are rounded up to whole 8 bytes, at least the
    // 8 bytes a free node needs for its link.
    static NodePool* Acquire(std::size_t nodeSize, NodePool* ring);
    // One user less; the last user destroys the pool (freeing its chunks and unlinking it).
    void Release();

    void* Allocate();
    void Free(void* node);

    std::size_t NodeSize() const { return m_nodeSize; }
    std::uint32_t Users() const { return m_users; }
    std::uint32_t ChunkCount() const { return m_chunks; }
    NodePool* Next() const { return m_next; }

private:
    explicit NodePool(std::size_t nodeSize) : m_nodeSize(nodeSize) {}
    ~NodePool();
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    struct Chunk
    {
        Chunk* next;
        std::size_t left; // nodes not handed out yet
    };
    struct FreeNode
    {
        FreeNode* next;
    };

    std::size_t m_nodeSize;
    std::uint32_t m_users = 0;
    Chunk* m_newest = nullptr;
    std::uint32_t m_chunks = 0;
    FreeNode* m_free = nullptr;
    NodePool* m_next = this;
    NodePool* m_previous = this;
};

} // namespace velmarlib::routing
