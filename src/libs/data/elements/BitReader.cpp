/*
 * Delivers bit fields from the 64-bit window, refilling it a byte at a time from the range and
 * padding with zero bits once the range is spent.
 */
#include "libs/data/elements/BitReader.h"

namespace velmarlib::geomath
{

std::uint32_t BitReader::Read(int n)
{
    if (n <= 0)
    {
        return 0;
    }
    while (m_bitsInWindow < n && m_bytesRead < m_byteLimit)
    {
        _Load();
    }
    // A shift by 32 would be too wide for the mask, so n of 32 takes a full mask.
    const std::uint64_t mask = (n >= 32) ? 0xFFFFFFFFull : ((1ull << n) - 1);
    if (m_bitsInWindow < n)
    {
        // Past the end: the missing low bits are 0.
        const std::uint32_t value = static_cast<std::uint32_t>((m_window << (n - m_bitsInWindow)) & mask);
        m_window = 0;
        m_bitsInWindow = 0;
        return value;
    }
    m_bitsInWindow -= n;
    const std::uint32_t value = static_cast<std::uint32_t>((m_window >> m_bitsInWindow) & mask);
    // Keeps only the bits not yet read, so the window never holds more than 39 bits.
    m_window &= (m_bitsInWindow == 0) ? 0 : ((1ull << m_bitsInWindow) - 1);
    return value;
}

std::uint32_t BitReader::Peek()
{
    // Loading stops at 30 bits, so with 30 or 31 bits loaded the lowest bits of the result are
    // zero even when bytes remain.
    while (m_bitsInWindow < 30 && m_bytesRead < m_byteLimit)
    {
        _Load();
    }
    if (m_bitsInWindow >= 32)
    {
        return static_cast<std::uint32_t>(m_window >> (m_bitsInWindow - 32));
    }
    return static_cast<std::uint32_t>(m_window << (32 - m_bitsInWindow));
}

} // namespace velmarlib::geomath
