/*
 * Exercises AsyncMd5, which hashes a file one block per Step call, together with ProgressMonitor,
 * which raises throttled progress events, and the one-shot JobSimpleCall. The single-thread cases
 * call Step until it returns false, then read the digest, the error code and the monitor's byte
 * count. The progress case swaps in a fake tick function so elapsed time is fixed by the test, and
 * restores the default at its end. The pool case hands the job to a ThreadManager inside a
 * JobRequest and waits until the finish signal reaches a listener connected on the owner thread;
 * results are read and the job deleted on that thread too.
 */
#include "velmarlib/core/Md5Job.h"
#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/eventloop/Signal.h"
#include "libs/common/thread/JobFinishedEvent.h"
#include "libs/common/thread/JobRequest.h"
#include "libs/common/thread/ThreadManager.h"
#include "libs/common/thread/ThreadTestSupport.h"
#include "libs/platform/Tick.h"
#include "support/TempFolder.h"
#include "velmarlib/core/JobSimpleCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using tv::test::TempFolder;
using velmarlib::core::AsyncMd5;
using velmarlib::core::JobSimpleCall;
using velmarlib::core::ProgressMonitor;
using velmarlib::core::ProgressMonitorEvent;

// Fills the string with bytes 0..250 that then repeat, so byte 251 is 0 again; the same size
// always gives the same content, which keeps the fixed digests below valid.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// Steps the job to its end on this thread; returns the number of steps that read a block.
int RunToEnd(AsyncMd5& job)
{
    int blocks = 0;
    // Step returns true after reading a block and false once the job has ended, so the final call
    // is not counted; an empty file ends on the first call and gives 0.
    while (job.Step())
        ++blocks;
    return blocks;
}

class ProgressListener : public common::eventloop::ListenerBase
{
public:
    // Keeps every event's bytesDone in arrival order and counts the events; count is atomic, bytes
    // is a plain vector.
    void OnProgress(ProgressMonitorEvent* event)
    {
        bytes.push_back(event->bytesDone);
        ++count;
    }
    std::vector<uint64_t> bytes;
    std::atomic<int> count{0};
};

TEST(AsyncMd5Test, DigestsFilesBlockByBlock)
{
    // Holds the file content, its expected hex digest and how many Step calls return true for it.
    struct Case
    {
        std::string content;
        const char* digest;
        int blocks;
    };
    // The last two cases fix one block at 65535 bytes: 65535 bytes take one reading step, 65536
    // take two.
    const Case cases[] = {
        // RFC 1321 test suite.
        {"", "d41d8cd98f00b204e9800998ecf8427e", 0},
        {"a", "0cc175b9c0f1b6a831c399e269772661", 1},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", 1},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", 1},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b", 1},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f",
         1},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", 1},
        // One byte short of a second block, and exactly one byte into it.
        {Pattern(65535), "89378be93d51bbd3a9aa65e920103692", 1},
        {Pattern(65536), "9cc60713923528a1dd94e1c1ab0ebc9e", 2},
    };
    TempFolder folder;
    for (const Case& c : cases)
    {
        // Labels failures with the content size, since some contents are long binary patterns.
        SCOPED_TRACE(c.content.size());
        // No owner thread is passed, so the job is stepped directly on the test thread.
        AsyncMd5 job(folder.Write("file", c.content), nullptr);
        EXPECT_EQ(RunToEnd(job), c.blocks);
        EXPECT_TRUE(job.IsDigestComplete());
        EXPECT_EQ(job.GetErrorCode(), 0u);
        EXPECT_EQ(job.GetDigestHex(), c.digest);
        // The monitor counts every byte read, so its total equals the file size, 0 included.
        EXPECT_EQ(job.GetMonitor().GetBytesDone(), c.content.size());
    }
}

TEST(AsyncMd5Test, MissingFileEndsAtOnceWithTheOpenError)
{
    TempFolder folder;
    // Writing an empty file and appending ".missing" yields a path inside the temp folder that
    // does not exist.
    AsyncMd5 job(folder.Write("x", "") + ".missing", nullptr);
    EXPECT_FALSE(job.Step());
    EXPECT_EQ(job.GetErrorCode(), 2u);
    EXPECT_FALSE(job.IsDigestComplete());
}

TEST(AsyncMd5Test, CancelBeforeTheFirstStepNeverOpensTheFile)
{
    TempFolder folder;
    // A missing file would record error 2 if the step tried to open it.
    AsyncMd5 job(folder.Write("x", "") + ".missing", nullptr);
    // Cancel reports success on a job that has not yet run.
    EXPECT_TRUE(job.Cancel());
    EXPECT_TRUE(job.IsCancelled());
    EXPECT_FALSE(job.Step());
    EXPECT_EQ(job.GetErrorCode(), 0u);
    EXPECT_FALSE(job.IsDigestComplete());
}

TEST(AsyncMd5Test, CancelBetweenBlocksLeavesTheDigestIncomplete)
{
    TempFolder folder;
    // Three full blocks, so the job is still partway through the file after its first step.
    AsyncMd5 job(folder.Write("big", Pattern(3 * 65535)), nullptr);
    EXPECT_TRUE(job.Step());
    // Cancelling between steps makes the next Step return false without reading or finishing, and
    // no error is recorded.
    job.Cancel();
    EXPECT_FALSE(job.Step());
    EXPECT_FALSE(job.IsDigestComplete());
    EXPECT_EQ(job.GetErrorCode(), 0u);
}

// The tick value returned by FakeTick, in milliseconds, judging by the speed figures below.
uint32_t g_fakeTick = 0;
uint32_t FakeTick()
{
    return g_fakeTick;
}

