/*
 * Holds a first-in first-out queue of calls that any thread may fill and the loop's thread drains.
 * m_lock guards m_calls, which Post, Dispatch and Clear share. Post appends a call and then posts
 * kAsyncCallMessage to wake the loop. The loop hands that message only to this keyed source, and
 * Dispatch then runs calls until the queue is empty.
 */
#include "libs/common/eventloop/AsyncCallLoopSource.h"

#include "libs/common/debug/Log.h"
#include "libs/common/eventloop/EventLoop.h"
#include "libs/common/eventloop/Messages.h"
#include "libs/common/eventloop/NotifiedBase.h"
#include "libs/common/thread/ScopedLock.h"

namespace common::eventloop
{
namespace
{

// -1 ends the id list.
const int32_t kMessageIds[] = {static_cast<int32_t>(kAsyncCallMessage), -1};

} // namespace

AsyncCallLoopSource::AsyncCallLoopSource(NotifiedBase* owner)
    : EventLoopSource(kPriority, "AsyncCall", kMessageIds), m_owner(owner)
{
}

bool AsyncCallLoopSource::Post(Call call)
{
    if (!call)
    {
        LOG_ERROR(common::debug::channels::EventLoop, "AsyncCallLoopSource::Post: empty call refused");
        return false;
    }
    {
        common::thread::ScopedLock lock(m_lock);
        // The call is queued before the wake-up is posted, so the message never arrives ahead of
        // its call.
        m_calls.push_back(std::move(call));
    }
    return m_owner->PostMsg(kAsyncCallMessage, 0, 0);
}

bool AsyncCallLoopSource::Prepare(int32_t*)
{
    return false;
}

bool AsyncCallLoopSource::Check()
{
    const platform::ThreadMessage* message = m_loop->GetCurrentMessage();
    return message != nullptr && message->message == kAsyncCallMessage;
}

bool AsyncCallLoopSource::Dispatch()
{
    // Consumed first: one message drains everything, and a later wake-up finds an empty queue.
    m_loop->ConsumeMessage();
    for (;;)
    {
        Call call;
        {
            common::thread::ScopedLock lock(m_lock);
            if (m_calls.empty())
                break;
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        // Runs outside the lock, so other threads can post meanwhile, and those calls join this
        // same drain.
        call();
    }
    return true;
}

void AsyncCallLoopSource::Clear()
{
    std::deque<Call> calls;
    {
        common::thread::ScopedLock lock(m_lock);
        // The dropped calls are destroyed when the local deque goes, with the lock released.
        calls.swap(m_calls);
    }
}

} // namespace common::eventloop
