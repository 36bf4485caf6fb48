#pragma once

#include <cstdint>

namespace velmarlib::geomath
{

// Reads bits most significant first from a byte range through a 64-bit window. Reads and peeks past
// the end deliver zero bits; BitsLeft tells a decoder how many real bits remain.
class BitReader
{
public:
    BitReader(const std::uint8_t* bytes, std::uint32_t byteLimit) : m_cursor(bytes), m_byteLimit(byteLimit) {}

    // The next n bits (n at most 32) as an unsigned number.
    std::uint32_t Read(int n);
    // The next 32 bits, without consuming them.
    std::uint32_t Peek();
    void Skip(int n) { Read(n); }

    std::uint64_t BitsLeft() const
    {
        return static_cast<std::uint64_t>(m_bitsInWindow) + 8ull * (m_byteLimit - m_bytesRead);
    }
    std::uint32_t BytesRead() const { return m_bytesRead; }

private:
    void _Load() { m_window = m_window << 8 | m_cursor[m_bytesRead++], m_bitsInWindow += 8; }

    const std::uint8_t* m_cursor;
    std::int32_t m_bitsInWindow = 0;
    std::uint32_t m_byteLimit;
    std::uint64_t m_window = 0;
    std::uint32_t m_bytesRead = 0;
};

} // namespace velmarlib::geomath
