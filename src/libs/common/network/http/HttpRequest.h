#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace common::network::http
{

class ActiveRequests;
class HttpDownloadManager;

// One HTTP download: id, URL, query parameters, headers and the stream that receives the body. A
// transport derives from it and carries out the transfer (Start, Cancel), reporting progress and,
// exactly once, the end through NotifyProgress and NotifyFinished.
//
// The request is filled on its user's thread before it is handed to the download manager; after
// Start only the transport's thread touches it, except Cancel and the reading of the id. A started
// request deletes itself at its end (NotifyFinished); one that never started is deleted by its owner.
class HttpRequest
{
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    explicit HttpRequest(int64_t id);
    virtual ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    int64_t GetId() const { return m_id; }

    // The method word of the log lines: "GET" when set, else "POST". Transports do not read it.
    void SetGet(bool isGet) { m_isGet = isGet; }
    bool IsGet() const { return m_isGet; }

    // Replaces the URL by a copy; null clears it. Always true.
    virtual bool SetUrl(const char* url);
    // The URL, null when none.
    virtual const char* GetUrl() const;

    // Appends a query parameter; a parameter without name is refused with a logged error.
    virtual void AddParameter(const std::string& name, const std::string& value);
    // As above; a null name counts as empty, a null value becomes "" with a warning.
    virtual void AddParameter(const char* name, const char* value);
    virtual const Pairs& GetParameters() const;

    virtual void SetString(const std::string& value);
    virtual const std::string& GetString() const;

    // Appends a header; false (and a logged error) for a header without name.
    virtual bool AddHeader(const std::string& name, const std::string& value);
    virtual const Pairs& GetHeaders() const;

    // Starts the transfer in the background; true when it runs.
    virtual bool Start() = 0;
    // Asks the running transfer to stop; true when it will end as cancelled.
    virtual bool Cancel() = 0;

    // Drops the output stream, then deletes the request.
    virtual void Release();

    void SetOutputStream(std::shared_ptr<std::ostream> stream);
    std::shared_ptr<std::ostream> GetOutputStream() const;

    // The manager that hears of progress and of the end; it may be gone by then.
    void SetManager(std::weak_ptr<HttpDownloadManager> manager);

    // Called by the transport on its thread: the bytes now in the output stream.
    void NotifyProgress(int64_t bytes);
    // Called by the transport once, as the last thing it does with the request: tells the manager
    // (when it still exists), then deletes the request.
    void NotifyFinished(int32_t status, int32_t detailCode);

private:
    friend class HttpDownloadManager;

    const int64_t m_id;
    bool m_isGet = false;
    std::optional<std::string> m_url;
    std::shared_ptr<std::ostream> m_stream;
    Pairs m_parameters;
    Pairs m_headers;
    std::string m_string;
    std::weak_ptr<HttpDownloadManager> m_manager;
    // Set by the manager when it starts the request.
    std::shared_ptr<ActiveRequests> m_active;
};

} // namespace common::network::http