TEST(ProgressMonitorTest, UpdatesByByteThresholdAndSkipsWhenTheClockStands)
{
    g_fakeTick = 1000;
    // Makes the platform tick read g_fakeTick; it is put back to the real clock by passing nullptr
    // at the end.
    platform::SetTickFunctionForTesting(&FakeTick);
    ProgressListener listener;
    {
        ProgressMonitor monitor(nullptr);
        monitor.GetSignal().Connect(&listener, &ProgressListener::OnProgress);

        // The first block triggers an update measured from tick 0.
        monitor.AddBytes(100);
        ASSERT_EQ(listener.bytes, std::vector<uint64_t>{100});
        // Speed is bytes per second: 100 bytes * 1000 / 1000 ms = 100.
        EXPECT_EQ(monitor.GetSpeed(), 100u);               // 100 bytes in 1000 ms
        EXPECT_EQ(monitor.GetNextThreshold(), 100u + 50u); // the bytes expected 500 ms later

        // Below the threshold nothing is measured.
        monitor.AddBytes(40);
        EXPECT_EQ(listener.bytes.size(), 1u);

        // The clock has not moved: no event, the threshold grows by twice the last delta (60).
        monitor.AddBytes(20);
        EXPECT_EQ(listener.bytes.size(), 1u);
        // 160 bytes are done now; the grown threshold of 280 must be crossed before the next
        // measurement.
        EXPECT_EQ(monitor.GetNextThreshold(), 160u + 120u);

        // 500 ms and 240 bytes later the next update comes with the rate of that stretch.
        g_fakeTick += 500;
        // 400 bytes done passes 280; the speed reported is the 240 bytes of this call over the 500
        // ms elapsed, 240 * 1000 / 500 = 480.
        monitor.AddBytes(240);
        ASSERT_EQ(listener.bytes.size(), 2u);
        EXPECT_EQ(listener.bytes[1], 400u);
        EXPECT_EQ(monitor.GetSpeed(), 480u);
    }
    platform::SetTickFunctionForTesting(nullptr);
}

TEST(JobSimpleCallTest, KeepsTheNotRunResultUntilTheCallHappens)
{
    int calls = 0;
    // Type mask 0x4000, a callable, and -1 as the result reported until the callable has run.
    JobSimpleCall<int> job(
        0x4000, [&] { return ++calls * 10; }, -1);
    EXPECT_EQ(job.GetTypeMask(), 0x4000u);
    // Unlike AsyncMd5, this job refuses cancellation.
    EXPECT_FALSE(job.Cancel());
    EXPECT_FALSE(job.WasCalled());
    EXPECT_EQ(job.GetResult(), -1);
    // A single Step runs the callable once and returns false, so the job ends after one step; the
    // result is ++calls (1) * 10 = 10.
    EXPECT_FALSE(job.Step());
    EXPECT_TRUE(job.WasCalled());
    EXPECT_EQ(job.GetResult(), 10);
    EXPECT_EQ(calls, 1);
}

// Receives the job's end on the owner thread.
class FinishListener : public common::eventloop::ListenerBase
{
public:
    // Takes the finished job out of the event; the test deletes it afterwards on the owner thread.
    // finished is atomic because the test thread polls it while events arrive on the owner thread.
    void OnFinished(common::thread::JobFinishedEvent* event)
    {
        job = event->TakeJob();
        finished = true;
    }
    common::thread::IJob* job = nullptr;
    std::atomic<bool> finished{false};
};

TEST(AsyncMd5PoolTest, RunsOnAJobThreadAndReportsToTheOwnerThread)
{
    TempFolder folder;
    // Five full blocks plus 17 bytes, so the job takes six reading steps and the last one is
    // partial.
    const std::string path = folder.Write("pool", Pattern(5 * 65535 + 17));
    threadtest::RunningThread<> owner;
    common::thread::ThreadManager manager;
    FinishListener finish;
    ProgressListener progress;
    // The finish signal belongs to the owner thread, so its events are delivered there.
    common::eventloop::Signal finishSignal(owner.get());
    // Allocated with new because the pointer travels through the JobRequest and comes back through
    // TakeJob; it is deleted on the owner thread below.
    auto* job = new AsyncMd5(path, owner.get());
    // Both listeners are connected on the owner thread, and before StartJob, so the job's first
    // progress event already has a receiver.
    threadtest::RunOn(*owner,
                      [&]
                      {
                          finishSignal.Connect(&finish, &FinishListener::OnFinished);
                          job->GetMonitor().GetSignal().Connect(&progress, &ProgressListener::OnProgress);
                      });
    // Pairs the job with the signal that is published when the job finishes.
    auto* request = new common::thread::JobRequest(job, &finishSignal);
    ASSERT_TRUE(manager.StartJob(request));
    // Polls the flag that OnFinished sets; ASSERT ends the case if the wait gives up.
    ASSERT_TRUE(threadtest::WaitUntil([&] { return finish.finished.load(); }));
    // The events were delivered on the owner thread; read the results there too.
    threadtest::RunOn(*owner,
                      [&]
                      {
                          ASSERT_EQ(finish.job, job);
                          EXPECT_TRUE(job->IsDigestComplete());
                          EXPECT_EQ(job->GetDigestHex(), "5ef8d83c2c8c649573daf84ebdccf9b4");
                          EXPECT_GE(progress.count.load(), 1);
                          // AsyncMd5 reports type mask 0x400, distinct from the 0x4000 given to
                          // JobSimpleCall above.
                          EXPECT_EQ(job->GetTypeMask(), 0x400u);
                          delete job;
                      });
}

} // namespace
