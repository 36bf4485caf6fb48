/*
 * Drives a real event loop thread with sources, messages, calls and jobs, and records each action
 * in a shared log to check the order. Each pass dispatches one ready source, lowest priority
 * number first, and equal priorities take turns. Events and posted calls run ahead of the next
 * dispatch, while a job start waits until no source is ready. A source whose Dispatch returns
 * false is deleted. WM_QUIT frees what is queued behind it without running it.
 */
#include "libs/common/eventloop/EventLoop.h"
#include "libs/common/eventloop/Messages.h"
#include "libs/common/eventloop/Signal.h"
#include "libs/common/thread/IJob.h"
#include "libs/common/thread/JobRequest.h"
#include "libs/common/thread/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using common::eventloop::EventLoopSource;
using common::eventloop::ListenerBase;
using common::eventloop::Signal;
using threadtest::CountedEvent;
using threadtest::RunOn;
using Log = std::vector<std::string>;

// A list source that is ready for a number of dispatches, logs each, and then ends.
class ProbeSource : public EventLoopSource
{
public:
    ProbeSource(int32_t priority, std::string name, Log& log, int dispatches,
                std::atomic<int>* deleted = nullptr)
        : EventLoopSource(priority), m_label(std::move(name)), m_log(log), m_left(dispatches),
          m_deleted(deleted)
    {
    }
    ~ProbeSource() override
    {
        if (m_deleted != nullptr)
            ++*m_deleted;
    }
    bool Prepare(int32_t*) override { return true; }
    bool Check() override { return true; }
    bool Dispatch() override
    {
        m_log.push_back(m_label);
        if (onDispatch)
            onDispatch();
        // The false return on the last dispatch ends the source; its deletion bumps the optional
        // counter.
        return --m_left > 0;
    }
    // Runs on the loop thread after the dispatch is logged, letting a test act mid-dispatch.
    std::function<void()> onDispatch;

private:
    std::string m_label;
    Log& m_log;
    int m_left;
    std::atomic<int>* m_deleted;
};

class LoggingListener : public ListenerBase
{
public:
    explicit LoggingListener(Log& log) : m_log(log) {}
    void OnEvent(CountedEvent* event) { m_log.push_back("event" + std::to_string(event->value)); }

private:
    Log& m_log;
};

// A job that logs its steps and is done after a number of them.
class LoggingJob : public common::thread::IJob
{
public:
    LoggingJob(Log& log, int steps, std::atomic<int>& deleted)
        : m_log(log), m_steps(steps), m_deleted(deleted)
    {
    }
    ~LoggingJob() override { ++m_deleted; }
    bool Step() override
    {
        m_log.push_back("job");
        return --m_steps > 0;
    }

private:
    Log& m_log;
    int m_steps;
    std::atomic<int>& m_deleted;
};

TEST(EventLoop, RunsOneReadySourcePerPassInPriorityOrderAndEqualOnesTakeTurns)
{
    threadtest::RunningThread<> thread;
    Log log;
    std::atomic<int> deleted{0};
    platform::WaitableEvent done(true);
    RunOn(*thread,
          [&]
          {
              auto* loop = thread->GetEventLoop();
              (new ProbeSource(5500, "low", log, 1, &deleted))->Attach(loop);
              (new ProbeSource(3000, "a", log, 2, &deleted))->Attach(loop);
              (new ProbeSource(1500, "high", log, 2, &deleted))->Attach(loop);
              (new ProbeSource(3000, "b", log, 2, &deleted))->Attach(loop);
              auto* last = new ProbeSource(9000, "end", log, 1, &deleted);
              last->onDispatch = [&] { done.Set(); };
              last->Attach(loop);
          });
    ASSERT_TRUE(done.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));
    ASSERT_TRUE(threadtest::WaitUntil([&] { return deleted == 5; })) << "finished sources were not deleted";
    // high at 1500 runs both its dispatches first. a and b at 3000 alternate. low at 5500 and end
    // at 9000 follow, and end's dispatch sets done.
    EXPECT_EQ(log, (Log{"high", "high", "a", "b", "a", "b", "low", "end"}));
}

TEST(EventLoop, EventsAndCallsOvertakeReadySourcesButJobStartsWaitForThem)
{
    threadtest::RunningThread<> thread;
    Log log;
    std::atomic<int> deleted{0};
    Signal signal(thread.get());
    LoggingListener listener(log);
    signal.Connect(&listener, &LoggingListener::OnEvent);
    RunOn(*thread,
          [&]
          {
              auto* stepper = new ProbeSource(3000, "stepper", log, 3);
              int dispatches = 0;
              // The count lives in the mutable lambda's own copy, because the local it came from
              // is gone before the later dispatches run.
              stepper->onDispatch = [&, dispatches]() mutable
              {
                  if (++dispatches == 1)
                  {
                      // Posted during the first step: the event and the call run before the next step, the
                      // job start waits until the stepper is done.
                      signal.Publish(new CountedEvent(deleted, 1));
                      thread->GetAsyncCallSource()->Post([&] { log.push_back("call"); });
                      thread->PostMsg(common::eventloop::kJobStartMessage,
                                      reinterpret_cast<intptr_t>(new common::thread::JobRequest(
                                          new LoggingJob(log, 2, deleted), nullptr)),
                                      common::eventloop::kJobStartWParam);
                  }
              };
              stepper->Attach(thread->GetEventLoop());
          });
    // The stepper has no counter, so 2 means the event and the job were both freed.
    ASSERT_TRUE(threadtest::WaitUntil([&] { return deleted == 2; }));
    EXPECT_EQ(log, (Log{"stepper", "event1", "call", "stepper", "stepper", "job", "job"}));
}

