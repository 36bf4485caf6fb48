#pragma once

#include "libs/common/ui/CacheList.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>

namespace data::map
{

class CacheAllocator;

// One cached chunk of an archive, or the archive's whole-file copy (key -1).
struct CachedBlock
{
    std::int32_t key = 0;
    std::atomic<std::int32_t> useCount{0}; // live BlockRefs; changed without the cache's lock
    common::util::CacheList::Handle position{};
    std::uint32_t size = 0;
    std::uint8_t* data = nullptr;
    CacheAllocator* allocator = nullptr; // null: the bytes are plain heap memory
};

// A counted reference to bytes: a cached block's (each copy holds one use of it) or the memory
// mapping's (no entry). The bytes valid for the holder are [begin, end); data is the start of the
// owning buffer. An empty reference (all null) means there are no bytes at that position.
class BlockRef
{
public:
    BlockRef() = default;
    // Takes over one use of entry that the caller already holds.
    BlockRef(CachedBlock* entry, const std::uint8_t* data, const std::uint8_t* begin,
             const std::uint8_t* end);
    BlockRef(const BlockRef& other);
    BlockRef(BlockRef&& other) noexcept;
    BlockRef& operator=(BlockRef other) noexcept;
    ~BlockRef();

    bool IsEmpty() const { return m_data == nullptr; }
    CachedBlock* GetEntry() const { return m_entry; }
    const std::uint8_t* GetData() const { return m_data; }
    const std::uint8_t* GetBegin() const { return m_begin; }
    const std::uint8_t* GetEnd() const { return m_end; }

private:
    CachedBlock* m_entry = nullptr;
    const std::uint8_t* m_data = nullptr;
    const std::uint8_t* m_begin = nullptr;
    const std::uint8_t* m_end = nullptr;
};

// The cached blocks of one archive, keyed by chunk file offset, in the recency order of a cache list
// that several archives may share. The cache list's lock guards the map; use counts are atomic so
// references are copied and dropped on any thread without it. A block is given back (to its
// allocator, or the heap) only when the cache list evicts it while no reference holds it.
class BlockCache : public common::util::ICacheOwner
{
public:
    // limit: the cache list's size limit that each insertion trims it to.
    BlockCache(common::util::CacheList& cacheList, std::uint32_t limit);
    // Takes every block out of the cache list and frees it; no reference may be left.
    ~BlockCache() override;

    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    // The block with one use taken for the caller (and made the most recently used), or null.
    CachedBlock* Find(std::int32_t key);

    // Adds the bytes under the key, or finds the block another thread added meanwhile; either way the
    // result carries one use for the caller. *inserted tells whether the bytes were taken: when false
    // the caller still owns and frees them.
    CachedBlock* Insert(std::int32_t key, std::uint32_t size, std::uint8_t* data, CacheAllocator* allocator,
                        bool* inserted);

    // Called by the cache list, under its lock: refuses while the block is referenced, otherwise
    // forgets the block and frees its bytes.
    bool ReleaseCacheData(void* data) override;

    common::util::CacheList& GetCacheList() { return m_cacheList; }
    std::uint32_t GetLimit() const { return m_limit; }
    std::size_t GetCount();

    // The Park-Miller minimal standard step used as the key's hash.
    static std::uint32_t Hash(std::int32_t key);

private:
    struct KeyHash
    {
        std::size_t operator()(std::int32_t key) const { return Hash(key); }
    };

    static void _FreeBytes(CachedBlock& block);

    common::util::CacheList& m_cacheList;
    std::uint32_t m_limit;
    std::unordered_map<std::int32_t, CachedBlock*, KeyHash> m_blocks;
};

} // namespace data::map
