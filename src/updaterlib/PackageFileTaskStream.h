#pragma once

#include "libs/common/file/File.h"

#include <atomic>
#include <cstdint>
#include <ostream>
#include <streambuf>

namespace updaterlib
{

// The output stream of a file download: every write goes straight to the file, unbuffered, so the
// bytes are on disk as soon as the transfer reports them, whichever thread drops the stream last.
class PackageFileTaskStream : public std::ostream
{
public:
    explicit PackageFileTaskStream(common::file::File file);
    ~PackageFileTaskStream() override;

    // A write failed because the file's volume is full. Read once the transfer has ended.
    bool IsOutOfSpace() const { return m_buffer.IsOutOfSpace(); }
    // Closes the file once the transfer has ended (the request may still hold the stream): the room
    // of a file deleted while it is open comes back only when it is closed.
    void Close() { m_buffer.Close(); }

private:
    class Buffer : public std::streambuf
    {
    public:
        explicit Buffer(common::file::File file) : m_file(std::move(file)) {}
        bool IsOutOfSpace() const { return m_outOfSpace.load(); }
        void Close() { m_file.Close(); }

    protected:
        int_type overflow(int_type ch) override;
        std::streamsize xsputn(const char* data, std::streamsize count) override;
        pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                         std::ios_base::openmode which) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

    private:
        bool _Write(const char* data, uint64_t count);

        common::file::File m_file;
        std::atomic<bool> m_outOfSpace{false};
    };

    Buffer m_buffer;
};

} // namespace updaterlib
