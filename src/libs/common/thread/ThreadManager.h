#pragma once

#include "libs/common/thread/CriticalSection.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <vector>

namespace common::thread
{

class IJob;
class JobThread;
class Thread;
struct JobRequest;

// The process-wide pool of job threads. It grows by one worker whenever a job arrives and no worker is
// idle, and keeps its workers until it is destroyed, which stops them. StartJob, CancelJob and the
// shutdown may be called from any thread: one lock covers the pool's list and the choice of a worker.
// A new worker is started outside the lock (a start may wait up to 60 s for the thread), so cancels
// and other starts go on meanwhile; the shutdown waits for starts in progress.
class ThreadManager
{
public:
    static constexpr size_t kWorkerStackSize = 256 * 1024;

    // `stopTimeoutMs` bounds the shutdown's wait for the workers, and then each straggler's own stop.
    explicit ThreadManager(uint32_t stopTimeoutMs = 5000);
    virtual ~ThreadManager();
    ThreadManager(const ThreadManager&) = delete;
    ThreadManager& operator=(const ThreadManager&) = delete;

    // The manager the application created, or null.
    static ThreadManager* GetInstance();

    // Runs the request on a worker; true when one took it (the request then belongs to the pool),
    // false when the pool could not grow or is shutting down (the request stays with the caller).
    bool StartJob(JobRequest* request);

    // Cancels the job on the worker that runs it (typeMask 0: whatever its type); true when found.
    bool CancelJob(IJob* job, uint32_t typeMask = 0);

    // A new plain thread with its loop; the pool itself makes JobThreads.
    virtual Thread* CreateThread();

    // Asks every worker to quit, waits for them (polling every 50 ms) and deletes them; a worker still
    // running after the time-out gets a stop of its own and, if it outlives that too, is abandoned.
    void StopAllThreads();

    size_t GetThreadCount() const;

protected:
    bool StartThread(JobRequest* request);
    bool AnotherThreadCount();
    bool AddThread(std::unique_ptr<JobThread> thread);

private:
    const uint32_t m_stopTimeoutMs;
    mutable CriticalSection m_lock;
    std::vector<std::unique_ptr<JobThread>> m_workers;
    bool m_stopping = false;
    int m_starting = 0; // workers being started outside the lock
    std::condition_variable_any m_started;
};

} // namespace common::thread
