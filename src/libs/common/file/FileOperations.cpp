/*
 * Wraps the platform's file-system calls for UTF-8 paths, and most functions pass their arguments
 * straight through. CreateDir, CreateDirPath and Move add their own handling of
 * ERROR_ALREADY_EXISTS. CreateDirPath builds on IsDir, SplitFileName and CreateDir. The two
 * executable helpers split the platform's module path into a folder or a bare name.
 */
#include "libs/common/file/FileOperations.h"

#include "libs/common/file/Path.h"
#include "libs/platform/FileSystem.h"
#include "libs/platform/LinkSafeRemoval.h"
#include "libs/platform/ProductInfo.h"
#include "libs/platform/WindowsError.h"

#include <algorithm>
#include <vector>

namespace common::file
{

bool CreateDir(BasicStringRef path)
{
    if (platform::CreateDirectory(path))
    {
        return true;
    }
    // Only a name that is already taken is looked at further; any other failure is final with the
    // platform's code.
    if (platform::GetLastError() != platform::ERROR_ALREADY_EXISTS)
    {
        return false;
    }
    if (IsDir(path))
    {
        return true;
    }
    // The code is recorded again after the IsDir query, so the caller sees that a file holds the
    // name.
    platform::SetLastError(platform::ERROR_ALREADY_EXISTS);
    return false;
}

bool CreateDirPath(BasicStringRef path)
{
    // Walk outwards to the first folder that exists (or a root), then create inwards.
    std::vector<BasicStringRef> missing;
    BasicStringRef current = path;
    // For a/b/c where only a exists, missing becomes a/b/c then a/b, and the reverse walk creates
    // a/b before a/b/c.
    while (!IsDir(current))
    {
        missing.push_back(current);
        const BasicStringRef parent = SplitFileName(current).directory;
        // A root is its own parent, so the walk ends there even when the root is no folder (an
        // absent drive); creating it then fails.
        if (parent == current)
        {
            break;
        }
        current = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    {
        if (!CreateDir(*it))
        {
            return false;
        }
    }
    return true;
}

bool RemoveFile(BasicStringRef path)
{
    return platform::DeleteFile(path);
}

bool RemoveDir(BasicStringRef path)
{
    return platform::RemoveDirectory(path);
}

bool RemoveFileBelow(BasicStringRef root, BasicStringRef relative)
{
    return platform::DeleteFileBelow(root, relative);
}

bool IsLink(BasicStringRef path)
{
    return platform::IsSymbolicLink(path);
}

bool RemoveDirContents(BasicStringRef directory)
{
    return platform::RemoveDirectoryContents(directory);
}

bool RemoveDirTree(BasicStringRef directory)
{
    // The contents result is ignored: RemoveDir fails on its own when anything is left behind.
    RemoveDirContents(directory);
    return RemoveDir(directory);
}

bool Copy(BasicStringRef destination, BasicStringRef source)
{
    // The platform takes the source first; false lets an existing destination be overwritten.
    return platform::CopyFile(source, destination, false);
}

bool Move(BasicStringRef destination, BasicStringRef source)
{
    if (platform::MoveFile(source, destination))
    {
        return true;
    }
    // Only an occupied destination earns the replacing retry.
    if (platform::GetLastError() != platform::ERROR_ALREADY_EXISTS)
    {
        return false;
    }
    // Replace the existing destination in one step rather than deleting it first, so that a failed
    // retry cannot lose it.
    return platform::MoveFileEx(source, destination,
                                platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_COPY_ALLOWED);
}

bool Exists(BasicStringRef path)
{
    return platform::GetFileAttributes(path) != platform::INVALID_FILE_ATTRIBUTES;
}

bool IsDir(BasicStringRef path)
{
    const std::uint32_t attributes = platform::GetFileAttributes(path);
    return attributes != platform::INVALID_FILE_ATTRIBUTES && (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::uint64_t GetFreeSpace(BasicStringRef path)
{
    std::uint64_t freeToCaller = 0;
    if (!platform::GetDiskFreeSpace(path, &freeToCaller, nullptr, nullptr))
    {
        return 0;
    }
    return freeToCaller;
}

bool GetExecutableDir(std::string& out)
{
    out.clear();
    std::string module = platform::GetExecutablePath();
    if (module.empty())
    {
        platform::SetLastError(platform::ERROR_FILE_NOT_FOUND);
        return false;
    }
    // Separators are unified first so that the folder is returned with '/' only.
    std::replace(module.begin(), module.end(), '\\', '/');
    out.assign(SplitFileName(module).directory.view());
    return true;
}

bool GetExecutableName(std::string& out)
{
    out.clear();
    const std::string module = platform::GetExecutablePath();
    if (module.empty())
    {
        platform::SetLastError(platform::ERROR_FILE_NOT_FOUND);
        return false;
    }
    out.assign(SplitPath(module).name.view());
    return true;
}

} // namespace common::file
