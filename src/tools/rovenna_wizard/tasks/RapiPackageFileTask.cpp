#include "tools/rovenna_wizard/tasks/RapiPackageFileTask.h"

#include "libs/common/debug/Log.h"
#include "libs/platform/Rapi.h"
#include "libs/platform/WindowsError.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"
#include "tools/rovenna_wizard/tasks/DeviceError.h"

#include <utility>

using updaterlib::TaskError;

namespace
{

bool OnDeviceCopyProgress(const char16_t* /*folder*/, std::uint64_t chunk, std::uint64_t /*done*/,
                          std::uint64_t /*total*/, std::uint64_t /*reserved*/, void* context)
{
    return static_cast<WizardPackageFileTask*>(context)->OnCopyProgress(chunk);
}

TaskError IoError(std::uint32_t code)
{
    return TaskError::Make(updaterlib::kTaskErrorIo, static_cast<std::int32_t>(code));
}

bool IsMissing(std::uint32_t error)
{
    return error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND;
}

} // namespace

RapiPackageFileTask::RapiPackageFileTask(updaterlib::PackageTask* owner, const updaterlib::PackageFile& file,
                                         std::string workDir, std::string installPath,
                                         std::shared_ptr<RapiConnector> connector,
                                         std::shared_ptr<TargetChangeLog> changes)
    : WizardPackageFileTask(owner, file, std::move(workDir), std::move(installPath), std::move(changes)),
      m_connector(std::move(connector))
{
}

RapiPackageFileTask::~RapiPackageFileTask() = default;

common::debug::LogChannel& RapiPackageFileTask::Channel() const
{
    return common::debug::channels::RapiPackageFileTask;
}

TaskError RapiPackageFileTask::InstallImpl()
{
    std::string source;
    if (const TaskError error = _FindInstallSource(source); error.IsError())
    {
        return error;
    }
    if (!m_connector || !m_connector->IsConnected())
    {
        LOG_ERROR(Channel(), "Cannot install %s: the device is not connected") % GetTaskName();
        return IoError(platform::ERROR_DEVICE_NOT_CONNECTED);
    }
    const std::string target = GetTargetPath();
    if (m_file.mode == updaterlib::kFileModeInstalled &&
        m_connector->GetFileAttributes(target) != platform::rapi::INVALID_FILE_ATTRIBUTES)
    {
        return TaskError::Success();
    }
    m_changes->MarkChanged();
    // Without a rename on the device the file can only be copied under its own name.
    const std::string copy = RapiConnector::CanMoveFiles() ? target + kPartialSuffix : target;
    const int result = m_connector->CopyFileToDevice(source, copy, &OnDeviceCopyProgress, this);
    if (result != RapiConnector::kCopied)
    {
        const std::uint32_t error = DeviceCopyError(result);
        LOG_ERROR(Channel(), "Could not copy %s to %s on the device: result %d, error %u") % source % copy %
            result % error;
        m_changes->AddLeftover(copy);
        return IoError(error);
    }
    if (copy != target && !m_connector->ReplaceFile(copy, target))
    {
        const std::uint32_t error = LastDeviceError();
        LOG_ERROR(Channel(), "Could not put %s in place of %s on the device: %u") % copy % target % error;
        m_changes->AddLeftover(copy);
        return IoError(error);
    }
    m_changes->RemoveLeftover(copy);
    _NoteWroteTarget();
    _KeepLocalCopy(source);
    return TaskError::Success();
}

bool RapiPackageFileTask::_Connected(std::uint32_t& error) const
{
    error = platform::ERROR_DEVICE_NOT_CONNECTED;
    return m_connector && m_connector->IsConnected();
}

TaskError RapiPackageFileTask::_MoveIfPresent(const std::string& from, const std::string& to)
{
    std::uint32_t error = 0;
    if (!_Connected(error))
    {
        return IoError(error);
    }
    m_changes->MarkChanged();
    if (m_connector->GetFileAttributes(from) == platform::rapi::INVALID_FILE_ATTRIBUTES)
    {
        error = LastDeviceError();
        return IsMissing(error) ? TaskError::Success() : IoError(error);
    }
    if (!m_connector->ReplaceFile(from, to))
    {
        error = LastDeviceError();
        LOG_ERROR(Channel(), "Could not put %s in place of %s on the device: %u") % from % to % error;
        return IoError(error);
    }
    return TaskError::Success();
}

TaskError RapiPackageFileTask::SetAsideImpl()
{
    if (!HasSafePaths())
    {
        return IoError(platform::ERROR_INVALID_NAME);
    }
    if (!RapiConnector::CanMoveFiles())
    {
        LOG_WARNING(Channel(), "The device cannot rename files: %s is deleted, not kept aside") %
            GetTaskName();
        return UninstallImpl();
    }
    return _MoveIfPresent(GetTargetPath(), _AsidePath());
}

TaskError RapiPackageFileTask::RestoreImpl()
{
    return _MoveIfPresent(_AsidePath(), GetTargetPath());
}

TaskError RapiPackageFileTask::DropAsideImpl()
{
    std::uint32_t error = 0;
    if (!_Connected(error))
    {
        return IoError(error);
    }
    const std::string aside = _AsidePath();
    m_connector->SetFileAttributes(aside, platform::rapi::FILE_ATTRIBUTE_NORMAL);
    if (m_connector->DeleteFile(aside))
    {
        return TaskError::Success();
    }
    error = LastDeviceError();
    return IsMissing(error) ? TaskError::Success() : IoError(error);
}

TaskError RapiPackageFileTask::UninstallImpl()
{
    if (!HasSafePaths())
    {
        return IoError(platform::ERROR_INVALID_NAME);
    }
    if (!m_connector || !m_connector->IsConnected())
    {
        LOG_ERROR(Channel(), "Cannot remove %s: the device is not connected") % GetTaskName();
        return IoError(platform::ERROR_DEVICE_NOT_CONNECTED);
    }
    const std::string target = GetTargetPath();
    m_changes->MarkChanged();
    m_connector->SetFileAttributes(target, platform::rapi::FILE_ATTRIBUTE_NORMAL);
    if (m_connector->DeleteFile(target))
    {
        return TaskError::Success();
    }
    const std::uint32_t error = LastDeviceError();
    // A file that is gone already is removed as far as the package is concerned.
    if (IsMissing(error))
    {
        LOG_INFO(Channel(), "%s was not on the device any more") % target;
        return TaskError::Success();
    }
    LOG_ERROR(Channel(), "Could not delete %s on the device: %u") % target % error;
    // Nothing claims the file any more: it goes once the device is back.
    m_changes->AddLeftover(target);
    return IoError(error);
}
