/*
 * Exercises the ThreadManager job pool with gtest. Each job is wrapped in a JobRequest whose
 * signal belongs to a JobListener on a separate thread, so a job's end arrives there as a
 * JobFinishedEvent that hands the job back. TestJob steps in short waits until its release event
 * is set, a step budget runs out or a cancel it accepts sets its flag, and it records its step
 * count and the worker that ran it. The tests cover pool growth and worker reuse, cancelling by
 * type mask, shutdown with busy or stuck workers, a worker still starting, lost finish events and
 * concurrent starts and cancels. The deletion counter checks who frees each job: the listener's
 * side for jobs that ended, the pool's side for jobs dropped unfinished or lost with their event.
 */
#include "libs/common/thread/ThreadManager.h"
#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/eventloop/Messages.h"
#include "libs/common/eventloop/Signal.h"
#include "libs/common/thread/IJob.h"
#include "libs/common/thread/JobFinishedEvent.h"
#include "libs/common/thread/JobRequest.h"
#include "libs/common/thread/JobThread.h"
#include "libs/common/thread/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

namespace
{

using common::thread::IJob;
using common::thread::JobFinishedEvent;
using common::thread::JobRequest;
using common::thread::ThreadManager;

// A job that steps until it is released (or a number of steps passed), and says where it ran.
class TestJob : public IJob
{
public:
    // A steps value of zero or below sets no budget, and a positive count ends the job on that
    // step: 1 ends it on the first Step, 3 on the third. typeMask is what CancelJob's mask is
    // matched against, and deleted, when not null, is bumped by the destructor.
    explicit TestJob(std::atomic<int>* deleted = nullptr, uint32_t typeMask = 0, bool takesCancel = false,
                     int steps = -1)
        : m_deleted(deleted), m_typeMask(typeMask), m_takesCancel(takesCancel), m_stepsLeft(steps)
    {
    }
    ~TestJob() override
    {
        if (m_deleted != nullptr)
            ++*m_deleted;
    }
    bool Step() override
    {
        // Recorded before any early return, so even the final step shows which worker ran the job.
        worker = std::this_thread::get_id();
        ++steps;
        // The cancel flag is checked first, so a job that accepted a cancel returns false on its
        // next step without waiting.
        if (m_cancelled || release.IsSet())
            return false;
        // The pre-decrement counts this step: with a budget of 1 the value goes to 0 here and the
        // job ends.
        if (m_stepsLeft > 0 && --m_stepsLeft == 0)
            return false;
        // Short steps that do not burn the CPU while the test waits.
        release.Wait(1);
        // Re-checked after the wait, so a release that came during it ends the job in this step
        // rather than the next.
        return !release.IsSet();
    }
    // Every call is counted; only a job built with takesCancel accepts, by setting the flag that
    // Step checks and returning true.
    bool Cancel() override
    {
        ++cancelCalls;
        if (m_takesCancel)
            m_cancelled = true;
        return m_takesCancel;
    }
    bool IsCancelled() const override { return m_cancelled; }
    uint32_t GetTypeMask() const override { return m_typeMask; }

    // Set by the test to let the job end; it also bounds each step's one-millisecond wait.
    platform::WaitableEvent release{true};
    std::atomic<int> steps{0};
    std::atomic<int> cancelCalls{0};
    // Id of the thread that ran the latest Step, compared between jobs to tell workers apart.
    std::atomic<std::thread::id> worker{};

private:
    std::atomic<int>* m_deleted;
    const uint32_t m_typeMask;
    const bool m_takesCancel;
    std::atomic<bool> m_cancelled{false};
    // Remaining step budget.
    int m_stepsLeft;
};

// Hears the ends of jobs on its own thread and takes the jobs back.
class JobListener : public common::eventloop::ListenerBase
{
public:
    // The signal is built on the owner thread, and OnJobFinished is connected to it, so
    // finished-job events are delivered there.
    explicit JobListener(common::thread::Thread* owner) : signal(owner)
    {
        signal.Connect(this, &JobListener::OnJobFinished);
    }

