/*
 * Reads little-endian integers of one to four bytes from a stream buffer, either where it stands
 * or after an absolute seek; every reader reports success as a bool and leaves its output
 * untouched on failure.
 */
#include "libs/data/map/StreamBytes.h"

namespace data::map
{

namespace
{

bool SeekTo(std::streambuf& stream, std::int64_t offset)
{
    // Negative offsets are refused before seeking, and the seek counts only when the buffer lands
    // exactly on the offset.
    return offset >= 0 && stream.pubseekpos(offset) == std::streampos(offset);
}

} // namespace

bool ReadLe(std::streambuf& stream, int count, std::uint32_t& out)
{
    if (count < 1 || count > 4)
    {
        return false;
    }
    unsigned char bytes[4] = {};
    if (stream.sgetn(reinterpret_cast<char*>(bytes), count) != count)
    {
        return false;
    }
    out = 0;
    for (int i = count - 1; i >= 0; --i)
    {
        // The last byte read becomes the most significant: count 3 with bytes 01 02 03 gives
        // 0x030201.
        out = out << 8 | bytes[i];
    }
    return true;
}

bool ReadU8(std::streambuf& stream, std::uint8_t& out)
{
    const auto value = stream.sbumpc();
    if (value == std::char_traits<char>::eof())
    {
        return false;
    }
    out = static_cast<std::uint8_t>(value);
    return true;
}

bool ReadU16(std::streambuf& stream, std::uint16_t& out)
{
    std::uint32_t value = 0;
    if (!ReadLe(stream, 2, value))
    {
        return false;
    }
    out = static_cast<std::uint16_t>(value);
    return true;
}

bool ReadU32(std::streambuf& stream, std::uint32_t& out)
{
    return ReadLe(stream, 4, out);
}

bool ReadU8At(std::streambuf& stream, std::int64_t offset, std::uint8_t& out)
{
    return SeekTo(stream, offset) && ReadU8(stream, out);
}

bool ReadU16At(std::streambuf& stream, std::int64_t offset, std::uint16_t& out)
{
    return SeekTo(stream, offset) && ReadU16(stream, out);
}

bool ReadLeAt(std::streambuf& stream, std::int64_t offset, int count, std::uint32_t& out)
{
    return SeekTo(stream, offset) && ReadLe(stream, count, out);
}

} // namespace data::map
