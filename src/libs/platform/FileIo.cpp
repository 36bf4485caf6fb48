/*
 * Implements Windows-style file calls on POSIX descriptors. The handle is the descriptor itself,
 * and failures become Windows codes stored as the thread's last error. Reads, writes and copies
 * loop over chunks and EINTR, so one call moves the whole count unless it reaches end of file or
 * an error. CreateFile maps access and disposition to open flags and returns only regular files.
 * CopyFileData tries copy_file_range first and falls back to ReadFile and WriteFile through a
 * stack buffer.
 */
#include "libs/platform/FileIo.h"

#include "libs/platform/PosixPath.h"
#include "libs/platform/WindowsError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform
{

namespace
{

// The largest count one read or write is handed; the kernel moves at most about 2 GiB per call anyway.
constexpr std::uint64_t kMaxChunk = 1u << 30;

// Every call given a negative handle fails this way before it touches the system.
bool FailBadHandle()
{
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

// Records the errno of a failed read or write. EBADF on a handle that is open means it was not opened
// for that direction, which the designed-for platform reports as access denied.
void SetTransferError(FileHandle file, int err)
{
    // A working F_GETFL shows the descriptor is open, which separates a wrong-direction descriptor
    // from a closed one; a closed one keeps the plain errno mapping.
    if (err == EBADF && ::fcntl(file, F_GETFL) != -1)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return;
    }
    SetLastErrorFromErrno(err);
}

} // namespace

FileHandle CreateFile(std::string_view path, std::uint32_t access, std::uint32_t disposition)
{
    if (!CheckPath(path))
    {
        return INVALID_HANDLE_VALUE;
    }
    const bool canRead = (access & GENERIC_READ) != 0;
    const bool canWrite = (access & GENERIC_WRITE) != 0;
    // At least one direction is required; other bits in access are ignored.
    if (!canRead && !canWrite)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    int flags = canRead && canWrite ? O_RDWR : (canWrite ? O_WRONLY : O_RDONLY);
    switch (disposition)
    {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        // Truncation needs write access, so it is refused before the open.
        if (!canWrite)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // O_NONBLOCK keeps a FIFO from hanging the open; it is cleared again for the regular file.
    const std::string native = NativePath(path);
    // The mode 0666, reduced by the umask, applies only when the file is created. O_CLOEXEC keeps
    // the descriptor out of child processes.
    const int fd = ::open(native.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
    {
        const int err = errno;
        // EEXIST here comes from O_EXCL under CREATE_NEW.
        if (err == EEXIST)
        {
            SetLastError(ERROR_FILE_EXISTS);
        }
        else
        {
            SetLastErrorForPath(err, native);
        }
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // Folders, devices and FIFOs are closed again and refused as access denied.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ReadFile(FileHandle file, void* buffer, std::uint64_t n, std::uint64_t* read)
{
    if (read != nullptr)
    {
        *read = 0;
    }
    if (file < 0)
    {
        return FailBadHandle();
    }
    std::uint64_t done = 0;
    char* out = static_cast<char*>(buffer);
    // Loops until n bytes have been read or end of file is reached. A 3 GiB request goes out as
    // chunks of at most 1 GiB, and an r of 0 ends with success and a short count.
    while (done < n)
    {
        const ssize_t r = ::read(file, out + done, std::min(n - done, kMaxChunk));
        if (r < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            SetTransferError(file, errno);
            // On failure, *read still reports the bytes moved before the error.
            if (read != nullptr)
            {
                *read = done;
            }
            return false;
        }
        if (r == 0)
        {
            break;
        }
        done += static_cast<std::uint64_t>(r);
    }
    if (read != nullptr)
    {
        *read = done;
    }
    return true;
}

bool WriteFile(FileHandle file, const void* buffer, std::uint64_t n, std::uint64_t* written)
{
    if (written != nullptr)
    {
        *written = 0;
    }
    if (file < 0)
    {
        return FailBadHandle();
    }
    std::uint64_t done = 0;
    const char* in = static_cast<const char*>(buffer);
    bool ok = true;
    while (done < n)
    {
        // A partial write simply continues from done with the rest.
        const ssize_t w = ::write(file, in + done, std::min(n - done, kMaxChunk));
        if (w < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            SetTransferError(file, errno);
            ok = false;
            break;
        }
        if (w == 0)
        {
            // A write that moves nothing means the medium is full.
            SetLastError(ERROR_DISK_FULL);
            ok = false;
            break;
        }
        done += static_cast<std::uint64_t>(w);
    }
    if (written != nullptr)
    {
        *written = done;
    }
    return ok;
}

bool SetFilePointer(FileHandle file, std::int64_t distance, std::uint32_t origin, std::uint64_t* newPosition)
{
    if (file < 0)
    {
        return FailBadHandle();
    }
    int whence = SEEK_SET;
    switch (origin)
    {
    case FILE_BEGIN:
        whence = SEEK_SET;
        break;
    case FILE_CURRENT:
        whence = SEEK_CUR;
        break;
    case FILE_END:
        whence = SEEK_END;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A position before the start makes lseek fail with EINVAL, since the switch has already
    // excluded a bad whence.
    const off_t pos = ::lseek(file, static_cast<off_t>(distance), whence);
    if (pos < 0)
    {
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : WindowsErrorFromErrno(errno));
        return false;
    }
    if (newPosition != nullptr)
    {
        *newPosition = static_cast<std::uint64_t>(pos);
    }
    return true;
}

bool CopyFileData(FileHandle from, FileHandle to, std::uint64_t n, std::uint64_t* copied)
{
    *copied = 0;
    if (from < 0 || to < 0)
    {
        return FailBadHandle();
    }
    while (*copied < n)
    {
        // Null offsets make copy_file_range use and advance both descriptors' own positions.
        const ssize_t r = ::copy_file_range(from, nullptr, to, nullptr, std::min(n - *copied, kMaxChunk), 0);
        if (r > 0)
        {
            *copied += static_cast<std::uint64_t>(r);
            continue;
        }
        if (r == 0)
        {
            // Zero bytes means the end of the source: success with a short count.
            return true;
        }
        if (errno == EINTR)
        {
            continue;
        }
        // These errors mean the kernel cannot copy between this pair of descriptors, so the copy
        // falls back. Any other error is recorded against the destination.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
        {
            SetTransferError(to, errno);
            return false;
        }
        // These file systems cannot copy in the kernel: go through a buffer for the rest.
        char buffer[64 * 1024];
        while (*copied < n)
        {
            std::uint64_t read = 0;
            if (!ReadFile(from, buffer, std::min<std::uint64_t>(n - *copied, sizeof buffer), &read))
            {
                // ReadFile has already set the last error.
                return false;
            }
            if (read == 0)
            {
                return true;
            }
            std::uint64_t written = 0;
            const bool ok = WriteFile(to, buffer, read, &written);
            *copied += written;
            if (!ok)
            {
                return false;
            }
        }
    }
    return true;
}

bool GetFileSize(FileHandle file, std::uint64_t* size)
{
    if (file < 0)
    {
        return FailBadHandle();
    }
    struct stat st;
    if (::fstat(file, &st) != 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool SetEndOfFile(FileHandle file)
{
    if (file < 0)
    {
        return FailBadHandle();
    }
    // Takes the current position from lseek and cuts or extends the file there; bytes added by
    // extending read as zeros.
    const off_t pos = ::lseek(file, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(file, pos) != 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool FlushFileBuffers(FileHandle file)
{
    if (file < 0)
    {
        return FailBadHandle();
    }
    int result;
    do
    {
        // fdatasync is retried after a signal interrupts it; it flushes the data, not every
        // metadata change.
        result = ::fdatasync(file);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool CloseHandle(FileHandle file)
{
    if (file < 0)
    {
        return FailBadHandle();
    }
    // The descriptor is gone after close even when it reports an error, so it is never retried.
    if (::close(file) != 0 && errno != EINTR)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

} // namespace platform
