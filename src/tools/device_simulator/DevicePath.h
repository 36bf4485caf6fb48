#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools::device_simulator
{

// Where a device path lies in the host folder that stands for the device's root.
struct ResolvedPath
{
    std::string host;     // host path; existing components carry their names as stored
    std::string relative; // path below the root with '/' separators; empty for the root itself
    std::string name;     // last component (as stored when it exists); empty for the root
    bool exists = false;
    bool isDirectory = false;
};

// The names below the root that the simulator keeps for itself; the device never shows them.
bool IsReservedName(std::string_view name);

// Whether the device shows an entry of this name in a host folder (the root when isRoot): not "."
// or "..", not a reserved name at the root, and valid UTF-8.
bool IsShownName(std::string_view name, bool isRoot);

// Resolves a device path below root: '\' and '/' both separate, a path without a leading separator
// starts at the root too, names compare without regard to case, "." is skipped and ".." refused.
// Every component but the last must be an existing folder. A wildcard ('*', '?') is accepted in the
// last component only when allowWildcard is set; it is then not looked up. Returns 0 or the Windows
// error code of the failure.
std::uint32_t ResolveDevicePath(const std::string& root, const char16_t* path, bool allowWildcard,
                                ResolvedPath& out);

// The entries of a host folder that the device shows, sorted by name: regular files and folders
// whose names are valid UTF-8; symbolic links, other kinds and reserved names at the root are left
// out.
struct FolderEntry
{
    std::string name;
    bool isDirectory = false;
};
std::vector<FolderEntry> ListFolder(const std::string& hostFolder, bool isRoot);

} // namespace tools::device_simulator
