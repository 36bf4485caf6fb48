/*
 * Ties a Timer to a TimerLoopSource attached to the owner thread's loop. Start creates the source
 * or restarts it, and Stop detaches the timer from it.
 */
#include "libs/common/eventloop/Timer.h"

#include "libs/common/eventloop/TimerLoopSource.h"
#include "libs/common/thread/Thread.h"

namespace common::eventloop
{

Timer::Timer(common::thread::Thread* owner, std::function<void()> callback, const char* name)
    : m_callback(std::move(callback)), m_owner(owner), m_name(name)
{
}

Timer::~Timer()
{
    Stop();
}

void Timer::Start(int32_t repeatCount, int32_t intervalMs)
{
    // Set before the source is made or restarted, since both compute the due tick from m_interval.
    m_interval = intervalMs;
    m_repeatCount = repeatCount;
    if (m_source != nullptr)
    {
        m_source->Restart();
        return;
    }
    m_source = new TimerLoopSource(this);
    m_source->SetName(m_name);
    m_source->Attach(m_owner->GetEventLoop());
    m_state = Started;
}

void Timer::Stop()
{
    if (m_source == nullptr)
        return;
    // The source is not deleted here. Once released, it becomes ready, ends on its next Dispatch,
    // and the loop deletes it.
    m_source->ReleaseTimer();
    m_source = nullptr;
}

} // namespace common::eventloop
