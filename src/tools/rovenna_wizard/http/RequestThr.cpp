/*
 * Carries out one request's GET with libcurl on the worker thread and turns the outcome into a
 * status and a detail code. Run fetches the request's output stream and, when it is usable,
 * _Transfer sets up an easy handle, performs the transfer and picks the status. The write,
 * transfer-info and pre-request callbacks run inside curl_easy_perform on that same thread.
 * Cancelling moves one atomic state from running to cancelled, and the callbacks poll it to stop
 * libcurl. ExitInstance moves the state to reported and hands the result to the request.
 */
#include "tools/rovenna_wizard/http/HttpRequestWizard.h"

#include "libs/common/debug/Log.h"
#include "libs/common/network/http/HttpStatus.h"
#include "libs/platform/Tick.h"

#include <curl/curl.h>

#include <mutex>
#include <string_view>
#include <type_traits>

namespace
{

namespace http = common::network::http;
using http::kStatusCancelled;
using http::kStatusTransportFailed;

// The callback's signature spells curl_off_t as int64_t, so the build stops wherever the two types
// differ.
static_assert(std::is_same_v<curl_off_t, int64_t>, "the transfer-info callback is declared with int64_t");

// Least time between two progress reports from the write callback; the first write always reports.
constexpr uint32_t kProgressIntervalMs = 250;
// Bytes libcurl hands to the write callback at a time.
constexpr long kReceiveBufferSize = 256 * 1024;
constexpr long kMaxRedirects = 10;
// A page that stands for a missing file although the server may answer 200.
constexpr std::string_view kNotFoundText = "404 Not Found";
// A block must be longer than this, the length of kNotFoundText, before it is searched for the
// not-found page.
constexpr size_t kNotFoundMinBlock = 13;

// Several workers may start at once, so call_once makes the global initialisation happen only
// once, on whichever worker gets there first; nothing here undoes it.
void EnsureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lets a unique_ptr own the easy handle, so every return path of _Transfer frees it.
struct CurlDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// Percent-escapes a query name or value, e.g. "a b" becomes "a%20b"; if libcurl fails, the result
// is empty and the pair still appears with that part blank.
std::string Escape(const std::string& text)
{
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr)
        return std::string();
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

// Why a transfer failed, in the terms of its user's message; connected tells whether a connection to the
// server came about (a time-out before that is a server that cannot be reached).
int32_t FailureDetail(CURLcode result, bool connected)
{
    // Maps libcurl codes onto the detail codes of HttpStatus.h; any code not named here gets the
    // other-failure detail.
    switch (result)
    {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return http::kDetailCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        // Before _OnConnected fired, a time-out means the server was never reached; after it, the
        // time-out counts as a stalled server.
        return connected ? http::kDetailStalled : http::kDetailCannotConnect;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return http::kDetailIncomplete;
    case CURLE_TOO_MANY_REDIRECTS:
        return http::kDetailTooManyRedirects;
    default:
        return http::kDetailOtherFailure;
    }
}

} // namespace

HttpRequestWizard::RequestThr::RequestThr(HttpRequestWizard* request, const HttpTransferLimits& limits)
    : m_request(request), m_limits(limits), m_status(kStatusTransportFailed)
{
}

HttpRequestWizard::RequestThr::~RequestThr() = default;

// Only a running transfer can become cancelled. A repeated cancel still returns true, but once
// ExitInstance has set kReported the call returns false, because the result is already being
// reported.
bool HttpRequestWizard::RequestThr::RequestCancel()
{
    int expected = kRunning;
    if (m_state.compare_exchange_strong(expected, kCancelled, std::memory_order_acq_rel))
        return true;
    return expected == kCancelled;
}

std::string HttpRequestWizard::RequestThr::BuildUrl(const std::string& url,
                                                    const HttpRequest::Pairs& parameters)
{
    std::string result = url;
    // Keeps an existing query: "x?a=1" with b=2 gives "x?a=1&b=2", and "x" gives "x?b=2"; with no
    // parameters the URL comes back unchanged.
    char separator = url.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [name, value] : parameters)
    {
        result += separator;
        result += Escape(name);
        result += '=';
        result += Escape(value);
        separator = '&';
    }
    return result;
}

