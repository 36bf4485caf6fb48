#pragma once

#include "libs/common/eventloop/NotifiedBase.h"
#include "libs/platform/ThreadMessageQueue.h"
#include "libs/platform/Waitable.h"

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace common::eventloop
{
class AsyncCallLoopSource;
class EventLoop;
} // namespace common::eventloop

namespace common::thread
{

class IJob;

// A thread with its own message queue and event loop. On the new thread it runs InitInstance, then
// Run (only when InitInstance succeeded), then ExitInstance. The base Run runs the loop until WM_QUIT,
// so a plain Thread does whatever is posted to it: events, queued calls and jobs.
//
// Owners stop a started thread before deleting it (HardStop, or the pool's shutdown). There is no
// forced kill: a thread that outlives its stop time-out is logged, detached and abandoned, and its
// object must then never be deleted (IsAbandoned; the object stays reachable until the process ends).
class Thread : public common::eventloop::NotifiedBase
{
public:
    static constexpr size_t kDefaultStackSize = 256 * 1024;
    // Sanitizers need far more stack than the threads' own work.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr size_t kMinimumStackSize = 1024 * 1024;
#else
    static constexpr size_t kMinimumStackSize = 64 * 1024;
#endif
    static constexpr uint32_t kStartTimeoutMs = 60000;
    static constexpr uint32_t kStopTimeoutMs = 5000;
    static constexpr uint32_t kStopPollMs = 50;

    // The deleter for owners that share a thread object (shared_ptr, unique_ptr): it stops the thread
    // and deletes the object, unless the thread outlived its stop. An abandoned thread may still use
    // its object, so that object is kept, deliberately and with a logged error, until the process ends.
    struct StopAndDelete
    {
        void operator()(Thread* thread) const;
    };

    Thread();
    ~Thread() override;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread and waits (at most 60 s) until its queue is open. True when it was already
    // started. `stackSize` 0 means 256 KB; the size is rounded up to whole 4 KB pages.
    bool CreateThread(size_t stackSize = 0);

    // Posts to the thread's queue from any thread: the second argument is the lParam, the third the
    // wParam. False once the thread's loop took WM_QUIT, and before its queue opened or after it closed.
    bool PostMsg(uint32_t message, intptr_t lParam, uintptr_t wParam) override;

    // Posts WM_QUIT and waits, looking every 50 ms at the latest, until the thread finished; then waits
    // for its exit.
    // True when the thread is over (or never ran). False when it outlived the time-out: it is then
    // abandoned and its object must not be deleted.
    bool HardStop(uint32_t timeoutMs = kStopTimeoutMs);

    // Waits without time-out for the started thread to exit; for a thread whose finished flag is set.
    void Join();

    bool IsStarted() const
    {
        return m_started;
    }
    bool IsFinished() const
    {
        return m_finished.load(std::memory_order_acquire);
    }
    // Waits at most timeoutMs for the thread to finish; returns at once when it finishes meanwhile.
    // True when it has finished.
    bool WaitFinished(uint32_t timeoutMs);
    bool IsAbandoned() const
    {
        return m_abandoned.load(std::memory_order_acquire);
    }
    uint32_t GetThreadId() const
    {
        return m_threadId.load(std::memory_order_acquire);
    }

    common::eventloop::EventLoop* GetEventLoop() const
    {
        return m_loop.get();
    }
    common::eventloop::AsyncCallLoopSource* GetAsyncCallSource() const
    {
        return m_asyncCall;
    }
    platform::ThreadMessageQueue& GetMessageQueue()
    {
        return m_queue;
    }

    // The stack a thread gets for a requested size (0: the default), rounded to pages.
    static size_t StackReservation(size_t requested);

    // Job bookkeeping, called on this thread by the job source it runs.
    virtual void OnJobStarted(IJob* job, uint64_t jobId);
    virtual void OnJobEnded();

protected:
    virtual bool InitInstance();
    virtual void Run();
    virtual int ExitInstance();

    void SetFinished();

private:
    static void* _Entry(void* self);
    void _CreateEventLoop();
    void _CloseQueue();
    void _Abandon(const char* reason, uint32_t waitedMs);

    platform::ThreadMessageQueue m_queue;
    pthread_t m_handle{};
    bool m_started = false;
    bool m_joined = false;
    std::unique_ptr<platform::WaitableEvent> m_startEvent;
    std::atomic<uint32_t> m_threadId{0};
    std::atomic<bool> m_finished{false};
    platform::WaitableEvent m_finishedEvent{true};
    std::atomic<bool> m_abandoned{false};
    common::eventloop::AsyncCallLoopSource* m_asyncCall = nullptr;
    std::unique_ptr<common::eventloop::EventLoop> m_loop;
};

} // namespace common::thread
