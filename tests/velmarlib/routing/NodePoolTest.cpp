/*
 * Tests for NodePool, which hands out fixed-size nodes. Pools are acquired by node size and linked
 * in a ring, and acquiring a size already on the ring returns that pool with one more user. Each
 * Release drops a user, and the last one unlinks the pool. Nodes are carved downward from the
 * newest chunk and freed nodes are reused last-freed first.
 */
#include "velmarlib/routing/NodePool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

namespace
{

using velmarlib::routing::NodePool;

// Gives a byte pointer, so node addresses can be compared by byte offsets.
std::uint8_t* Byte(void* node)
{
    return static_cast<std::uint8_t*>(node);
}

TEST(NodePool, PoolsOfOneSizeAreSharedAlongTheRing)
{
    NodePool* records = NodePool::Acquire(40, nullptr);
    EXPECT_EQ(records->NodeSize(), 40u);
    EXPECT_EQ(records->Next(), records) << "a ring of one";
    // Acquiring through a ring member finds the pool of the rounded size and counts a second user.
    EXPECT_EQ(NodePool::Acquire(37, records), records) << "37 bytes round up to 40";
    EXPECT_EQ(records->Users(), 2u);

    NodePool* small = NodePool::Acquire(2, records);
    EXPECT_NE(small, records);
    EXPECT_EQ(small->NodeSize(), 8u) << "a free node's link needs 8 bytes";
    EXPECT_EQ(records->Next(), small);
    EXPECT_EQ(small->Next(), records);
    EXPECT_EQ(NodePool::Acquire(8, small), small);

    small->Release();
    EXPECT_EQ(small->Users(), 1u);
    // Two releases match the two acquires of sizes 2 and 8.
    small->Release();
    EXPECT_EQ(records->Next(), records) << "the last user unlinks the pool";
    // These two releases match the acquires of sizes 40 and 37.
    records->Release();
    records->Release();
}

TEST(NodePool, NodesComeFromTheNewestChunkDownwardsThenFromTheFreeList)
{
    NodePool* pool = NodePool::Acquire(40, nullptr);
    // Integer division: 4096 / 40 = 102 nodes per small chunk and 65536 / 40 = 1638 per large
    // chunk.
    const std::size_t perSmallChunk = 4096 / 40;
    const std::size_t perLargeChunk = 65536 / 40;
    std::set<void*> handedOut;
    void* previous = pool->Allocate();
    handedOut.insert(previous);
    for (std::size_t i = 1; i < perSmallChunk; ++i)
    {
        void* node = pool->Allocate();
        EXPECT_EQ(Byte(node), Byte(previous) - 40) << i;
        previous = node;
        handedOut.insert(node);
    }
    EXPECT_EQ(pool->ChunkCount(), 1u);
    handedOut.insert(pool->Allocate());
    EXPECT_EQ(pool->ChunkCount(), 2u) << "a used-up chunk makes a new one";

    // Sixteen chunks of 4096 bytes of nodes, then chunks of 65536.
    const std::size_t small = 16 * perSmallChunk;
    // 16 * 102 = 1632 nodes fill sixteen chunks, 1638 more fill the seventeenth, and one more
    // opens an eighteenth.
    while (handedOut.size() < small)
        handedOut.insert(pool->Allocate());
    EXPECT_EQ(pool->ChunkCount(), 16u);
    while (handedOut.size() < small + perLargeChunk)
        handedOut.insert(pool->Allocate());
    EXPECT_EQ(pool->ChunkCount(), 17u);
    handedOut.insert(pool->Allocate());
    EXPECT_EQ(pool->ChunkCount(), 18u);
    EXPECT_EQ(handedOut.size(), small + perLargeChunk + 1) << "no node handed out twice";
    for (void* node : handedOut)
        std::memset(node, 0xAB, 40);

    // Freed nodes come back first, the last freed first.
    void* first = *handedOut.begin();
    void* second = *handedOut.rbegin();
    pool->Free(first);
    pool->Free(second);
    // The free list is last in, first out, and reusing nodes opens no new chunk.
    EXPECT_EQ(pool->Allocate(), second);
    EXPECT_EQ(pool->Allocate(), first);
    EXPECT_EQ(pool->ChunkCount(), 18u);
    pool->Release();
}

TEST(NodePool, NodesLargerThanAChunkGetOneEach)
{
    NodePool* pool = NodePool::Acquire(5000, nullptr);
    std::set<void*> nodes;
    for (int i = 0; i < 3; ++i)
    {
        void* node = pool->Allocate();
        std::memset(node, i, 5000);
        nodes.insert(node);
    }
    EXPECT_EQ(nodes.size(), 3u);
    // Three nodes give three chunks, so each 5000-byte node got its own chunk.
    EXPECT_EQ(pool->ChunkCount(), 3u);
    pool->Release();
}

} // namespace
