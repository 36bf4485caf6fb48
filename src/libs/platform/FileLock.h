#pragma once

#include "libs/platform/FileIo.h"

#include <string>
#include <string_view>

namespace platform
{

// An exclusive hold on a lock file, or on a folder itself, for as long as the object lives. The system
// lets go of it when the holder's process ends in any way, a killed one included, so a hold never
// outlives its holder. Holders in other processes, and other objects in this one, are refused while it
// is held.
class FileLock
{
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Creates the file when it is missing and takes the hold without waiting; false when another
    // holder has it (ERROR_SHARING_VIOLATION) or the file cannot be opened (the Windows error code is
    // the last error). With removeWhenReleased the file is deleted when the hold ends, so that it lies
    // there only while it is held (one left by a killed holder is taken over).
    bool TryLock(std::string_view path, bool removeWhenReleased = false);
    // Takes the hold on an existing folder; nothing is written into it.
    bool TryLockFolder(std::string_view path);
    bool IsLocked() const { return m_file != INVALID_HANDLE_VALUE; }
    // Lets go of the hold (and deletes the file when asked to).
    void Release();

private:
    FileHandle m_file = INVALID_HANDLE_VALUE;
    std::string m_removePath;
};

} // namespace platform
