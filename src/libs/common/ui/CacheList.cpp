/*
 * Keeps cache items in a list ordered oldest first, because Touch moves an item to the end. Add,
 * Remove and ShrinkTo keep the running count and byte total in step with the list.
 */
#include "libs/common/ui/CacheList.h"

#include "libs/common/thread/ScopedLock.h"

namespace common::util
{

CacheList::Handle CacheList::Add(ICacheOwner& owner, void* data, std::uint32_t size)
{
    m_items.push_back(Item{&owner, data, size});
    ++m_count;
    m_total += size;
    return std::prev(m_items.end());
}

void CacheList::Touch(Handle handle)
{
    m_items.splice(m_items.end(), m_items, handle);
}

void CacheList::Remove(Handle handle)
{
    m_total -= handle->size;
    --m_count;
    m_items.erase(handle);
}

std::uint32_t CacheList::ShrinkTo(std::uint32_t target)
{
    const std::uint32_t before = m_total;
    // Take items of 40, 30 and 30 bytes with a total of 100 and a target of 50. The first two
    // owners release, the loop stops at a total of 30, and ShrinkTo returns 70.
    for (auto it = m_items.begin(); m_total > target && it != m_items.end();)
    {
        if (it->owner->ReleaseCacheData(it->data))
        {
            m_total -= it->size;
            --m_count;
            it = m_items.erase(it);
        }
        else
        {
            ++it;
        }
    }
    return before - m_total;
}

std::uint32_t CacheList::Shrink(std::uint32_t amount)
{
    common::thread::ScopedLock lock(m_lock);
    // An amount at or above the total gives target 0, which offers every item to its owner.
    return ShrinkTo(amount < m_total ? m_total - amount : 0);
}

} // namespace common::util
