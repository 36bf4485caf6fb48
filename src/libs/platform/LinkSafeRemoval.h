#pragma once

#include <string_view>

// Removals that never follow a symbolic link: a deletion stays inside the folder it is given, so what
// a link points to (a folder on another disk, the user's own files) is never entered, emptied or
// deleted. Paths as in FileSystem.h; every failure records a Windows error code as the last error.
namespace platform
{

// True when the path names a symbolic link itself (dangling ones too).
bool IsSymbolicLink(std::string_view path);

// Deletes everything inside the folder, which stays. Folders inside are emptied and removed; links
// inside are deleted as links. A folder that is itself a link is refused with ERROR_STOPPED_ON_SYMLINK
// and nothing is deleted; a missing folder, or a file, holds nothing and gives true. A name holding a '\\'
// cannot be named by the system's paths and stays (ERROR_INVALID_NAME). Goes on after a failed deletion; true
// only when every deletion succeeded, else the first failure's code is the last error.
bool RemoveDirectoryContents(std::string_view folder);

// Deletes the file at `relative` below `root` ('/' or '\\' separated, no "." or ".." component)
// without passing through a link: a link among the folders on the way is refused with
// ERROR_STOPPED_ON_SYMLINK and nothing is deleted; a link as the last name is deleted itself. The root
// is taken as it is. A folder is refused with ERROR_ACCESS_DENIED; a missing file gives
// ERROR_FILE_NOT_FOUND, a missing folder on the way ERROR_PATH_NOT_FOUND.
bool DeleteFileBelow(std::string_view root, std::string_view relative);

} // namespace platform
