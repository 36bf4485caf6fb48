#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace test_support
{

// Reproducible bytes shaped like map element records (a length, a type, flags, growing ids and short
// runs of small coordinate deltas), so they compress about as well as map data does (LZMA: 1.6:1).
inline std::string MapLikeBytes(std::size_t size, std::uint32_t seed = 1)
{
    std::mt19937 random(seed);
    std::string bytes;
    bytes.reserve(size + 64);
    std::uint32_t id = seed * 1000;
    while (bytes.size() < size)
    {
        const std::uint32_t points = 2 + random() % 12;
        const std::size_t length = 10 + points * 3;
        bytes.push_back(static_cast<char>(length));
        bytes.push_back(static_cast<char>(length >> 8));
        bytes.push_back(static_cast<char>(random() % 4 == 0 ? 10 : 1 + random() % 13));
        bytes.push_back(static_cast<char>(random() % 16));
        bytes.push_back(static_cast<char>(random() % 3 == 0 ? 0x04 : 0x00));
        id += 1 + random() % 3;
        for (int i = 0; i < 4; ++i)
        {
            bytes.push_back(static_cast<char>(id >> (8 * i)));
        }
        bytes.push_back(static_cast<char>(points));
        for (std::uint32_t i = 0; i < points; ++i)
        {
            bytes.push_back(static_cast<char>(random() % 32));
            bytes.push_back(static_cast<char>(random() % 32));
            bytes.push_back(static_cast<char>(0x80 | (random() % 4)));
        }
    }
    bytes.resize(size);
    return bytes;
}

} // namespace test_support
