#pragma once

#include <string>

namespace platform
{

// The running executable's full path, read from /proc/self/exe; empty when it cannot be read.
std::string GetExecutablePath();

// The product version ("major.minor.patch"), taken from the build's project version.
const char* GetProductVersion();

} // namespace platform
