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

bool OnCardCopyProgress(const char* /*folder*/, std::uint64_t chunk, std::uint64_t /*copied*/,
                        std::uint64_t /*total*/, double /*extra*/, void* context)
{
    return static_cast<WizardPackageFileTask*>(context)->OnCopyProgress(chunk);
}

common::string::BasicStringRef Ref(const std::string& text)
{
    return common::string::BasicStringRef(text.data(), text.size());
}

TaskError IoError(std::uint32_t code)
{
    return TaskError::Make(updaterlib::kTaskErrorIo,
                           static_cast<std::int32_t>(code != 0 ? code : platform::ERROR_GEN_FAILURE));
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

TaskError SDPackageFileTask::InstallImpl()
{
    std::string source;
    if (const TaskError error = _FindInstallSource(source); error.IsError())
    {
        return error;
    }
    const std::string target = GetTargetPath();
    if (m_file.mode == updaterlib::kFileModeInstalled &&
        platform::GetFileAttributes(target) != platform::INVALID_FILE_ATTRIBUTES)
    {
        return TaskError::Success();
    }
    m_changes->MarkChanged();
    const std::string partial = target + kPartialSuffix;
    if (!InstCommon::CopyFileW(source, partial, &OnCardCopyProgress, this) ||
        !common::file::Move(common::string::BasicStringRef(target.data(), target.size()),
                            common::string::BasicStringRef(partial.data(), partial.size())))
    {
        const std::uint32_t error = platform::GetLastError();
        LOG_ERROR(Channel(), "Could not copy %s to %s: %u") % source % target % error;
        m_changes->AddLeftover(partial);
        return IoError(error);
    }
    m_changes->RemoveLeftover(partial);
    _NoteWroteTarget();
    _KeepLocalCopy(source);
    return TaskError::Success();
}

TaskError SDPackageFileTask::_MoveIfPresent(const std::string& from, const std::string& to)
{
    m_changes->MarkChanged();
    if (platform::GetFileAttributes(from) != platform::INVALID_FILE_ATTRIBUTES &&
        !common::file::Move(Ref(to), Ref(from)))
    {
        const std::uint32_t error = platform::GetLastError();
        LOG_ERROR(Channel(), "Could not put %s in place of %s: %u") % from % to % error;
        return IoError(error);
    }
    return TaskError::Success();
}

TaskError SDPackageFileTask::SetAsideImpl()
{
    if (!HasSafePaths())
    {
        return IoError(platform::ERROR_INVALID_NAME);
    }
    return _MoveIfPresent(GetTargetPath(), _AsidePath());
}

TaskError SDPackageFileTask::RestoreImpl()
{
    return _MoveIfPresent(_AsidePath(), GetTargetPath());
}

TaskError SDPackageFileTask::DropAsideImpl()
{
    // Never through a linked folder of the install folder, like every other removal here.
    if (common::file::RemoveFileBelow(m_installPath,
                                      JoinPath({}, m_file.targetDir, m_file.filePath, '/') + kAsideSuffix))
    {
        return TaskError::Success();
    }
    const std::uint32_t error = platform::GetLastError();
    if (error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND)
    {
        return TaskError::Success();
    }
    return IoError(error);
}

TaskError SDPackageFileTask::UninstallImpl()
{
    if (!HasSafePaths())
    {
        return IoError(platform::ERROR_INVALID_NAME);
    }
    const std::string target = GetTargetPath();
    m_changes->MarkChanged();
    // Never through a linked folder of the install folder: what it points to is not ours to delete.
    if (common::file::RemoveFileBelow(m_installPath, JoinPath({}, m_file.targetDir, m_file.filePath, '/')))
    {
        return TaskError::Success();
    }
    const std::uint32_t error = platform::GetLastError();
    if (error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND)
    {
        return TaskError::Success();
    }
    if (error == platform::ERROR_STOPPED_ON_SYMLINK)
    {
        LOG_ERROR(Channel(),
                  "%s lies behind a link in the install folder: the link is not followed, the file stays") %
            target;
    }
    else
    {
        LOG_ERROR(Channel(), "Could not delete %s: %u") % target % error;
        // Nothing claims the file any more: it goes once the drive lets it.
        m_changes->AddLeftover(target);
    }
    return IoError(error);
}