void HttpRequestWizard::RequestThr::Run()
{
    EnsureCurlInitialised();
    // Reset so that a run which never transfers (no stream, a bad stream, no URL or no handle)
    // reports the no-transfer status.
    m_status = kStatusTransportFailed;
    // Held for the whole transfer so the write callback can reach it, and released before the end
    // report.
    m_stream = m_request->GetOutputStream();
    if (m_stream && m_stream->good())
        _Transfer();
    m_stream.reset();
}

void HttpRequestWizard::RequestThr::_Transfer()
{
    const char* url = m_request->GetUrl();
    if (url == nullptr)
    {
        LOG_ERROR(common::debug::channels::HttpRequest, "Request %d has no URL.") % m_request->GetId();
        return;
    }
    // Writes append after data already in the stream. Starting m_bytes at that position makes
    // progress count the whole file, and any non-zero start turns off the not-found check. tellp
    // gives -1 on failure, hence the clamp at 0.
    const std::streamoff position = m_stream->tellp();
    m_bytes = position > 0 ? position : 0;

    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle)
        return;
    CURL* const curl = handle.get();
    const std::string fullUrl = BuildUrl(url, m_request->GetParameters());
    // libcurl fills this buffer on failure; the log messages below read it.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_URL, fullUrl.c_str());
    // Only HTTP and HTTPS are allowed, for redirect targets too, so a Location header cannot
    // switch to another scheme.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps response headers out of the body written to the stream.
    curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_limits.trustStoreFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, m_limits.trustStoreFile.c_str());
    // A content-encoded body is stored as sent, not decoded.
    curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // libcurl must not use signals for its time-outs on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // With the default limits, a transfer that moves less than 1 byte per second for 60 seconds
    // ends with CURLE_OPERATION_TIMEDOUT.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_limits.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(m_limits.lowSpeedBytesPerSecond));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_limits.lowSpeedTimeSeconds));
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &RequestThr::_OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    // Lets a cancel end the transfer also while no data arrives.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &RequestThr::_OnTransferInfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    // Records that a connection stood, which FailureDetail uses to tell a stalled server from an
    // unreachable one.
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &RequestThr::_OnConnected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);

    // Blocks until the transfer ends. A callback that refuses data or returns non-zero ends it
    // with an error code.
    CURLcode result = curl_easy_perform(curl);
    // What the stream's owner reads after the end report must be on its device already.
    if (!m_stream->flush() && !m_notFoundPage)
        m_streamFailed = true;
    // An unreadable CA file is logged with its name, which the status alone would not carry.
    if (result == CURLE_SSL_CACERT_BADFILE)
    {
        // Without its trust store no peer can be verified: that is what the request reports.
        LOG_ERROR(common::debug::channels::HttpRequest,
                  "Request %d for '%s' cannot verify its peer: the trust store '%s' could not be read (%s)") %
            m_request->GetId() % url %
            (m_limits.trustStoreFile.empty() ? "of the system" : m_limits.trustStoreFile.c_str()) %
            (errorText[0] != '\0' ? errorText : curl_easy_strerror(result));
        result = CURLE_PEER_FAILED_VERIFICATION;
    }
    // Stays 0 when no response arrived.
    long responseCode = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &responseCode);
    // The order matters. The not-found page comes first, because its refusal also made libcurl
    // fail with a write error. A stream failure outranks libcurl's code, and only then does
    // libcurl's result count. For example, an HTML page containing "404 Not Found" that the server
    // sent with 200 ends as 404.
    if (m_notFoundPage)
        m_status = 404;
    else if (m_streamFailed)
        m_status = kStatusTransportFailed;
    else if (result != CURLE_OK)
    {
        // The status is the no-transfer status plus libcurl's code, so CURLE_COULDNT_CONNECT (7)
        // lands 7 above it. For a cancelled transfer, ExitInstance replaces this status with the
        // cancelled one.
        m_status = kStatusTransportFailed + static_cast<int32_t>(result);
        m_detail = FailureDetail(result, m_connected);
    }
    else if (responseCode == 0)
        m_status = kStatusTransportFailed;
    else
        m_status = static_cast<int32_t>(responseCode);

    // A cancelled transfer fails on purpose, so it is not logged.
    if (m_streamFailed && !_IsCancelled())
    {
        LOG_WARNING(common::debug::channels::HttpRequest, "Request %d for '%s': the output stream failed") %
            m_request->GetId() % url;
    }
    else if (result != CURLE_OK && !m_notFoundPage && !_IsCancelled())
    {
        LOG_WARNING(common::debug::channels::HttpRequest,
                    "Request %d for '%s' failed (response code %d): %s (libcurl code %d)") %
            m_request->GetId() % url % responseCode %
            (errorText[0] != '\0' ? errorText : curl_easy_strerror(result)) % static_cast<int>(result);
    }
}

