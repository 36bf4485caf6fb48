/*
 * Installs, sets aside, restores and removes one package file that is already present in the work
 * folder, entirely by renaming and deleting files. A file waiting to be installed lives at its
 * final path with a '~' appended. Install renames it onto the final path, and TakeBack renames it
 * back. SetAside, Restore and DropAside move an existing file to the aside name, bring it back or
 * delete it. Every path is built from the host's work folder plus the file's target folder and
 * file path.
 */
#include "updaterlib/LocalPackageFileTask.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/file/Path.h"
#include "libs/platform/WindowsError.h"
#include "updaterlib/PackageState.h"
#include "updaterlib/PackageTask.h"
#include "updaterlib/PackageTransactionHost.h"

namespace updaterlib
{

namespace channels = common::debug::channels;
using common::string::BasicStringRef;

namespace
{

BasicStringRef Ref(const std::string& text)
{
    return BasicStringRef(text.data(), text.size());
}

TaskError LastIoError()
{
    return TaskError::Make(kTaskErrorIo, static_cast<int32_t>(platform::GetLastError()));
}

} // namespace

LocalPackageFileTask::LocalPackageFileTask(PackageTask* owner, const PackageFile& file)
    : PackageFileTask(owner, file)
{
}

LocalPackageFileTask::~LocalPackageFileTask() = default;

// A file counts as one unit of progress: 1 once the task is finished, 0 before.
uint64_t LocalPackageFileTask::GetInstallProgress()
{
    return GetState() == kStateFinished ? 1 : 0;
}

uint64_t LocalPackageFileTask::GetRemoveProgress()
{
    return GetState() == kStateFinished ? 1 : 0;
}

// Joins the parts with '/' and skips empty parts. For example, work folder "w/", target folder ""
// and file path "a.dat" give "w/a.dat", with no doubled separator.
std::string LocalPackageFileTask::_GetFinalPath() const
{
    std::string path = GetHost()->GetWorkFolder();
    for (const std::string* component : {&m_file.targetDir, &m_file.filePath})
    {
        if (component->empty())
            continue;
        if (!path.empty() && !common::file::IsSeparator(path.back()))
            path += '/';
        path += *component;
    }
    return path;
}

std::string LocalPackageFileTask::_GetTargetPath() const
{
    std::string path = _GetFinalPath();
    // While the package is preparing or prepared, its file still carries the '~' suffix, so
    // removal has to target that name.
    const int32_t status = GetOwner()->GetPackage().status;
    if (status == kPackageStatusPreparing || status == kPackageStatusPrepared)
        path += '~';
    return path;
}

TaskError LocalPackageFileTask::InstallImpl()
{
    // An already installed file needs no rename. Only a verified file may be moved into place.
    if (m_file.mode == kFileModeInstalled)
        return TaskError::Success();
    if (m_file.mode != kFileModeVerified)
    {
        LOG_ERROR(channels::LocalPackageFileTask,
                  "Database state is not consistent, package intended to be installed "
                  "constains files not prepared for installation!");
        return TaskError::Make(kTaskErrorOther, 0);
    }
    if (!HasSafePaths())
        return TaskError::Make(kTaskErrorIo, static_cast<int32_t>(platform::ERROR_INVALID_NAME));
    const std::string finalPath = _GetFinalPath();
    // Move takes the destination first: the '~' copy becomes the final file.
    if (!common::file::Move(Ref(finalPath), Ref(finalPath + "~")))
    {
        // The platform error is read before logging, so the log call cannot replace it.
        const TaskError error = LastIoError();
        LOG_ERROR(channels::LocalPackageFileTask, "Installation failed, file path: %s") % finalPath;
        return error;
    }
    _NoteWroteTarget();
    return TaskError::Success();
}

TaskError LocalPackageFileTask::SetAsideImpl()
{
    if (!HasSafePaths())
        return TaskError::Make(kTaskErrorIo, static_cast<int32_t>(platform::ERROR_INVALID_NAME));
    const std::string path = _GetFinalPath();
    // Only an existing file is moved aside, so a missing file is not an error.
    if (common::file::Exists(Ref(path)) && !common::file::Move(Ref(path + kAsideSuffix), Ref(path)))
        return LastIoError();
    return TaskError::Success();
}

TaskError LocalPackageFileTask::RestoreImpl()
{
    const std::string path = _GetFinalPath();
    const std::string kept = path + kAsideSuffix;
    // The aside copy is moved back over the final path only if it exists.
    if (common::file::Exists(Ref(kept)) && !common::file::Move(Ref(path), Ref(kept)))
        return LastIoError();
    return TaskError::Success();
}

TaskError LocalPackageFileTask::DropAsideImpl()
{
    const std::string kept = _GetFinalPath() + kAsideSuffix;
    if (common::file::Exists(Ref(kept)) && !common::file::RemoveFile(Ref(kept)))
        return LastIoError();
    return TaskError::Success();
}

// downloadKept reports whether a final file existed and was renamed back to its '~' name. A
// missing final file succeeds with false.
TaskError LocalPackageFileTask::TakeBackImpl(bool& downloadKept)
{
    const std::string path = _GetFinalPath();
    downloadKept = false;
    if (!common::file::Exists(Ref(path)))
        return TaskError::Success();
    if (!common::file::Move(Ref(path + "~"), Ref(path)))
        return LastIoError();
    downloadKept = true;
    return TaskError::Success();
}

// Deletes the current on-disk name, with the '~' suffix while the package is being prepared; a
// file that is already gone counts as success.
TaskError LocalPackageFileTask::UninstallImpl()
{
    if (!HasSafePaths())
        return TaskError::Make(kTaskErrorIo, static_cast<int32_t>(platform::ERROR_INVALID_NAME));
    const std::string path = _GetTargetPath();
    if (common::file::Exists(Ref(path)) && !common::file::RemoveFile(Ref(path)))
        return LastIoError();
    return TaskError::Success();
}

} // namespace updaterlib
