#include "libs/common/eventloop/ListenerBase.h"

#include "libs/common/eventloop/SignalBase.h"
#include "libs/common/thread/ScopedLock.h"

#include <algorithm>

namespace common::eventloop
{

ListenerBase::ListenerBase() = default;

ListenerBase::~ListenerBase()
{
    DisconnectAll();
}

void ListenerBase::AddSignal(SignalBase* signal)
{
    common::thread::ScopedLock lock(m_lock);
    if (std::find(m_signals.begin(), m_signals.end(), signal) == m_signals.end())
        m_signals.push_back(signal);
}

void ListenerBase::RemoveSignal(SignalBase* signal)
{
    common::thread::ScopedLock lock(m_lock);
    const auto it = std::find(m_signals.begin(), m_signals.end(), signal);
    if (it != m_signals.end())
        m_signals.erase(it);
}

void ListenerBase::DisconnectAll()
{
    // The listener's lock is never held while a signal's is taken, and a signal releases its own before
    // it calls back into listeners: the two locks have no order to get wrong.
    while (SignalBase* signal = _FirstSignal())
        signal->Disconnect(this);
}

std::vector<SignalBase*> ListenerBase::GetSignals() const
{
    common::thread::ScopedLock lock(m_lock);
    return m_signals;
}

SignalBase* ListenerBase::_FirstSignal() const
{
    common::thread::ScopedLock lock(m_lock);
    return m_signals.empty() ? nullptr : m_signals.front();
}

} // namespace common::eventloop