size_t HttpRequestWizard::RequestThr::_OnWrite(char* data, size_t size, size_t count, void* user)
{
    RequestThr* self = static_cast<RequestThr*>(user);
    // Returning fewer bytes than offered makes libcurl end the transfer with a write error; every
    // refusal in this callback relies on that.
    if (self == nullptr || self->_IsCancelled())
        return 0;
    if (!self->m_stream || !self->m_stream->good())
    {
        self->m_streamFailed = true;
        return 0;
    }
    const size_t n = size * count;
    // Only the first block written into an empty stream is checked: it must start with '<' and
    // contain the text. Text that first appears in a later block is written as usual.
    if (self->m_bytes == 0 && n > kNotFoundMinBlock && data[0] == '<' &&
        std::string_view(data, n).find(kNotFoundText) != std::string_view::npos)
    {
        self->m_notFoundPage = true;
        return 0;
    }
    // A failed write is recorded so that the request ends with the no-transfer status, whatever
    // code libcurl reports.
    self->m_stream->write(data, static_cast<std::streamsize>(n));
    if (!self->m_stream->good())
    {
        self->m_streamFailed = true;
        return 0;
    }
    self->m_bytes += static_cast<int64_t>(n);

    const uint32_t now = platform::GetTickCount();
    // The first write always reports; later writes report only once 250 ms have passed since the
    // last report.
    if (!self->m_progressReported ||
        platform::TickDiff(now, self->m_lastProgress) >= static_cast<int32_t>(kProgressIntervalMs))
    {
        self->m_progressReported = true;
        self->m_lastProgress = now;
        self->m_request->NotifyProgress(self->m_bytes);
    }
    return n;
}

int HttpRequestWizard::RequestThr::_OnTransferInfo(void* user, int64_t, int64_t, int64_t, int64_t)
{
    // libcurl calls this also while no data flows; a non-zero return aborts the transfer.
    return static_cast<RequestThr*>(user)->_IsCancelled() ? 1 : 0;
}

// Only sets the flag; returning CURL_PREREQFUNC_OK lets the request go out.
int HttpRequestWizard::RequestThr::_OnConnected(void* user, char*, char*, int, int)
{
    static_cast<RequestThr*>(user)->m_connected = true;
    return CURL_PREREQFUNC_OK;
}

int HttpRequestWizard::RequestThr::ExitInstance()
{
    // The exchange closes the window for RequestCancel. A cancel that came earlier makes the
    // result the cancelled status with no detail, and any later cancel returns false.
    const int previous = m_state.exchange(kReported, std::memory_order_acq_rel);
    const bool cancelled = previous == kCancelled;
    // Deletes the request and this worker with it: nothing is touched afterwards.
    m_request->NotifyFinished(cancelled ? kStatusCancelled : m_status,
                              cancelled ? http::kDetailNone : m_detail);
    return 0;
}