    void OnJobFinished(JobFinishedEvent* event)
    {
        // The mutex is needed because this runs on the listener thread while the test thread reads
        // ended and stepsAtEnd.
        std::lock_guard<std::mutex> guard(m_mutex);
        // The job taken from the event is kept in ended until DeleteEndedJobs frees it.
        IJob* job = event->TakeJob();
        ended.push_back(job);
        // Steps are captured at delivery, so StepsAtEnd can later show that the job was not
        // stepped after it ended.
        stepsAtEnd.push_back(static_cast<TestJob*>(job)->steps);
        EXPECT_GE(platform::TickDiff(event->GetEndTick(), event->GetStartTick()), 0);
    }
    size_t EndedCount()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return ended.size();
    }
    bool HasEnded(IJob* job)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return std::find(ended.begin(), ended.end(), job) != ended.end();
    }
    int StepsAtEnd(IJob* job)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Both vectors are appended together, so the job's index in ended picks its step count.
        return stepsAtEnd[std::find(ended.begin(), ended.end(), job) - ended.begin()];
    }

    // The user's part: deletes the jobs handed back.
    void DeleteEndedJobs()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (IJob* job : ended)
            delete job;
        ended.clear();
    }

    common::eventloop::Signal signal;

private:
    std::mutex m_mutex;
    std::vector<IJob*> ended;
    std::vector<int> stepsAtEnd;
};

// The listener's signal is where the job's end will be reported. A request that StartJob refuses
// is deleted here and false is returned.
bool Start(ThreadManager& manager, IJob* job, JobListener& listener)
{
    auto* request = new JobRequest(job, &listener.signal);
    if (manager.StartJob(request))
        return true;
    delete request;
    return false;
}

TEST(ThreadManager, GrowsOnDemandAndReusesTheFirstIdleWorker)
{
    threadtest::RunningThread<> listenerThread;
    JobListener listener(listenerThread.get());
    ThreadManager manager;
    // The manager registers itself as the instance on construction; the shutdown test checks it is
    // cleared on destruction.
    EXPECT_EQ(ThreadManager::GetInstance(), &manager);

    TestJob first;
    TestJob second;
    ASSERT_TRUE(Start(manager, &first, listener));
    EXPECT_EQ(manager.GetThreadCount(), 1u);
    // Waiting until first is stepping ensures its worker is busy when second is started, which
    // forces a second worker.
    ASSERT_TRUE(threadtest::WaitUntil([&] { return first.steps > 0; }));
    ASSERT_TRUE(Start(manager, &second, listener));
    EXPECT_EQ(manager.GetThreadCount(), 2u) << "a busy worker was given a second job";
    ASSERT_TRUE(threadtest::WaitUntil([&] { return second.steps > 0; }));
    EXPECT_NE(first.worker.load(), second.worker.load());

    first.release.Set();
    second.release.Set();
    // Both jobs must have ended, so both workers are idle when third starts.
    ASSERT_TRUE(threadtest::WaitUntil([&] { return listener.EndedCount() == 2; }));
    // A budget of 1 lets third end on its first step without a release.
    TestJob third(nullptr, 0, false, 1);
    ASSERT_TRUE(Start(manager, &third, listener));
    ASSERT_TRUE(threadtest::WaitUntil([&] { return listener.HasEnded(&third); }));
    EXPECT_EQ(manager.GetThreadCount(), 2u);
    EXPECT_EQ(third.worker.load(), first.worker.load()) << "the first worker in creation order takes it";
}

