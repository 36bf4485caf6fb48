#pragma once

#include <optional>
#include <string>

// The MD5 digest of a file of the PC as 32 lower-case hexadecimal digits; nothing when it cannot be
// read whole.
std::optional<std::string> FileDigest(const std::string& path);
