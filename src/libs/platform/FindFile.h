#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Directory enumeration as the system expects of the Windows find calls, over POSIX. The entries of a
// folder that match a wildcard pattern come in byte order of their names, so that every listing is the
// same on every run.
namespace platform
{

// One entry of an enumeration. Attributes as FileSystem.h gives them; a symbolic link also carries
// FILE_ATTRIBUTE_REPARSE_POINT, with FILE_ATTRIBUTE_DIRECTORY when it points to a folder.
struct FindData
{
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    std::string fileName;
};

struct FindState;
using FindHandle = FindState*;
inline constexpr FindHandle INVALID_FIND_HANDLE = nullptr;

// True when the name matches the pattern: '*' stands for any run of characters, '?' for one character,
// ASCII letters match either case. As on the designed-for platform, a pattern ending in ".*" also
// matches names without that dot ("*.*" matches every name) and one ending in "." matches names that
// have no dot.
bool MatchWildcard(std::string_view pattern, std::string_view name);

// Starts the enumeration of "folder/pattern" ('/' or '\\'; the folder is "." when absent) and fills
// *data with the first entry, "." and ".." included. Names holding a '\\' are left out: the system
// takes that byte for a separator. Fails with ERROR_PATH_NOT_FOUND when the folder
// does not exist and ERROR_FILE_NOT_FOUND when nothing matches.
FindHandle FindFirstFile(std::string_view patternPath, FindData* data);

// The next entry; false with ERROR_NO_MORE_FILES after the last.
bool FindNextFile(FindHandle find, FindData* data);

bool FindClose(FindHandle find);

} // namespace platform
