/*
 * Implements the drive-specific steps of WizardPackageFileTask for a file on a storage card or a
 * drive of the PC: probing a path, renaming, copying with progress and deleting. Each step maps a
 * platform failure to an IoError carrying the platform's last error. Deletion goes through
 * RemoveFileBelow rooted at the install path, and a file that is already missing counts as
 * deleted. UninstallImpl marks the shared change log before it deletes, and records a file it
 * could not remove as a leftover unless a link blocked the way.
 */
#include "tools/rovenna_wizard/tasks/SDPackageFileTask.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/FileOperations.h"
#include "libs/platform/FileSystem.h"
#include "libs/platform/WindowsError.h"
#include "tools/rovenna_wizard/common/CopyFile.h"

#include <utility>

using updaterlib::TaskError;

namespace
{

// Adapts the wizard copy's progress callback to the task. The context is the task that _Copy
// passes to CopyFileW, only the chunk size is forwarded, and the task's answer is handed back to
// the copy.
bool OnCardCopyProgress(const char* /*folder*/, std::uint64_t chunk, std::uint64_t /*copied*/,
                        std::uint64_t /*total*/, double /*extra*/, void* context)
{
    return static_cast<WizardPackageFileTask*>(context)->OnCopyProgress(chunk);
}

} // namespace

SDPackageFileTask::SDPackageFileTask(updaterlib::PackageTask* owner, const updaterlib::PackageFile& file,
                                     std::string workDir, std::string installPath,
                                     std::shared_ptr<TargetChangeLog> changes)
    : WizardPackageFileTask(owner, file, std::move(workDir), std::move(installPath), std::move(changes))
{
}

SDPackageFileTask::~SDPackageFileTask() = default;

common::debug::LogChannel& SDPackageFileTask::Channel() const
{
    return common::debug::channels::SDPackageFileTask;
}

// A drive needs no connection, so a task on it is ready at once.
TaskError SDPackageFileTask::_Ready() const
{
    return TaskError::Success();
}

// Readable attributes mean the entry exists. On failure, only not-found errors mean Missing, and
// any other error gives Unreachable rather than absent.
WizardPackageFileTask::TargetEntry SDPackageFileTask::_Probe(const std::string& path) const
{
    const std::uint32_t attributes = platform::GetFileAttributes(path);
    if (attributes != platform::INVALID_FILE_ATTRIBUTES)
    {
        return (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0 ? TargetEntry::Folder
                                                                      : TargetEntry::File;
    }
    const std::uint32_t error = platform::GetLastError();
    return error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND
               ? TargetEntry::Missing
               : TargetEntry::Unreachable;
}

TaskError SDPackageFileTask::_Rename(const std::string& from, const std::string& to)
{
    // No flags: an existing destination fails, and nothing is copied across file systems.
    return platform::MoveFileEx(from, to, 0) ? TaskError::Success() : IoError(platform::GetLastError());
}

// Progress goes through OnCardCopyProgress with this task as its context.
TaskError SDPackageFileTask::_Copy(const std::string& source, const std::string& destination)
{
    return InstCommon::CopyFileW(source, destination, &OnCardCopyProgress, this)
               ? TaskError::Success()
               : IoError(platform::GetLastError());
}

TaskError SDPackageFileTask::_Delete(const std::string& relative)
{
    // Never through a linked folder of the install folder, like every other removal here.
    if (common::file::RemoveFileBelow(m_installPath, relative))
    {
        return TaskError::Success();
    }
    // An already missing file or folder counts as deleted, so a repeated uninstall still succeeds.
    const std::uint32_t error = platform::GetLastError();
    if (error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND)
    {
        return TaskError::Success();
    }
    return IoError(error);
}

TaskError SDPackageFileTask::UninstallImpl()
{
    // Paths that are not safe are refused before the drive is touched.
    if (!HasSafePaths())
    {
        return IoError(platform::ERROR_INVALID_NAME);
    }
    const std::string target = GetTargetPath();
    // The change log is marked before the delete is tried, so it counts as a change even when the
    // delete fails.
    m_changes->MarkChanged();
    const TaskError error = _Delete(_RelativePath());
    // Success, including a file that was already gone, returns at once.
    if (!error.IsError())
    {
        return error;
    }
    // A link in the way is only logged: the file is not recorded as a leftover.
    if (static_cast<std::uint32_t>(error.code) == platform::ERROR_STOPPED_ON_SYMLINK)
    {
        LOG_ERROR(Channel(),
                  "%s lies behind a link in the install folder: the link is not followed, the file stays") %
            target;
    }
    else
    {
        LOG_ERROR(Channel(), "Could not delete %s: %d") % target % error.code;
        // Nothing claims the file any more: it goes once the drive lets it.
        m_changes->AddLeftover(target);
    }
    return error;
}
