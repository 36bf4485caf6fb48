#pragma once

#include "libs/platform/FileIo.h"

#include <string_view>

namespace platform
{

// An exclusive hold on a lock file, for as long as the object lives. The system lets go of it when
// the holder's process ends in any way, a killed one included, so a hold never outlives its holder.
// Holders in other processes, and other objects in this one, are refused while it is held.
class FileLock
{
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Creates the file when it is missing and takes the hold without waiting; false when another
    // holder has it or the file cannot be opened (the Windows error code is the last error).
    bool TryLock(std::string_view path);
    bool IsLocked() const { return m_file != INVALID_HANDLE_VALUE; }

private:
    FileHandle m_file = INVALID_HANDLE_VALUE;
};

} // namespace platform
