/*
 * Runs each Thread on its own pthread. CreateThread starts _Entry and waits until InitInstance has
 * tried to open the message queue. The thread then runs its event loop, closes the queue, freeing
 * the messages left in it, and calls ExitInstance. Stopping posts WM_QUIT and polls the finished
 * flag and event that SetFinished sets. A thread that does not start or stop in time is detached
 * and kept in a process-lifetime list instead of being joined; the destructor and Join read the
 * started, joined and abandoned flags to choose between joining, detaching or leaving the handle
 * alone.
 */
#include "libs/common/thread/Thread.h"

#include "libs/common/debug/Log.h"
#include "libs/common/eventloop/AsyncCallLoopSource.h"
#include "libs/common/eventloop/Event.h"
#include "libs/common/eventloop/EventDispatcherLoopSource.h"
#include "libs/common/eventloop/EventLoop.h"
#include "libs/common/eventloop/JobStarterLoopSource.h"
#include "libs/common/eventloop/Messages.h"
#include "libs/common/thread/IJob.h"
#include "libs/common/thread/JobRequest.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/platform/Tick.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace common::thread
{
namespace
{

// The Windows code for "no message queue for this thread", logged when a post fails.
constexpr int kErrorInvalidThreadId = 1444;

// Ids start at 1, so 0 stays the id of an object whose thread never started or failed to start.
std::atomic<uint32_t> g_nextThreadId{1};

// Abandoned threads stay reachable here until the process ends; they may still use their objects.
CriticalSection& AbandonedLock()
{
    // Allocated once and never destroyed, so the lock stays usable even during static destruction.
    static CriticalSection* const lock = new CriticalSection;
    return *lock;
}

std::vector<Thread*>& AbandonedThreads()
{
    static std::vector<Thread*>* const threads = new std::vector<Thread*>;
    return *threads;
}

// Frees what a message left in a closed queue carries.
void FreeMessage(const platform::ThreadMessage& message)
{
    // Only events and job-start messages carrying kJobStartWParam are taken to own a heap object;
    // any other message is dropped without freeing anything.
    if (message.message == common::eventloop::kEventMessage)
    {
        delete reinterpret_cast<common::eventloop::Event*>(message.lParam);
    }
    else if (message.message == common::eventloop::kJobStartMessage &&
             message.wParam == common::eventloop::kJobStartWParam)
    {
        // The pool owned the request and its job; nobody will hear of a job that never started.
        JobRequest* request = reinterpret_cast<JobRequest*>(message.lParam);
        if (request != nullptr)
            delete request->job;
        delete request;
    }
}

} // namespace

Thread::Thread()
{
    _CreateEventLoop();
}

void Thread::StopAndDelete::operator()(Thread* thread) const
{
    if (thread == nullptr)
        return;
    if (!thread->HardStop())
    {
        LOG_ERROR(common::debug::channels::Thread, "Thread #%u did not stop: its object is kept, not deleted") %
            thread->GetThreadId();
        return;
    }
    delete thread;
}

Thread::~Thread()
{
    if (IsAbandoned())
    {
        LOG_ERROR(common::debug::channels::Thread, "Thread #%u deleted although it was abandoned and may still run") %
            GetThreadId();
    }
    // Only a started, unjoined, non-abandoned thread still has a handle to release: it is joined
    // when finished and detached otherwise.
    if (m_started && !m_joined && !IsAbandoned())
    {
        if (pthread_equal(pthread_self(), m_handle))
        {
            // Deleted at the end of its own ExitInstance: nobody will wait for it.
            pthread_detach(m_handle);
        }
        else if (IsFinished())
        {
            // The finished flag is set, so this join waits only for the thread's last steps after
            // SetFinished.
            Join();
        }
        else
        {
            LOG_ERROR(common::debug::channels::Thread, "Thread #%u destroyed while it still runs") %
                GetThreadId();
            pthread_detach(m_handle);
        }
    }
    // Destroys the event loop in the destructor body, while the queue and the other members still
    // exist.
    m_loop.reset();
}

void Thread::_CreateEventLoop()
{
    m_loop = std::make_unique<common::eventloop::EventLoop>(this);
    (new common::eventloop::JobStarterLoopSource)->Attach(m_loop.get());
    (new common::eventloop::EventDispatcherLoopSource)->Attach(m_loop.get());
    // Only the async-call source is kept here, so _CloseQueue can clear its pending calls when the
    // queue closes.
    m_asyncCall = new common::eventloop::AsyncCallLoopSource(this);
    m_asyncCall->Attach(m_loop.get());
}

size_t Thread::StackReservation(size_t requested)
{
    constexpr size_t kPage = 4096;
    size_t size = requested == 0 ? kDefaultStackSize : requested;
    // Rounds up to whole 4 KB pages. For example, 100000 bytes are 24.4 pages, which becomes 25 *
    // 4096 = 102400. Requesting 0 gives 262144, which is already whole pages; both results are
    // then raised to the minimum when below it.
    size = (size + kPage - 1) / kPage * kPage;
    return std::max({size, kMinimumStackSize, static_cast<size_t>(PTHREAD_STACK_MIN)});
}

bool Thread::CreateThread(size_t stackSize)
{
    // A second call starts nothing and reports success.
    if (m_started)
        return true;
    m_startEvent = std::make_unique<platform::WaitableEvent>(false);
    // The id is set before pthread_create, so the new thread can already read it.
    m_threadId.store(g_nextThreadId.fetch_add(1), std::memory_order_release);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, StackReservation(stackSize));
    const int rc = pthread_create(&m_handle, &attributes, &Thread::_Entry, this);
    pthread_attr_destroy(&attributes);
    // On a failed create the event and id are reset, so the object again looks never started and a
    // later call may retry.
    if (rc != 0)
    {
        m_startEvent.reset();
        m_threadId.store(0, std::memory_order_release);
        return false;
    }
    // Set before the wait, so a start that times out is abandoned rather than treated as never
    // started.
    m_started = true;
    // InitInstance sets the event whether or not the queue opened, so this waits only for the
    // attempt, at most kStartTimeoutMs.
    if (m_startEvent->Wait(static_cast<int32_t>(kStartTimeoutMs)))
        return true;
    _Abandon("did not start", kStartTimeoutMs);
    return false;
}

