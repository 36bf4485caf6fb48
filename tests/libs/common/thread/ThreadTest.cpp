/*
 * Tests the common Thread class and CriticalSection with gtest. The cases cover stack sizing (the
 * request rounded to pages with a floor), starting only once, refusing posts before the start and
 * after the quit, and skipping Run when InitInstance fails. They also check the
 * lParam-before-wParam order of PostMsg and that HardStop abandons a thread whose Run ignores the
 * quit. Small Thread subclasses override InitInstance, Run or ExitInstance to probe or stall one
 * phase, and CaptureSink checks what was logged.
 */
#include "libs/common/eventloop/EventLoop.h"
#include "libs/common/eventloop/EventLoopSource.h"
#include "libs/common/thread/CriticalSection.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/common/thread/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <thread>

namespace
{

using common::thread::Thread;
using threadtest::RunOn;

// Records the stack the new thread got.
class StackProbeThread : public Thread
{
public:
    // Filled in on the new thread itself, because pthread_getattr_np reports on the calling
    // thread; it stays 0 if that call fails.
    size_t stackSize = 0;

protected:
    bool InitInstance() override
    {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0)
        {
            pthread_attr_getstacksize(&attributes, &stackSize);
            pthread_attr_destroy(&attributes);
        }
        return Thread::InitInstance();
    }
};

TEST(Thread, StackIsTheRequestRoundedToPagesWithAFloor)
{
    struct Case
    {
        size_t requested;
        size_t rounded;
    };
    // 5000 needs two 4096-byte pages, so 8192; 2000000 needs 489 pages, so 2002944; 0 yields
    // 262144.
    const Case cases[] = {{0, 262144}, {5000, 8192}, {262144, 262144}, {2000000, 2002944}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        // The floor is the largest of kMinimumStackSize and PTHREAD_STACK_MIN, so a small rounded
        // size such as 8192 may be raised.
        const size_t expected = std::max({c.rounded, Thread::kMinimumStackSize, size_t(PTHREAD_STACK_MIN)});
        EXPECT_EQ(Thread::StackReservation(c.requested), expected);
        auto thread = std::make_unique<StackProbeThread>();
        ASSERT_TRUE(thread->CreateThread(c.requested));
        // The C library may hand a new thread the cached stack of a finished one when it is at most
        // four times the size asked for (its guard page included), so the stack is checked against that
        // range.
        EXPECT_GE(thread->stackSize, expected) << "the thread got less stack than asked for";
        EXPECT_LE(thread->stackSize, 4 * (expected + 4096)) << "the thread did not get the stack asked for";
        EXPECT_TRUE(thread->HardStop());
    }
}

TEST(Thread, StartsOnceAndRefusesPostsOutsideItsLife)
{
    threadtest::CaptureSink sink("Thread", common::debug::LevelError);
    auto thread = std::make_unique<Thread>();
    EXPECT_FALSE(thread->PostMsg(platform::WM_USER + 40, 0, 0)) << "posted before the start";
    EXPECT_TRUE(sink.Has(common::debug::LevelError, "Failed posting of message 0428"));
    // HardStop on a thread that never started succeeds.
    EXPECT_TRUE(thread->HardStop()) << "a thread that never ran has nothing to stop";

    ASSERT_TRUE(thread->CreateThread());
    const uint32_t id = thread->GetThreadId();
    EXPECT_NE(id, 0u);
    // A second CreateThread on a running thread reports success without making a new thread.
    EXPECT_TRUE(thread->CreateThread());
    EXPECT_EQ(thread->GetThreadId(), id) << "a second start made another thread";

    EXPECT_TRUE(thread->HardStop());
    EXPECT_TRUE(thread->IsFinished());
    // Errors are counted here so the post after the quit can be shown to add none.
    const size_t errors = sink.Count(common::debug::LevelError);
    EXPECT_FALSE(thread->PostMsg(platform::WM_USER + 40, 0, 0)) << "posted after the quit";
    EXPECT_EQ(sink.Count(common::debug::LevelError), errors)
        << "a refused post to a stopping thread is no error";
}

