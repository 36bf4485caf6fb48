/*
 * Runs zlib's crc32_z over a C string's bytes, continuing from a caller-supplied value.
 */
#include "libs/common/string/StringCrc32.h"

#include <cstring>
#include <zlib.h>

namespace common::util
{

uint32_t StringCrc32(const char* text, uint32_t crc)
{
    if (!text)
        return 0;
    return static_cast<uint32_t>(
        crc32_z(crc, reinterpret_cast<const Bytef*>(text), std::strlen(text)));
}

} // namespace common::util
