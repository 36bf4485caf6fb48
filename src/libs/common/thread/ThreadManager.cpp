#include "libs/common/thread/ThreadManager.h"

#include "libs/common/debug/Log.h"
#include "libs/common/eventloop/Messages.h"
#include "libs/common/thread/JobRequest.h"
#include "libs/common/thread/JobThread.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/platform/Tick.h"

#include <algorithm>
#include <atomic>

namespace common::thread
{
namespace
{

std::atomic<ThreadManager*> g_instance{nullptr};

} // namespace

ThreadManager::ThreadManager(uint32_t stopTimeoutMs) : m_stopTimeoutMs(stopTimeoutMs)
{
    g_instance.store(this, std::memory_order_release);
}

ThreadManager::~ThreadManager()
{
    ThreadManager* self = this;
    g_instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    StopAllThreads();
}

ThreadManager* ThreadManager::GetInstance()
{
    return g_instance.load(std::memory_order_acquire);
}

bool ThreadManager::StartJob(JobRequest* request)
{
    if (request == nullptr)
        return false;
    for (;;)
    {
        {
            ScopedLock lock(m_lock);
            if (m_stopping)
                return false;
            if (StartThread(request))
                return true;
            const bool anyIdle = std::any_of(m_workers.begin(), m_workers.end(),
                                             [](const std::unique_ptr<JobThread>& w) { return w->IsIdle(); });
            if (anyIdle)
                continue;
        }
        if (!AnotherThreadCount())
            return false;
    }
}

bool ThreadManager::StartThread(JobRequest* request)
{
    ScopedLock lock(m_lock);
    for (const std::unique_ptr<JobThread>& worker : m_workers)
    {
        if (!worker->TryReserve())
            continue;
        if (worker->PostMsg(common::eventloop::kJobStartMessage, reinterpret_cast<intptr_t>(request),
                            common::eventloop::kJobStartWParam))
        {
            return true;
        }
        // The worker stays reserved and is offered no more work: its queue takes nothing.
        LOG_ERROR(common::debug::channels::ThreadManager,
                  "PostMsg failed for thread %p: message=%04X, request=%p, id=%d") %
            static_cast<const void*>(worker.get()) % common::eventloop::kJobStartMessage %
            static_cast<const void*>(request) % common::eventloop::kJobStartWParam;
        return false;
    }
    return false;
}

bool ThreadManager::AnotherThreadCount()
{
    return AddThread(std::make_unique<JobThread>());
}

bool ThreadManager::AddThread(std::unique_ptr<JobThread> thread)
{
    {
        ScopedLock lock(m_lock);
        if (m_stopping)
            return false;
        ++m_starting;
    }
    // Started without the lock: the start waits for the new thread's queue.
    const bool created = thread->CreateThread(kWorkerStackSize);
    bool joined = false;
    {
        ScopedLock lock(m_lock);
        if (created && !m_stopping)
        {
            m_workers.push_back(std::move(thread));
            joined = true;
        }
        --m_starting;
        m_started.notify_all();
    }
    if (joined)
        return true;
    if (!created)
    {
        LOG_ERROR(common::debug::channels::ThreadManager,
                  "ThreadManager::AddThread: Thread::CreateThread failed!");
    }
    // A worker started while the pool shut down never joins it.
    if ((created && !thread->HardStop(m_stopTimeoutMs)) || thread->IsAbandoned())
        thread.release(); // its thread may still run: the object stays with the abandoned threads
    return false;
}

bool ThreadManager::CancelJob(IJob* job, uint32_t typeMask)
{
    if (job == nullptr)
        return false;
    ScopedLock lock(m_lock);
    int found = 0;
    for (const std::unique_ptr<JobThread>& worker : m_workers)
    {
        if (worker->CancelIfRunning(job, typeMask))
            ++found;
    }
    return found > 0;
}

Thread* ThreadManager::CreateThread()
{
    return new Thread;
}

size_t ThreadManager::GetThreadCount() const
{
    ScopedLock lock(m_lock);
    return m_workers.size();
}

void ThreadManager::StopAllThreads()
{
    // The workers leave the pool before the wait: a worker ending its job must never wait for the pool.
    std::vector<std::unique_ptr<JobThread>> workers;
    {
        std::unique_lock<CriticalSection> lock(m_lock);
        m_stopping = true;
        // A worker being started sees the shutdown when its start returns, and stops itself.
        m_started.wait(lock, [this] { return m_starting == 0; });
        workers.swap(m_workers);
    }
    if (workers.empty())
        return;
    const uint32_t start = platform::GetTickCount();
    for (const std::unique_ptr<JobThread>& worker : workers)
        worker->PostMsg(platform::WM_QUIT, 0, 0);
    for (;;)
    {
        std::erase_if(workers,
                      [](std::unique_ptr<JobThread>& worker)
                      {
                          if (!worker->IsFinished())
                              return false;
                          worker->Join();
                          return true;
                      });
        if (workers.empty())
            return;
        if (platform::TickDiff(platform::GetTickCount(), start) >= static_cast<int32_t>(m_stopTimeoutMs))
            break;
        // Waits on one worker that is still running; the next look comes when it ends, or after 50 ms.
        workers.front()->WaitFinished(Thread::kStopPollMs);
    }
    for (std::unique_ptr<JobThread>& worker : workers)
    {
        if (!worker->HardStop(m_stopTimeoutMs))
            worker.release(); // abandoned: its thread may still use the object
    }
}

} // namespace common::thread
