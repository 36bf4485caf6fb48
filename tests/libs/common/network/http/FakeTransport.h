/*
 * Declares the fake HTTP back end. FakeFactory hands each new FakeRequest the same shared
 * FakeTransport. The test then uses the transport to make starts fail, choose the cancel result
 * and finish transfers, and reads back the ids that were started, cancelled and deleted, in order.
 */
#pragma once

#include "libs/common/network/http/HttpFactory.h"
#include "libs/common/network/http/HttpRequest.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace common::network::http::test
{

// A transport whose transfers the test ends by hand (Finish), recording what the manager did.
class FakeTransport
{
public:
    // Ends a running request as its transport would, on the calling thread.
    void Finish(int64_t id, int32_t status);
    // Blocks for up to timeoutMs until id has been cancelled, and returns whether it was.
    bool WaitForCancel(int64_t id, int timeoutMs = 60000);

    // Makes every later Start of that id return false.
    void FailStartOf(int64_t id);
    void SetCancelResult(bool result);

    std::vector<int64_t> GetStarted() const;
    std::vector<int64_t> GetCancelled() const;
    std::vector<int64_t> GetDeleted() const;

private:
    // FakeRequest changes these fields directly, always while holding m_mutex.
    friend class FakeRequest;

    // Declared mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;
    // Notified on each Cancel and each FakeRequest destruction.
    std::condition_variable m_changed;
    std::set<int64_t> m_failStart;
    bool m_cancelResult = true;
    // Requests started but not yet finished, keyed by id. These pointers do not own the requests.
    std::map<int64_t, HttpRequest*> m_running;
    std::vector<int64_t> m_started;
    std::vector<int64_t> m_cancelled;
    std::vector<int64_t> m_deleted;
};

class FakeRequest : public HttpRequest
{
public:
    FakeRequest(int64_t id, std::shared_ptr<FakeTransport> transport);
    ~FakeRequest() override;

    bool Start() override;
    bool Cancel() override;

private:
    // Shared, so the transport outlives every request that still records into it.
    const std::shared_ptr<FakeTransport> m_transport;
};

class FakeFactory : public HttpFactory
{
public:
    explicit FakeFactory(std::shared_ptr<FakeTransport> transport) : m_transport(std::move(transport)) {}

    std::unique_ptr<HttpRequest> CreateRequest(int64_t id) override
    {
        return std::make_unique<FakeRequest>(id, m_transport);
    }

private:
    const std::shared_ptr<FakeTransport> m_transport;
};

} // namespace common::network::http::test
