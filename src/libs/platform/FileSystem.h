#pragma once

#include <cstdint>
#include <string_view>

// Folder and file-name operations as the system expects of the Windows file calls, over POSIX. Paths
// are UTF-8 with '/' and '\\' both taken as separators. Every failure records a Windows error code as
// the calling thread's last error (WindowsError.h).
namespace platform
{

inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr std::uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Creates one folder; its parent must exist. An existing file or folder of that name fails with
// ERROR_ALREADY_EXISTS.
bool CreateDirectory(std::string_view path);

// Removes an empty folder (ERROR_DIR_NOT_EMPTY otherwise, ERROR_DIRECTORY for a file).
bool RemoveDirectory(std::string_view path);

// Deletes a file or a symbolic link (never what the link points to); a folder fails with
// ERROR_ACCESS_DENIED.
bool DeleteFile(std::string_view path);

// Copies a regular file with its permissions and modification time. A read-only destination is refused
// with ERROR_ACCESS_DENIED. The copy is written beside the destination and renamed over it at the end,
// so a failed copy leaves an existing destination as it was; a destination with further hard links, or
// owned by another user, is written in place instead, so that its links and owner stay (a failed copy
// then removes it). failIfExists refuses an existing destination with ERROR_FILE_EXISTS; copying a
// file onto itself fails with ERROR_SHARING_VIOLATION.
bool CopyFile(std::string_view source, std::string_view destination, bool failIfExists);

inline constexpr std::uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr std::uint32_t MOVEFILE_COPY_ALLOWED = 0x2;

// Renames a file or folder. An existing destination fails with ERROR_ALREADY_EXISTS, unless
// MOVEFILE_REPLACE_EXISTING is given and it is a file: it is then replaced in one step, never deleted
// first. With MOVEFILE_COPY_ALLOWED a file moved to another file system is copied and the source
// deleted; a folder there, or a file without that flag, fails with ERROR_NOT_SAME_DEVICE.
bool MoveFileEx(std::string_view source, std::string_view destination, std::uint32_t flags);

// MoveFileEx with MOVEFILE_COPY_ALLOWED.
bool MoveFile(std::string_view source, std::string_view destination);

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_READONLY when the owner may not write, else
// FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES when the path does not exist. Symbolic links are
// followed.
std::uint32_t GetFileAttributes(std::string_view path);

// Applies FILE_ATTRIBUTE_READONLY (write permission off for everyone) or its absence (owner write
// permission on); the other attributes are ignored.
bool SetFileAttributes(std::string_view path, std::uint32_t attributes);

// The free bytes available to the calling user, the volume's size and its free bytes, of the volume
// that holds the path. Any out pointer may be null.
bool GetDiskFreeSpace(std::string_view path, std::uint64_t* freeToCaller, std::uint64_t* totalBytes,
                      std::uint64_t* totalFreeBytes);

} // namespace platform
