/*
 * Turns the system's paths into POSIX ones and records failed calls as Windows codes. NativePath
 * rewrites separators and CheckPath screens a path before the call. SetLastErrorForPath uses
 * MissingPathError to split ENOENT into a missing folder or a missing file.
 */
#include "libs/platform/PosixPath.h"

#include "libs/platform/WindowsError.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace platform
{

std::string NativePath(std::string_view path)
{
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

bool CheckPath(std::string_view path)
{
    if (path.empty())
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // The C calls stop at the first NUL, so such a path would name a different file than the
    // caller meant.
    if (path.find('\0') != std::string_view::npos)
    {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return true;
}

std::uint32_t MissingPathError(const std::string& nativePath)
{
    std::string_view p(nativePath);
    // Trailing slashes are dropped so "/a/b/" looks at the parent "/a"; the size test keeps a lone
    // "/" as it is.
    while (p.size() > 1 && p.back() == '/')
    {
        p.remove_suffix(1);
    }
    const size_t slash = p.rfind('/');
    if (slash == std::string_view::npos)
    {
        // A bare name lives in the current folder, which exists.
        return ERROR_FILE_NOT_FOUND;
    }
    // For "/x" the slash is at 0, so the parent is the root; stat follows links, so a link to a
    // folder counts as a folder.
    const std::string parent = slash == 0 ? std::string("/") : std::string(p.substr(0, slash));
    struct stat st;
    if (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    {
        return ERROR_FILE_NOT_FOUND;
    }
    return ERROR_PATH_NOT_FOUND;
}

std::uint32_t SetLastErrorForPath(int err, const std::string& nativePath)
{
    if (err == ENOENT)
    {
        const std::uint32_t code = MissingPathError(nativePath);
        SetLastError(code);
        return code;
    }
    return SetLastErrorFromErrno(err);
}

} // namespace platform
