/*
 * Copies one PC file to another path in chunks, reporting each chunk to an optional callback that
 * can stop the copy. CopyFileW refuses a folder as the source and opens the source to learn its
 * size. It then creates the destination's parent folders and returns early when both paths reach
 * the same file. Otherwise it truncates the destination, loops over chunks, flushes and closes it.
 * Any failure after the destination was opened deletes it.
 */
#include "tools/rovenna_wizard/common/CopyFile.h"

#include "libs/common/debug/Log.h"
#include "libs/platform/FileIo.h"
#include "libs/platform/FileSystem.h"
#include "libs/platform/PosixPath.h"
#include "libs/platform/WindowsError.h"

#include <sys/stat.h>


using common::debug::channels::VelWizard;

namespace InstCommon
{

namespace
{

// Both paths name one existing file (the same text, or another way to the same file).
bool SameFile(const std::string& source, const std::string& destination)
{
    // Equal text needs no file system call. Otherwise both paths are stat'ed and their device and
    // inode compared, so two spellings of one file are caught. A path that cannot be stat'ed gives
    // false.
    if (source == destination)
    {
        return true;
    }
    struct stat a{};
    struct stat b{};
    return ::stat(platform::NativePath(source).c_str(), &a) == 0 &&
           ::stat(platform::NativePath(destination).c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Creates every folder above the destination; returns the destination's own folder ("" when none).
bool CreateParentFolders(const std::string& destination, std::string& folder)
{
    const std::string path = platform::NativePath(destination);
    size_t last = std::string::npos;
    // The search starts at index 1 so the leading '/' of an absolute path yields no empty parent.
    // For "C:/a/b/f.txt" the parents are "C:" (skipped), "C:/a" and "C:/a/b", and last ends at the
    // '/' before "f.txt".
    for (size_t i = path.find('/', 1); i != std::string::npos; i = path.find('/', i + 1))
    {
        last = i;
        const std::string parent = path.substr(0, i);
        if (parent.size() == 2 && parent[1] == ':')
        {
            continue;
        }
        // The attribute test below decides success, not the create call, so an existing folder
        // passes and a file in the way fails.
        platform::CreateDirectory(parent);
        const std::uint32_t attributes = platform::GetFileAttributes(parent);
        if (attributes == platform::INVALID_FILE_ATTRIBUTES || (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) == 0)
        {
            LOG_ERROR(VelWizard, "Error creating directory: %s err: %i") % parent % platform::GetLastError();
            return false;
        }
    }
    // The folder is cut from the caller's text, not the native one, so the callback sees the path
    // in the form it was given.
    folder = last == std::string::npos ? std::string() : destination.substr(0, last);
    return true;
}

} // namespace

bool CopyFileW(const std::string& source, const std::string& destination, CopyProgressFn progress, void* context)
{
    const std::uint32_t sourceAttributes = platform::GetFileAttributes(source);
    if (sourceAttributes != platform::INVALID_FILE_ATTRIBUTES && (sourceAttributes & platform::FILE_ATTRIBUTE_DIRECTORY))
    {
        LOG_ERROR(VelWizard, "Error copying file: %s: Is directory") % source;
        return false;
    }
    platform::ScopedFile input(platform::CreateFile(source, platform::GENERIC_READ, platform::OPEN_EXISTING));
    std::uint64_t total = 0;
    if (!input.IsValid() || !platform::GetFileSize(input.Get(), &total))
    {
        LOG_ERROR(VelWizard, "Couldn't open file: %s err: %u") % source % platform::GetLastError();
        return false;
    }
    std::string folder;
    if (!CreateParentFolders(destination, folder))
    {
        return false;
    }

    // Checked after the folders exist and before the truncating open below, which would otherwise
    // empty the source itself.
    if (SameFile(source, destination))
    {
        if (progress != nullptr && !progress(folder.c_str(), total, total, total, static_cast<double>(total), context))
        {
            LOG_WARNING(VelWizard, "Self-copying aborted at: %s") % destination;
            return false;
        }
        return true;
    }

    // Clears a read-only attribute so the truncating open can replace the file. Its result is
    // ignored, since a missing destination is normal here.
    platform::SetFileAttributes(destination, platform::FILE_ATTRIBUTE_NORMAL);
    platform::ScopedFile output(platform::CreateFile(destination, platform::GENERIC_WRITE, platform::CREATE_ALWAYS));
    if (!output.IsValid())
    {
        LOG_ERROR(VelWizard, "Error opening output file: %s err: %u") % destination % platform::GetLastError();
        return false;
    }
    std::uint64_t copied = 0;
    bool ok = true;
    for (;;)
    {
        // One chunk at a time, so that progress and abort keep their rhythm.
        std::uint64_t written = 0;
        if (!platform::CopyFileData(input.Get(), output.Get(), kCopyChunkBytes, &written))
        {
            LOG_ERROR(VelWizard, "Copy failed: %s to %s err: %u") % source % destination % platform::GetLastError();
            ok = false;
            break;
        }
        copied += written;
        if (progress != nullptr && !progress(folder.c_str(), written, copied, total, 0.0, context))
        {
            LOG_WARNING(VelWizard, "Copying aborted at: %s") % destination;
            ok = false;
            break;
        }
        // A short chunk means end of file. A 2.5 MiB file gives chunks of 1 MiB, 1 MiB and 0.5
        // MiB, and the third ends the loop.
        if (written < kCopyChunkBytes)
        {
            break;
        }
    }
    input.Close();
    // A copy is on its medium before anyone records it as made: a card pulled or a power cut after
    // the install must not leave the database claiming a file whose data never reached the card.
    if (ok && !platform::FlushFileBuffers(output.Get()))
    {
        LOG_ERROR(VelWizard, "Flush failed when copying file: %s to %s err: %u") % source % destination %
            platform::GetLastError();
        ok = false;
    }
    // The destination is always closed, but a close failure is only reported when nothing failed
    // before, so the first error is the one logged.
    if (!output.Close() && ok)
    {
        LOG_WARNING(VelWizard, "Close failed when copying file: %s") % source;
        ok = false;
    }
    if (!ok)
    {
        LOG_ERROR(VelWizard, "Failed copying file: %s to %s") % source % destination;
        // Removes the partial or unflushed destination so no truncated copy remains.
        platform::DeleteFile(destination);
    }
    return ok;
}

} // namespace InstCommon