TEST(ThreadManager, CancelByMessageStopsTheJobMidway)
{
    threadtest::RunningThread<> listenerThread;
    JobListener listener(listenerThread.get());
    ThreadManager manager;
    TestJob job(nullptr, 0x20000);
    ASSERT_TRUE(Start(manager, &job, listener));
    ASSERT_TRUE(threadtest::WaitUntil([&] { return job.steps >= 3; }));

    EXPECT_FALSE(manager.CancelJob(&job, 0x400)) << "the mask names another kind of job";
    EXPECT_FALSE(manager.CancelJob(nullptr));
    TestJob idle;
    EXPECT_FALSE(manager.CancelJob(&idle)) << "nobody runs this job";
    EXPECT_TRUE(manager.CancelJob(&job, 0x20000));
    ASSERT_TRUE(threadtest::WaitUntil([&] { return listener.HasEnded(&job); }));
    EXPECT_EQ(job.cancelCalls, 1);
    EXPECT_FALSE(job.release.IsSet());
    EXPECT_EQ(job.steps, listener.StepsAtEnd(&job)) << "the job was stepped after its cancel";
    EXPECT_FALSE(manager.CancelJob(&job)) << "an ended job is no longer anyone's";
}

TEST(ThreadManager, JobThatTakesTheCancelEndsByItself)
{
    threadtest::RunningThread<> listenerThread;
    JobListener listener(listenerThread.get());
    ThreadManager manager;
    TestJob job(nullptr, 0x400, true);
    ASSERT_TRUE(Start(manager, &job, listener));
    ASSERT_TRUE(threadtest::WaitUntil([&] { return job.steps > 0; }));
    EXPECT_TRUE(manager.CancelJob(&job, 0x400));
    ASSERT_TRUE(threadtest::WaitUntil([&] { return listener.HasEnded(&job); }));
    EXPECT_TRUE(job.IsCancelled());
}

// Three jobs that never end on their own are still running when the manager's scope closes.
TEST(ThreadManager, ShutdownStopsBusyWorkersInTimeAndFreesTheirJobs)
{
    std::atomic<int> deleted{0};
    threadtest::RunningThread<> listenerThread;
    JobListener listener(listenerThread.get());
    std::vector<TestJob*> jobs;
    {
        ThreadManager manager;
        for (int i = 0; i < 3; ++i)
        {
            jobs.push_back(new TestJob(&deleted));
            ASSERT_TRUE(Start(manager, jobs.back(), listener));
        }
        // All three must be stepping, so each holds its own worker.
        ASSERT_TRUE(threadtest::WaitUntil(
            [&] { return std::all_of(jobs.begin(), jobs.end(), [](TestJob* j) { return j->steps > 0; }); }));
        EXPECT_EQ(manager.GetThreadCount(), 3u);
    }
    EXPECT_EQ(ThreadManager::GetInstance(), nullptr);
    EXPECT_EQ(deleted, 3) << "jobs the pool dropped unfinished belong to it";
    // Dropped jobs produce no finish events.
    EXPECT_EQ(listener.EndedCount(), 0u);
}

TEST(ThreadManager, ShutdownAbandonsAWorkerStuckInAStep)
{
    threadtest::CaptureSink sink("Thread", common::debug::LevelError);
    class StuckJob : public IJob
    {
    public:
        bool Step() override
        {
            inStep.Set();
            // Blocks with no limit, so the step is still running when the manager is destroyed.
            release.Wait(-1);
            returned = true;
            return true;
        }
        platform::WaitableEvent inStep{true};
        platform::WaitableEvent release{true};
        std::atomic<bool> returned{false};
    };
    // Reachable from the abandoned worker for the rest of the process.
    auto* job = new StuckJob;
    {
        ThreadManager manager(100);
        // No signal is given, so the end of this job is reported to no one.
        ASSERT_TRUE(manager.StartJob(new JobRequest(job, nullptr)));
        // Once the step has begun, closing the scope forces the manager to give up on this worker.
        ASSERT_TRUE(job->inStep.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));
    }
    EXPECT_TRUE(sink.Has(common::debug::LevelError, "abandoned"));
    // Releasing the step after the manager is gone shows the abandoned worker still runs to
    // completion.
    job->release.Set();
    EXPECT_TRUE(threadtest::WaitUntil([&] { return job->returned.load(); }));
}

