/*
 * Posters append to m_messages under m_mutex, and the owner moves whole batches into m_taken with
 * _Refill, reading them without the lock. Wait sleeps on m_condition together with the given
 * events, and Close hands back whatever is left, in order. Posts succeed only between Open and
 * Close, and a closed queue never reopens.
 */
#include "libs/platform/ThreadMessageQueue.h"

#include "libs/platform/Tick.h"

#include <chrono>

namespace platform
{

ThreadMessageQueue::ThreadMessageQueue() = default;

ThreadMessageQueue::~ThreadMessageQueue() = default;

bool ThreadMessageQueue::Open()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Open fails once the queue is closed, but a second Open on a queue that is already open
    // succeeds.
    if (m_state == State::Closed)
        return false;
    m_state = State::Open;
    return true;
}

bool ThreadMessageQueue::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == State::Open;
}

bool ThreadMessageQueue::Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The tick is read before taking the lock, so a message's time is that of the call, not of
    // getting the lock.
    const uint32_t now = GetTickCount();
    // The waiter is woken under the lock: once the owner has closed the queue (which takes the lock)
    // no poster touches it again, so the owner may destroy it right after closing.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != State::Open)
        return false;
    m_messages.push_back(ThreadMessage{message, wParam, lParam, now});
    // m_waiting changes only under the mutex, so skipping the notify while nobody waits cannot
    // lose a wake-up.
    if (m_waiting > 0)
        m_condition.notify_one();
    return true;
}

bool ThreadMessageQueue::_Refill()
{
    // The owner's own state is read without the mutex; the lock covers only the swap, which leaves
    // m_messages empty but with the old m_taken's capacity.
    if (m_takenPos < m_taken.size())
        return true;
    m_taken.clear();
    m_takenPos = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_taken.swap(m_messages);
    return !m_taken.empty();
}

bool ThreadMessageQueue::Peek(ThreadMessage& message, bool remove)
{
    if (!_Refill())
        return false;
    message = m_taken[m_takenPos];
    if (remove)
        ++m_takenPos;
    return true;
}

bool ThreadMessageQueue::IsEmpty() const
{
    if (m_takenPos < m_taken.size())
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages.empty();
}

int ThreadMessageQueue::Wait(const std::vector<WaitableEvent*>& events, int32_t timeoutMs)
{
    // Messages already moved to the owner count as ready without taking any lock.
    if (m_takenPos < m_taken.size())
        return kMessageReady;
    WaitList waitList(m_mutex, m_condition);
    waitList.Register(events);
    // The deadline is fixed once, so looping after a wake-up does not lengthen the time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int result = kTimeout;
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The flag is cleared before the queue and the events are checked, so an event set
            // after this check still ends the wait below.
            waitList.m_woken = false;
            if (!m_messages.empty())
            {
                result = kMessageReady;
                break;
            }
        }
        // The events are looked at without the queue's mutex: Set takes the event's mutex and then
        // the queue's, so holding both here the other way round could deadlock.
        bool taken = false;
        for (size_t i = 0; i < events.size() && !taken; ++i)
        {
            // Events are tried in order, so when several are set the lowest index is reported.
            if (events[i]->TryTake())
            {
                result = static_cast<int>(i);
                taken = true;
            }
        }
        if (taken)
            break;
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto ready = [&] { return !m_messages.empty() || waitList.m_woken; };
        ++m_waiting;
        bool woken = true;
        if (timeoutMs < 0)
            m_condition.wait(lock, ready);
        else
            woken = m_condition.wait_until(lock, deadline, ready);
        --m_waiting;
        // wait_until returns the predicate's value, so false means the deadline passed with
        // nothing ready.
        if (!woken)
        {
            result = kTimeout;
            break;
        }
    }
    waitList.Unregister();
    return result;
}

std::deque<ThreadMessage> ThreadMessageQueue::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = State::Closed;
    // Unread taken messages are older than the posted ones, so they come first: taken [a,b,c] at
    // position 1 with posted [d] gives [b,c,d].
    std::deque<ThreadMessage> left(m_taken.begin() + static_cast<std::ptrdiff_t>(m_takenPos), m_taken.end());
    left.insert(left.end(), m_messages.begin(), m_messages.end());
    m_taken.clear();
    m_takenPos = 0;
    m_messages.clear();
    return left;
}

} // namespace platform
