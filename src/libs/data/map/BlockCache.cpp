/*
 * Keeps an archive's loaded chunks in a map from key to heap-allocated CachedBlock, and enters
 * each block in a shared cache list that decides eviction order. Find and Insert run under the
 * cache list's lock and hand out a block with one use already counted. The caller wraps that block
 * in a BlockRef, whose copies and destructor move the count without the lock. When the list trims
 * itself it calls back ReleaseCacheData, which frees a block only when its count is zero.
 */
#include "libs/data/map/BlockCache.h"

#include "libs/common/debug/Log.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/data/map/CacheAllocator.h"

#include <utility>

namespace data::map
{

BlockRef::BlockRef(CachedBlock* entry, const std::uint8_t* data, const std::uint8_t* begin,
                   const std::uint8_t* end)
    : m_entry(entry), m_data(data), m_begin(begin), m_end(end)
{
}

BlockRef::BlockRef(const BlockRef& other)
    : m_entry(other.m_entry), m_data(other.m_data), m_begin(other.m_begin), m_end(other.m_end)
{
    if (m_entry != nullptr)
    {
        // Relaxed order is enough here: the reference being copied already holds a use, so the
        // count cannot reach zero during the increment.
        m_entry->useCount.fetch_add(1, std::memory_order_relaxed);
    }
}

BlockRef::BlockRef(BlockRef&& other) noexcept
    : m_entry(std::exchange(other.m_entry, nullptr)), m_data(std::exchange(other.m_data, nullptr)),
      m_begin(std::exchange(other.m_begin, nullptr)), m_end(std::exchange(other.m_end, nullptr))
{
}

// Copy-and-swap: other arrives as a copy or a moved-from value that holds its own use, takes this
// object's old fields, and releases them when it is destroyed on return, so self-assignment is
// harmless.
BlockRef& BlockRef::operator=(BlockRef other) noexcept
{
    std::swap(m_entry, other.m_entry);
    std::swap(m_data, other.m_data);
    std::swap(m_begin, other.m_begin);
    std::swap(m_end, other.m_end);
    return *this;
}

BlockRef::~BlockRef()
{
    if (m_entry != nullptr)
    {
        // Release: the reader's last use of the bytes happens before an evicting thread frees them.
        m_entry->useCount.fetch_sub(1, std::memory_order_release);
    }
}

BlockCache::BlockCache(common::util::CacheList& cacheList, std::uint32_t limit)
    : m_cacheList(cacheList), m_limit(limit)
{
}

BlockCache::~BlockCache()
{
    // The cache list's lock is held so no eviction or Find can reach these blocks while they are
    // removed and freed.
    common::thread::ScopedLock lock(m_cacheList.GetLock());
    for (auto& [key, block] : m_blocks)
    {
        if (block->useCount.load(std::memory_order_acquire) != 0)
        {
            LOG_ERROR(common::debug::channels::MapArchive, "Block %d is freed while %d references hold it") %
                key % block->useCount.load();
        }
        // The block leaves the shared list before its bytes are freed, so the list never calls
        // back into this cache for a deleted block.
        m_cacheList.Remove(block->position);
        _FreeBytes(*block);
        delete block;
    }
    m_blocks.clear();
}

// Computes 16807 * key modulo 2147483647 without 32-bit overflow by splitting key into key /
// 127773 and key % 127773, since 127773 * 16807 + 2836 equals the modulus. Example: key 1 gives
// 16807; key 127773 gives -2836, which the correction below raises to 2147480811.
std::uint32_t BlockCache::Hash(std::int32_t key)
{
    constexpr std::int32_t kModulus = 2147483647;
    constexpr std::int32_t kQuotient = 127773;
    constexpr std::int32_t kRemainder = 2836;
    const std::int32_t high = key / kQuotient;
    const std::int32_t low = key % kQuotient;
    std::int32_t h = 16807 * low - kRemainder * high;
    if (h < 0)
    {
        h += kModulus;
    }
    return static_cast<std::uint32_t>(h);
}

CachedBlock* BlockCache::Find(std::int32_t key)
{
    common::thread::ScopedLock lock(m_cacheList.GetLock());
    const auto found = m_blocks.find(key);
    if (found == m_blocks.end())
    {
        return nullptr;
    }
    CachedBlock* block = found->second;
    // Moving the block to the most recent end keeps it from being the next one evicted.
    m_cacheList.Touch(block->position);
    block->useCount.fetch_add(1, std::memory_order_relaxed);
    return block;
}

CachedBlock* BlockCache::Insert(std::int32_t key, std::uint32_t size, std::uint8_t* data,
                                CacheAllocator* allocator, bool* inserted)
{
    common::thread::ScopedLock lock(m_cacheList.GetLock());
    // A null placeholder reserves the key first; a key already present means another caller
    // inserted it, and that block is shared instead.
    const auto [found, isNew] = m_blocks.try_emplace(key, nullptr);
    if (!isNew)
    {
        *inserted = false;
        found->second->useCount.fetch_add(1, std::memory_order_relaxed);
        return found->second;
    }
    auto* block = new CachedBlock;
    block->key = key;
    block->useCount.store(1, std::memory_order_relaxed);
    block->size = size;
    block->data = data;
    block->allocator = allocator;
    block->position = m_cacheList.Add(*this, block, size);
    found->second = block;
    *inserted = true;
    // Trimming happens after the new block has a use count of 1, so ReleaseCacheData refuses it
    // and the block just added is never the one evicted here.
    m_cacheList.ShrinkTo(m_limit);
    return block;
}

bool BlockCache::ReleaseCacheData(void* data)
{
    auto* block = static_cast<CachedBlock*>(data);
    // Uses are only added under the cache list's lock (held here) or by copying a live reference, so a
    // count of 0 stays 0 while the block is freed.
    if (block->useCount.load(std::memory_order_acquire) > 0)
    {
        return false;
    }
    m_blocks.erase(block->key);
    _FreeBytes(*block);
    delete block;
    return true;
}

std::size_t BlockCache::GetCount()
{
    common::thread::ScopedLock lock(m_cacheList.GetLock());
    return m_blocks.size();
}

// Gives the bytes back to the allocator that supplied them, or to the heap when there was none;
// data is set to null so no later free sees the old pointer.
void BlockCache::_FreeBytes(CachedBlock& block)
{
    if (block.allocator != nullptr)
    {
        block.allocator->FreeBlock(block.data, block.size);
    }
    else
    {
        delete[] block.data;
    }
    block.data = nullptr;
}

} // namespace data::map