// A worker whose start is held until released, and a pool that lets the test add such workers.
class HeldStartWorker : public common::thread::JobThread
{
public:
    HeldStartWorker(platform::WaitableEvent& entered, platform::WaitableEvent& release)
        : m_entered(entered), m_release(release)
    {
    }

protected:
    // Signals that the start has begun, then blocks until the test releases it, which keeps
    // AddThread inside the worker's start.
    bool InitInstance() override
    {
        m_entered.Set();
        m_release.Wait(-1);
        return JobThread::InitInstance();
    }

private:
    platform::WaitableEvent& m_entered;
    platform::WaitableEvent& m_release;
};

// Exposes the protected AddThread so the test can add a HeldStartWorker.
class OpenPool : public ThreadManager
{
public:
    using ThreadManager::AddThread;
};

// A worker's start waits for its thread; the pool's lock is free meanwhile, and a shutdown waits for
// the start and then stops the new worker.
TEST(ThreadManager, PoolAnswersWhileAWorkerStarts)
{
    // One pass stops the pool while the worker starts, the other cancels and counts through it.
    for (const bool shutDownMeanwhile : {false, true})
    {
        SCOPED_TRACE(shutDownMeanwhile ? "shutdown" : "cancel");
        platform::WaitableEvent entered(true);
        platform::WaitableEvent release(true);
        auto pool = std::make_unique<OpenPool>();
        // Stays at -1 until AddThread returns; in the cancel pass it must end as 1.
        std::atomic<int> added{-1};
        // AddThread runs on its own thread because it does not return until the held start is
        // released.
        std::thread adder([&] { added = pool->AddThread(std::make_unique<HeldStartWorker>(entered, release)); });
        ASSERT_TRUE(entered.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));

        std::atomic<bool> answered{false};
        std::thread other(
            [&]
            {
                TestJob job;
                if (shutDownMeanwhile)
                {
                    pool->StopAllThreads();
                }
                else
                {
                    EXPECT_FALSE(pool->CancelJob(&job));
                    // The worker that is still starting is not yet counted.
                    EXPECT_EQ(pool->GetThreadCount(), 0u);
                }
                answered = true;
            });
        if (shutDownMeanwhile)
        {
            // The release lets the held start finish; the shutdown is then expected to stop the
            // new worker.
            release.Set();
        }
        else
        {
            // The cancel is answered at once, not when the start ends; the wait only bounds a failure.
            EXPECT_TRUE(threadtest::WaitUntil([&] { return answered.load(); }, 10000));
            // Released only after the cancel was answered, proving the answer did not wait for the
            // start.
            release.Set();
        }
        other.join();
        adder.join();
        EXPECT_TRUE(answered);
        // Joined before the shutdown took the workers, or stopped by its own start: never left behind.
        if (!shutDownMeanwhile)
        {
            EXPECT_EQ(added.load(), 1);
        }
        // The shutdown pass ends with no workers; the cancel pass keeps the new one.
        EXPECT_EQ(pool->GetThreadCount(), shutDownMeanwhile ? 0u : 1u);
    }
}

// A thread that counts the events posted to it.
class CountingThread : public common::thread::Thread
{
public:
    // Only posts of event messages that the base accepted are counted, so a refused post does not
    // raise the count.
    bool PostMsg(uint32_t message, intptr_t lParam, uintptr_t wParam) override
    {
        const bool posted = Thread::PostMsg(message, lParam, wParam);
        if (posted && message == common::eventloop::kEventMessage)
            ++eventsPosted;
        return posted;
    }
    std::atomic<int> eventsPosted{0};
};

