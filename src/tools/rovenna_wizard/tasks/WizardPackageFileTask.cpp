/*
 * Implements the shared install and keep-aside steps of the wizard's file tasks over the five
 * single operations a concrete target supplies: ready check, probe, rename, copy and delete.
 * InstallImpl first finds the source in the work folder, then probes the target. It keeps aside
 * any file in the way, copies under the run's partial name and renames that into place. Every step
 * that may touch the target marks the shared change log first. Leftover partial names are added to
 * the log on failure and removed on success. Progress is counted atomically and posted to the
 * service thread, guarded by a weak pointer to the task.
 */
#include "tools/rovenna_wizard/tasks/WizardPackageFileTask.h"

#include "libs/common/debug/Log.h"
#include "libs/common/eventloop/AsyncCallLoopSource.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/thread/Thread.h"
#include "libs/platform/Tick.h"
#include "libs/platform/WindowsError.h"
#include "updaterlib/PackageTransactionHost.h"

#include <utility>

using common::string::BasicStringRef;
using updaterlib::TaskError;

namespace
{

BasicStringRef Ref(const std::string& text)
{
    return BasicStringRef(text.data(), text.size());
}

bool EndsInSeparator(const std::string& path)
{
    // Both '/' and '\\' count, whatever separator the caller joins with.
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

} // namespace

WizardPackageFileTask::WizardPackageFileTask(updaterlib::PackageTask* owner,
                                             const updaterlib::PackageFile& file, std::string workDir,
                                             std::string installPath,
                                             std::shared_ptr<TargetChangeLog> changes)
    : PackageFileTask(owner, file), m_workDir(std::move(workDir)), m_installPath(std::move(installPath)),
      m_changes(std::move(changes))
{
}

WizardPackageFileTask::~WizardPackageFileTask() = default;

std::uint64_t WizardPackageFileTask::GetInstallProgress()
{
    // Relaxed order is enough: the value is only a counter, read from other threads for display.
    return m_bytesCopied.load(std::memory_order_relaxed);
}

std::uint64_t WizardPackageFileTask::GetRemoveProgress()
{
    return 0;
}

bool WizardPackageFileTask::OnCopyProgress(std::uint64_t chunk)
{
    // A cancelled chunk is not counted, and returning false tells the copier to stop.
    if (IsCancelled())
    {
        return false;
    }
    m_bytesCopied.fetch_add(chunk, std::memory_order_relaxed);
    const std::uint32_t now = platform::GetTickCount();
    // Unsigned difference: the first notice comes with the first chunk unless the clock has just
    // started, and a wrapped clock still measures the time since the last notice.
    if (now - m_lastNoticeTick > kProgressIntervalMs)
    {
        // Example: last notice at tick 1000, now 1151: 151 > 150, so a notice goes out; at 1150 it
        // waits.
        m_lastNoticeTick = now;
        _NotifyService();
    }
    return true;
}

void WizardPackageFileTask::_NotifyService()
{
    updaterlib::PackageTransactionHost* host = GetHost();
    updaterlib::PackageTransaction* transaction = GetTransaction();
    common::thread::Thread* thread = host->GetServiceThread();
    // Without a service thread the notice is given at once on the copying thread.
    if (thread == nullptr)
    {
        host->NotifyProgress(transaction);
        return;
    }
    // The task lives on the service thread and dies there, so the check in the queued call is safe.
    thread->GetAsyncCallSource()->Post(
        [alive = std::weak_ptr<int>(m_alive), host, transaction]
        {
            if (!alive.expired())
            {
                host->NotifyProgress(transaction);
            }
        });
}

std::string WizardPackageFileTask::JoinPath(const std::string& base, const std::string& folder,
                                            const std::string& name, char separator)
{
    std::string path = base;
    for (const std::string* part : {&folder, &name})
    {
        if (part->empty())
        {
            continue;
        }
        // Example: ("C:\\app\\", "bin", "a.dll", '\\') gives "C:\\app\\bin\\a.dll"; an empty base
        // adds no leading separator, so ("", "d", "f", '/') gives "d/f".
        if (!path.empty() && !EndsInSeparator(path))
        {
            path += separator;
        }
        path += *part;
    }
    return path;
}

std::string WizardPackageFileTask::GetLocalFinalPath() const
{
    // The work folder always uses '/', whatever the target's separator.
    return JoinPath(m_workDir, m_file.targetDir, m_file.filePath, '/');
}

std::string WizardPackageFileTask::GetTargetPath() const
{
    return JoinPath(m_installPath, m_file.targetDir, m_file.filePath, TargetSeparator());
}

TaskError WizardPackageFileTask::_FindInstallSource(std::string& source) const
{
    if (m_file.mode != updaterlib::kFileModeVerified && m_file.mode != updaterlib::kFileModeInstalled)
    {
        LOG_ERROR(Channel(),
                  "Database state is not consistent, package intended to be installed constains files not "
                  "prepared for installation!");
        return TaskError::Make(updaterlib::kTaskErrorOther, 0);
    }
    if (!HasSafePaths())
    {
        LOG_ERROR(Channel(), "Refusing to install '%s' into '%s': the path leaves the install folder") %
            m_file.filePath % m_file.targetDir;
        return TaskError::Make(updaterlib::kTaskErrorIo,
                               static_cast<std::int32_t>(platform::ERROR_INVALID_NAME));
    }
    const std::string downloaded = GetDownloadedPath();
    // The fresh download is preferred to the kept copy when both exist.
    if (common::file::Exists(Ref(downloaded)))
    {
        source = downloaded;
        return TaskError::Success();
    }
    // A file recorded as installed whose copy on the target went missing is copied again from the
    // work folder, where the install left it.
    const std::string local = GetLocalFinalPath();
    // Only a file already recorded as installed may fall back to the work folder's copy; a merely
    // verified one must still have its download.
    if (m_file.mode == updaterlib::kFileModeInstalled && common::file::Exists(Ref(local)))
    {
        source = local;
        return TaskError::Success();
    }
    LOG_ERROR(Channel(), "Trying to install non-existent file %s") % downloaded;
    return TaskError::Make(updaterlib::kTaskErrorOther, 0);
}

TaskError WizardPackageFileTask::InstallImpl()
{
    std::string source;
    if (const TaskError error = _FindInstallSource(source); error.IsError())
    {
        return error;
    }
    if (const TaskError error = _Ready(); error.IsError())
    {
        LOG_ERROR(Channel(), "Cannot install %s: the target is not ready") % GetTaskName();
        return error;
    }
    const std::string target = GetTargetPath();
    // The source is found before the target is touched, so a missing download changes nothing
    // there.
    const TargetEntry there = _Probe(target);
    if (there == TargetEntry::Unreachable)
    {
        return IoError(platform::GetLastError());
    }
    // An installed file that is still on the target is left as it is, without marking a change.
    if (m_file.mode == updaterlib::kFileModeInstalled && there == TargetEntry::File)
    {
        return TaskError::Success();
    }
    // Refused before MarkChanged, so a folder in the way leaves nothing to bring in line.
    if (there == TargetEntry::Folder)
    {
        LOG_ERROR(Channel(), "A folder stands where %s goes; it stays") % target;
        return IoError(platform::ERROR_ALREADY_EXISTS);
    }
    // Marked before the first rename or copy, so even a step that fails midway gets the package
    // database brought in line.
    m_changes->MarkChanged();
    if (there == TargetEntry::File)
    {
        // No package owns the file (one that another package owns has been refused before): it is the
        // user's, and comes back unless this package is installed.
        if (!_CanRename())
        {
            LOG_ERROR(Channel(), "%s is there already and cannot be kept aside; it stays") % target;
            return IoError(platform::ERROR_FILE_EXISTS);
        }
        // The file must be out of the way first, because _Rename never replaces an existing
        // destination.
        if (const TaskError error = _Rename(target, _AsidePath()); error.IsError())
        {
            LOG_ERROR(Channel(), "Could not keep %s aside: %d") % target % error.code;
            return error;
        }
        _NoteSetAside();
        LOG_INFO(Channel(), "%s belongs to no package: kept aside until its package is installed") % target;
    }
    // A target that cannot rename gets the file written straight over its final path.
    const std::string copy = _CanRename() ? m_changes->PartialName(target) : target;
    TaskError error = _Copy(source, copy);
    if (!error.IsError() && copy != target)
    {
        // The copy is whole at this point, so only the rename remains; if it fails, the partial
        // file stays behind under its own name.
        error = _Rename(copy, target);
    }
    if (error.IsError())
    {
        LOG_ERROR(Channel(), "Could not copy %s to %s: %d") % source % target % error.code;
        // The leftover is the name actually written, which is the target path itself when no
        // partial name was used.
        m_changes->AddLeftover(copy);
        return error;
    }
    // Within one run the partial name of a path never changes, so a retry that succeeds clears the
    // leftover the earlier failure recorded.
    m_changes->RemoveLeftover(copy);
    _NoteWroteTarget();
    // Done last: if the copy had failed, the download would stay where a later attempt looks for
    // it.
    _KeepLocalCopy(source);
    return TaskError::Success();
}

TaskError WizardPackageFileTask::_MoveIfPresent(const std::string& from, const std::string& to)
{
    if (const TaskError error = _Ready(); error.IsError())
    {
        return error;
    }
    // Marked even when nothing turns out to be there, since a move may fail after touching the
    // target.
    m_changes->MarkChanged();
    switch (_Probe(from))
    {
    // Nothing at the source is success, e.g. restoring a file that was never kept aside.
    case TargetEntry::Missing:
        return TaskError::Success();
    case TargetEntry::Unreachable:
        return IoError(platform::GetLastError());
    // A folder is never moved.
    case TargetEntry::Folder:
        return IoError(platform::ERROR_ACCESS_DENIED);
    case TargetEntry::File:
        break;
    }
    const TaskError error = _Rename(from, to);
    if (error.IsError())
    {
        LOG_ERROR(Channel(), "Could not put %s in place of %s: %d") % from % to % error.code;
    }
    return error;
}

TaskError WizardPackageFileTask::SetAsideImpl()
{
    if (!HasSafePaths())
    {
        return IoError(platform::ERROR_INVALID_NAME);
    }
    // Without renames there is no aside name to use, so the file is removed instead.
    if (!_CanRename())
    {
        LOG_WARNING(Channel(), "The target cannot rename files: %s is deleted, not kept aside") %
            GetTaskName();
        return UninstallImpl();
    }
    return _MoveIfPresent(GetTargetPath(), _AsidePath());
}

TaskError WizardPackageFileTask::RestoreImpl()
{
    // The same two paths as SetAsideImpl, swapped.
    return _MoveIfPresent(_AsidePath(), GetTargetPath());
}

TaskError WizardPackageFileTask::DropAsideImpl()
{
    if (const TaskError error = _Ready(); error.IsError())
    {
        return error;
    }
    // The same aside name as _AsidePath, but built from the relative '/' path that _Delete takes.
    return _Delete(m_changes->AsideName(_RelativePath()));
}

TaskError WizardPackageFileTask::TakeBackImpl(bool& downloadKept)
{
    const TaskError removed = UninstallImpl();
    const std::string local = GetLocalFinalPath();
    const std::string downloaded = GetDownloadedPath();
    // The move back from the work folder's copy is tried only when no download is there; the
    // removal's own result is returned either way.
    downloadKept = common::file::Exists(Ref(downloaded)) ||
                   (common::file::Exists(Ref(local)) && common::file::Move(Ref(downloaded), Ref(local)));
    return removed;
}

TaskError WizardPackageFileTask::IoError(std::uint32_t code)
{
    // Example: an Unreachable probe followed by a last error of 0 still yields a nonzero code,
    // ERROR_GEN_FAILURE.
    return TaskError::Make(updaterlib::kTaskErrorIo,
                           static_cast<std::int32_t>(code != 0 ? code : platform::ERROR_GEN_FAILURE));
}

std::string WizardPackageFileTask::_RelativePath() const
{
    // An empty base joins without a leading separator, giving "targetDir/filePath".
    return JoinPath({}, m_file.targetDir, m_file.filePath, '/');
}

void WizardPackageFileTask::_KeepLocalCopy(const std::string& source) const
{
    const std::string local = GetLocalFinalPath();
    // The source was the kept copy itself, so there is nothing to move.
    if (source == local)
    {
        return;
    }
    if (!common::file::Move(Ref(local), Ref(source)))
    {
        LOG_WARNING(Channel(), "Could not move file from %s to %s: %u") % source % local %
            platform::GetLastError();
    }
}
