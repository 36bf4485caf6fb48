#pragma once

#include "libs/common/eventloop/Event.h"
#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/eventloop/SignalBase.h"

#include <type_traits>

namespace common::eventloop
{

// The signal that components declare as a member. Connect takes a listener and one of its member
// functions; the callback receives the event as the type it names.
class Signal : public SignalBase
{
public:
    explicit Signal(NotifiedBase* owner = nullptr) : SignalBase(owner) {}

    template <class Listener, class EventType>
    void Connect(Listener* listener, void (Listener::*callback)(EventType*))
    {
        static_assert(std::is_base_of_v<ListenerBase, Listener>, "listeners derive from ListenerBase");
        static_assert(std::is_base_of_v<Event, EventType>, "callbacks take an Event");
        SignalBase::Connect(listener, [listener, callback](Event* event)
                            { (listener->*callback)(static_cast<EventType*>(event)); });
    }
};

} // namespace common::eventloop
