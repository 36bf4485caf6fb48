/*
 * Manages one fixed pool as runs of free pages, and records each run twice: by length in a
 * multimap for best-fit lookup, and by first page in a map for merging neighbours. _AddFreeRun and
 * _RemoveFreeRun keep the two indexes in step, under m_lock. AllocBlock retries after asking the
 * cache list to evict, and evicted blocks come back through FreeBlock. FreeBlock checks the
 * pointer, refuses pages that overlap a free run, and merges the freed pages with adjacent runs.
 */
#include "libs/data/map/CacheAllocator.h"

#include "libs/common/debug/Log.h"
#include "libs/common/setting/ISetting.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/common/ui/CacheList.h"

#include <atomic>

namespace data::map
{

namespace
{

// The shrink step kept for the process; 0 until it has been read.
std::atomic<std::uint32_t> g_shrinkStep{0};

// Rounds up to whole pages in 64 bits, so byte counts near 4 GiB cannot wrap: 4097 bytes give 2
// pages, and 0xFFFFFFFF bytes give 1048576.
std::uint32_t PagesFor(std::uint32_t bytes)
{
    return static_cast<std::uint32_t>((std::uint64_t{bytes} + CacheAllocator::kPageSize - 1) /
                                      CacheAllocator::kPageSize);
}

} // namespace

// Example: a poolSize of 10000 becomes 8192 bytes, held as one free run of 2 pages starting at
// page 0.
CacheAllocator::CacheAllocator(std::uint32_t poolSize, common::setting::ISetting* settings,
                               common::util::CacheList* cacheList)
    : m_poolSize(poolSize / kPageSize * kPageSize), m_settings(settings), m_cacheList(cacheList)
{
    if (m_poolSize > 0)
    {
        m_base.reset(new std::uint8_t[m_poolSize]);
        _AddFreeRun(m_poolSize / kPageSize, 0);
    }
}

CacheAllocator::~CacheAllocator() = default;

std::uint8_t* CacheAllocator::AllocBlock(std::uint32_t bytes)
{
    if (bytes == 0 || m_poolSize == 0)
    {
        return nullptr;
    }
    const std::uint32_t pages = PagesFor(bytes);
    // Each pass either finds a run or evicts up to one shrink step of cached bytes; the loop ends
    // when a run fits or eviction frees nothing.
    for (;;)
    {
        if (std::uint8_t* block = _TryAlloc(pages))
        {
            return block;
        }
        // The cache list is shrunk without the allocator's lock held: the blocks it releases come
        // back through FreeBlock, which takes that lock after the cache list's. When it has nothing
        // left to release, another thread may just have shrunk it: one more look at the pool.
        if (m_cacheList == nullptr || m_cacheList->Shrink(GetShrinkStep()) == 0)
        {
            if (std::uint8_t* block = _TryAlloc(pages))
            {
                return block;
            }
            LOG_ERROR(common::debug::channels::MapArchive, "Out-of-memory");
            return nullptr;
        }
    }
}

std::uint8_t* CacheAllocator::_TryAlloc(std::uint32_t pages)
{
    common::thread::ScopedLock lock(m_lock);
    // lower_bound picks the shortest free run that still holds the request, which is the best fit.
    const auto fit = m_bySize.lower_bound(pages);
    if (fit == m_bySize.end())
    {
        return nullptr;
    }
    const std::uint32_t length = fit->first;
    const std::uint32_t first = fit->second;
    // The run is looked up again in the address map so that both indexes drop it together.
    _RemoveFreeRun(m_byAddress.find(first));
    if (length > pages)
    {
        // Example: taking 2 pages from a run of 5 at page 10 returns page 10 and leaves a run of 3
        // pages at page 12.
        _AddFreeRun(length - pages, first + pages);
    }
    return m_base.get() + std::uint64_t{first} * kPageSize;
}

void CacheAllocator::FreeBlock(void* p, std::uint32_t bytes)
{
    if (p == nullptr)
    {
        return;
    }
    const auto* bytePointer = static_cast<const std::uint8_t*>(p);
    const std::uint32_t totalPages = m_poolSize / kPageSize;
    // The pointer must lie inside the pool and on a page boundary; anything else cannot be a block
    // this pool handed out.
    if (bytePointer < m_base.get() || bytePointer >= m_base.get() + m_poolSize ||
        (bytePointer - m_base.get()) % kPageSize != 0)
    {
        LOG_ERROR(common::debug::channels::MapArchive, "Block %p does not belong to the pool") % p;
        return;
    }
    common::thread::ScopedLock lock(m_lock);
    std::uint32_t page = static_cast<std::uint32_t>((bytePointer - m_base.get()) / kPageSize);
    std::uint32_t pages = PagesFor(bytes);
    // The test is written as pages > totalPages - page so that page + pages cannot overflow; a
    // zero-byte free has no pages to return.
    if (pages == 0 || pages > totalPages - page)
    {
        LOG_ERROR(common::debug::channels::MapArchive, "Block %p of %u bytes does not fit the pool") % p %
            bytes;
        return;
    }
    // next is the first free run at or after the freed page; only it and the run before it can
    // overlap or touch the freed pages.
    auto next = m_byAddress.lower_bound(page);
    const bool overlapsNext = next != m_byAddress.end() && next->first < page + pages;
    const bool overlapsPrevious =
        next != m_byAddress.begin() && std::prev(next)->first + std::prev(next)->second > page;
    // An overlap with a free run means those pages are already free, so the call is refused rather
    // than recording them twice.
    if (overlapsNext || overlapsPrevious)
    {
        LOG_ERROR(common::debug::channels::MapArchive, "Block %p is already free") % p;
        return;
    }
    if (next != m_byAddress.end() && next->first == page + pages)
    {
        pages += next->second;
        // The successor is saved before the erase, which invalidates next, so the check for a
        // previous run still starts from a valid position.
        const auto after = std::next(next);
        _RemoveFreeRun(next);
        next = after;
    }
    // Example: with free runs at pages 0-1 and 4-5, freeing 2 pages at page 2 first absorbs the
    // run at page 4 (4 pages), then the run at page 0, leaving one run of 6 pages at page 0.
    if (next != m_byAddress.begin() && std::prev(next)->first + std::prev(next)->second == page)
    {
        const auto previous = std::prev(next);
        page = previous->first;
        pages += previous->second;
        _RemoveFreeRun(previous);
    }
    _AddFreeRun(pages, page);
}

std::uint32_t CacheAllocator::GetShrinkStep()
{
    // A nonzero value means some allocator has already read the setting, and every allocator in
    // the process then shares it.
    std::uint32_t kept = g_shrinkStep.load(std::memory_order_acquire);
    if (kept != 0)
        return kept;
    std::uint32_t step = kDefaultShrinkStep;
    if (m_settings != nullptr)
    {
        const std::int32_t value =
            m_settings->GetInt("SYSTEM", "CacheShrinkStep", static_cast<std::int32_t>(kDefaultShrinkStep))
                .value;
        // A step of 0 (or below) would make every shrink give nothing back.
        step = value > 0 ? static_cast<std::uint32_t>(value) : kDefaultShrinkStep;
    }
    // Two first calls at once may both read; the value kept first stays.
    return g_shrinkStep.compare_exchange_strong(kept, step, std::memory_order_acq_rel) ? step : kept;
}

void CacheAllocator::ForgetShrinkStep()
{
    // Storing 0 restores the unread state that GetShrinkStep tests for.
    g_shrinkStep.store(0, std::memory_order_release);
}

std::uint32_t CacheAllocator::GetFreePages()
{
    common::thread::ScopedLock lock(m_lock);
    std::uint32_t pages = 0;
    // Sums the address index, where each free run appears exactly once.
    for (const auto& run : m_byAddress)
    {
        pages += run.second;
    }
    return pages;
}

std::size_t CacheAllocator::GetFreeRunCount()
{
    common::thread::ScopedLock lock(m_lock);
    return m_byAddress.size();
}

void CacheAllocator::_AddFreeRun(std::uint32_t pages, std::uint32_t first)
{
    // Both indexes receive the run together; every other method relies on them describing the same
    // runs.
    m_bySize.emplace(pages, first);
    m_byAddress.emplace(first, pages);
}

void CacheAllocator::_RemoveFreeRun(RunsByAddress::iterator run)
{
    // Several runs can share a length, so the equal range is searched for the entry with this
    // run's first page.
    const auto range = m_bySize.equal_range(run->second);
    for (auto it = range.first; it != range.second; ++it)
    {
        if (it->second == run->first)
        {
            m_bySize.erase(it);
            break;
        }
    }
    m_byAddress.erase(run);
}

} // namespace data::map
