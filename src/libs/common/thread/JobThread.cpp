/*
 * Keeps a pool worker's state in one atomic word whose low byte is zero while idle. TryReserve
 * claims an idle worker by compare-and-swap. The start and end hooks set and clear the current job
 * under the worker's lock. CancelIfRunning takes the same lock, so it reaches a job only while the
 * worker still holds it.
 */
#include "libs/common/thread/JobThread.h"

#include "libs/common/eventloop/Messages.h"
#include "libs/common/thread/IJob.h"
#include "libs/common/thread/ScopedLock.h"

namespace common::thread
{

JobThread::JobThread() = default;

JobThread::~JobThread() = default;

bool JobThread::InitInstance()
{
    m_workState.store(kIdleStarted, std::memory_order_release);
    return Thread::InitInstance();
}

bool JobThread::TryReserve()
{
    uint32_t state = GetWorkState();
    // Loops while the low byte is 0 (kIdle or kIdleStarted; kReserved has 0x80 there), because a
    // failed weak exchange reloads `state` and may also fail spuriously.
    while ((state & 0xFF) == 0)
    {
        if (m_workState.compare_exchange_weak(state, kReserved, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

bool JobThread::CancelIfRunning(IJob* job, uint32_t typeMask)
{
    ScopedLock lock(m_jobLock);
    if ((GetWorkState() & 0xFF) != kRunning || m_currentJob != job)
        return false;
    if (typeMask != 0 && (job->GetTypeMask() & typeMask) == 0)
        return false;
    if (!job->Cancel())
    {
        PostMsg(common::eventloop::kJobCancelMessage, reinterpret_cast<intptr_t>(job),
                static_cast<uintptr_t>(m_currentJobId));
    }
    return true;
}

void JobThread::OnJobStarted(IJob* job, uint64_t jobId)
{
    ScopedLock lock(m_jobLock);
    m_currentJob = job;
    m_currentJobId = jobId;
    m_workState.store(kRunning, std::memory_order_release);
}

void JobThread::OnJobEnded()
{
    ScopedLock lock(m_jobLock);
    m_currentJob = nullptr;
    m_currentJobId = 0;
    m_workState.store(kIdle, std::memory_order_release);
}

} // namespace common::thread
