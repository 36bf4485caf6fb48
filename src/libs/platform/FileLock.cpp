#include "libs/platform/FileLock.h"

#include "libs/platform/WindowsError.h"

#include <sys/file.h>

#include <cerrno>

namespace platform
{

FileLock::~FileLock()
{
    if (IsLocked())
    {
        CloseHandle(m_file);
    }
}

bool FileLock::TryLock(std::string_view path)
{
    if (IsLocked())
    {
        return true;
    }
    const FileHandle file = CreateFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    // An advisory lock of the open file: let go with the file, and by the system with the process.
    if (::flock(file, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        CloseHandle(file);
        SetLastError(error == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : WindowsErrorFromErrno(error));
        return false;
    }
    m_file = file;
    return true;
}

} // namespace platform
