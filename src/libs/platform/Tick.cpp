/*
 * Gives a millisecond tick from the steady clock unless tests install a replacement function. An
 * atomic pointer holds that function, so any thread may read the tick.
 */
#include "libs/platform/Tick.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform
{
namespace
{

std::atomic<TickFunction> g_tickFunction{nullptr};

} // namespace

uint32_t GetTickCount()
{
    // The acquire load pairs with the release store in SetTickFunctionForTesting.
    if (const TickFunction function = g_tickFunction.load(std::memory_order_acquire))
        return function();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so 2^32 + 5 ms becomes 5.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetTickFunctionForTesting(TickFunction function)
{
    g_tickFunction.store(function, std::memory_order_release);
}

void SleepMs(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace platform
