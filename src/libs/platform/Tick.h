#pragma once

#include <cstdint>

namespace platform
{

// A 32-bit millisecond count of the steady clock. It wraps after about 49.7 days, so two ticks are
// compared only through their signed difference (TickDiff), never with < or >.
uint32_t GetTickCount();

// later - earlier as a signed 32-bit value; correct across the wrap while the two lie less than
// 2^31 ms apart.
inline int32_t TickDiff(uint32_t later, uint32_t earlier)
{
    return static_cast<int32_t>(later - earlier);
}

// Replaces the clock for tests (null restores the steady clock). Set it while no other thread reads
// the tick; the function itself may be called from any thread.
using TickFunction = uint32_t (*)();
void SetTickFunctionForTesting(TickFunction function);

// Sleeps the calling thread for the given number of milliseconds.
void SleepMs(uint32_t milliseconds);

} // namespace platform