void* Thread::_Entry(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    // Run follows only a successful InitInstance, but the queue is closed and its leftovers freed
    // in both cases before ExitInstance.
    if (thread->InitInstance())
        thread->Run();
    thread->_CloseQueue();
    // ExitInstance may delete the object: it is not touched afterwards.
    return reinterpret_cast<void*>(static_cast<intptr_t>(thread->ExitInstance()));
}

bool Thread::InitInstance()
{
    // Without a start event, set only by CreateThread, no queue is opened and nobody waits to be
    // signalled.
    if (!m_startEvent)
        return true;
    if (m_queue.Open())
    {
        m_startEvent->Set();
        return true;
    }
    // Signalled on failure too, so CreateThread returns at once instead of waiting out its
    // time-out.
    m_startEvent->Set();
    LOG_ERROR(common::debug::channels::Thread, "Error %d when creating WIN32 msg queue for thread %p") %
        kErrorInvalidThreadId % static_cast<const void*>(this);
    return false;
}

void Thread::Run()
{
    m_loop->Run();
    // Reached when the loop returns after WM_QUIT; marks the thread finished before ExitInstance
    // runs.
    SetFinished();
}

int Thread::ExitInstance()
{
    SetFinished();
    return 0;
}

void Thread::SetFinished()
{
    m_finished.store(true, std::memory_order_release);
    m_finishedEvent.Set();
}

bool Thread::WaitFinished(uint32_t timeoutMs)
{
    // The flag is read again after the wait, because the wait can time out just as another thread
    // sets it.
    return IsFinished() || m_finishedEvent.Wait(static_cast<int32_t>(timeoutMs)) || IsFinished();
}

void Thread::_CloseQueue()
{
    // Close hands back the messages still queued; each is freed because no loop will dispatch it.
    const std::deque<platform::ThreadMessage> left = m_queue.Close();
    if (!left.empty())
    {
        LOG_DEBUG(common::debug::channels::Thread, "Freeing %u messages left in the queue of thread #%u") %
            left.size() % GetThreadId();
    }
    for (const platform::ThreadMessage& message : left)
        FreeMessage(message);
    // Afterwards the async-call source drops its pending calls.
    m_asyncCall->Clear();
}

bool Thread::PostMsg(uint32_t message, intptr_t lParam, uintptr_t wParam)
{
    // Posts are refused once the loop is quitting, even while the queue is still open.
    if (m_loop->IsQuitting())
        return false;
    if (m_queue.Post(message, wParam, lParam))
        return true;
    LOG_ERROR(common::debug::channels::Thread, "Failed posting of message %04X to Thread %u with error %d") %
        message % GetThreadId() % kErrorInvalidThreadId;
    return false;
}

bool Thread::HardStop(uint32_t timeoutMs)
{
    // A thread that never started or was already joined counts as stopped; an abandoned one never
    // does.
    if (!m_started || m_joined)
        return true;
    if (IsAbandoned())
        return false;
    const uint32_t start = platform::GetTickCount();
    // The quit post may fail, for example on a closed queue; the loop below still decides by the
    // finished flag alone.
    PostMsg(platform::WM_QUIT, 0, 0);
    for (;;)
    {
        if (IsFinished())
        {
            Join();
            return true;
        }
        // TickDiff gives the elapsed ticks. For example, with timeoutMs 5000 and 4980 ms waited,
        // the next wait is min(50, 20) = 20 ms.
        const int32_t waited = platform::TickDiff(platform::GetTickCount(), start);
        if (waited >= static_cast<int32_t>(timeoutMs))
            break;
        WaitFinished(std::min<uint32_t>(kStopPollMs, timeoutMs - static_cast<uint32_t>(waited)));
    }
    // Out of time: the thread is detached and listed, and the caller must not delete the object.
    _Abandon("did not stop", timeoutMs);
    return false;
}

void Thread::Join()
{
    // An abandoned thread is already detached, and a thread joining itself would deadlock, so both
    // cases return without joining.
    if (!m_started || m_joined || IsAbandoned() || pthread_equal(pthread_self(), m_handle))
        return;
    pthread_join(m_handle, nullptr);
    m_joined = true;
}

void Thread::_Abandon(const char* reason, uint32_t waitedMs)
{
    LOG_ERROR(common::debug::channels::Thread, "Thread #%u %s within %u ms: detached and abandoned") %
        GetThreadId() % reason % waitedMs;
    // The flag is set before the detach, so the destructor, Join and HardStop skip the handle from
    // now on.
    m_abandoned.store(true, std::memory_order_release);
    pthread_detach(m_handle);
    ScopedLock lock(AbandonedLock());
    // The list only grows; the object stays reachable until the process ends.
    AbandonedThreads().push_back(this);
}

// These hooks do nothing in the base class; JobThread overrides them to track its current job.
void Thread::OnJobStarted(IJob*, uint64_t) {}

void Thread::OnJobEnded() {}

} // namespace common::thread
