#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace reliability
{

// A bare HTTP server on 127.0.0.1 that answers each path with whatever bytes its handler writes,
// however wrong: a Content-Length that does not match the body, a body streamed from a generator.
// One connection at a time; each is closed after its answer.
class RawHttpServer
{
public:
    // Writes the answer; returns false to stop writing (the client went away).
    using Writer = std::function<bool(const char* data, size_t size)>;
    using Handler = std::function<void(const Writer& write)>;

    RawHttpServer();
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    std::string Url(const std::string& path) const;
    void SetHandler(const std::string& path, Handler handler);
    // A fixed answer: status line and headers as given, then the body.
    void SetRaw(const std::string& path, const std::string& headers, const std::string& body);
    size_t GetHitCount(const std::string& path) const;

private:
    void _Serve();
    void _Answer(int connection);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::map<std::string, Handler> m_handlers;
    std::map<std::string, size_t> m_hits;
    std::thread m_thread;
};

} // namespace reliability
