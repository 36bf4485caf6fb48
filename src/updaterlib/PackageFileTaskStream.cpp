/*
 * Writes a download straight to a file through its own streambuf while folding an MD5 digest over
 * the bytes, as long as they arrive in one unbroken line. The ostream base starts with no buffer
 * and is then pointed at the Buffer member. Every put goes through overflow or xsputn into _Write,
 * which writes to the file first and hashes only after the write succeeds. A failed write, or a
 * seek away from the end of the hashed bytes, clears the line flag, and nothing here sets it
 * again. FinishDigest also clears it, so it yields a digest at most once.
 */
#include "updaterlib/PackageFileTaskStream.h"

namespace updaterlib
{

PackageFileTaskStream::PackageFileTaskStream(common::file::File file)
    : std::ostream(nullptr), m_buffer(std::move(file))
{
    // The base was built with a null buffer, which sets badbit; rdbuf both installs m_buffer, now
    // fully constructed, and clears that state.
    rdbuf(&m_buffer);
}

PackageFileTaskStream::~PackageFileTaskStream() = default;

std::optional<PackageFileTaskStream::Digest> PackageFileTaskStream::FinishDigest()
{
    return m_buffer.FinishDigest();
}

PackageFileTaskStream::Buffer::Buffer(common::file::File file) : m_file(std::move(file))
{
    velmarlib::core::MD5Init(m_md5);
}

std::optional<PackageFileTaskStream::Digest> PackageFileTaskStream::Buffer::FinishDigest()
{
    // No digest after a failed write, a seek off the line, or a digest already taken.
    if (!m_inLine)
        return std::nullopt;
    m_inLine = false;
    velmarlib::core::MD5Final(m_md5);
    // The byte count says how much of the file the digest covers.
    return Digest{velmarlib::core::MD5Digest(m_md5), m_hashed};
}

bool PackageFileTaskStream::Buffer::_Write(const char* data, uint64_t count)
{
    // Writing before hashing keeps the digest to bytes that reached the file.
    if (!m_file.Write(data, count))
    {
        m_inLine = false;
        return false;
    }
    if (m_inLine)
    {
        velmarlib::core::MD5Update(m_md5, data, static_cast<size_t>(count));
        m_hashed += count;
    }
    return true;
}

PackageFileTaskStream::Buffer::int_type PackageFileTaskStream::Buffer::overflow(int_type ch)
{
    if (traits_type::eq_int_type(ch, traits_type::eof()))
        return traits_type::not_eof(ch);
    const char byte = traits_type::to_char_type(ch);
    return _Write(&byte, 1) ? ch : traits_type::eof();
}

std::streamsize PackageFileTaskStream::Buffer::xsputn(const char* data, std::streamsize count)
{
    if (count <= 0)
        return 0;
    // Returning 0 on failure lets the ostream set badbit.
    return _Write(data, static_cast<uint64_t>(count)) ? count : 0;
}

PackageFileTaskStream::Buffer::pos_type
PackageFileTaskStream::Buffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                       std::ios_base::openmode)
{
    const int origin = direction == std::ios_base::beg ? 0 : direction == std::ios_base::cur ? 1 : 2;
    const std::streampos position = m_file.Seek(offset, origin);
    // Asking where the stream stands moves nothing; a seek anywhere but the end of what was written
    // leaves the line of the writes.
    if (position != std::streampos(static_cast<std::streamoff>(m_hashed)))
        m_inLine = false;
    // A file position of -1 is passed on as the stream's error position.
    return position == std::streampos(-1) ? pos_type(off_type(-1)) : pos_type(position);
}

PackageFileTaskStream::Buffer::pos_type PackageFileTaskStream::Buffer::seekpos(pos_type position,
                                                                               std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

} // namespace updaterlib
