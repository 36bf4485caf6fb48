#pragma once

#include "libs/common/string/BasicStringRef.h"

#include <cstdint>
#include <vector>

namespace graphics
{

// No image that the decoders accept needs a larger file: a frame holds at most 2^24 pixels of at most
// 8 bytes, and all frames together at most 2^26 pixels.
inline constexpr std::uint64_t kMaxImageFileSize = std::uint64_t(1) << 28;

// The whole content of a file; empty, with the reason logged, when it cannot be opened or read, is not
// a regular file (a directory, say) or is larger than kMaxImageFileSize.
std::vector<std::uint8_t> ReadFileToBuffer(common::string::BasicStringRef fileName);

} // namespace graphics
