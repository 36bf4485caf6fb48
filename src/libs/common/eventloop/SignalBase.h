#pragma once

#include "libs/common/thread/CriticalSection.h"

#include <condition_variable>
#include <functional>
#include <list>

namespace common::eventloop
{

class Event;
class ListenerBase;
class NotifiedBase;

// A list of connected listeners, owned by one thread or by none. Publishing on an owned signal posts
// the event to the owner's loop, which emits it there; publishing on a signal without owner emits at
// once on the publishing thread.
//
// Connect, disconnect and emit may happen on different threads: the connection list is guarded by the
// signal's lock, which is released around every callback. A callback may connect further listeners
// (they receive the event being emitted) and may disconnect its own listener. A disconnect made on
// another thread waits until a callback already running on that connection has returned. The signal
// itself must outlive every event published on it and every emit in progress.
class SignalBase
{
public:
    explicit SignalBase(NotifiedBase* owner);
    ~SignalBase();
    SignalBase(const SignalBase&) = delete;
    SignalBase& operator=(const SignalBase&) = delete;

    NotifiedBase* GetOwner() const { return m_owner; }

    // Takes ownership of the event and hands it over for delivery; false (the event deleted) when the
    // owner thread takes no more events.
    bool Publish(Event* event);

    // Calls every live connection on the calling thread, then deletes the event.
    void Emit(Event* event);

    // Ends every connection of the listener and removes this signal from the listener's list.
    void Disconnect(ListenerBase* listener);

    // Number of live connections.
    size_t GetConnectionCount() const;

protected:
    using Callback = std::function<void(Event*)>;
    void Connect(ListenerBase* listener, Callback callback);

private:
    struct Connection
    {
        ListenerBase* listener;
        Callback callback;
        int busy = 0;      // callbacks running on this connection now
        bool dead = false; // disconnected; unlinked once no callback runs on it
    };

    NotifiedBase* const m_owner;
    mutable common::thread::CriticalSection m_lock;
    std::condition_variable_any m_idle;
    int m_idleWaiters = 0;
    std::list<Connection> m_connections;
};

} // namespace common::eventloop
