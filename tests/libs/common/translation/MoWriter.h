/*
 * Builds a little-endian message catalogue in memory for translation tests, using PutU32 to write
 * each header and table value at a fixed offset while MakeCatalogue appends the strings.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace translation::test
{

inline void PutU32(std::string& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        // Low byte first: v = 0x01020304 stores 04 03 02 01 at offsets at to at+3, which must
        // already lie inside out.
        out[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    }
}

// A little-endian message catalogue of the pairs (sorted here by their source bytes): the 28-byte
// header, the two tables, no hash table, then the NUL-terminated strings.
inline std::string MakeCatalogue(std::vector<std::pair<std::string, std::string>> pairs)
{
    // Pairs are sorted by their source strings, and both tables follow that same order.
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        return std::string_view(a.first) < std::string_view(b.first);
    });
    const auto count = static_cast<std::uint32_t>(pairs.size());
    const std::uint32_t sources = 28;
    const std::uint32_t translations = sources + 8 * count;
    // With two pairs, the source table is at 28 and the translation table at 44, and the strings
    // start at 60.
    std::string out(translations + 8 * count, '\0');
    PutU32(out, 0, 0x950412deu);
    PutU32(out, 8, count);
    PutU32(out, 12, sources);
    PutU32(out, 16, translations);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        for (int side = 0; side < 2; ++side)
        {
            const std::string& text = side == 0 ? pairs[i].first : pairs[i].second;
            const std::uint32_t entry = (side == 0 ? sources : translations) + 8 * i;
            PutU32(out, entry, static_cast<std::uint32_t>(text.size()));
            // Each string's offset is the buffer's size before it is appended, so each source is
            // followed by its translation.
            PutU32(out, entry + 4, static_cast<std::uint32_t>(out.size()));
            out += text;
            out += '\0';
        }
    }
    return out;
}

} // namespace translation::test
