#pragma once

#include "libs/common/thread/CriticalSection.h"

#include <vector>

namespace common::eventloop
{

class SignalBase;

// Base of every listener. It knows the signals it is connected to (each once) and disconnects from
// all of them when destroyed. A listener must not be destroyed by one of its own callbacks or while a
// signal it is connected to is being destroyed on another thread.
//
// The base disconnects only after the derived parts are gone. A listener whose signals emit on other
// threads therefore calls DisconnectAll first in its own destructor: that waits for callbacks running
// elsewhere while the members they use still exist.
class ListenerBase
{
public:
    ListenerBase();
    virtual ~ListenerBase();
    ListenerBase(const ListenerBase&) = delete;
    ListenerBase& operator=(const ListenerBase&) = delete;

    void AddSignal(SignalBase* signal);
    void RemoveSignal(SignalBase* signal);

    // Disconnects from every signal; safe inside one of this listener's own callbacks.
    void DisconnectAll();

    std::vector<SignalBase*> GetSignals() const;

private:
    SignalBase* _FirstSignal() const;

    mutable common::thread::CriticalSection m_lock;
    std::vector<SignalBase*> m_signals;
};

} // namespace common::eventloop
