/*
 * Exercises the event-loop Timer on a running thread: repeat counts, stopping from the callback,
 * the minimum interval, the tick wrap, destruction while running, restarting from the callback,
 * and ordering against published events. Start and IsRunning are called on the owner thread
 * through RunOn, and callbacks also run there. An empty RunOn is a barrier: work already queued on
 * the thread finishes before the test reads counts. Ticker holds a timer as a member that fires
 * into its own method.
 */
#include "libs/common/eventloop/Timer.h"
#include "libs/common/eventloop/EventLoop.h"
#include "libs/common/eventloop/Signal.h"
#include "libs/common/thread/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using common::eventloop::Timer;
using threadtest::RunOn;

// An object that owns a timer and counts its firings, as the system's timers are members.
struct Ticker
{
    // done and stopAfter are optional. With stopAfter 0 the ticker never stops its own timer, so
    // the timer runs until its repeat count is spent.
    Ticker(common::thread::Thread* owner, platform::WaitableEvent* done = nullptr, int stopAfter = 0)
        : timer(owner, this, &Ticker::OnTimer, "ticker"), done(done), stopAfter(stopAfter)
    {
    }
    // Stops from inside its own callback when fired reaches stopAfter, then sets done so the test
    // thread can wait instead of polling.
    void OnTimer()
    {
        ++fired;
        if (stopAfter != 0 && fired == stopAfter)
        {
            timer.Stop();
            if (done != nullptr)
                done->Set();
        }
    }
    Timer timer;
    // Atomic because the test thread reads it while the owner thread increments it.
    std::atomic<int> fired{0};
    platform::WaitableEvent* done;
    int stopAfter;
};

TEST(Timer, RepeatCountsAndStop)
{
    threadtest::RunningThread<> thread;
    struct Case
    {
        int32_t repeat;
        int stopAfter; // 0: runs out by itself
        int expected;
    };
    // Each case is {repeat, stopAfter, expected firings}. A positive repeat fires that many times
    // unless stopped sooner ({10, 2, 2}). Repeat 0 and -1 keep firing until the callback stops
    // them, here after 5 and 4 firings.
    const Case cases[] = {{1, 0, 1}, {3, 0, 3}, {0, 5, 5}, {-1, 4, 4}, {10, 2, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("repeat " + std::to_string(c.repeat));
        platform::WaitableEvent stopped(true);
        Ticker ticker(thread.get(), &stopped, c.stopAfter);
        RunOn(*thread,
              [&]
              {
                  EXPECT_EQ(ticker.timer.GetState(), Timer::Constructed);
                  ticker.timer.Start(c.repeat, 1);
                  EXPECT_EQ(ticker.timer.GetState(), Timer::Started);
                  EXPECT_TRUE(ticker.timer.IsRunning());
              });
        if (c.stopAfter != 0)
        {
            ASSERT_TRUE(stopped.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));
        }
        // Once the source is gone the timer is idle again; it fires no more after that.
        bool running = true;
        // IsRunning is polled on the owner thread until the timer goes idle. The empty RunOn after
        // it lets any queued callback finish, so the count read below is final.
        ASSERT_TRUE(threadtest::WaitUntil(
            [&]
            {
                RunOn(*thread, [&] { running = ticker.timer.IsRunning(); });
                return !running;
            }));
        RunOn(*thread, [] {});
        EXPECT_EQ(ticker.fired, c.expected);
        // After running out or being stopped, the state is Fired, not Constructed again.
        EXPECT_EQ(ticker.timer.GetState(), Timer::Fired);
    }
}

TEST(Timer, FiresNoEarlierThanItsInterval)
{
    threadtest::RunningThread<> thread;
    // Written inside RunOn and read in the timer callback, both on the owner thread.
    uint32_t started = 0;
    std::atomic<int32_t> waited{-1};
    platform::WaitableEvent done(true);
    Timer timer(thread.get(),
                [&]
                {
                    waited = platform::TickDiff(platform::GetTickCount(), started);
                    done.Set();
                });
    RunOn(*thread,
          [&]
          {
              started = platform::GetTickCount();
              timer.Start(1, 40);
          });
    ASSERT_TRUE(done.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));
    // The interval is a lower bound: 40 ms asked for, at least 40 ticks measured from Start to the
    // callback.
    EXPECT_GE(waited, 40);
    RunOn(*thread, [&] { EXPECT_FALSE(timer.IsRunning()); });
}

