#pragma once

#include "libs/common/thread/CriticalSection.h"
#include "libs/common/thread/Thread.h"

#include <atomic>
#include <cstdint>

namespace common::thread
{

// A worker of the job pool. Its work state says whether it is idle, reserved for a job start that is
// on its way, or running a job; the current job is guarded by the worker's own lock, which a cancel
// holds while it calls into the job and the worker takes before it lets go of the job.
class JobThread : public Thread
{
public:
    static constexpr uint32_t kIdle = 0;
    static constexpr uint32_t kIdleStarted = 0x80000000u;
    static constexpr uint32_t kReserved = 0x80000080u;
    static constexpr uint32_t kRunning = 129;

    JobThread();
    ~JobThread() override;

    uint32_t GetWorkState() const { return m_workState.load(std::memory_order_acquire); }
    bool IsIdle() const { return (GetWorkState() & 0xFF) == 0; }

    // Reserves an idle worker for a job start; false when it is not idle.
    bool TryReserve();

    // When this worker runs `job` and the job's type shares a bit with `typeMask` (0: any type), asks
    // the job to cancel and, when it refuses, posts the cancel message. True when the worker ran it.
    bool CancelIfRunning(IJob* job, uint32_t typeMask);

    void OnJobStarted(IJob* job, uint64_t jobId) override;
    void OnJobEnded() override;

protected:
    bool InitInstance() override;

private:
    std::atomic<uint32_t> m_workState{kIdle};
    CriticalSection m_jobLock;
    IJob* m_currentJob = nullptr;
    uint64_t m_currentJobId = 0;
};

} // namespace common::thread
