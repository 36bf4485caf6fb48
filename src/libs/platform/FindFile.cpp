/*
 * Lists a folder's entries that match a wildcard pattern by reading the whole folder in
 * FindFirstFile, keeping each match with its attributes in a heap-allocated FindState, sorting
 * them by name and handing out the first. FindNextFile hands out the rest in that order from the
 * same state, and FindClose frees it; the handle is the state pointer itself, so it must be closed
 * once and not used afterwards. MatchWildcard retries MatchPlain for the dot rules; MatchPlain
 * compares literal characters byte by byte with ASCII case folding and steps over whole UTF-8
 * characters for '?'.
 */
#include "libs/platform/FindFile.h"

#include "libs/platform/Ascii.h"

#include "libs/platform/FileSystem.h"
#include "libs/platform/PosixPath.h"
#include "libs/platform/WindowsError.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform
{

// All entries are gathered up front; next indexes the one FindNextFile returns, and the entries
// before it have been moved out.
struct FindState
{
    std::vector<FindData> entries;
    size_t next = 0;
};

namespace
{

// The byte length of the UTF-8 character at the start of text (1 for a stray byte), never past its end.
size_t CharLength(std::string_view text)
{
    // text must not be empty. Example: a lead byte of 0xE2 means 3 bytes, but if only the second
    // byte is a continuation byte (10xxxxxx), 2 is returned, so a broken sequence never swallows
    // the byte after it.
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    size_t n = 1;
    if (lead >= 0xF0)
    {
        n = 4;
    }
    else if (lead >= 0xE0)
    {
        n = 3;
    }
    else if (lead >= 0xC0)
    {
        n = 2;
    }
    n = std::min(n, text.size());
    for (size_t i = 1; i < n; ++i)
    {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
        {
            return i;
        }
    }
    return n;
}

// '*' and '?' matching with one step of backtracking to the last '*', linear in practice.
bool MatchPlain(std::string_view pattern, std::string_view name)
{
    size_t p = 0;
    size_t n = 0;
    // starP is the pattern position just after the last '*' and starN the name position that star
    // is taken to cover up to; npos means no '*' has been seen yet.
    size_t starP = std::string_view::npos;
    size_t starN = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && pattern[p] == '*')
        {
            starP = ++p;
            starN = n;
            continue;
        }
        if (p < pattern.size() && pattern[p] == '?')
        {
            ++p;
            n += CharLength(name.substr(n));
            continue;
        }
        // A literal compares one byte, so non-ASCII letters match only in the same case.
        if (p < pattern.size() &&
            common::string::ToLowerAscii(pattern[p]) == common::string::ToLowerAscii(name[n]))
        {
            ++p;
            ++n;
            continue;
        }
        if (starP == std::string_view::npos)
        {
            return false;
        }
        // On a mismatch the last '*' swallows one more character and matching resumes after it.
        // Example: pattern "*b", name "ab": 'a' fails against 'b', the star takes "a", then 'b'
        // matches.
        p = starP;
        starN += CharLength(name.substr(starN));
        n = starN;
    }
    // Trailing stars match the empty rest, so "abc*" matches "abc".
    while (p < pattern.size() && pattern[p] == '*')
    {
        ++p;
    }
    return p == pattern.size();
}

bool FillEntry(int dirFd, const char* name, FindData* data)
{
    struct stat st;
    // AT_SYMLINK_NOFOLLOW describes a link itself; an entry that vanished since readdir fails here
    // and is left out of the listing.
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    {
        return false;
    }
    data->fileName = name;
    data->attributes = 0;
    // Only regular files carry a size; folders and links report 0.
    data->size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (S_ISLNK(st.st_mode))
    {
        data->attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        struct stat target;
        // This second fstatat follows the link; a dangling link keeps just
        // FILE_ATTRIBUTE_REPARSE_POINT, and links never get FILE_ATTRIBUTE_READONLY.
        if (::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode))
        {
            data->attributes |= FILE_ATTRIBUTE_DIRECTORY;
        }
    }
    else
    {
        if (S_ISDIR(st.st_mode))
        {
            data->attributes |= FILE_ATTRIBUTE_DIRECTORY;
        }
        if ((st.st_mode & S_IWUSR) == 0)
        {
            data->attributes |= FILE_ATTRIBUTE_READONLY;
        }
    }
    if (data->attributes == 0)
    {
        data->attributes = FILE_ATTRIBUTE_NORMAL;
    }
    return true;
}

} // namespace

bool MatchWildcard(std::string_view pattern, std::string_view name)
{
    if (MatchPlain(pattern, name))
    {
        return true;
    }
    const bool nameHasDot = name.find('.') != std::string_view::npos;
    // Example: "*.*" does not plainly match "README", which has no dot, so "*" is tried and
    // matches; likewise "a." is retried as "a".
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && !nameHasDot)
    {
        return MatchPlain(pattern.substr(0, pattern.size() - 2), name);
    }
    if (!pattern.empty() && pattern.back() == '.' && !nameHasDot)
    {
        return MatchPlain(pattern.substr(0, pattern.size() - 1), name);
    }
    return false;
}

FindHandle FindFirstFile(std::string_view patternPath, FindData* data)
{
    if (!CheckPath(patternPath))
    {
        return INVALID_FIND_HANDLE;
    }
    const std::string native = NativePath(patternPath);
    // Split at the last separator: "/x" gives folder "/" and pattern "x"; a bare "x" searches ".".
    const size_t slash = native.rfind('/');
    std::string folder = ".";
    std::string_view pattern(native);
    if (slash != std::string::npos)
    {
        folder = slash == 0 ? std::string("/") : native.substr(0, slash);
        pattern = std::string_view(native).substr(slash + 1);
    }
    // A path ending in a separator leaves no pattern to match.
    if (pattern.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FIND_HANDLE;
    }

    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
    {
        const int err = errno;
        SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : WindowsErrorFromErrno(err));
        return INVALID_FIND_HANDLE;
    }
    auto state = std::make_unique<FindState>();
    // readdir returns "." and ".." as well; they are kept when they match.
    while (const dirent* entry = ::readdir(dir))
    {
        // A name holding '\\' cannot be named by the system's paths, where it is a separator: it is left
        // out so that no caller acts on the wrong path.
        if (std::strchr(entry->d_name, '\\') != nullptr)
        {
            continue;
        }
        FindData found;
        // MatchWildcard runs first, so only matching names cost an fstatat.
        if (MatchWildcard(pattern, entry->d_name) && FillEntry(::dirfd(dir), entry->d_name, &found))
        {
            state->entries.push_back(std::move(found));
        }
    }
    ::closedir(dir);
    if (state->entries.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FIND_HANDLE;
    }
    // std::string's operator< orders by byte value, independent of the order readdir returns.
    std::sort(state->entries.begin(), state->entries.end(),
              [](const FindData& a, const FindData& b) { return a.fileName < b.fileName; });
    *data = std::move(state->entries[0]);
    state->next = 1;
    return state.release();
}

bool FindNextFile(FindHandle find, FindData* data)
{
    // Only the null handle is refused; any other pointer is taken as a live state from
    // FindFirstFile.
    if (find == INVALID_FIND_HANDLE)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (find->next >= find->entries.size())
    {
        SetLastError(ERROR_NO_MORE_FILES);
        return false;
    }
    *data = std::move(find->entries[find->next++]);
    return true;
}

bool FindClose(FindHandle find)
{
    if (find == INVALID_FIND_HANDLE)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Deleting frees every entry not yet handed out; the handle dangles afterwards.
    delete find;
    return true;
}

} // namespace platform
