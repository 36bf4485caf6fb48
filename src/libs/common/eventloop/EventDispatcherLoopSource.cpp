/*
 * A keyed source for kEventMessage, which carries an Event pointer in lParam. It emits the event
 * on the event's target signal, or deletes it when the event has none.
 */
#include "libs/common/eventloop/EventDispatcherLoopSource.h"

#include "libs/common/eventloop/Event.h"
#include "libs/common/eventloop/EventLoop.h"
#include "libs/common/eventloop/Messages.h"
#include "libs/common/eventloop/SignalBase.h"

namespace common::eventloop
{
namespace
{

const int32_t kMessageIds[] = {static_cast<int32_t>(kEventMessage), -1};

} // namespace

EventDispatcherLoopSource::EventDispatcherLoopSource()
    : EventLoopSource(kPriority, "EventDispatcher", kMessageIds)
{
}

bool EventDispatcherLoopSource::Prepare(int32_t*)
{
    return false;
}

bool EventDispatcherLoopSource::Check()
{
    const platform::ThreadMessage* message = m_loop->GetCurrentMessage();
    return message != nullptr && message->message == kEventMessage;
}

bool EventDispatcherLoopSource::Dispatch()
{
    // Read before ConsumeMessage, since GetCurrentMessage returns null afterwards.
    Event* event = reinterpret_cast<Event*>(m_loop->GetCurrentMessage()->lParam);
    m_loop->ConsumeMessage();
    // A null lParam only consumes the message.
    if (event == nullptr)
        return true;
    if (SignalBase* signal = event->GetTargetSignal())
        signal->Emit(event);
    else
        delete event;
    return true;
}

} // namespace common::eventloop
