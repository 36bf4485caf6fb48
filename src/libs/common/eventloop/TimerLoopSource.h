#pragma once

#include "libs/common/eventloop/EventLoopSource.h"

#include <cstdint>

namespace common::eventloop
{

class Timer;

// The list source that runs one timer: ready when the timer's due tick has come, and once the timer
// let go of it (then its Dispatch ends it and the loop deletes it).
class TimerLoopSource : public EventLoopSource
{
public:
    static constexpr int32_t kPriority = 1500;

    explicit TimerLoopSource(Timer* timer);
    ~TimerLoopSource() override;

    bool Attach(EventLoop* loop) override;
    bool Prepare(int32_t* timeout) override;
    bool Check() override;
    bool Dispatch() override;

    // The timer lets go of the source (Stop, or the timer's destruction).
    void ReleaseTimer() { m_timer = nullptr; }
    // Starts the countdown again from now (Start on a running timer).
    void Restart();

private:
    int32_t _Remaining() const;
    void _SetDue();

    uint32_t m_due = 0;
    bool m_restarted = false; // Start was called from the timer's own callback
    Timer* m_timer;
};

} // namespace common::eventloop
