#include "support/LoopbackHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>

namespace test_support
{
namespace
{

// Upper bound on the bytes written to the sink per provider call.
constexpr size_t kChunkSize = 64 * 1024;
// A prime length, so that consecutive chunks of a generated body differ.
constexpr size_t kPatternSize = 65521;

// Built once on first use; the initialisation of a function-local static is thread-safe.
const std::array<char, kPatternSize>& Pattern()
{
    static const std::array<char, kPatternSize> pattern = []
    {
        std::array<char, kPatternSize> bytes{};
        // A fixed seed makes the pattern identical on every run, so GeneratedByte can predict any
        // byte of a generated body.
        uint32_t state = 0x12345678u;
        for (char& byte : bytes)
        {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<char>(state >> 24);
        }
        return bytes;
    }();
    return pattern;
}

// Copies `length` bytes of the route's body from `offset` into `out`.
void BodyBytes(const LoopbackHttpServer::Route& route, uint64_t offset, size_t length, char* out)
{
    // A generatedSize of zero selects the literal body. The provider only asks for ranges within
    // the declared size, which keeps offset plus length inside it.
    if (route.generatedSize == 0)
    {
        std::copy_n(route.body.data() + offset, length, out);
    }
    else
    {
        const auto& pattern = Pattern();
        size_t done = 0;
        while (done < length)
        {
            // The pattern wraps around. For example, offset 65520 with length 3 copies one byte
            // from position 65520, then two bytes from position 0.
            const size_t at = static_cast<size_t>((offset + done) % kPatternSize);
            const size_t n = std::min(length - done, kPatternSize - at);
            std::copy_n(pattern.data() + at, n, out + done);
            done += n;
        }
    }
    // Inverts every bit after the bytes are produced, so the length stays right while the content
    // no longer matches the body or GeneratedByte.
    if (route.fault == LoopbackHttpServer::Fault::WrongBody)
    {
        for (size_t i = 0; i < length; ++i)
            out[i] = static_cast<char>(~out[i]);
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer() : LoopbackHttpServer(std::make_unique<httplib::Server>(), false) {}

LoopbackHttpServer::LoopbackHttpServer(const TlsFiles& tls)
    : LoopbackHttpServer(
          std::make_unique<httplib::SSLServer>(tls.certificatePath.c_str(), tls.privateKeyPath.c_str()), true)
{
}

LoopbackHttpServer::LoopbackHttpServer(std::unique_ptr<httplib::Server> server, bool tls)
    : m_server(std::move(server)), m_tls(tls)
{
    // is_valid is false when the server could not be set up, for example when the TLS certificate
    // or key cannot be loaded.
    if (!m_server->is_valid())
        throw std::runtime_error("cannot set up a loopback HTTP server");
    // Idle keep-alive connections are closed after one second.
    m_server->set_keep_alive_timeout(1);
    // One catch-all pattern receives every GET request; _Handle then matches the exact path.
    m_server->Get(R"(/.*)",
                  [this](const httplib::Request& request, httplib::Response& response)
                  {
                      // The query is kept exactly as sent, while request.params holds the decoded
                      // pairs. For example, target "/a?x=1" gives rawQuery "x=1".
                      const size_t mark = request.target.find('?');
                      const std::string rawQuery =
                          mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
                      _Handle(request.path, rawQuery, request.params, &response);
                  });
    // bind_to_any_port returns the port the system chose, or a value of zero or less when binding
    // fails.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("cannot bind a loopback HTTP server");
    // Connections wait in the listen backlog until the accept loop runs.
    m_thread = std::thread(
        [this]
        {
            // Blocks until stop() is called or listening fails; m_listenEnded ends the
            // constructor's wait in either case.
            m_server->listen_after_bind();
            m_listenEnded = true;
        });
    // A stop before the accept loop has begun is lost and the loop would then run for ever: the
    // server counts as started only once it runs (or has given up).
    while (!m_server->is_running() && !m_listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stalled handlers wake on m_stopping and return, so they do not hold up stop() and
        // join().
        m_stopping = true;
    }
    m_changed.notify_all();
    m_server->stop();
    m_thread.join();
}

std::string LoopbackHttpServer::Url(const std::string& path) const
{
    // The scheme follows the constructor that was used; the path is appended unchanged.
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackHttpServer::SetRoute(const std::string& path, const Route& route)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces any earlier route for the path; a request already being served keeps the copy it
    // took.
    m_routes[path] = route;
}

// Builds a route whose fields other than body keep their defaults.
void LoopbackHttpServer::SetBody(const std::string& path, const std::string& body)
{
    Route route;
    route.body = body;
    SetRoute(path, route);
}

std::vector<LoopbackHttpServer::ReceivedRequest>
LoopbackHttpServer::GetReceived(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ReceivedRequest> result;
    // Matches the exact path and ignores the query; results stay in arrival order.
    for (const ReceivedRequest& request : m_received)
    {
        if (request.path == path)
            result.push_back(request);
    }
    return result;
}

size_t LoopbackHttpServer::GetHitCount(const std::string& path) const
{
    return GetReceived(path).size();
}

bool LoopbackHttpServer::WaitForHits(const std::string& path, size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Also counts requests that got a 404, because _Handle records each request before it looks up
    // the route.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&]
                              {
                                  return static_cast<size_t>(
                                             std::count_if(m_received.begin(), m_received.end(),
                                                           [&](const ReceivedRequest& r)
                                                           { return r.path == path; })) >= count;
                              });
}

bool LoopbackHttpServer::WaitForStalls(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_stalled counts handlers that are waiting right now; it drops again as they are released.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_stalled >= count; });
}

void LoopbackHttpServer::ReleaseStalls()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A generation counter is used instead of a flag. Each stall remembers the generation it
        // began in, so this call frees only the handlers already stalled, and later stalls wait
        // for the next release.
        ++m_releaseGeneration;
    }
    m_changed.notify_all();
}

