#pragma once

#include <cstdint>

namespace common::util
{

// The CRC-32 (zlib polynomial) of a NUL-terminated text's bytes, continued from `crc`; 0 for null text.
uint32_t StringCrc32(const char* text, uint32_t crc);

} // namespace common::util
