/*
 * Runs one request at a time: AddTask queues a request, _StartQueued moves the queue's head into
 * the running slot, and the request's end, reported through _OnHttpEvent on the transfer's thread,
 * frees the slot and starts the next. The queue lock guards the factory, the queue and the running
 * slot. Each started request shares the ActiveRequests list, which the destructor uses to cancel
 * and wait for running transfers. GoneNotice, destroyed after every other member, is what Destroy
 * waits on.
 */
#include "libs/common/network/http/HttpDownloadManager.h"

#include "libs/common/debug/Log.h"
#include "libs/common/network/http/ActiveRequests.h"
#include "libs/common/network/http/HttpEvent.h"
#include "libs/common/network/http/HttpFactory.h"
#include "libs/common/network/http/HttpProgressEvent.h"
#include "libs/common/network/http/HttpRequest.h"
#include "libs/common/network/http/HttpStatus.h"
#include "libs/common/thread/ScopedLock.h"

#include <new>
#include <string>

namespace common::network::http
{

using common::thread::ScopedLock;

std::shared_ptr<HttpDownloadManager> HttpDownloadManager::Create()
{
    // When the allocation fails, the result holds no manager.
    return std::shared_ptr<HttpDownloadManager>(new (std::nothrow) HttpDownloadManager);
}

HttpDownloadManager::HttpDownloadManager()
    : m_goneNotice(std::make_shared<ActiveRequests>()), m_active(m_goneNotice.active)
{
}

HttpDownloadManager::~HttpDownloadManager()
{
    {
        // Each queued request is reported as dropped (progress 0, then cancelled) before it is
        // deleted.
        ScopedLock lock(m_queueLock);
        while (!m_queue.empty())
        {
            HttpRequest* request = m_queue.front();
            m_queue.pop_front();
            _PublishDropped(request->GetId());
            delete request;
        }
    }
    // The transfers still running can no longer reach this manager; they end as cancelled.
    m_active->CancelAll();
    // The wait skips the request notifying on this thread, so a destructor run from inside that
    // request's notification does not wait on itself.
    m_active->WaitUntilIdle();
}

HttpDownloadManager::GoneNotice::~GoneNotice()
{
    // Runs after every other member is destroyed, so a thread in WaitForManagerGone resumes only
    // once the manager is fully gone.
    active->SetManagerGone();
}

void HttpDownloadManager::Destroy(std::shared_ptr<HttpDownloadManager>&& manager)
{
    if (!manager)
        return;
    // Copied before the reset, so the list outlives the manager and the wait has something to wait
    // on.
    const std::shared_ptr<ActiveRequests> active = manager->m_active;
    manager.reset();
    active->WaitForManagerGone();
}

void HttpDownloadManager::SetHttpFactory(std::unique_ptr<HttpFactory> factory)
{
    ScopedLock lock(m_queueLock);
    m_factory = std::move(factory);
}

std::unique_ptr<HttpRequest> HttpDownloadManager::CreateRequest(std::shared_ptr<std::ostream> stream)
{
    std::unique_ptr<HttpRequest> request;
    {
        ScopedLock lock(m_queueLock);
        if (!m_factory)
        {
            LOG_ERROR(common::debug::channels::HttpDownloadManager,
                      "No HTTP factory set: cannot create a request.");
            return nullptr;
        }
        request = m_factory->CreateRequest(_NextTaskId());
    }
    if (request)
    {
        // Linked outside the queue lock; only the factory call needs it.
        request->SetManager(weak_from_this());
        request->SetOutputStream(std::move(stream));
    }
    return request;
}

int64_t HttpDownloadManager::AddTask(std::unique_ptr<HttpRequest> request)
{
    if (!request)
    {
        LOG_ERROR(common::debug::channels::HttpDownloadManager, "No request to add.");
        return 0;
    }
    const int64_t id = request->GetId();
    // Linked again, so a request that did not come from CreateRequest also reports here.
    request->SetManager(weak_from_this());
    ScopedLock lock(m_queueLock);
    // From here the queue owns the raw pointer, which RemoveTask, the destructor or a failed start
    // deletes.
    m_queue.push_back(request.release());
    _StartQueued();
    return id;
}

bool HttpDownloadManager::RemoveTask(int64_t id)
{
    ScopedLock lock(m_queueLock);
    if (m_running != nullptr && m_running->GetId() == id)
    {
        // The request stays alive while it is the running one: it ends only through _OnHttpEvent,
        // which needs this lock.
        const bool result = m_running->Cancel();
        if (!result)
        {
            LOG_WARNING(common::debug::channels::HttpDownloadManager,
                        "Failed to remove running task ID %i.") %
                id;
        }
        return result;
    }
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
    {
        HttpRequest* request = *it;
        if (request->GetId() != id)
            continue;
        m_queue.erase(it);
        _PublishDropped(id);
        delete request;
        return true;
    }
    return false;
}

void HttpDownloadManager::_OnHttpEvent(HttpRequest* request, int32_t status, int32_t detailCode)
{
    // A status below 100 is logged with the method, URL and parameters.
    if (status < 100)
    {
        std::string text = request->IsGet() ? "GET" : "POST";
        text += ": ";
        const char* url = request->GetUrl();
        text += url != nullptr ? url : "";
        text += ", parameters: [";
        for (const auto& [name, value] : request->GetParameters())
            text += name + ": " + value + ", ";
        text += "]";
        LOG_WARNING(common::debug::channels::HttpDownloadManager,
                    "Http response code lower than 100! Current response code: %d. %s") %
            status % text;
    }
    // Published before the running slot is cleared, so a task that a listener adds meanwhile is
    // queued rather than started; the _StartQueued below starts it.
    m_finishedSignal.Publish(new HttpEvent(request->GetId(), status, detailCode));

    ScopedLock lock(m_queueLock);
    // A request that is not the running one leaves the slot as it is.
    if (m_running == request)
        m_running = nullptr;
    _StartQueued();
}

void HttpDownloadManager::_OnHttpProgress(HttpRequest* request, int64_t bytes)
{
    m_progressSignal.Publish(new HttpProgressEvent(request->GetId(), bytes, -1));
}

bool HttpDownloadManager::_StartTask(HttpRequest* request)
{
    if (m_running != nullptr)
    {
        LOG_ERROR(common::debug::channels::HttpDownloadManager,
                  "Unable to start new task. One is already running.");
        delete request;
        return false;
    }
    m_running = request;
    // The request gets the shared list before Add and Start, so its transfer can finish itself
    // through it even after the manager is gone.
    request->m_active = m_active;
    m_active->Add(request);
    if (request->Start())
        return true;

    LOG_ERROR(common::debug::channels::HttpDownloadManager, "Failed to start new download.");
    // Undoes Add and the link in reverse order before deleting the request.
    m_active->Remove(request);
    request->m_active.reset();
    m_running = nullptr;
    const int64_t id = request->GetId();
    delete request;
    // Its listeners learn of its end; the queue goes on with the next request.
    m_finishedSignal.Publish(new HttpEvent(id, kStatusTransportFailed, 0));
    return false;
}

void HttpDownloadManager::_StartQueued()
{
    // A listener of a failed start may add tasks and start one itself: re-check on every turn.
    while (m_running == nullptr && !m_queue.empty())
    {
        HttpRequest* request = m_queue.front();
        m_queue.pop_front();
        _StartTask(request);
    }
}

int64_t HttpDownloadManager::_NextTaskId()
{
    // fetch_add returns the value before the increment: ids go 1, 2, 3, and so on.
    return m_nextId.fetch_add(1);
}

void HttpDownloadManager::_PublishDropped(int64_t id)
{
    // The progress event with 0 bytes comes first, then the cancelled end.
    m_progressSignal.Publish(new HttpProgressEvent(id, 0, -1));
    m_finishedSignal.Publish(new HttpEvent(id, kStatusCancelled, 0));
}

} // namespace common::network::http
