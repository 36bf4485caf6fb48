#pragma once

#include "libs/common/eventloop/EventLoopSource.h"
#include "libs/common/thread/CriticalSection.h"

#include <deque>
#include <functional>

namespace common::eventloop
{

class NotifiedBase;

// The thread's first-in first-out queue of calls. Any thread posts a call; the loop's thread runs the
// calls when message WM_USER+8 arrives, every call queued up to the moment the queue is found empty,
// outside the queue's lock.
class AsyncCallLoopSource : public EventLoopSource
{
public:
    static constexpr int32_t kPriority = 1000;
    using Call = std::function<void()>;

    // `owner` is the thread whose loop runs the calls.
    explicit AsyncCallLoopSource(NotifiedBase* owner);

    // Queues the call and wakes the loop; false when the wake-up could not be posted (the call then
    // stays queued and runs with the next wake-up) or when the call is empty (nothing is queued).
    bool Post(Call call);

    bool Prepare(int32_t* timeout) override;
    bool Check() override;
    bool Dispatch() override;

    // Drops the calls still queued (the loop's end).
    void Clear();

private:
    NotifiedBase* const m_owner;
    common::thread::CriticalSection m_lock;
    std::deque<Call> m_calls;
};

} // namespace common::eventloop
