/*
 * Routes every global new and delete form through malloc and free. While counting is on, each
 * request adds its size to a process-wide byte total and may raise the largest-request mark. The
 * meter's constructor zeroes both atomics before switching counting on, and its destructor only
 * switches it off, so the totals stay readable.
 */
#include "support/AllocationMeter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{

std::atomic<bool> g_counting{false};
std::atomic<std::uint64_t> g_bytes{0};
std::atomic<std::uint64_t> g_largest{0};

void* Allocate(std::size_t size) noexcept
{
    if (g_counting.load(std::memory_order_relaxed))
    {
        g_bytes.fetch_add(size, std::memory_order_relaxed);
        std::uint64_t largest = g_largest.load(std::memory_order_relaxed);
        // The compare-exchange retries only while this size still beats the current mark. If
        // threads request 100 and 300 together, the mark ends at 300 whatever the order.
        while (size > largest && !g_largest.compare_exchange_weak(largest, size, std::memory_order_relaxed))
        {
        }
    }
    // malloc(0) may return null, which would look like a failure, so a zero-size request asks for
    // one byte.
    return std::malloc(size != 0 ? size : 1);
}

void* AllocateOrThrow(std::size_t size)
{
    // Follows the standard new loop: the installed new handler is called until malloc succeeds,
    // and bad_alloc is thrown once no handler is left.
    for (;;)
    {
        if (void* p = Allocate(size))
            return p;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

} // namespace

namespace tv::test
{

AllocationMeter::AllocationMeter()
{
    g_bytes = 0;
    g_largest = 0;
    g_counting = true;
}

AllocationMeter::~AllocationMeter()
{
    g_counting = false;
}

std::uint64_t AllocationMeter::Bytes() const
{
    return g_bytes;
}

std::uint64_t AllocationMeter::Largest() const
{
    return g_largest;
}

} // namespace tv::test

void* operator new(std::size_t size)
{
    return AllocateOrThrow(size);
}

void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

// Every delete form calls free, because every new form came from malloc.
void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
