#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// How the file stand-ins turn the system's paths into POSIX ones.
namespace platform
{

// The path with every '\\' turned into '/': both are separators in the system's paths.
std::string NativePath(std::string_view path);

// Checks a path before a file call: an empty path or one holding a NUL byte is refused with
// ERROR_PATH_NOT_FOUND or ERROR_INVALID_NAME as the last error. Returns true when the path can be used.
bool CheckPath(std::string_view path);

// The Windows code for ENOENT on the native path: ERROR_PATH_NOT_FOUND when the folder that should
// hold it is missing (or is no folder), ERROR_FILE_NOT_FOUND when only the last name is missing.
std::uint32_t MissingPathError(const std::string& nativePath);

// Records the errno err of a call on the native path as the last error, telling a missing folder from
// a missing file for ENOENT. Returns the code recorded.
std::uint32_t SetLastErrorForPath(int err, const std::string& nativePath);

} // namespace platform
