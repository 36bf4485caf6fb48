/*
 * Translates POSIX errno values to Windows error codes through one fixed table and keeps a
 * per-thread last-error value that the setters write and GetLastError reads.
 */
#include "libs/platform/WindowsError.h"

#include <cerrno>

namespace platform
{

namespace
{

// One row of the table: a POSIX errno value and the Windows code it maps to.
struct ErrnoMapping
{
    int err;
    std::uint32_t code;
};

// One table for the whole system: every errno the platform stand-ins can meet, with its Windows code.
constexpr ErrnoMapping kErrnoTable[] = {
    {EPERM, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ESRCH, ERROR_NOT_FOUND},
    {EINTR, ERROR_OPERATION_ABORTED},
    {EIO, ERROR_IO_DEVICE},
    {ENXIO, ERROR_DEV_NOT_EXIST},
    {E2BIG, ERROR_INVALID_PARAMETER},
    {EBADF, ERROR_INVALID_HANDLE},
    {EAGAIN, ERROR_LOCK_VIOLATION},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EACCES, ERROR_ACCESS_DENIED},
    {EFAULT, ERROR_INVALID_PARAMETER},
    {EBUSY, ERROR_BUSY},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ENODEV, ERROR_DEV_NOT_EXIST},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ENOSPC, ERROR_DISK_FULL},
    {ESPIPE, ERROR_SEEK},
    {EROFS, ERROR_WRITE_PROTECT},
    {EMLINK, ERROR_TOO_MANY_LINKS},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ERANGE, ERROR_INSUFFICIENT_BUFFER},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {ENODATA, ERROR_NO_DATA},
    {EOVERFLOW, ERROR_FILE_TOO_LARGE},
    {EILSEQ, ERROR_INVALID_NAME},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {ECANCELED, ERROR_CANCELLED},
    {EDQUOT, ERROR_DISK_FULL},
    {ENOTCONN, ERROR_DEVICE_NOT_CONNECTED},
    {ENOMEDIUM, ERROR_NOT_READY},
};

// thread_local gives each thread its own copy, so one thread's failure cannot overwrite the code
// another thread is about to read; each thread starts at ERROR_SUCCESS.
thread_local std::uint32_t t_lastError = ERROR_SUCCESS;

} // namespace

std::uint32_t WindowsErrorFromErrno(int err)
{
    if (err == 0)
    {
        return ERROR_SUCCESS;
    }
    // A linear scan that returns the first matching row; several errno values share a code, as
    // EPERM, EACCES and EISDIR all give ERROR_ACCESS_DENIED (5).
    for (const ErrnoMapping& m : kErrnoTable)
    {
        if (m.err == err)
        {
            return m.code;
        }
    }
    // An errno absent from the table, a negative one included, ends here as ERROR_GEN_FAILURE
    // (31).
    return ERROR_GEN_FAILURE;
}

std::uint32_t GetLastError()
{
    return t_lastError;
}

void SetLastError(std::uint32_t code)
{
    t_lastError = code;
}

std::uint32_t SetLastErrorFromErrno(int err)
{
    // Returns the stored code so a caller can record and test it in one expression.
    t_lastError = WindowsErrorFromErrno(err);
    return t_lastError;
}

} // namespace platform
