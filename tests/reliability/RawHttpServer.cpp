/*
 * Runs a loopback HTTP test server on a background thread that accepts one connection at a time,
 * answers it and closes it. The constructor binds a listening socket on a port the kernel chooses
 * and starts _Serve. For each connection, _Answer reads the request head, takes the path, counts
 * the hit and runs that path's handler, or sends a 404 when there is none. Handlers and hit counts
 * are maps shared with the test thread under m_mutex. The destructor sets m_stopping, and the 50
 * ms polls let every loop see it.
 */
#include "RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace reliability
{

RawHttpServer::RawHttpServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back. If socket, bind or
    // listen fails, m_port stays 0.
    address.sin_port = 0;
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (m_listener >= 0 && ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(m_listener, 8) == 0)
    {
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    m_thread = std::thread([this] { _Serve(); });
}

RawHttpServer::~RawHttpServer()
{
    // Must be set before join: the serving thread only checks it between polls, so without it join
    // would never return.
    m_stopping = true;
    m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

std::string RawHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void RawHttpServer::SetHandler(const std::string& path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handlers[path] = std::move(handler);
}

void RawHttpServer::SetRaw(const std::string& path, const std::string& headers, const std::string& body)
{
    // The && skips the body when writing the headers fails; headers and body are captured by
    // value, so the handler does not depend on the caller's strings.
    SetHandler(path, [headers, body](const Writer& write) { write(headers.data(), headers.size()) && write(body.data(), body.size()); });
}

size_t RawHttpServer::GetHitCount(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_hits.find(path);
    return found == m_hits.end() ? 0 : found->second;
}

void RawHttpServer::_Serve()
{
    while (!m_stopping)
    {
        pollfd waiting{m_listener, POLLIN, 0};
        // Short polls so that the destructor is not kept waiting.
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        _Answer(connection);
        ::close(connection);
    }
}

void RawHttpServer::_Answer(int connection)
{
    std::string request;
    char buffer[4096];
    // Reads only up to the blank line that ends the headers, and any request body is ignored; a
    // closed or failed recv drops the connection unanswered.
    while (request.find("\r\n\r\n") == std::string::npos && !m_stopping)
    {
        pollfd waiting{connection, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const ssize_t received = ::recv(connection, buffer, sizeof buffer, 0);
        if (received <= 0)
            return;
        request.append(buffer, static_cast<size_t>(received));
    }
    // "GET /path?query HTTP/1.1"
    const size_t start = request.find(' ');
    // The path ends at the space before the version or at '?', so "GET /a?b=1 HTTP/1.1" gives
    // "/a".
    const size_t end = request.find_first_of(" ?", start + 1);
    if (start == std::string::npos || end == std::string::npos)
        return;
    const std::string path = request.substr(start + 1, end - start - 1);
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        // Counted even when no handler exists, so requests answered with 404 still show in
        // GetHitCount.
        ++m_hits[path];
        const auto found = m_handlers.find(path);
        if (found != m_handlers.end())
            handler = found->second;
    }
    const Writer write = [this, connection](const char* data, size_t size)
    {
        while (size > 0 && !m_stopping)
        {
            const ssize_t sent = ::send(connection, data, size, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            data += sent;
            size -= static_cast<size_t>(sent);
        }
        // Returns false when stopping cut the write short.
        return size == 0;
    };
    if (handler)
    {
        handler(write);
    }
    else
    {
        const std::string missing = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        write(missing.data(), missing.size());
    }
}

} // namespace reliability
