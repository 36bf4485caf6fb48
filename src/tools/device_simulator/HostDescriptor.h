#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <utility>

namespace tools::device_simulator
{

// Owns a host file descriptor and closes it when it goes out of scope.
class HostDescriptor
{
public:
    explicit HostDescriptor(int fd = -1) : m_fd(fd) {}
    HostDescriptor(const HostDescriptor&) = delete;
    HostDescriptor& operator=(const HostDescriptor&) = delete;
    HostDescriptor(HostDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    HostDescriptor& operator=(HostDescriptor&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~HostDescriptor() { Reset(); }

    int Get() const { return m_fd; }
    void Reset()
    {
        if (m_fd >= 0)
        {
            ::close(m_fd);
        }
        m_fd = -1;
    }

private:
    int m_fd;
};

// Writes size bytes to a host file, going on after interruptions; false when a write fails, with
// `done` the bytes written before it.
inline bool WriteAll(int fd, const char* data, size_t size, size_t& done)
{
    done = 0;
    while (done < size)
    {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace tools::device_simulator
