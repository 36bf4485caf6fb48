#pragma once

#include "libs/common/file/File.h"
#include "velmarlib/system/Md5.h"

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <streambuf>

namespace updaterlib
{

// The output stream of a file download: every write goes straight to the file, unbuffered, so the
// bytes are on disk as soon as the transfer reports them, whichever thread drops the stream last.
//
// The stream also keeps the MD5 digest of the bytes as they go by, so that the check of a download
// need not read the file back: the bytes are hashed once, while the transfer has them at hand. The
// digest stands for the file only while the writes ran in one line from its start; a move of the
// position or a failed write gives it up.
class PackageFileTaskStream : public std::ostream
{
public:
    explicit PackageFileTaskStream(common::file::File file);
    ~PackageFileTaskStream() override;

    struct Digest
    {
        std::array<uint8_t, 16> md5;
        uint64_t bytes; // how many bytes it covers, from the file's start
    };

    // Call once the writer is done (the transfer ended): the digest of everything written, or none
    // when it no longer stands for the file.
    std::optional<Digest> FinishDigest();

private:
    class Buffer : public std::streambuf
    {
    public:
        explicit Buffer(common::file::File file);

        std::optional<Digest> FinishDigest();

    protected:
        int_type overflow(int_type ch) override;
        std::streamsize xsputn(const char* data, std::streamsize count) override;
        pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                         std::ios_base::openmode which) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

    private:
        bool _Write(const char* data, uint64_t count);

        common::file::File m_file;
        velmarlib::core::Md5Context m_md5;
        uint64_t m_hashed = 0;
        bool m_inLine = true; // every write so far followed the one before it from the start
    };

    Buffer m_buffer;
};

} // namespace updaterlib
