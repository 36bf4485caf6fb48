/*
 * Checks the platform tick helpers: the signed difference of two 32-bit tick values must stay
 * right when the counter wraps. The tick source can also be swapped for a test function and put
 * back to the steady clock.
 */
#include "libs/platform/Tick.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{

std::atomic<uint32_t> g_fakeTick{0};

uint32_t FakeTick()
{
    return g_fakeTick.load();
}

TEST(Tick, DifferenceIsSignedAcrossTheWrap)
{
    struct Case
    {
        uint32_t later;
        uint32_t earlier;
        int32_t expected;
    };
    const Case cases[] = {
        {1000, 400, 600},      {400, 1000, -600},
        {5, 0xFFFFFFFBu, 10}, // the counter wrapped between the two
        {0xFFFFFFFBu, 5, -10}, {0x7FFFFFFFu, 0, 0x7FFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::TickDiff(c.later, c.earlier), c.expected) << c.later << " - " << c.earlier;
}

TEST(Tick, FollowsTheInjectedClockAndFallsBackToTheSteadyOne)
{
    // Starts just below the wrap. Adding 0x20 gives 0x100000010, which the 32-bit tick reads back
    // as 0x10.
    g_fakeTick = 0xFFFFFFF0u;
    platform::SetTickFunctionForTesting(&FakeTick);
    EXPECT_EQ(platform::GetTickCount(), 0xFFFFFFF0u);
    g_fakeTick += 0x20;
    EXPECT_EQ(platform::GetTickCount(), 0x10u);
    platform::SetTickFunctionForTesting(nullptr);

    const uint32_t before = platform::GetTickCount();
    platform::SleepMs(2);
    EXPECT_GE(platform::TickDiff(platform::GetTickCount(), before), 1);
}

} // namespace
