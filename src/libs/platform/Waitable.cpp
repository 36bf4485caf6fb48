/*
 * Events that threads wait on singly through Wait or TryTake, or several at once through a
 * WaitList. Each event keeps its own mutex, condition and set flag. A WaitList borrows the waiting
 * thread's mutex and condition and is registered with every event it watches, so Set wakes the
 * event's own waiters and also calls Wake on each registered list.
 */
#include "libs/platform/Waitable.h"

#include <algorithm>
#include <chrono>

namespace platform
{

WaitableEvent::WaitableEvent(bool manualReset, bool initiallySet)
    : m_manualReset(manualReset), m_set(initiallySet)
{
}

WaitableEvent::~WaitableEvent() = default;

void WaitableEvent::Set()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = true;
    m_condition.notify_all();
    // Lock order: event first, then the waiter's queue mutex (the waiter never holds its mutex while
    // taking an event's).
    for (WaitList* waiter : m_waiters)
        waiter->Wake();
}

void WaitableEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool WaitableEvent::IsSet() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

bool WaitableEvent::Wait(int32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A negative time-out waits with no limit; otherwise wait_for returns false when the time
    // passes with the event still clear, and the flag is left as it was.
    if (timeoutMs < 0)
        m_condition.wait(lock, [this] { return m_set; });
    else if (!m_condition.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_set; }))
        return false;
    // This runs only once the event was seen set; an auto-reset event is consumed here, so each
    // Set lets through a single waiter even though notify_all woke them all.
    if (!m_manualReset)
        m_set = false;
    return true;
}

bool WaitableEvent::TryTake()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_set)
        return false;
    if (!m_manualReset)
        m_set = false;
    return true;
}

void WaitableEvent::AddWaiter(WaitList* waiter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waiters.push_back(waiter);
}

void WaitableEvent::RemoveWaiter(WaitList* waiter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), waiter), m_waiters.end());
}

WaitList::WaitList(std::mutex& mutex, std::condition_variable& condition)
    : m_mutex(mutex), m_condition(condition)
{
}

void WaitList::Register(const std::vector<WaitableEvent*>& events)
{
    // The event list is copied so that Unregister later removes this list from exactly the events
    // it was added to.
    m_events = events;
    for (WaitableEvent* event : m_events)
        event->AddWaiter(this);
}

void WaitList::Unregister()
{
    for (WaitableEvent* event : m_events)
        event->RemoveWaiter(this);
    m_events.clear();
}

void WaitList::Wake()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_woken = true;
    m_condition.notify_all();
}

} // namespace platform
