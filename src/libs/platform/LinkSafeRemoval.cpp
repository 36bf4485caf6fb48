#include "libs/platform/LinkSafeRemoval.h"

#include "libs/platform/PosixPath.h"
#include "libs/platform/ScopedFd.h"
#include "libs/platform/WindowsError.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace platform
{

namespace
{

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in an open folder but "." and ".."; the folder's descriptor stays open.
bool ListNames(int folder, std::vector<std::string>& names)
{
    const int copy = ::dup(folder);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (dir == nullptr)
    {
        SetLastErrorFromErrno(errno);
        if (copy >= 0)
        {
            ::close(copy);
        }
        return false;
    }
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
        {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return true;
}

// Keeps the code of the first failure of a removal that goes on after it.
class FirstFailure
{
public:
    void Add(std::uint32_t code)
    {
        if (m_code == ERROR_SUCCESS)
        {
            m_code = code;
        }
    }
    bool Report() const
    {
        if (m_code != ERROR_SUCCESS)
        {
            SetLastError(m_code);
        }
        return m_code == ERROR_SUCCESS;
    }

private:
    std::uint32_t m_code = ERROR_SUCCESS;
};

void RemoveContentsAt(int folder, FirstFailure& failure);

// Deletes one entry of an open folder: a folder with its contents, anything else (a link too) by its
// name. Every step is relative to the folder's descriptor and refuses to open a link, so an entry
// swapped for a link meanwhile is deleted as a link, never entered.
void RemoveEntryAt(int folder, const std::string& name, FirstFailure& failure)
{
    if (name.find('\\') != std::string::npos)
    {
        failure.Add(ERROR_INVALID_NAME);
        return;
    }
    struct stat info;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    {
        if (errno != ENOENT)
        {
            failure.Add(WindowsErrorFromErrno(errno));
        }
        return;
    }
    if (S_ISDIR(info.st_mode))
    {
        const ScopedFd inner(::openat(folder, name.c_str(), kFolderFlags));
        if (inner.Get() >= 0)
        {
            RemoveContentsAt(inner.Get(), failure);
            if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0)
            {
                failure.Add(WindowsErrorFromErrno(errno));
            }
            return;
        }
        if (errno != ELOOP && errno != ENOTDIR)
        {
            failure.Add(WindowsErrorFromErrno(errno));
            return;
        }
    }
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
    {
        failure.Add(WindowsErrorFromErrno(errno));
    }
}

void RemoveContentsAt(int folder, FirstFailure& failure)
{
    std::vector<std::string> names;
    if (!ListNames(folder, names))
    {
        failure.Add(GetLastError());
        return;
    }
    for (const std::string& name : names)
    {
        RemoveEntryAt(folder, name, failure);
    }
}

// The Windows code of a failed open of the folder `name` in `parent` on the way to a file, which must
// not be a link (a link opened as a folder without following fails with ELOOP or ENOTDIR).
std::uint32_t FolderOpenError(int err, int parent, const char* name)
{
    struct stat info;
    if (err == ELOOP ||
        (err == ENOTDIR && ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)))
    {
        return ERROR_STOPPED_ON_SYMLINK;
    }
    return err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : WindowsErrorFromErrno(err);
}

std::vector<std::string> Components(std::string_view relative)
{
    std::vector<std::string> parts;
    std::string current;
    for (const char c : relative)
    {
        if (c == '/' || c == '\\')
        {
            if (!current.empty())
            {
                parts.push_back(current);
            }
            current.clear();
        }
        else
        {
            current += c;
        }
    }
    if (!current.empty())
    {
        parts.push_back(current);
    }
    return parts;
}

// The native path without trailing separators: "link/" would name what the link points to.
std::string NativeName(std::string_view path)
{
    std::string native = NativePath(path);
    while (native.size() > 1 && native.back() == '/')
    {
        native.pop_back();
    }
    return native;
}

} // namespace

bool IsSymbolicLink(std::string_view path)
{
    if (!CheckPath(path))
    {
        return false;
    }
    struct stat info;
    return ::lstat(NativeName(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool RemoveDirectoryContents(std::string_view folder)
{
    if (!CheckPath(folder))
    {
        return false;
    }
    const std::string native = NativeName(folder);
    const ScopedFd top(::open(native.c_str(), kFolderFlags));
    if (top.Get() < 0)
    {
        const int err = errno;
        if (err == ELOOP || IsSymbolicLink(native))
        {
            SetLastError(ERROR_STOPPED_ON_SYMLINK);
            return false;
        }
        // A missing folder, or a file, holds nothing to delete.
        if (err == ENOENT || err == ENOTDIR)
        {
            return true;
        }
        SetLastErrorFromErrno(err);
        return false;
    }
    FirstFailure failure;
    RemoveContentsAt(top.Get(), failure);
    return failure.Report();
}

bool DeleteFileBelow(std::string_view root, std::string_view relative)
{
    if (!CheckPath(root) || relative.find('\0') != std::string_view::npos)
    {
        if (relative.find('\0') != std::string_view::npos)
        {
            SetLastError(ERROR_INVALID_NAME);
        }
        return false;
    }
    const std::vector<std::string> parts = Components(relative);
    if (parts.empty())
    {
        SetLastError(ERROR_ACCESS_DENIED); // the root itself is a folder
        return false;
    }
    for (const std::string& part : parts)
    {
        if (part == "." || part == "..")
        {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
    }
    int opened = ::open(NativePath(root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0)
    {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                         : WindowsErrorFromErrno(errno));
        return false;
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        const ScopedFd folder(opened);
        opened = ::openat(folder.Get(), parts[i].c_str(), kFolderFlags);
        if (opened < 0)
        {
            SetLastError(FolderOpenError(errno, folder.Get(), parts[i].c_str()));
            return false;
        }
    }
    const ScopedFd folder(opened);
    if (::unlinkat(folder.Get(), parts.back().c_str(), 0) == 0)
    {
        return true;
    }
    const int err = errno;
    SetLastError(err == ENOENT ? ERROR_FILE_NOT_FOUND : WindowsErrorFromErrno(err));
    return false;
}

} // namespace platform
