/*
 * Holds the data of one download that a transport fills in and then carries out: the URL, the
 * query parameters, the headers, a body string and the output stream. Parameters and headers
 * without a name are refused and an error is logged. Progress and the end reach the manager
 * through a weak reference, inside an ActiveRequests::NotifyingScope. At its end a started request
 * is handed to its ActiveRequests. A request that has none deletes itself.
 */
#include "libs/common/network/http/HttpRequest.h"

#include "libs/common/debug/Log.h"
#include "libs/common/network/http/ActiveRequests.h"
#include "libs/common/network/http/HttpDownloadManager.h"

namespace common::network::http
{

HttpRequest::HttpRequest(int64_t id) : m_id(id) {}

HttpRequest::~HttpRequest() = default;

bool HttpRequest::SetUrl(const char* url)
{
    // A null URL clears the optional, so GetUrl later returns null rather than an empty text.
    if (url == nullptr)
        m_url.reset();
    else
        m_url = url;
    return true;
}

const char* HttpRequest::GetUrl() const
{
    return m_url ? m_url->c_str() : nullptr;
}

void HttpRequest::AddParameter(const std::string& name, const std::string& value)
{
    if (name.empty())
    {
        LOG_ERROR(common::debug::channels::HttpRequest, "Request parameter must have name.");
        return;
    }
    m_parameters.emplace_back(name, value);
}

void HttpRequest::AddParameter(const char* name, const char* value)
{
    if (name == nullptr || *name == '\0')
    {
        LOG_ERROR(common::debug::channels::HttpRequest, "Request parameter must have name.");
        return;
    }
    if (value == nullptr)
    {
        LOG_WARNING(common::debug::channels::HttpRequest, "Request parameter '%s' with NULL value.") % name;
        // A std::string cannot be built from a null pointer, so the value is replaced first.
        value = "";
    }
    // The name is already known to be non-empty, so the string overload appends without refusing
    // it again.
    AddParameter(std::string(name), std::string(value));
}

const HttpRequest::Pairs& HttpRequest::GetParameters() const
{
    return m_parameters;
}

void HttpRequest::SetString(const std::string& value)
{
    m_string = value;
}

const std::string& HttpRequest::GetString() const
{
    return m_string;
}

bool HttpRequest::AddHeader(const std::string& name, const std::string& value)
{
    if (name.empty())
    {
        LOG_ERROR(common::debug::channels::HttpRequest, "Request header must have a name.");
        return false;
    }
    m_headers.emplace_back(name, value);
    return true;
}

const HttpRequest::Pairs& HttpRequest::GetHeaders() const
{
    return m_headers;
}

void HttpRequest::Release()
{
    // Resetting first lets the stream go before any derived destructor runs, which happens when
    // delete this destroys the most derived object. The request must not be touched after this
    // returns.
    m_stream.reset();
    delete this;
}

void HttpRequest::SetOutputStream(std::shared_ptr<std::ostream> stream)
{
    m_stream = std::move(stream);
}

std::shared_ptr<std::ostream> HttpRequest::GetOutputStream() const
{
    return m_stream;
}

void HttpRequest::SetManager(std::weak_ptr<HttpDownloadManager> manager)
{
    m_manager = std::move(manager);
}

void HttpRequest::NotifyProgress(int64_t bytes)
{
    // The scope outlives the manager reference: the manager may be destroyed when it is let go here.
    ActiveRequests::NotifyingScope scope(this);
    // When the manager is already gone the lock fails and the progress report is dropped.
    if (std::shared_ptr<HttpDownloadManager> manager = m_manager.lock())
        manager->_OnHttpProgress(this, bytes);
}

void HttpRequest::NotifyFinished(int32_t status, int32_t detailCode)
{
    // This copy keeps the ActiveRequests alive through the manager call, even if the manager and
    // its own reference are destroyed during that call.
    const std::shared_ptr<ActiveRequests> active = m_active;
    {
        // The inner block ends the scope and the manager reference before the request is finished
        // or deleted below.
        ActiveRequests::NotifyingScope scope(this);
        if (std::shared_ptr<HttpDownloadManager> manager = m_manager.lock())
            manager->_OnHttpEvent(this, status, detailCode);
    }
    // m_active is set only when the manager started the request. A request without one deletes
    // itself through Release.
    if (active)
        active->Finish(this);
    else
        Release();
}

} // namespace common::network::http
