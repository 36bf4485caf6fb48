/*
 * Implements the fake HTTP transport that the manager tests drive. Start records the id and files
 * the request under it in the transport's running map; ids marked by FailStartOf fail without
 * being recorded. Cancel records the id and returns the result the test configured, and the
 * destructor records the deletion. Finish, called by the test, removes a running request from the
 * map and reports its end. All shared state sits behind the transport's one mutex, and m_changed
 * wakes WaitForCancel on each cancel and deletion.
 */
#include "FakeTransport.h"

namespace common::network::http::test
{

void FakeTransport::Finish(int64_t id, int32_t status)
{
    HttpRequest* request = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_running.find(id);
        // Ids that are unknown or already finished are ignored, so finishing the same id twice
        // does nothing.
        if (it == m_running.end())
            return;
        request = it->second;
        m_running.erase(it);
    }
    // This call happens after the lock is released. The notification can start the next queued
    // request or destroy this one, and both of those lock m_mutex again.
    request->NotifyFinished(status, 0);
}

bool FakeTransport::WaitForCancel(int64_t id, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate searches the whole cancelled list, so a cancel made before the wait began
    // counts at once. The result is false only when the timeout passes with no cancel of id.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&]
                              {
                                  for (int64_t cancelled : m_cancelled)
                                  {
                                      if (cancelled == id)
                                          return true;
                                  }
                                  return false;
                              });
}

void FakeTransport::FailStartOf(int64_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failStart.insert(id);
}

void FakeTransport::SetCancelResult(bool result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelResult = result;
}

std::vector<int64_t> FakeTransport::GetStarted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_started;
}

std::vector<int64_t> FakeTransport::GetCancelled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled;
}

std::vector<int64_t> FakeTransport::GetDeleted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deleted;
}

FakeRequest::FakeRequest(int64_t id, std::shared_ptr<FakeTransport> transport)
    : HttpRequest(id), m_transport(std::move(transport))
{
}

// Records the deletion and wakes waiters. The shared m_transport keeps the transport alive for
// this, even after the test has dropped its own reference.
FakeRequest::~FakeRequest()
{
    std::lock_guard<std::mutex> lock(m_transport->m_mutex);
    m_transport->m_deleted.push_back(GetId());
    m_transport->m_changed.notify_all();
}

bool FakeRequest::Start()
{
    std::lock_guard<std::mutex> lock(m_transport->m_mutex);
    // Refused starts are recorded nowhere, so they appear in neither GetStarted nor the running
    // map.
    if (m_transport->m_failStart.count(GetId()) != 0)
        return false;
    m_transport->m_started.push_back(GetId());
    m_transport->m_running[GetId()] = this;
    return true;
}

bool FakeRequest::Cancel()
{
    std::lock_guard<std::mutex> lock(m_transport->m_mutex);
    m_transport->m_cancelled.push_back(GetId());
    m_transport->m_changed.notify_all();
    // The value set by SetCancelResult, which is true unless a test changed it.
    return m_transport->m_cancelResult;
}

} // namespace common::network::http::test
