/*
 * Carries out a package file's steps on a device reached through a shared RapiConnector: checking
 * the connection, probing a path, renaming, copying with progress and deleting. Each step turns
 * the connector's failure into an IoError that carries the device's last error code, and a file or
 * path that is not found counts as already gone. UninstallImpl checks the paths and the
 * connection, marks the change log, deletes the file, and records it as a leftover when the delete
 * fails.
 */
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

// Adapts the connector's progress callback to the task: context is the task that _Copy passes to
// CopyFileToDevice, only the chunk size is forwarded, and OnCopyProgress's answer is handed back
// to the connector.
bool OnDeviceCopyProgress(const char16_t* /*folder*/, std::uint64_t chunk, std::uint64_t /*done*/,
                          std::uint64_t /*total*/, std::uint64_t /*reserved*/, void* context)
{
    return static_cast<WizardPackageFileTask*>(context)->OnCopyProgress(chunk);
}

// Both codes mean nothing lies at the path, so callers treat them as absence and not as an
// unreachable device.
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

TaskError RapiPackageFileTask::_Ready() const
{
    // A null connector counts as not connected too.
    return m_connector && m_connector->IsConnected() ? TaskError::Success()
                                                     : IoError(platform::ERROR_DEVICE_NOT_CONNECTED);
}

WizardPackageFileTask::TargetEntry RapiPackageFileTask::_Probe(const std::string& path) const
{
    const std::uint32_t attributes = m_connector->GetFileAttributes(path);
    if (attributes != platform::rapi::INVALID_FILE_ATTRIBUTES)
    {
        return (attributes & platform::rapi::FILE_ATTRIBUTE_DIRECTORY) != 0 ? TargetEntry::Folder
                                                                            : TargetEntry::File;
    }
    const std::uint32_t error = LastDeviceError();
    // The device's code is also set through platform::SetLastError, so a caller reading the last
    // error after an Unreachable answer sees the device's reason.
    platform::SetLastError(error);
    // Any other error, such as a lost link, gives Unreachable and not Missing, so a file is not
    // taken as absent when the device could not be asked.
    return IsMissing(error) ? TargetEntry::Missing : TargetEntry::Unreachable;
}

bool RapiPackageFileTask::_CanRename() const
{
    return RapiConnector::CanMoveFiles();
}

TaskError RapiPackageFileTask::_Rename(const std::string& from, const std::string& to)
{
    return m_connector->MoveFile(from, to) ? TaskError::Success() : IoError(LastDeviceError());
}

TaskError RapiPackageFileTask::_Copy(const std::string& source, const std::string& destination)
{
    const int result = m_connector->CopyFileToDevice(source, destination, &OnDeviceCopyProgress, this);
    // Any result other than kCopied is turned into an error code by DeviceCopyError.
    return result == RapiConnector::kCopied ? TaskError::Success() : IoError(DeviceCopyError(result));
}

TaskError RapiPackageFileTask::_Delete(const std::string& relative)
{
    const std::string path = JoinPath(m_installPath, {}, relative, '\\');
    // Clears attributes such as read-only, which could keep DeleteFile from removing the file;
    // this call's result is not checked, and DeleteFile's outcome decides.
    m_connector->SetFileAttributes(path, platform::rapi::FILE_ATTRIBUTE_NORMAL);
    if (m_connector->DeleteFile(path))
    {
        return TaskError::Success();
    }
    const std::uint32_t error = LastDeviceError();
    // Deleting a file that is already gone succeeds, so a repeated uninstall does not fail on it.
    return IsMissing(error) ? TaskError::Success() : IoError(error);
}

TaskError RapiPackageFileTask::UninstallImpl()
{
    if (!HasSafePaths())
    {
        return IoError(platform::ERROR_INVALID_NAME);
    }
    if (const TaskError error = _Ready(); error.IsError())
    {
        LOG_ERROR(Channel(), "Cannot remove %s: the device is not connected") % GetTaskName();
        return error;
    }
    const std::string target = GetTargetPath();
    // The change is marked before the delete, so the log records it even when the delete fails.
    m_changes->MarkChanged();
    const TaskError error = _Delete(_RelativePath());
    if (error.IsError())
    {
        LOG_ERROR(Channel(), "Could not delete %s on the device: %d") % target % error.code;
        // Nothing claims the file any more: it goes once the device is back.
        m_changes->AddLeftover(target);
    }
    return error;
}
