#pragma once

#include "libs/common/string/BasicStringRef.h"

#include <cstdint>
#include <string>

// File-system operations on UTF-8 paths ('/' and '\\' both separators). Each reports by its result
// alone and logs nothing; after a failure platform::GetLastError() (libs/platform/WindowsError.h) holds
// the Windows code of the cause. Any thread may call them.
namespace common::file
{

using common::string::BasicStringRef;

// Creates one folder, whose parent must exist. An existing folder counts as success; an existing file
// of that name fails (ERROR_ALREADY_EXISTS).
bool CreateDir(BasicStringRef path);

// Creates the folder and every missing parent, outermost first.
bool CreateDirPath(BasicStringRef path);

// Deletes a file, or a symbolic link itself.
bool RemoveFile(BasicStringRef path);

// Removes an empty folder.
bool RemoveDir(BasicStringRef path);

// Deletes the file at `relative` below `root` without passing through a link among the folders on the
// way (ERROR_STOPPED_ON_SYMLINK, nothing deleted); a link as the last name is deleted itself
// (platform::DeleteFileBelow).
bool RemoveFileBelow(BasicStringRef root, BasicStringRef relative);

// True when the path names a symbolic link itself.
bool IsLink(BasicStringRef path);

// Deletes everything inside the folder, which stays. Symbolic links inside are deleted as links: what
// they point to is never entered nor touched; a folder that is itself a link is refused
// (ERROR_STOPPED_ON_SYMLINK) with nothing deleted. Goes on after a failed deletion; true only when
// every deletion succeeded (platform::RemoveDirectoryContents).
bool RemoveDirContents(BasicStringRef directory);

// RemoveDirContents, then RemoveDir; the result is RemoveDir's. A link given as the folder stays, and
// so does what it points to.
bool RemoveDirTree(BasicStringRef directory);

// Copies source to destination, overwriting an existing destination file. Destination first.
bool Copy(BasicStringRef destination, BasicStringRef source);

// Moves source to destination; an existing destination file is replaced in one step. Destination first.
bool Move(BasicStringRef destination, BasicStringRef source);

// True for an existing file or folder.
bool Exists(BasicStringRef path);

// True for an existing folder.
bool IsDir(BasicStringRef path);

// The bytes free to the calling user on the volume that holds the path; 0 when they cannot be read
// (the last error then says why), so that a failed query never passes for room enough.
std::uint64_t GetFreeSpace(BasicStringRef path);

// The running executable's folder with '/' separators, no trailing separator except a root.
bool GetExecutableDir(std::string& out);

// The running executable's file name without folder and extension.
bool GetExecutableName(std::string& out);

} // namespace common::file