// A keyed source for a private message that records what it carried.
class RecordingSource : public common::eventloop::EventLoopSource
{
public:
    static constexpr int32_t kIds[] = {static_cast<int32_t>(platform::WM_USER + 40), -1};
    RecordingSource(intptr_t& lParam, uintptr_t& wParam, platform::WaitableEvent& done)
        : EventLoopSource(1000, "Recording", kIds), m_lParam(lParam), m_wParam(wParam), m_done(done)
    {
    }
    bool Prepare(int32_t*) override { return false; }
    bool Check() override { return true; }
    bool Dispatch() override
    {
        m_lParam = m_loop->GetCurrentMessage()->lParam;
        m_wParam = m_loop->GetCurrentMessage()->wParam;
        m_loop->ConsumeMessage();
        // Set last, so both fields are written before the test reads them.
        m_done.Set();
        return true;
    }

private:
    intptr_t& m_lParam;
    uintptr_t& m_wParam;
    platform::WaitableEvent& m_done;
};

TEST(Thread, PostMsgTakesLParamBeforeWParam)
{
    threadtest::RunningThread<> thread;
    intptr_t lParam = 0;
    uintptr_t wParam = 0;
    platform::WaitableEvent done(true);
    // The source is created and attached on the thread's own loop, and RunOn waits until that is
    // done.
    RunOn(*thread, [&] { (new RecordingSource(lParam, wParam, done))->Attach(thread->GetEventLoop()); });
    // Distinct values for lParam and wParam make a swapped order visible.
    ASSERT_TRUE(thread->PostMsg(platform::WM_USER + 40, 0x1234, 7));
    ASSERT_TRUE(done.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));
    EXPECT_EQ(lParam, 0x1234);
    EXPECT_EQ(wParam, 7u);
}

class FailingStartThread : public Thread
{
public:
    std::atomic<bool> exited{false};

protected:
    bool InitInstance() override
    {
        // The base start runs, but false is returned regardless, so Run must be skipped.
        Thread::InitInstance();
        return false;
    }
    void Run() override { ADD_FAILURE() << "Run after a failed InitInstance"; }
    int ExitInstance() override
    {
        exited = true;
        return Thread::ExitInstance();
    }
};

TEST(Thread, FailedInitInstanceGoesStraightToExitInstance)
{
    auto thread = std::make_unique<FailingStartThread>();
    EXPECT_TRUE(thread->CreateThread());
    // The thread must finish on its own after the failed start.
    ASSERT_TRUE(threadtest::WaitUntil([&] { return thread->IsFinished(); }));
    EXPECT_TRUE(thread->HardStop());
    EXPECT_TRUE(thread->exited);
}

// A thread whose Run ignores WM_QUIT until it is released.
class StubbornThread : public Thread
{
public:
    platform::WaitableEvent release{true};
    platform::WaitableEvent running{true};

protected:
    void Run() override
    {
        running.Set();
        release.Wait(-1);
        // Because Run is overridden, it marks the thread finished itself once released.
        SetFinished();
    }
};

TEST(Thread, HardStopAbandonsAThreadThatDoesNotQuit)
{
    threadtest::CaptureSink sink("Thread", common::debug::LevelWarning);
    // Abandoned threads are never deleted: this one stays reachable for the rest of the process.
    auto* thread = new StubbornThread;
    ASSERT_TRUE(thread->CreateThread());
    ASSERT_TRUE(thread->running.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));
    // The 100 ms bound runs out while Run is blocked, so HardStop fails and gives the thread up.
    EXPECT_FALSE(thread->HardStop(100));
    EXPECT_TRUE(thread->IsAbandoned());
    EXPECT_TRUE(sink.Has(common::debug::LevelError, "detached and abandoned"));
    EXPECT_FALSE(thread->HardStop(100)) << "an abandoned thread was stopped again";
    // The abandoned thread still runs to its end once released.
    thread->release.Set();
    EXPECT_TRUE(threadtest::WaitUntil([&] { return thread->IsFinished(); }));

    threadtest::RunningThread<> cooperative;
    EXPECT_TRUE(cooperative->HardStop());
    // The cooperative thread stops without a new error, so the abandoned one's line stays the only
    // one.
    EXPECT_EQ(sink.Count(common::debug::LevelError), 1u) << "a thread that quits is logged";
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    common::thread::CriticalSection section;
    int shared = 0;
    {
        common::thread::ScopedLock outer(section);
        common::thread::ScopedLock inner(section); // re-entry must not deadlock
        // Another thread cannot enter while this thread holds the section twice.
        std::thread other([&] { EXPECT_FALSE(section.TryEnter()); });
        other.join();
        shared = 1;
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 1000; ++i)
                {
                    common::thread::ScopedLock lock(section);
                    ++shared;
                }
            });
    }
    for (std::thread& t : threads)
        t.join();
    // 1 from the locked block plus 4 threads × 1000 increments gives 4001.
    EXPECT_EQ(shared, 4001);
}

} // namespace
