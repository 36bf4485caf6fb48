#pragma once

#include "libs/common/file/File.h"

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

private:
    class Buffer : public std::streambuf
    {
    public:
        explicit Buffer(common::file::File file) : m_file(std::move(file)) {}

    protected:
        int_type overflow(int_type ch) override;
        std::streamsize xsputn(const char* data, std::streamsize count) override;
        pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                         std::ios_base::openmode which) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

    private:
        common::file::File m_file;
    };

    Buffer m_buffer;
};

} // namespace updaterlib