// The end of a job travels as an event to the thread that waits for it. When that thread takes no more
// events, or quits with the event still queued, the job is deleted with the lost event, not leaked.
TEST(ThreadManager, JobWhoseEndIsLostIsDeletedWithItsEvent)
{
    threadtest::CaptureSink sink("Thread", common::debug::LevelWarning);
    ThreadManager manager;
    std::atomic<int> deleted{0};
    platform::WaitableEvent held(true);
    platform::WaitableEvent go(true);
    // One pass has the end-of-job post refused; the other has it queued behind WM_QUIT.
    for (const bool queuedBehindQuit : {false, true})
    {
        SCOPED_TRACE(queuedBehindQuit ? "freed in the queue" : "post refused");
        deleted = 0;
        auto waiting = std::make_unique<CountingThread>();
        // Started directly, not as a RunningThread, so the test can stop it in the middle of a
        // pass.
        ASSERT_TRUE(waiting->CreateThread());
        JobListener listener(waiting.get());
        auto* job = new TestJob(&deleted);
        ASSERT_TRUE(Start(manager, job, listener));
        ASSERT_TRUE(threadtest::WaitUntil([&] { return job->steps > 0; }));
        if (queuedBehindQuit)
        {
            // The waiting thread is held while WM_QUIT and then the job's end join its queue.
            ASSERT_TRUE(waiting->GetAsyncCallSource()->Post(
                [&]
                {
                    held.Set();
                    go.Wait(-1);
                }));
            ASSERT_TRUE(held.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));
            ASSERT_TRUE(waiting->PostMsg(platform::WM_QUIT, 0, 0));
            // The job ends only after WM_QUIT is queued, so its finish event lands behind it.
            job->release.Set();
            // The count of 1 proves the event was accepted into the queue before the loop is let
            // go.
            ASSERT_TRUE(threadtest::WaitUntil([&] { return waiting->eventsPosted == 1; }));
            go.Set();
        }
        else
        {
            // Stopping the waiting thread first makes the later post of the job's end fail.
            ASSERT_TRUE(waiting->HardStop());
            job->release.Set();
        }
        EXPECT_TRUE(threadtest::WaitUntil([&] { return deleted == 1; }));
        // In the refused pass the thread is already stopped, and HardStop still reports success.
        ASSERT_TRUE(waiting->HardStop());
        EXPECT_EQ(listener.EndedCount(), 0u);
    }
    // Each pass leaves its own log line.
    EXPECT_TRUE(sink.Has(common::debug::LevelError, "cannot reach the thread that waits for it"));
    EXPECT_TRUE(sink.Has(common::debug::LevelWarning, "reached nobody"));
}

TEST(ThreadManager, StartAndCancelFromManyThreads)
{
    threadtest::RunningThread<> listenerThread;
    JobListener listener(listenerThread.get());
    std::atomic<int> deleted{0};
    constexpr int kStarters = 4;
    constexpr int kJobsEach = 10;
    {
        ThreadManager manager;
        std::vector<std::thread> starters;
        for (int s = 0; s < kStarters; ++s)
        {
            starters.emplace_back(
                [&]
                {
                    for (int i = 0; i < kJobsEach; ++i)
                    {
                        // A budget of 3 ends every job soon, even when the cancel misses it.
                        auto* job = new TestJob(&deleted, 0, false, 3);
                        // In a lambda, a failing ASSERT_TRUE only returns from that lambda.
                        ASSERT_TRUE(Start(manager, job, listener));
                        manager.CancelJob(job); // may find it running, ended or not yet started
                    }
                });
        }
        for (std::thread& starter : starters)
            starter.join();
        // Every job must be reported exactly once, whether or not it was cancelled: 4 × 10 = 40
        // ends.
        ASSERT_TRUE(threadtest::WaitUntil([&] { return listener.EndedCount() == kStarters * kJobsEach; }));
        EXPECT_LE(manager.GetThreadCount(), static_cast<size_t>(kStarters * kJobsEach));
    }
    EXPECT_EQ(deleted, 0) << "the pool deleted jobs that ended";
    listener.DeleteEndedJobs();
    EXPECT_EQ(deleted, kStarters * kJobsEach);
}

} // namespace
