#pragma once

#include "libs/common/string/BasicStringRef.h"

#include <cstdint>
#include <vector>

namespace graphics
{

// The whole content of a file; empty when it cannot be opened or read.
std::vector<std::uint8_t> ReadFileToBuffer(common::string::BasicStringRef fileName);

} // namespace graphics
