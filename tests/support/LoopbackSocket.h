#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace test_support
{

// A TCP socket bound to a port of 127.0.0.1 that the system chose, closed with the object. Bound but
// not listening, it refuses every connection, and no other server can take its port meanwhile.
class LoopbackSocket
{
public:
    LoopbackSocket() : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        m_address.sin_family = AF_INET;
        m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(m_address);
        m_bound = m_fd >= 0 &&
                  ::bind(m_fd, reinterpret_cast<sockaddr*>(&m_address), sizeof(m_address)) == 0 &&
                  ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_address), &length) == 0;
    }
    ~LoopbackSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    bool IsBound() const { return m_bound; }
    int Fd() const { return m_fd; }
    const sockaddr_in& Address() const { return m_address; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(ntohs(m_address.sin_port)) + path;
    }

private:
    int m_fd;
    sockaddr_in m_address{};
    bool m_bound = false;
};

} // namespace test_support
