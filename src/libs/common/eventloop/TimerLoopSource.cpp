/*
 * Drives one Timer from the event loop. Prepare gives the loop a timeout until the due tick, Check
 * reports readiness, and Dispatch runs the callback and then either sets the next due tick or ends
 * the source. The timer and the source point at each other, and each side clears the other's
 * pointer when it lets go.
 */
#include "libs/common/eventloop/TimerLoopSource.h"

#include "libs/common/eventloop/Timer.h"
#include "libs/platform/Tick.h"

namespace common::eventloop
{

TimerLoopSource::TimerLoopSource(Timer* timer) : EventLoopSource(kPriority), m_timer(timer) {}

// When the loop deletes the source after its last firing, the timer sees IsRunning turn false.
TimerLoopSource::~TimerLoopSource()
{
    if (m_timer != nullptr)
        m_timer->m_source = nullptr;
}

bool TimerLoopSource::Attach(EventLoop* loop)
{
    _SetDue();
    return EventLoopSource::Attach(loop);
}

void TimerLoopSource::Restart()
{
    _SetDue();
    m_restarted = true;
}

void TimerLoopSource::_SetDue()
{
    if (m_timer != nullptr)
        m_due = platform::GetTickCount() + static_cast<uint32_t>(m_timer->m_interval);
}

int32_t TimerLoopSource::_Remaining() const
{
    return platform::TickDiff(m_due, platform::GetTickCount());
}

bool TimerLoopSource::Prepare(int32_t* timeout)
{
    // A released source reports itself ready at once, so the loop dispatches it and ends it.
    if (m_timer == nullptr)
        return true;
    const int32_t remaining = _Remaining();
    // At tick 5040 with a due tick of 5100, remaining is 60, so the loop may sleep 60 ms.
    if (remaining > 0)
    {
        *timeout = remaining;
        return false;
    }
    *timeout = 0;
    return true;
}

bool TimerLoopSource::Check()
{
    return m_timer == nullptr || _Remaining() <= 0;
}

bool TimerLoopSource::Dispatch()
{
    m_restarted = false;
    if (m_timer != nullptr)
    {
        m_timer->m_state = Timer::Fired;
        // A copy: the callback may destroy the timer, and with it the function being run.
        const std::function<void()> callback = m_timer->m_callback;
        if (callback)
            callback();
    }
    // The callback destroyed or stopped the timer, so the source ends.
    if (m_timer == nullptr)
        return false;
    // Started again by its own callback: it runs on with the new count and due time.
    if (m_restarted)
        return true;
    // With a repeat count of 3, the timer fires and the count becomes 2, fires and becomes 1, then
    // fires a last time and ends. A count of 0 or less never changes, so the timer repeats until
    // stopped.
    if (m_timer->m_repeatCount == 1)
        return false;
    if (m_timer->m_repeatCount > 1)
        --m_timer->m_repeatCount;
    _SetDue();
    return true;
}

} // namespace common::eventloop
