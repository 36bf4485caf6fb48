/*
 * Keeps the started requests in one list under one lock, with a condition variable notified
 * whenever a request leaves or the manager is marked gone. Remove and Finish wake WaitUntilIdle,
 * and SetManagerGone wakes WaitForManagerGone. A thread-local pointer, set by NotifyingScope, lets
 * a waiter skip the request it is itself reporting for.
 */
#include "libs/common/network/http/ActiveRequests.h"

#include "libs/common/network/http/HttpRequest.h"

#include <algorithm>
#include <mutex>

namespace common::network::http
{
namespace
{

// Per thread, the request whose notification runs there; scopes nest, each restoring the value it
// replaced.
thread_local const HttpRequest* t_notifying = nullptr;

} // namespace

ActiveRequests::ActiveRequests() = default;

ActiveRequests::~ActiveRequests() = default;

void ActiveRequests::Add(HttpRequest* request)
{
    std::lock_guard<common::thread::CriticalSection> lock(m_lock);
    m_requests.push_back(request);
}

void ActiveRequests::Remove(HttpRequest* request)
{
    std::lock_guard<common::thread::CriticalSection> lock(m_lock);
    m_requests.erase(std::remove(m_requests.begin(), m_requests.end(), request), m_requests.end());
    m_changed.notify_all();
}

void ActiveRequests::Finish(HttpRequest* request)
{
    std::lock_guard<common::thread::CriticalSection> lock(m_lock);
    m_requests.erase(std::remove(m_requests.begin(), m_requests.end(), request), m_requests.end());
    // Released while the lock is still held, so CancelAll, which holds the same lock, never calls
    // Cancel on a deleted request.
    request->Release();
    m_changed.notify_all();
}

void ActiveRequests::CancelAll()
{
    std::lock_guard<common::thread::CriticalSection> lock(m_lock);
    for (HttpRequest* request : m_requests)
        request->Cancel();
}

void ActiveRequests::WaitUntilIdle()
{
    const HttpRequest* const self = t_notifying;
    std::unique_lock<common::thread::CriticalSection> lock(m_lock);
    m_changed.wait(lock,
                   [&]
                   {
                       // With self null the wait ends only on an empty list; inside a notification
                       // it also ends when only that request is left: {self} passes, {self, other}
                       // keeps waiting.
                       return std::all_of(m_requests.begin(), m_requests.end(),
                                          [self](const HttpRequest* request) { return request == self; });
                   });
}

size_t ActiveRequests::GetCount() const
{
    std::lock_guard<common::thread::CriticalSection> lock(m_lock);
    return m_requests.size();
}

void ActiveRequests::SetManagerGone()
{
    std::lock_guard<common::thread::CriticalSection> lock(m_lock);
    m_managerGone = true;
    m_changed.notify_all();
}

void ActiveRequests::WaitForManagerGone()
{
    std::unique_lock<common::thread::CriticalSection> lock(m_lock);
    m_changed.wait(lock, [this] { return m_managerGone; });
}

ActiveRequests::NotifyingScope::NotifyingScope(const HttpRequest* request) : m_previous(t_notifying)
{
    t_notifying = request;
}

ActiveRequests::NotifyingScope::~NotifyingScope()
{
    t_notifying = m_previous;
}

} // namespace common::network::http
