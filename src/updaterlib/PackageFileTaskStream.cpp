#include "updaterlib/PackageFileTaskStream.h"

#include "libs/platform/WindowsError.h"

namespace updaterlib
{

PackageFileTaskStream::PackageFileTaskStream(common::file::File file)
    : std::ostream(nullptr), m_buffer(std::move(file))
{
    rdbuf(&m_buffer);
}

PackageFileTaskStream::~PackageFileTaskStream() = default;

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
    return _Write(data, static_cast<uint64_t>(count)) ? count : 0;
}

bool PackageFileTaskStream::Buffer::_Write(const char* data, uint64_t count)
{
    if (m_file.Write(data, count))
        return true;
    const uint32_t error = m_file.GetLastError();
    if (error == platform::ERROR_DISK_FULL || error == platform::ERROR_HANDLE_DISK_FULL)
        m_outOfSpace = true;
    return false;
}

PackageFileTaskStream::Buffer::pos_type
PackageFileTaskStream::Buffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                       std::ios_base::openmode)
{
    const int origin = direction == std::ios_base::beg ? 0 : direction == std::ios_base::cur ? 1 : 2;
    const std::streampos position = m_file.Seek(offset, origin);
    return position == std::streampos(-1) ? pos_type(off_type(-1)) : pos_type(position);
}

PackageFileTaskStream::Buffer::pos_type PackageFileTaskStream::Buffer::seekpos(pos_type position,
                                                                               std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

} // namespace updaterlib
