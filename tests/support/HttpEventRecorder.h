/*
 * Records a download manager's finished and progress events, which arrive on whatever thread
 * publishes them, so that a test thread can block until enough have come and then inspect them.
 * The constructor connects both signals to private handlers and the destructor calls
 * DisconnectAll. Each handler appends to its list and to a combined order log under one mutex,
 * then wakes every waiter on a single condition variable. Each waiter re-checks its own predicate
 * against the lists. A callback set with SetOnFinished runs after the wake-up, outside the lock.
 */
#pragma once

#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/network/http/HttpDownloadManager.h"
#include "libs/common/network/http/HttpEvent.h"
#include "libs/common/network/http/HttpProgressEvent.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace test_support
{

// Listens to a download manager's two signals and keeps what they published, from whichever thread
// published it, so that tests can wait for and check the events.
class HttpEventRecorder : public common::eventloop::ListenerBase
{
public:
    // Copied out of the event, so it outlives the event object.
    struct Finished
    {
        int64_t id;
        int32_t status;
        int32_t detail;
    };
    struct Progress
    {
        int64_t id;
        int64_t bytes;
        int64_t total;
    };

    explicit HttpEventRecorder(common::network::http::HttpDownloadManager& manager)
    {
        // Both handlers are members of this recorder, so it has to stay alive while the manager
        // can still publish.
        manager.GetFinishedSignal().Connect(this, &HttpEventRecorder::OnFinished);
        manager.GetProgressSignal().Connect(this, &HttpEventRecorder::OnProgress);
    }
    ~HttpEventRecorder() override { DisconnectAll(); }

    // Runs on the publishing thread after a finished event was recorded.
    void SetOnFinished(std::function<void(const Finished&)> callback)
    {
        // Taken under the same lock that OnFinished uses to copy the callback, so a swap never
        // races a delivery.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onFinished = std::move(callback);
    }

    bool WaitForFinishedCount(size_t count, int timeoutMs = 60000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Returns the predicate's last value, so events recorded before the call count too. With
        // count 2 and three already recorded, it returns true at once; otherwise it returns false
        // after timeoutMs.
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_finished.size() >= count; });
    }

    // The finished event of a request, waiting for it; empty after the time-out.
    std::optional<Finished> WaitForFinished(int64_t id, int timeoutMs = 60000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::optional<Finished> found;
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&]
                           {
                               // The whole list is rescanned on each wake-up; when an id occurs
                               // more than once, the last match wins.
                               for (const Finished& f : m_finished)
                               {
                                   if (f.id == id)
                                       found = f;
                               }
                               return found.has_value();
                           });
        return found;
    }

    std::vector<Finished> GetFinished() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy, so the caller reads it without holding the lock while events keep
        // arriving.
        return m_finished;
    }
    std::vector<Progress> GetProgress() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_progress;
    }
    // Every event in the order published: "P<id>:<bytes>" and "F<id>:<status>".
    std::vector<std::string> GetOrder() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_order;
    }

private:
    void OnFinished(common::network::http::HttpEvent* event)
    {
        // Read before locking; the event pointer is not kept past this call.
        const Finished finished{event->GetRequestId(), event->GetStatus(), event->GetDetailCode()};
        std::function<void(const Finished&)> callback;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished.push_back(finished);
            m_order.push_back(Entry('F', finished.id, finished.status));
            // The callback is copied under the lock and invoked after it is released, so it may
            // call GetFinished or other locking members without deadlocking.
            callback = m_onFinished;
        }
        m_changed.notify_all();
        if (callback)
            callback(finished);
    }

    void OnProgress(common::network::http::HttpProgressEvent* event)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_progress.push_back(Progress{event->GetRequestId(), event->GetBytes(), event->GetTotal()});
            // Entries interleave in the order the handlers took the lock, for example "P7:4096"
            // followed by "F7:200".
            m_order.push_back(Entry('P', event->GetRequestId(), event->GetBytes()));
        }
        m_changed.notify_all();
    }

    static std::string Entry(char kind, int64_t id, int64_t value)
    {
        std::string entry(1, kind);
        entry += std::to_string(id);
        entry += ':';
        entry += std::to_string(value);
        return entry;
    }

    // Mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;
    // Shared by both kinds of event; every notify wakes all waiters, whatever they wait for.
    std::condition_variable m_changed;
    std::vector<Finished> m_finished;
    std::vector<Progress> m_progress;
    std::vector<std::string> m_order;
    std::function<void(const Finished&)> m_onFinished;
};

} // namespace test_support
