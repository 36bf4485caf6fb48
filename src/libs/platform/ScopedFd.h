#pragma once

#include <unistd.h>

namespace platform
{

// Closes a file descriptor when the scope ends (a negative one is ignored).
class ScopedFd
{
public:
    explicit ScopedFd(int fd) : m_fd(fd) {}
    ~ScopedFd()
    {
        if (m_fd >= 0)
        {
            ::close(m_fd);
        }
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;

    int Get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace platform