// The job start carries the wrong wParam and is refused with a warning. The cancel and the unknown
// id have no handler. A call run afterwards shows that the loop survived, and HardStop shows that
// it still quits.
TEST(EventLoop, RefusedAndUnhandledMessagesAreDroppedAndQuitStillEndsTheLoop)
{
    threadtest::CaptureSink sink("EventLoop", common::debug::LevelDebug);
    auto thread = std::make_unique<common::thread::Thread>();
    ASSERT_TRUE(thread->CreateThread());
    // The job starter refuses a start without wParam 129; a cancel without job and an unknown id have no
    // handler at all.
    EXPECT_TRUE(thread->PostMsg(common::eventloop::kJobStartMessage, 0, 7));
    EXPECT_TRUE(thread->PostMsg(common::eventloop::kJobCancelMessage, 0, 0));
    EXPECT_TRUE(thread->PostMsg(platform::WM_USER + 50, 0, 0));
    Log log;
    RunOn(*thread, [&] { log.push_back("after"); });
    EXPECT_EQ(log, Log{"after"});
    EXPECT_TRUE(thread->HardStop()) << "the loop never reached WM_QUIT";
    EXPECT_TRUE(sink.Has(common::debug::LevelWarning, "refused message 0401"));
}

TEST(EventLoop, NothingBehindQuitRunsAndWhatItCarriesIsFreed)
{
    threadtest::RunningThread<> thread;
    std::atomic<int> deleted{0};
    std::atomic<int> jobsDeleted{0};
    Log log;
    Signal signal(thread.get());
    LoggingListener listener(log);
    signal.Connect(&listener, &LoggingListener::OnEvent);
    platform::WaitableEvent release(true);
    platform::WaitableEvent blocked(true);
    // The call blocks the loop thread, so the quit, the event and the job start queue in that
    // order.
    ASSERT_TRUE(thread->GetAsyncCallSource()->Post(
        [&]
        {
            blocked.Set();
            release.Wait(-1);
        }));
    ASSERT_TRUE(blocked.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));
    EXPECT_TRUE(thread->PostMsg(platform::WM_QUIT, 0, 0));
    signal.Publish(new CountedEvent(deleted, 1));
    EXPECT_TRUE(thread->PostMsg(common::eventloop::kJobStartMessage,
                                reinterpret_cast<intptr_t>(new common::thread::JobRequest(
                                    new LoggingJob(log, 1, jobsDeleted), nullptr)),
                                common::eventloop::kJobStartWParam));
    release.Set();
    ASSERT_TRUE(threadtest::WaitUntil([&] { return thread->IsFinished(); }));
    // Once finished, the thread refuses new messages.
    EXPECT_FALSE(thread->PostMsg(common::eventloop::kAsyncCallMessage, 0, 0)) << "posted after the quit";
    ASSERT_TRUE(thread->HardStop());
    EXPECT_TRUE(log.empty()) << "a message behind WM_QUIT was handled";
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(jobsDeleted, 1);
}

TEST(EventLoop, CallPostedFromACallRunsAndCallsKeepTheirOrder)
{
    threadtest::RunningThread<> thread;
    Log log;
    platform::WaitableEvent done(true);
    platform::WaitableEvent release(true);
    auto* calls = thread->GetAsyncCallSource();
    // Held in a first call until the others are queued, so one message runs them all.
    ASSERT_TRUE(calls->Post([&] { release.Wait(-1); }));
    ASSERT_TRUE(calls->Post(
        [&]
        {
            log.push_back("first");
            calls->Post(
                [&]
                {
                    log.push_back("nested");
                    done.Set();
                });
        }));
    ASSERT_TRUE(calls->Post([&] { log.push_back("second"); }));
    // Post refuses an empty function.
    EXPECT_FALSE(calls->Post({})) << "an empty call was queued";
    release.Set();
    ASSERT_TRUE(done.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));
    EXPECT_EQ(log, (Log{"first", "second", "nested"}));
}

// A source woken by a waitable event through the loop's descriptors.
class DescriptorSource : public EventLoopSource
{
public:
    DescriptorSource(platform::WaitableEvent& event, platform::WaitableEvent& done)
        : EventLoopSource(2000), m_done(done)
    {
        // Asks for events 1 on the event; Check looks for 1 in revents.
        AddDescriptor({&event, 1, 0});
    }
    // The loop says where this source's descriptor entries sit in its array, and Check reads the
    // results there.
    void SetDescriptorRange(common::eventloop::WaitDescriptor* first, size_t count) override
    {
        m_first = first;
        m_count = count;
    }
    // Never ready before waiting, so the loop must block on the descriptor.
    bool Prepare(int32_t*) override { return false; }
    bool Check() override { return m_count == 1 && m_first->revents == 1; }
    bool Dispatch() override
    {
        m_done.Set();
        return false;
    }

private:
    platform::WaitableEvent& m_done;
    common::eventloop::WaitDescriptor* m_first = nullptr;
    size_t m_count = 0;
};

TEST(EventLoop, WaitsOnItsSourcesDescriptors)
{
    threadtest::RunningThread<> thread;
    platform::WaitableEvent wake(false);
    platform::WaitableEvent done(true);
    RunOn(*thread,
          [&]
          {
              auto* source = new DescriptorSource(wake, done);
              ASSERT_TRUE(source->Attach(thread->GetEventLoop()));
              size_t count = 0;
              // The loop holds exactly the one descriptor added in the constructor.
              EXPECT_NE(thread->GetEventLoop()->GetSourceDescriptors(source, &count), nullptr);
              EXPECT_EQ(count, 1u);
          });
    EXPECT_FALSE(done.IsSet());
    wake.Set();
    EXPECT_TRUE(done.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));
}

} // namespace
