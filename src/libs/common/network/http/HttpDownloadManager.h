#pragma once

#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/eventloop/Signal.h"
#include "libs/common/thread/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <ostream>

namespace common::network::http
{

class ActiveRequests;
class HttpFactory;
class HttpRequest;

// Runs HTTP downloads one at a time, in the order they were added. The end of each request is
// published as an HttpEvent on the finished signal, its progress as HttpProgressEvents on the
// progress signal. Both signals have no owner: their listeners run on the thread that causes the
// event (the transfer's thread, or the caller of RemoveTask and of the destructor).
//
// Held by std::shared_ptr (Create); requests keep a weak link to it, which a transfer's thread holds
// as a strong reference while it reports. Its methods may be called from any thread. The destructor
// drops the queued requests (reported as cancelled), cancels the running one and waits until its
// transfer has ended; that transfer is then no longer reported.
//
// The destructor runs where the last reference goes, which can be a transfer's thread that was
// reporting when its owner let go. An owner that must know the manager is gone before it goes on
// (to destroy its listeners, say) lets go through Destroy.
class HttpDownloadManager : public common::eventloop::ListenerBase,
                            public std::enable_shared_from_this<HttpDownloadManager>
{
public:
    static std::shared_ptr<HttpDownloadManager> Create();
    ~HttpDownloadManager() override;

    // Lets go of the reference and waits until the manager has been destroyed, wherever that
    // happens. Not from inside a listener of the manager's signals.
    static void Destroy(std::shared_ptr<HttpDownloadManager>&& manager);

    // Takes ownership of the transport's factory; a previous one is deleted.
    void SetHttpFactory(std::unique_ptr<HttpFactory> factory);

    // A new request with the next id, linked to this manager and writing into the stream; null (with
    // a logged error) when no factory is set. The caller owns it until AddTask.
    std::unique_ptr<HttpRequest> CreateRequest(std::shared_ptr<std::ostream> stream);

    // Hands the request over: it starts at once when nothing runs, else it waits in the queue.
    // Returns the request's id (0 for a null request).
    int64_t AddTask(std::unique_ptr<HttpRequest> request);

    // A queued request is dropped and reported as cancelled (true); the running one is asked to
    // cancel (true when it will end as cancelled, which its HttpEvent reports later); an unknown id
    // gives false.
    bool RemoveTask(int64_t id);

    common::eventloop::Signal& GetFinishedSignal() { return m_finishedSignal; }
    common::eventloop::Signal& GetProgressSignal() { return m_progressSignal; }

    // Called by requests on the transfer's thread.
    void _OnHttpEvent(HttpRequest* request, int32_t status, int32_t detailCode);
    void _OnHttpProgress(HttpRequest* request, int64_t bytes);

private:
    HttpDownloadManager();

    // Under the queue lock. A request that cannot be started is reported with
    // kStatusTransportFailed and deleted.
    bool _StartTask(HttpRequest* request);
    // Under the queue lock: starts queued requests until one runs or the queue is empty.
    void _StartQueued();
    int64_t _NextTaskId();
    void _PublishDropped(int64_t id);

    // Declared first, so destroyed last: tells Destroy once every other member is gone.
    struct GoneNotice
    {
        explicit GoneNotice(std::shared_ptr<ActiveRequests> active) : active(std::move(active)) {}
        ~GoneNotice();
        const std::shared_ptr<ActiveRequests> active;
    };

    const GoneNotice m_goneNotice;
    std::atomic<int64_t> m_nextId{1};
    common::eventloop::Signal m_finishedSignal;
    common::eventloop::Signal m_progressSignal;
    std::unique_ptr<HttpFactory> m_factory;
    const std::shared_ptr<ActiveRequests> m_active;
    // Guards the factory, the running request and the queue.
    common::thread::CriticalSection m_queueLock;
    HttpRequest* m_running = nullptr;
    std::deque<HttpRequest*> m_queue;
};

} // namespace common::network::http
