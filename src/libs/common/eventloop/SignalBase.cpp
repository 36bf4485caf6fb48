/*
 * Runs the connection list behind Signal: Connect appends a listener's callback, Publish either
 * emits at once or posts the event to the owner's loop, and Emit calls each live connection with
 * the signal's lock released around the callback. Disconnect and the destructor only mark
 * connections dead, then wait on m_idle until no other thread runs a callback of them. The busy
 * counts and the thread-local stack of running connections let a callback disconnect its own
 * listener, or destroy the signal, without waiting on itself. Dead connections are unlinked only
 * once their busy count is zero.
 */
#include "libs/common/eventloop/SignalBase.h"

#include "libs/common/eventloop/Event.h"
#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/eventloop/Messages.h"
#include "libs/common/eventloop/NotifiedBase.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace common::eventloop
{
namespace
{

// The connections whose callbacks the calling thread is running, innermost last. A disconnect from
// inside such a callback must not wait for it: it would wait for itself.
thread_local std::vector<const void*> t_runningConnections;

// A linear search of this thread's stack, so it also finds outer connections when emits are nested
// on one thread.
bool IsRunningHere(const void* connection)
{
    return std::find(t_runningConnections.begin(), t_runningConnections.end(), connection) !=
           t_runningConnections.end();
}

} // namespace

SignalBase::SignalBase(NotifiedBase* owner) : m_owner(owner) {}

// Marks every connection dead under the lock, waits until no other thread runs one of them, and
// only then clears the list. Each listener is told outside the lock.
SignalBase::~SignalBase()
{
    std::vector<ListenerBase*> listeners;
    {
        std::unique_lock<common::thread::CriticalSection> lock(m_lock);
        for (Connection& connection : m_connections)
        {
            // A connection that is already dead was ended by Disconnect, which has called
            // RemoveSignal for it.
            if (!connection.dead)
                listeners.push_back(connection.listener);
            connection.dead = true;
        }
        const auto othersRunning = [this]
        {
            return std::any_of(m_connections.begin(), m_connections.end(),
                               [](const Connection& c) { return c.busy > 0 && !IsRunningHere(&c); });
        };
        // Counting waiters lets Emit skip notify_all when nobody waits.
        ++m_idleWaiters;
        m_idle.wait(lock, [&] { return !othersRunning(); });
        --m_idleWaiters;
        m_connections.clear();
    }
    // A listener connected twice appears twice, so the list is sorted and made unique: {A, B, A}
    // becomes {A, B} and each gets one RemoveSignal.
    std::sort(listeners.begin(), listeners.end());
    listeners.erase(std::unique(listeners.begin(), listeners.end()), listeners.end());
    for (ListenerBase* listener : listeners)
        listener->RemoveSignal(this);
}

// The listener is told outside the signal's lock. std::list::push_back keeps the iterators of a
// running Emit valid, so the new connection is reached by an emit still in progress.
void SignalBase::Connect(ListenerBase* listener, Callback callback)
{
    listener->AddSignal(this);
    std::lock_guard<common::thread::CriticalSection> lock(m_lock);
    m_connections.push_back(Connection{listener, std::move(callback)});
}

// After this call the caller must not touch the event: it is emitted and deleted, handed to the
// owner's loop as kEventMessage with the pointer in lParam, or deleted here when PostMsg refuses
// it.
bool SignalBase::Publish(Event* event)
{
    event->SetTargetSignal(this);
    if (m_owner == nullptr)
    {
        Emit(event);
        return true;
    }
    if (m_owner->PostMsg(kEventMessage, reinterpret_cast<intptr_t>(event), 0))
        return true;
    delete event;
    return false;
}

// The event is deleted once, after the last connection has been called. If a callback throws, the
// remaining connections are skipped and the event is still deleted before the exception goes on.
void SignalBase::Emit(Event* event)
{
    std::unique_lock<common::thread::CriticalSection> lock(m_lock);
    auto it = m_connections.begin();
    while (it != m_connections.end())
    {
        if (it->dead)
        {
            // A dead connection that another call is still running is stepped over but kept; a
            // later pass unlinks it once its busy count is zero.
            it = it->busy == 0 ? m_connections.erase(it) : std::next(it);
            continue;
        }
        // A busy connection is never unlinked, so `it` stays valid while the lock is released.
        Connection& connection = *it;
        ++connection.busy;
        t_runningConnections.push_back(&connection);
        lock.unlock();
        try
        {
            connection.callback(event);
        }
        catch (...)
        {
            lock.lock();
            t_runningConnections.pop_back();
            --connection.busy;
            // Wakes Disconnect or the destructor, which may be waiting for exactly this callback
            // to return.
            if (m_idleWaiters > 0)
                m_idle.notify_all();
            lock.unlock();
            delete event;
            throw;
        }
        lock.lock();
        t_runningConnections.pop_back();
        --connection.busy;
        if (m_idleWaiters > 0)
            m_idle.notify_all();
        ++it;
    }
    lock.unlock();
    delete event;
}

// Marks the listener's connections dead, unlinks the idle ones, and waits for those that other
// threads are running. Called from inside the listener's own callback, it returns at once; Emit
// unlinks that connection on a later pass.
void SignalBase::Disconnect(ListenerBase* listener)
{
    {
        std::unique_lock<common::thread::CriticalSection> lock(m_lock);
        for (Connection& connection : m_connections)
        {
            if (connection.listener == listener)
                connection.dead = true;
        }
        // Wait for callbacks of this listener that other threads are running; unlink what is idle.
        const auto settle = [&]
        {
            bool othersRunning = false;
            for (auto it = m_connections.begin(); it != m_connections.end();)
            {
                if (it->listener != listener || !it->dead)
                    ++it;
                else if (it->busy == 0)
                    it = m_connections.erase(it);
                else
                {
                    // A connection running on this thread, in its own call or an outer one, is not
                    // waited for.
                    othersRunning = othersRunning || !IsRunningHere(&*it);
                    ++it;
                }
            }
            return !othersRunning;
        };
        ++m_idleWaiters;
        m_idle.wait(lock, settle);
        --m_idleWaiters;
    }
    listener->RemoveSignal(this);
}

// Dead connections that are still linked because a callback runs on them are not counted.
size_t SignalBase::GetConnectionCount() const
{
    std::lock_guard<common::thread::CriticalSection> lock(m_lock);
    return static_cast<size_t>(std::count_if(m_connections.begin(), m_connections.end(),
                                             [](const Connection& c) { return !c.dead; }));
}

} // namespace common::eventloop
