/*
 * Reads little-endian integers and NUL-terminated strings from a byte span, advancing one
 * position. A value that does not fit in what remains reads as 0 and consumes nothing.
 */
#include "libs/gui/widget/RecordReader.h"

namespace gui::widget
{

std::uint32_t BufferRecordReader::_Read(std::size_t n)
{
    if (Remaining() < n)
        return 0;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < n; ++i)
        value |= std::uint32_t(m_bytes[m_position + i]) << (8 * i);
    m_position += n;
    return value;
}

std::uint8_t BufferRecordReader::ReadU8()
{
    return static_cast<std::uint8_t>(_Read(1));
}

std::uint16_t BufferRecordReader::ReadU16()
{
    return static_cast<std::uint16_t>(_Read(2));
}

std::uint32_t BufferRecordReader::ReadU32()
{
    return _Read(4);
}

std::string BufferRecordReader::ReadString()
{
    std::string text;
    // Stops at the NUL or at the end of the span; with no NUL, the rest of the span is consumed.
    while (m_position < m_bytes.size())
    {
        const char c = static_cast<char>(m_bytes[m_position++]);
        if (c == '\0')
            break;
        if (text.size() < kKeptStringBytes)
            text.push_back(c);
    }
    return text;
}

} // namespace gui::widget