char LoopbackHttpServer::GeneratedByte(uint64_t position)
{
    // Matches BodyBytes for a generated route without WrongBody. For example, position 65521 gives
    // the same byte as position 0.
    return Pattern()[static_cast<size_t>(position % kPatternSize)];
}

void LoopbackHttpServer::_Stall()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const uint64_t generation = m_releaseGeneration;
    ++m_stalled;
    m_changed.notify_all();
    // The predicate guards against spurious wake-ups; shutdown also ends the wait.
    m_changed.wait(lock, [&] { return m_stopping || m_releaseGeneration != generation; });
    --m_stalled;
}

void LoopbackHttpServer::_Handle(const std::string& path, const std::string& rawQuery,
                                 const std::multimap<std::string, std::string>& parameters, void* out)
{
    httplib::Response& response = *static_cast<httplib::Response*>(out);
    Route route;
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before the route lookup and before any stall, so WaitForHits already sees a
        // request that is held before its headers.
        m_received.push_back(ReceivedRequest{path, rawQuery, parameters});
        const auto it = m_routes.find(path);
        if (it != m_routes.end())
        {
            // Copied so that a later SetRoute does not change a response in progress.
            route = it->second;
            known = true;
        }
    }
    m_changed.notify_all();
    if (!known)
    {
        response.status = 404;
        return;
    }
    if (route.fault == Fault::StallBeforeHeaders)
        _Stall();

    response.status = route.status;
    if (!route.location.empty())
        response.set_header("Location", route.location);
    const uint64_t size = route.generatedSize != 0 ? route.generatedSize : route.body.size();
    // An empty body is sent directly, without a content provider.
    if (size == 0)
    {
        response.set_content("", route.contentType);
        return;
    }
    // The provider runs after _Handle has returned and may be called many times. The route
    // therefore lives in a shared_ptr owned by the lambda, which also lets the PauseMidBody reset
    // persist from one call to the next.
    auto shared = std::make_shared<Route>(std::move(route));
    response.set_content_provider(static_cast<size_t>(size), shared->contentType,
                                  [this, shared](size_t offset, size_t length, httplib::DataSink& sink)
                                  {
                                      const bool cutting = shared->fault == Fault::CutMidBody ||
                                                           shared->fault == Fault::StallMidBody ||
                                                           shared->fault == Fault::PauseMidBody;
                                      // For example, with CutMidBody and faultOffset 1000, the
                                      // first call writes bytes 0 to 999 and the call at offset
                                      // 1000 returns false, which ends the response short.
                                      if (cutting && offset >= shared->faultOffset)
                                      {
                                          // StallMidBody and PauseMidBody both wait for
                                          // ReleaseStalls or shutdown first.
                                          if (shared->fault != Fault::CutMidBody)
                                              _Stall();
                                          if (shared->fault != Fault::PauseMidBody)
                                              return false;
                                          // Paused once: the rest goes as it would have.
                                          shared->fault = Fault::None;
                                          // Returns true without writing, so the provider is
                                          // called again at the same offset and, with the fault
                                          // cleared, sends the rest.
                                          return true;
                                      }
                                      uint64_t n = std::min<uint64_t>(length, kChunkSize);
                                      // Caps the piece so that the bytes sent stop exactly at the
                                      // fault offset.
                                      if (cutting)
                                          n = std::min<uint64_t>(n, shared->faultOffset - offset);
                                      std::vector<char> chunk(static_cast<size_t>(n));
                                      BodyBytes(*shared, offset, chunk.size(), chunk.data());
                                      // When sink.write reports false, the response is ended.
                                      return sink.write(chunk.data(), chunk.size());
                                  });
}

} // namespace test_support