// Offset added to the steady clock's milliseconds; the 32-bit sum wraps to 0 as time advances.
std::atomic<uint32_t> g_tickBase{0};
uint32_t WrappingTick()
{
    // The steady clock shifted to just before the 32-bit wrap.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return g_tickBase +
           static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

TEST(Timer, KeepsTimeAcrossTheTickWrap)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Chosen so WrappingTick returns 0xFFFFFFF0 now, 16 ms before the wrap. With a 20 ms interval
    // the first firing already falls after the wrap, so all three firings span it.
    g_tickBase = 0xFFFFFFF0u -
                 static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    platform::SetTickFunctionForTesting(&WrappingTick);
    {
        threadtest::RunningThread<> thread;
        platform::WaitableEvent done(true);
        Ticker ticker(thread.get(), &done, 3);
        RunOn(*thread, [&] { ticker.timer.Start(0, 20); });
        EXPECT_TRUE(done.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));
        RunOn(*thread, [] {}); // the stopped timer's source is gone before the ticker
        EXPECT_EQ(ticker.fired, 3);
    }
    // Restores the normal tick source after the thread's scope has ended, so later tests are
    // unaffected.
    platform::SetTickFunctionForTesting(nullptr);
}

// Destroying a ticker whose timer repeats forever must stop it. A second ticker then runs on the
// same thread for several passes.
TEST(Timer, DestroyingARunningTimerStopsIt)
{
    threadtest::RunningThread<> thread;
    auto ticker = std::make_unique<Ticker>(thread.get());
    RunOn(*thread, [&] { ticker->timer.Start(0, 1); });
    ASSERT_TRUE(threadtest::WaitUntil([&] { return ticker->fired >= 2; }));
    // Destroyed on the owner thread, between two firings.
    RunOn(*thread, [&] { ticker.reset(); });
    // More passes: an orphaned source would call into the destroyed ticker.
    platform::WaitableEvent done(true);
    Ticker other(thread.get(), &done, 3);
    RunOn(*thread, [&] { other.timer.Start(0, 1); });
    EXPECT_TRUE(done.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));
    RunOn(*thread, [] {});
}

// A timer whose single repeat is spent restarts itself from its own callback. It fires a second
// time and is idle after that.
TEST(Timer, RestartedFromItsOwnCallbackKeepsRunning)
{
    threadtest::RunningThread<> thread;
    platform::WaitableEvent done(true);
    std::atomic<int> fired{0};
    // Set after the timer exists, because the callback captures it before the timer is
    // constructed.
    Timer* self = nullptr;
    Timer timer(thread.get(),
                [&]
                {
                    if (++fired == 1)
                        self->Start(1, 1);
                    else
                        done.Set();
                });
    self = &timer;
    RunOn(*thread, [&] { timer.Start(1, 1); });
    EXPECT_TRUE(done.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));
    RunOn(*thread, [&] { EXPECT_FALSE(timer.IsRunning()); });
    EXPECT_EQ(fired, 2);
}

// Appends "event" to the shared log, so its order against the timer callback can be checked.
class Listener : public common::eventloop::ListenerBase
{
public:
    explicit Listener(std::vector<std::string>& log) : m_log(log) {}
    void OnEvent(common::eventloop::Event*) { m_log.push_back("event"); }

private:
    std::vector<std::string>& m_log;
};

// With interval 0 the timer is due at once. Yet an event published right after Start, in the same
// task, is delivered first.
TEST(Timer, AnEventPostedWhileATimerIsDueGoesFirst)
{
    threadtest::RunningThread<> thread;
    std::vector<std::string> log;
    platform::WaitableEvent done(true);
    common::eventloop::Signal signal(thread.get());
    Listener listener(log);
    signal.Connect(&listener, &Listener::OnEvent);
    Timer timer(thread.get(),
                [&]
                {
                    log.push_back("timer");
                    done.Set();
                });
    RunOn(*thread,
          [&]
          {
              timer.Start(1, 0);
              signal.Publish(new common::eventloop::Event);
          });
    ASSERT_TRUE(done.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));
    // Lets anything still queued finish before log, written on the owner thread, is read here.
    RunOn(*thread, [] {});
    EXPECT_EQ(log, (std::vector<std::string>{"event", "timer"}));
}

} // namespace
