#pragma once

#include "libs/common/thread/CriticalSection.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace common::setting
{
class ISetting;
}
namespace common::util
{
class CacheList;
}

namespace data::map
{

// The memory pool that holds the decoded chunks of every open map archive: one block of memory cut
// into 4096-byte pages, handed out best fit and merged again on free, so loading a chunk never
// touches the heap. When no run of pages is long enough, the cache list is asked to give back its
// least recently used blocks, which come back here through FreeBlock.
//
// Shared by every thread that reads maps. Lock order: the cache list's lock is taken before the
// allocator's, never the other way round: AllocBlock drops its own lock before it shrinks the cache
// list, and blocks freed by the cache list (under its lock) re-enter FreeBlock.
class CacheAllocator
{
public:
    static constexpr std::uint32_t kPageSize = 4096;
    static constexpr std::uint32_t kDefaultShrinkStep = 0x100000;

    // A pool of poolSize bytes (rounded down to whole pages; 0 disables allocation). The settings
    // give the shrink step; the cache list is shrunk when the pool runs out. Both may be null.
    CacheAllocator(std::uint32_t poolSize, common::setting::ISetting* settings,
                   common::util::CacheList* cacheList);
    ~CacheAllocator();

    CacheAllocator(const CacheAllocator&) = delete;
    CacheAllocator& operator=(const CacheAllocator&) = delete;

    // Whole pages for the bytes, or null: for 0 bytes, without a pool, or when even an emptied cache
    // leaves no run long enough ("Out-of-memory" is logged then).
    std::uint8_t* AllocBlock(std::uint32_t bytes);

    // Gives the pages of a block back; null does nothing, a pointer outside the pool is refused.
    void FreeBlock(void* p, std::uint32_t bytes);

    // Bytes to evict per attempt: the setting "SYSTEM"/"CacheShrinkStep" (default 1 MiB), read once
    // per process, through the settings of the allocator that asks first.
    std::uint32_t GetShrinkStep();
    // Makes the next GetShrinkStep read the setting again: a process that runs allocators over
    // different settings one after another (the tests) starts each afresh.
    static void ForgetShrinkStep();

    std::uint32_t GetPoolSize() const { return m_poolSize; }
    // Free pages and free runs, for tests and statistics.
    std::uint32_t GetFreePages();
    std::size_t GetFreeRunCount();

private:
    using RunsBySize = std::multimap<std::uint32_t, std::uint32_t>; // length in pages -> first page
    using RunsByAddress = std::map<std::uint32_t, std::uint32_t>;   // first page -> length in pages

    std::uint8_t* _TryAlloc(std::uint32_t pages);
    void _AddFreeRun(std::uint32_t pages, std::uint32_t first);
    void _RemoveFreeRun(RunsByAddress::iterator run);

    std::uint32_t m_poolSize = 0;
    std::unique_ptr<std::uint8_t[]> m_base;
    common::thread::CriticalSection m_lock;
    RunsBySize m_bySize;
    RunsByAddress m_byAddress;
    common::setting::ISetting* m_settings = nullptr;
    common::util::CacheList* m_cacheList = nullptr;
};

} // namespace data::map
