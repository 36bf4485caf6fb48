#pragma once

#include "libs/common/thread/CriticalSection.h"

#include <condition_variable>
#include <cstddef>
#include <vector>

namespace common::network::http
{

class HttpRequest;

// The requests of one download manager whose transfers were started and have not ended yet. The
// manager and those requests share it, so that a manager that goes away can cancel them and wait
// until each has deleted itself: no transfer thread works on after its manager is gone.
class ActiveRequests
{
public:
    ActiveRequests();
    ~ActiveRequests();
    ActiveRequests(const ActiveRequests&) = delete;
    ActiveRequests& operator=(const ActiveRequests&) = delete;

    void Add(HttpRequest* request);
    // Forgets a request whose start failed; the caller still owns it.
    void Remove(HttpRequest* request);
    // Forgets an ended request and releases (deletes) it, so that no Cancel can reach it later.
    void Finish(HttpRequest* request);

    void CancelAll();
    // Waits until every request has finished, except the one that is notifying its manager on the
    // calling thread (the manager may be destroyed from inside that notification).
    void WaitUntilIdle();
    size_t GetCount() const;

    // Set by the manager's destructor once it is done; WaitForManagerGone waits for that.
    void SetManagerGone();
    void WaitForManagerGone();

    // Marks the calling thread as notifying the manager on behalf of a request.
    class NotifyingScope
    {
    public:
        explicit NotifyingScope(const HttpRequest* request);
        ~NotifyingScope();
        NotifyingScope(const NotifyingScope&) = delete;
        NotifyingScope& operator=(const NotifyingScope&) = delete;

    private:
        const HttpRequest* m_previous;
    };

private:
    mutable common::thread::CriticalSection m_lock;
    std::condition_variable_any m_changed;
    std::vector<HttpRequest*> m_requests;
    bool m_managerGone = false;
};

} // namespace common::network::http
