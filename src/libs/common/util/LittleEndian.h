#pragma once

#include <cstdint>

namespace common::util
{

// 32-bit fields stored little-endian, read and written independently of the host byte order.
inline constexpr std::uint32_t LoadLe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline constexpr void StoreLe32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

// The length padded to the next multiple of 4, as 4-byte aligned records are laid out.
inline constexpr std::uint32_t RoundUp4(std::uint32_t n)
{
    return (n + 3u) & ~3u;
}

} // namespace common::util
