#pragma once

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace tv::fuzz
{

// An in-memory file that the code under test opens by its /proc path, for readers that take a file
// name: each input replaces the previous one and nothing is left on the disk. One per fuzz target,
// kept for the whole run.
class FuzzTempFile
{
public:
    explicit FuzzTempFile(const char* name) : m_fd(::memfd_create(name, 0))
    {
        if (m_fd < 0)
        {
            std::abort();
        }
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~FuzzTempFile() { ::close(m_fd); }
    FuzzTempFile(const FuzzTempFile&) = delete;
    FuzzTempFile& operator=(const FuzzTempFile&) = delete;

    // The path that opens the file (for writers that create it by name).
    const std::string& Path() const { return m_path; }

    // Makes the bytes the whole content of the file and returns the path that opens it.
    const std::string& Hold(const std::uint8_t* data, std::size_t size)
    {
        if (::ftruncate(m_fd, 0) != 0)
        {
            std::abort();
        }
        std::size_t done = 0;
        while (done < size)
        {
            const ssize_t written = ::pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
            if (written <= 0)
            {
                std::abort();
            }
            done += static_cast<std::size_t>(written);
        }
        return m_path;
    }

private:
    int m_fd;
    std::string m_path;
};

} // namespace tv::fuzz
