#pragma once

#include "libs/common/thread/CriticalSection.h"
#include <cstdint>

#include <list>

namespace common::util
{

// The owner of cached data: asked to give an item's data back when the cache shrinks.
class ICacheOwner
{
public:
    virtual ~ICacheOwner() = default;
    // Releases the data if it can (it is not in use); returns whether it did.
    virtual bool ReleaseCacheData(void* data) = 0;
};

// Releasable cache items in least-recently-used order with their total size.
// Shared by the threads that fill the cache: Shrink locks by itself; callers of Add, Touch, Remove
// and ShrinkTo hold GetLock() around them.
class CacheList
{
public:
    struct Item
    {
        ICacheOwner* owner;
        void* data;
        std::uint32_t size;
    };
    using Handle = std::list<Item>::iterator;

    CacheList() = default;
    CacheList(const CacheList&) = delete;
    CacheList& operator=(const CacheList&) = delete;

    // Appends an item as the most recently used one.
    Handle Add(ICacheOwner& owner, void* data, std::uint32_t size);
    // Makes the item the most recently used one; the handle stays valid.
    void Touch(Handle handle);
    // Takes an item out of the list without asking its owner (the owner is dropping it itself).
    void Remove(Handle handle);

    // Releases items, oldest first, while the total is above the target; items whose owner refuses
    // stay. Returns the bytes given back.
    std::uint32_t ShrinkTo(std::uint32_t target);
    // Under the lock: gives back (at least) `amount` bytes if the owners let it.
    std::uint32_t Shrink(std::uint32_t amount);

    std::size_t GetCount() const { return m_count; }
    std::uint32_t GetTotalSize() const { return m_total; }
    common::thread::CriticalSection& GetLock() { return m_lock; }

private:
    std::list<Item> m_items;
    std::size_t m_count = 0;
    std::uint32_t m_total = 0;
    common::thread::CriticalSection m_lock;
};

} // namespace common::util
