#include "libs/platform/FileLock.h"

#include "libs/platform/PosixPath.h"
#include "libs/platform/WindowsError.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform
{

namespace
{

// An advisory lock of the open file: let go with the file, and by the system with the process.
bool LockWithoutWaiting(FileHandle file)
{
    if (::flock(file, LOCK_EX | LOCK_NB) == 0)
    {
        return true;
    }
    const int error = errno;
    SetLastError(error == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : WindowsErrorFromErrno(error));
    return false;
}

// Whether the open file is still the one its path names: a holder that deletes its lock file when it
// lets go may have done so between our open and our lock.
bool StillNamedBy(FileHandle file, const std::string& nativePath)
{
    struct stat opened;
    struct stat named;
    return ::fstat(file, &opened) == 0 && ::stat(nativePath.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

FileLock::~FileLock()
{
    Release();
}

void FileLock::Release()
{
    if (!IsLocked())
    {
        return;
    }
    // Deleted while still held, so that nobody takes the hold on a file that is about to go.
    if (!m_removePath.empty())
    {
        ::unlink(m_removePath.c_str());
    }
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    m_removePath.clear();
}

bool FileLock::TryLock(std::string_view path, bool removeWhenReleased)
{
    if (IsLocked())
    {
        return true;
    }
    const std::string native = NativePath(path);
    // A few rounds at most: each one that loses the file to its deleting holder finds a fresh one.
    for (int round = 0; round < 8; ++round)
    {
        const FileHandle file = CreateFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
        if (file == INVALID_HANDLE_VALUE)
        {
            return false;
        }
        if (!LockWithoutWaiting(file))
        {
            CloseHandle(file);
            return false;
        }
        if (!removeWhenReleased || StillNamedBy(file, native))
        {
            m_file = file;
            m_removePath = removeWhenReleased ? native : std::string();
            return true;
        }
        CloseHandle(file);
    }
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
}

bool FileLock::TryLockFolder(std::string_view path)
{
    if (IsLocked())
    {
        return true;
    }
    if (!CheckPath(path))
    {
        return false;
    }
    const FileHandle folder = ::open(NativePath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
    {
        SetLastErrorForPath(errno, NativePath(path));
        return false;
    }
    if (!LockWithoutWaiting(folder))
    {
        ::close(folder);
        return false;
    }
    m_file = folder;
    return true;
}

} // namespace platform
