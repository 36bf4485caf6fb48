#pragma once

#include <cstdint>
#include <limits>

namespace common::util
{

// a + b, held at the largest value instead of wrapping: byte counts from outside (a catalogue's package
// sizes) may sit at the top of the range, and a total of them must not come out small.
inline constexpr std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

} // namespace common::util
