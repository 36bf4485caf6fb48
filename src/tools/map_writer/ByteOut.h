#pragma once

#include <cstdint>
#include <string>

namespace tools::map_writer
{

// Appends the low `bytes` bytes of a value, lowest first.
inline void PutLe(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
    {
        out.push_back(static_cast<char>(value >> (8 * i)));
    }
}

inline void PutLe32(std::string& out, std::uint32_t value)
{
    PutLe(out, value, 4);
}

} // namespace tools::map_writer
