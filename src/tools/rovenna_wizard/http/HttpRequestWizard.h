#pragma once

#include "libs/common/network/http/HttpRequest.h"
#include "libs/common/network/http/HttpStatus.h"
#include "libs/common/thread/Thread.h"
#include "tools/rovenna_wizard/http/HttpTransferLimits.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

// A request carried out by libcurl: one GET of the URL with its query parameters on a thread of its
// own, the body written into the output stream. At its end the thread reports the status to the
// download manager and deletes the request, itself included.
//
// Statuses: the HTTP response code of a completed transfer; 404 for an HTML "404 Not Found" page at
// the start of the body (nothing is written); 450 when cancelled; 451 when no transfer took place;
// 451 + the libcurl code when the transfer failed, also after a response code arrived. A failed
// transfer's detail code says why, where that is known (HttpStatus.h).
class HttpRequestWizard : public common::network::http::HttpRequest
{
public:
    HttpRequestWizard(int64_t id, const HttpTransferLimits& limits);
    ~HttpRequestWizard() override;

    bool Start() override;
    // True when the transfer will end as cancelled; false when it has already ended.
    bool Cancel() override;

    // The worker thread: it never runs its event loop.
    class RequestThr : public common::thread::Thread
    {
    public:
        RequestThr(HttpRequestWizard* request, const HttpTransferLimits& limits);
        ~RequestThr() override;

        bool RequestCancel();

        // The GET URL: the URL, then "?" (or "&" when it already has a query) and the escaped
        // parameters as name=value joined by "&".
        static std::string BuildUrl(const std::string& url, const HttpRequest::Pairs& parameters);

    protected:
        void Run() override;
        int ExitInstance() override;

    private:
        enum State : int
        {
            kRunning,
            kCancelled,
            kReported
        };

        static size_t _OnWrite(char* data, size_t size, size_t count, void* self);
        static int _OnTransferInfo(void* self, int64_t, int64_t, int64_t, int64_t);
        // Called once a connection to the server stands, before the request is sent.
        static int _OnConnected(void* self, char*, char*, int, int);
        bool _IsCancelled() const { return m_state.load(std::memory_order_acquire) == kCancelled; }
        void _Transfer();

        HttpRequestWizard* const m_request;
        const HttpTransferLimits m_limits;
        std::atomic<int> m_state{kRunning};
        // Written on the worker thread only.
        int64_t m_bytes = 0;
        std::shared_ptr<std::ostream> m_stream;
        int32_t m_status;
        int32_t m_detail = common::network::http::kDetailNone;
        bool m_connected = false;
        bool m_notFoundPage = false;
        // The output stream failed: the request ends with 451 whatever libcurl makes of the refusal.
        bool m_streamFailed = false;
        bool m_progressReported = false;
        uint32_t m_lastProgress = 0;
    };

private:
    RequestThr m_worker;
};
