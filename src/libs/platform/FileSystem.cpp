/*
 * Carries out the Windows-style folder and file calls with POSIX system calls, turning each errno
 * into a Windows code set as the thread's last error. Every public call checks its paths with
 * CheckPath and converts them with NativePath before touching the system. CopyFile opens and
 * checks the source, then either writes a temporary file beside the destination and renames it
 * into place, or overwrites a hard-linked or foreign-owned destination through CopyInPlace; both
 * share CopyContents. MoveFileEx renames and, across file systems, falls back to CopyFile followed
 * by deleting the source.
 */
#include "libs/platform/FileSystem.h"

#include "libs/platform/PosixPath.h"
#include "libs/platform/ScopedFd.h"
#include "libs/platform/WindowsError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace platform
{

namespace
{

// The folder part of a native path, for the temporary file of a copy ("." for a bare name).
std::string ParentOf(const std::string& nativePath)
{
    const size_t slash = nativePath.rfind('/');
    if (slash == std::string::npos)
    {
        return ".";
    }
    // Example: "/data/x" gives "/data", while "/x" has its slash at 0, where substr would give an
    // empty folder, so "/" is returned instead.
    return slash == 0 ? std::string("/") : nativePath.substr(0, slash);
}

// Copies the open source into the open destination; on failure the last error is set.
bool CopyContents(int from, int to)
{
    // One 256 KiB buffer is reused for every read, so the file is never held in memory as a whole.
    std::vector<char> buffer(256 * 1024);
    for (;;)
    {
        const ssize_t r = ::read(from, buffer.data(), buffer.size());
        if (r < 0)
        {
            // A read stopped by a signal is retried; any other error ends the copy with its code.
            if (errno == EINTR)
            {
                continue;
            }
            SetLastErrorFromErrno(errno);
            return false;
        }
        if (r == 0)
        {
            return true;
        }
        // write may take fewer bytes than asked, so the rest of this read goes out in further
        // calls until all r bytes are written.
        ssize_t done = 0;
        while (done < r)
        {
            const ssize_t w = ::write(to, buffer.data() + done, static_cast<size_t>(r - done));
            if (w < 0 && errno == EINTR)
            {
                continue;
            }
            // A write of zero bytes with no error is taken as a full disk, since retrying it would
            // make no progress.
            if (w <= 0)
            {
                SetLastError(w < 0 ? WindowsErrorFromErrno(errno) : ERROR_DISK_FULL);
                return false;
            }
            done += w;
        }
    }
}

// Writes the source over an existing destination through the destination's own inode, keeping its
// hard links and owner. The source's permissions and times are applied where the owner allows it.
bool CopyInPlace(int from, const struct stat& sourceStat, const std::string& to)
{
    // O_TRUNC discards the old content before anything is written, so from here on a failure
    // cannot restore it.
    ScopedFd out(::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (out.Get() < 0)
    {
        SetLastErrorForPath(errno, to);
        return false;
    }
    if (!CopyContents(from, out.Get()))
    {
        // Half a file is no copy; the old content is gone with the truncation.
        const std::uint32_t code = GetLastError();
        ::unlink(to.c_str());
        // The code from CopyContents is set again so that the caller sees why the copy failed, not
        // anything from the deletion.
        SetLastError(code);
        return false;
    }
    // Access and modification times of the source, in the order futimens expects them.
    const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    // EPERM, which a caller who does not own the destination gets, is ignored, so such a copy
    // still succeeds with the old times or mode; any other error fails it. The 07777 mask keeps
    // the permission, setuid, setgid and sticky bits and drops the file-type bits.
    if ((::futimens(out.Get(), times) != 0 && errno != EPERM) ||
        (::fchmod(out.Get(), sourceStat.st_mode & 07777) != 0 && errno != EPERM))
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

// Renames only when the destination name is not taken, failing with errno EEXIST otherwise.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    {
        return true;
    }
    // EINVAL or ENOSYS means the flag or the call is not supported here; any other errno is a real
    // failure and is left for the caller to read.
    if (errno != EINVAL && errno != ENOSYS)
    {
        return false;
    }
    // The file system cannot rename without replacing: test first, then rename.
    struct stat st;
    // lstat does not follow links, so even a dangling link at the destination counts as existing.
    if (::lstat(to.c_str(), &st) == 0)
    {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

bool CreateDirectory(std::string_view path)
{
    if (!CheckPath(path))
    {
        return false;
    }
    const std::string native = NativePath(path);
    // The 0777 mode is narrowed by the process umask.
    if (::mkdir(native.c_str(), 0777) == 0)
    {
        return true;
    }
    const int err = errno;
    // mkdir reports a missing parent as ENOENT; for a folder that is a missing path.
    SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : WindowsErrorFromErrno(err));
    return false;
}

bool RemoveDirectory(std::string_view path)
{
    if (!CheckPath(path))
    {
        return false;
    }
    const std::string native = NativePath(path);
    if (::rmdir(native.c_str()) == 0)
    {
        return true;
    }
    const int err = errno;
    struct stat st;
    // ENOTDIR can also come from a parent that is not a folder; only when the path itself exists
    // as a non-folder is ERROR_DIRECTORY given.
    if (err == ENOTDIR && ::lstat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
    {
        SetLastError(ERROR_DIRECTORY);
    }
    else if (err == EEXIST)
    {
        // Some file systems report a folder that is not empty this way.
        SetLastError(ERROR_DIR_NOT_EMPTY);
    }
    else
    {
        SetLastErrorForPath(err, native);
    }
    return false;
}

bool DeleteFile(std::string_view path)
{
    if (!CheckPath(path))
    {
        return false;
    }
    const std::string native = NativePath(path);
    if (::unlink(native.c_str()) == 0)
    {
        return true;
    }
    SetLastErrorForPath(errno, native);
    return false;
}

bool CopyFile(std::string_view source, std::string_view destination, bool failIfExists)
{
    if (!CheckPath(source) || !CheckPath(destination))
    {
        return false;
    }
    const std::string from = NativePath(source);
    const std::string to = NativePath(destination);

    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the fstat check then
    // refuses anything but a regular file, and the flag is cleared again before the reads.
    ScopedFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.Get() < 0)
    {
        SetLastErrorForPath(errno, from);
        return false;
    }
    struct stat sourceStat;
    // Folders, FIFOs and devices are all refused with ERROR_ACCESS_DENIED.
    if (::fstat(in.Get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    ::fcntl(in.Get(), F_SETFL, ::fcntl(in.Get(), F_GETFL) & ~O_NONBLOCK);

    struct stat destStat;
    // stat follows links, so a destination link is judged by its target; a missing destination
    // skips all these checks and goes straight to the temporary file.
    if (::stat(to.c_str(), &destStat) == 0)
    {
        // Matching device and inode catches a second hard link or a symbolic link to the source,
        // not only the same path.
        if (destStat.st_dev == sourceStat.st_dev && destStat.st_ino == sourceStat.st_ino)
        {
            // Copying a file onto itself would truncate the only copy of its data.
            SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
        if (S_ISDIR(destStat.st_mode))
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        if (failIfExists)
        {
            SetLastError(ERROR_FILE_EXISTS);
            return false;
        }
        // Only the owner write bit is checked, the same bit GetFileAttributes reports as
        // FILE_ATTRIBUTE_READONLY.
        if ((destStat.st_mode & S_IWUSR) == 0)
        {
            // The read-only attribute: the copy does not replace such a file.
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        // Replacing by rename would give the name a new inode owned by the caller, cutting it from
        // its other links and changing its owner. Example: st_nlink 2 is written in place;
        // st_nlink 1 owned by the caller goes by rename.
        if (destStat.st_nlink > 1 || destStat.st_uid != ::geteuid())
        {
            return CopyInPlace(in.Get(), sourceStat, to);
        }
    }

    // mkostemp replaces the six X with a unique name and creates the file exclusively; being in
    // the destination's folder keeps it on the same file system, so the final rename cannot fail
    // with EXDEV.
    std::string temp = ParentOf(to) + "/.tvcopy-XXXXXX";
    ScopedFd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.Get() < 0)
    {
        const int err = errno;
        // A missing destination folder shows up here as ENOENT or ENOTDIR and is reported as a
        // missing path.
        SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : WindowsErrorFromErrno(err));
        return false;
    }
    const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    bool ok = CopyContents(in.Get(), out.Get());
    // Mode and times are set on the temporary file, which mkostemp creates with mode 0600, before
    // it appears under the destination's name.
    if (ok && (::fchmod(out.Get(), sourceStat.st_mode & 07777) != 0 || ::futimens(out.Get(), times) != 0))
    {
        SetLastErrorFromErrno(errno);
        ok = false;
    }
    if (ok)
    {
        // rename replaces an existing destination in one step; with failIfExists, RenameNoReplace
        // also refuses a destination that appeared after the earlier stat.
        const bool renamed = failIfExists ? RenameNoReplace(temp, to) : ::rename(temp.c_str(), to.c_str()) == 0;
        if (!renamed)
        {
            // errno is still that of the rename or of RenameNoReplace, which sets EEXIST for a
            // taken name.
            SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : WindowsErrorFromErrno(errno));
            ok = false;
        }
    }
    // Every failure after mkostemp removes the temporary file, so no partial copy stays beside the
    // destination.
    if (!ok)
    {
        ::unlink(temp.c_str());
    }
    return ok;
}

bool MoveFileEx(std::string_view source, std::string_view destination, std::uint32_t flags)
{
    if (!CheckPath(source) || !CheckPath(destination))
    {
        return false;
    }
    const std::string from = NativePath(source);
    const std::string to = NativePath(destination);
    struct stat sourceStat;
    // lstat, so a link given as source is moved as the link itself, and its own type decides the
    // copy fallback below.
    if (::lstat(from.c_str(), &sourceStat) != 0)
    {
        SetLastErrorForPath(errno, from);
        return false;
    }
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    struct stat destStat;
    // stat follows links here, so a link to a folder as destination is refused as well.
    if (replace && ::stat(to.c_str(), &destStat) == 0 && S_ISDIR(destStat.st_mode))
    {
        // Only a file can be replaced; a folder stays as it is.
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (replace ? ::rename(from.c_str(), to.c_str()) == 0 : RenameNoReplace(from, to))
    {
        return true;
    }
    const int err = errno;
    if (err == EEXIST)
    {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    // EXDEV, a destination on another file system, is the one error that may fall back to a copy.
    if (err != EXDEV)
    {
        SetLastErrorForPath(err, to);
        return false;
    }
    if (!S_ISREG(sourceStat.st_mode) || (flags & MOVEFILE_COPY_ALLOWED) == 0)
    {
        SetLastError(ERROR_NOT_SAME_DEVICE);
        return false;
    }
    // failIfExists is !replace, so without the replace flag an existing destination stops the
    // copy; its ERROR_FILE_EXISTS is then reported as ERROR_ALREADY_EXISTS, like a refused rename.
    if (!CopyFile(source, destination, !replace))
    {
        if (GetLastError() == ERROR_FILE_EXISTS)
        {
            SetLastError(ERROR_ALREADY_EXISTS);
        }
        return false;
    }
    if (::unlink(from.c_str()) != 0)
    {
        // Take the copy back so that a failed move leaves the source whole. A replaced destination
        // cannot be brought back, but its data lives on in the source.
        const std::uint32_t code = WindowsErrorFromErrno(errno);
        ::unlink(to.c_str());
        SetLastError(code);
        return false;
    }
    return true;
}

bool MoveFile(std::string_view source, std::string_view destination)
{
    return MoveFileEx(source, destination, MOVEFILE_COPY_ALLOWED);
}

std::uint32_t GetFileAttributes(std::string_view path)
{
    if (!CheckPath(path))
    {
        return INVALID_FILE_ATTRIBUTES;
    }
    const std::string native = NativePath(path);
    struct stat st;
    // stat follows links, so a link reports its target's attributes.
    if (::stat(native.c_str(), &st) != 0)
    {
        SetLastErrorForPath(errno, native);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode))
    {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    }
    if ((st.st_mode & S_IWUSR) == 0)
    {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    // Example: a writable regular file collects 0 and so gets FILE_ATTRIBUTE_NORMAL (0x80); a
    // read-only folder gets 0x11.
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool SetFileAttributes(std::string_view path, std::uint32_t attributes)
{
    if (!CheckPath(path))
    {
        return false;
    }
    const std::string native = NativePath(path);
    struct stat st;
    if (::stat(native.c_str(), &st) != 0)
    {
        SetLastErrorForPath(errno, native);
        return false;
    }
    // Only the permission bits are passed to chmod; the file-type bits of st_mode are dropped.
    mode_t mode = st.st_mode & 07777;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
    {
        // Read-only clears write for owner, group and others; clearing the attribute restores only
        // the owner's write bit, so group and other write stay off.
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    }
    else
    {
        mode |= S_IWUSR;
    }
    if (::chmod(native.c_str(), mode) != 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool GetDiskFreeSpace(std::string_view path, std::uint64_t* freeToCaller, std::uint64_t* totalBytes,
                      std::uint64_t* totalFreeBytes)
{
    if (!CheckPath(path))
    {
        return false;
    }
    const std::string native = NativePath(path);
    struct statvfs vfs;
    if (::statvfs(native.c_str(), &vfs) != 0)
    {
        SetLastErrorForPath(errno, native);
        return false;
    }
    // The block counts are in units of f_frsize; f_bsize is used only when a file system leaves it
    // zero.
    const std::uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    if (freeToCaller != nullptr)
    {
        *freeToCaller = static_cast<std::uint64_t>(vfs.f_bavail) * unit;
    }
    if (totalBytes != nullptr)
    {
        *totalBytes = static_cast<std::uint64_t>(vfs.f_blocks) * unit;
    }
    if (totalFreeBytes != nullptr)
    {
        *totalFreeBytes = static_cast<std::uint64_t>(vfs.f_bfree) * unit;
    }
    return true;
}

} // namespace platform
