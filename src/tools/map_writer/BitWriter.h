#pragma once

#include <cstdint>
#include <string>

namespace tools::map_writer
{

// Writes bits most significant first into bytes; the last byte is padded with zero bits.
class BitWriter
{
public:
    // The low n bits of value (n at most 32).
    void Write(std::uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
        {
            m_current = static_cast<std::uint8_t>(m_current << 1 | ((value >> i) & 1));
            if (++m_used == 8)
            {
                m_bytes.push_back(static_cast<char>(m_current));
                m_current = 0;
                m_used = 0;
            }
        }
    }

    // The bytes written, the last one padded.
    std::string Finish() const
    {
        std::string bytes = m_bytes;
        if (m_used > 0)
        {
            bytes.push_back(static_cast<char>(m_current << (8 - m_used)));
        }
        return bytes;
    }

private:
    std::string m_bytes;
    std::uint8_t m_current = 0;
    int m_used = 0;
};

} // namespace tools::map_writer
