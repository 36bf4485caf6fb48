#pragma once

#include <cstdint>
#include <map>
#include <string_view>

namespace data::map
{

// Packs up to four letters of an area code into 32 bits, the first letter in the low byte, so the
// bytes of the value in little-endian order spell the code.
constexpr uint32_t PackAreaCode(std::string_view code)
{
    uint32_t packed = 0;
    for (size_t i = 0; i < code.size() && i < 4; ++i)
        packed |= static_cast<uint32_t>(static_cast<unsigned char>(code[i])) << (8 * i);
    return packed;
}

// One area: packed three-letter code, packed two-letter code (0 when none) and its translation
// key, "context\4name" (UTF-8).
struct AreaRow
{
    uint32_t code;
    uint32_t shortCode;
    const char* key;
};

constexpr int kAreaTableSize = 313;
extern const AreaRow kAreaTable[kAreaTableSize];

// The process-wide map from packed area code to translation key; starts empty. It and
// GetAreaNameKey are used from one thread only and take no lock.
std::map<uint32_t, const char*>& AreaKeyMap();

// The code's translation key from the area key map; for a code not there, the code's own letters
// as text, kept alive until exit (the same pointer on every call).
const char* GetAreaNameKey(uint32_t code);

} // namespace data::map
