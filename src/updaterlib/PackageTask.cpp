/*
 * Drives one package through the steps of a transaction by handing the work to its file tasks, one
 * file at a time. Each step method starts the first file task that has not reached that step and
 * then returns. The file task answers through OnFileTaskDone, which reschedules this task on the
 * transaction, and the next Execute picks the following file. When no file is left, the step is
 * reported to the transaction. The transaction chooses the step through SetStep before Execute.
 * Cancel, Revert, TakeBack, RestoreReplaced, ReleaseFiles and Reclaim bring the package's rows in
 * the package database back in line with what happened on the target.
 */
#include "updaterlib/PackageTask.h"

#include "libs/common/debug/Log.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageFileTask.h"
#include "updaterlib/PackageTransaction.h"
#include "updaterlib/PackageTransactionHost.h"
#include "updaterlib/ServiceEvents.h"

#include <algorithm>

namespace updaterlib
{

namespace channels = common::debug::channels;

PackageTask::PackageTask(const Package& package, PackageTransaction* transaction)
    : m_transaction(transaction), m_package(package), m_startStatus(package.status)
{
    // A package that an earlier run already prepared starts as checked, so the transaction goes
    // straight to its install step without fetching or checking again.
    if (m_package.status == kPackageStatusPrepared)
        m_state = kStateChecked;
}

PackageTask::~PackageTask()
{
    // The file tasks reach the transaction through this task while they go.
    m_fileTasks.clear();
}

uint64_t PackageTask::GetInstallTotal()
{
    // Only an install counts toward the install total and any other order gives 0, so the
    // transaction can sum over every task.
    return m_package.operation == kPackageOperationInstall ? m_package.size : 0;
}

uint64_t PackageTask::GetRemoveTotal()
{
    return m_package.operation == kPackageOperationRemove ? m_package.size : 0;
}

void PackageTask::AddFileTask(std::unique_ptr<PackageFileTask> fileTask)
{
    // AdoptLocalCopy runs before the task is stored, so the file task's state already tells what
    // is in the work folder when Download or Check first looks for unfinished files.
    if (m_package.operation == kPackageOperationInstall)
        fileTask->AdoptLocalCopy();
    m_fileTasks.push_back(std::move(fileTask));
}

uint64_t PackageTask::GetDownloadedBytes() const
{
    return _SumOverFiles(&PackageFileTask::GetDownloadProgress);
}

uint64_t PackageTask::GetCheckedBytes() const
{
    return _SumOverFiles(&PackageFileTask::GetCheckProgress);
}

bool PackageTask::Execute()
{
    // A cancel seen here ends the package for good: Fail without retry reports kDoneFailed, never
    // kDoneRetry.
    if (m_cancelled)
    {
        Fail(TaskError::Cancelled(), false);
        return false;
    }
    // The step's own result is not passed on. True only says that a step ran; false comes only for
    // kStepNone or an unknown step.
    switch (m_step)
    {
    case kStepDownload:
        Download();
        return true;
    case kStepCheck:
        Check();
        return true;
    case kStepInstall:
        Install();
        return true;
    case kStepUninstall:
        Uninstall();
        return true;
    default:
        return false;
    }
}

bool PackageTask::Download()
{
    // Only one file starts per call: the first file task not yet downloading starts and this
    // returns. Files that are downloading or further on are skipped, so a package of three files
    // takes four calls, and the last call finds nothing left and reports the step.
    for (const std::unique_ptr<PackageFileTask>& fileTask : m_fileTasks)
    {
        if (fileTask->GetState() < PackageFileTask::kStateDownloading)
        {
            // The cancel is checked before a new file starts and again at the end, so a cancelled
            // package stops at the next file boundary with its state back to kStateToDo.
            if (m_cancelled)
            {
                m_state = kStateToDo;
                Fail(TaskError::Cancelled(), false);
                return false;
            }
            return fileTask->Download();
        }
    }
    if (m_cancelled)
    {
        m_state = kStateToDo;
        Fail(TaskError::Cancelled(), false);
        return false;
    }
    m_state = kStateDownloaded;
    _ReportSuccess();
    return true;
}

bool PackageTask::Check()
{
    if (!m_cancelled)
    {
        for (const std::unique_ptr<PackageFileTask>& fileTask : m_fileTasks)
        {
            // The same one-file-per-call pattern as Download. When cancelled, no file starts and
            // the code falls through to the failure path below.
            if (fileTask->GetState() < PackageFileTask::kStateChecking)
                return fileTask->Check();
        }
    }
    // A file that went through its check without ending in kStateChecked fails the whole package.
    // An empty file list counts as all checked.
    const bool allChecked = std::all_of(m_fileTasks.begin(), m_fileTasks.end(),
                                        [](const std::unique_ptr<PackageFileTask>& fileTask)
                                        { return fileTask->GetState() == PackageFileTask::kStateChecked; });
    if (!allChecked || m_cancelled)
    {
        // The state falls back to downloaded. A retryable check failure asks for a retry only the
        // first time (see Fail), and the transaction then resets the package to kStateToDo and
        // downloads it again.
        m_state = kStateDownloaded;
        if (m_cancelled)
            Fail(TaskError::Cancelled(), false);
        else
            Fail(TaskError::Make(kTaskErrorCheck, kTaskCodeCheckFailed), true);
        return false;
    }
    m_state = kStateChecked;
    _ReportSuccess();
    return true;
}

bool PackageTask::Install()
{
    for (const std::unique_ptr<PackageFileTask>& fileTask : m_fileTasks)
    {
        // This step tests for kStateFinished rather than for a lower bound, so files are installed
        // in deque order until every one is finished.
        if (fileTask->GetState() != PackageFileTask::kStateFinished)
            return fileTask->Install();
    }
    m_state = kStateDone;
    _ReportSuccess();
    return true;
}

bool PackageTask::Uninstall()
{
    for (const std::unique_ptr<PackageFileTask>& fileTask : m_fileTasks)
    {
        if (fileTask->GetState() < PackageFileTask::kStateDownloading)
            return fileTask->Uninstall();
    }
    m_state = kStateDone;
    _ReportSuccess();
    return true;
}

bool PackageTask::Cancel()
{
    m_cancelled = true;
    // A finished package has nothing running and nothing to take back.
    if (m_state == kStateDone)
        return true;
    bool result = !m_fileTasks.empty();
    // result stands second in the && so that every file task's Cancel runs even after one returned
    // false. An empty list gives false.
    for (const std::unique_ptr<PackageFileTask>& fileTask : m_fileTasks)
        result = fileTask->Cancel() && result;
    // Revert runs while m_state still holds the state the package reached; only after it does the
    // state fall back to kStateToDo for a later run.
    Revert();
    m_state = kStateToDo;
    return result;
}

bool PackageTask::Revert()
{
    // A replaced package is settled by the transaction's end, once its new version is whole or not.
    if (IsReplaced())
        return true;
    const int32_t operation = m_package.operation;
    if (m_state == kStateDone)
    {
        if (operation == kPackageOperationRemove)
        {
            LOG_WARNING(channels::PackageTask, "Cannot revert delete task %s, it is already done.") %
                m_package.name;
        }
        return false;
    }
    if (m_released)
    {
        // Files may be gone already once the removal has begun: the package stays recorded as gone.
        if (m_step == kStepUninstall)
            return false;
        // Reclaim writes back the start status, the order and the installed file rows, and clears
        // m_released.
        Reclaim();
    }
    bool ok = false;
    if (operation == kPackageOperationInstall)
    {
        // Only an install has copies to undo. Every file task's _UndoInstall runs, and ok is true
        // only for a non-empty list where each undo succeeded. For a removal ok stays false, so
        // Revert returns true only for an install whose undos and both database writes succeeded.
        ok = !m_fileTasks.empty();
        for (const std::unique_ptr<PackageFileTask>& fileTask : m_fileTasks)
            ok = fileTask->_UndoInstall() && ok;
    }
    PackageDatabase* db = m_transaction->GetHost()->GetPackageDb();
    // The order is cleared first; its result only decides the return value, and only after the
    // status has been restored.
    const int operationResult =
        db != nullptr ? db->SetPackageOperation(m_package.id, kPackageOperationNone) : kDbNotOpen;
    if (operation == kPackageOperationRemove || operation == kPackageOperationInstall)
    {
        // The status the package had when the transaction began: what this run did not finish never
        // claims to be installed, nor to be gone.
        const int rc = db != nullptr ? db->SetPackageStatus(m_package.id, m_startStatus) : kDbNotOpen;
        if (rc != kDbOk)
            return false;
        m_package.status = m_startStatus;
    }
    else
    {
        LOG_WARNING(channels::PackageTask, "Unexpected order %d in transaction.") % operation;
    }
    return operationResult == kDbOk ? ok : false;
}

TaskError PackageTask::TakeBack()
{
    TaskError first;
    bool allKept = true;
    for (const std::unique_ptr<PackageFileTask>& fileTask : m_fileTasks)
    {
        // Every file task is taken back even after an error; only the first error is returned.
        const TaskError error = fileTask->TakeBack();
        if (error.IsError() && !first.IsError())
            first = error;
        // A package counts as kept only if every file's mode is kFileModeVerified afterwards.
        allKept = allKept && fileTask->GetPackageFile().mode == kFileModeVerified;
    }
    if (m_state == kStateDone)
        m_state = allKept ? kStateChecked : kStateToDo;
    // A package installed by this run no longer is; one whose files must be fetched again is not
    // prepared any more either.
    const bool wasInstalled = m_package.status == kPackageStatusInstalled;
    // Nothing is written when all files are kept and the record is not installed. Example: a
    // prepared package with one of three files no longer verified is written as
    // kPackageStatusAvailable with order none.
    if ((allKept || m_fileTasks.empty()) && !wasInstalled)
        return first;
    const int32_t status = allKept ? kPackageStatusPrepared : kPackageStatusAvailable;
    PackageDatabase* db = m_transaction->GetHost()->GetPackageDb();
    int rc = db != nullptr ? db->SetPackageStatus(m_package.id, status) : kDbNotOpen;
    // The order is cleared only after the status is stored. The record takes the new status only
    // when both writes succeeded, and a failed write becomes the returned error unless a file
    // error came first.
    if (rc == kDbOk)
        rc = db->SetPackageOperation(m_package.id, kPackageOperationNone);
    if (rc == kDbOk)
        m_package.status = status;
    else if (!first.IsError())
        first = db != nullptr ? db->FailureError(rc) : TaskError::Make(kTaskErrorDatabase, rc);
    return first;
}

bool PackageTask::RestoreReplaced()
{
    bool restored = true;
    for (const std::unique_ptr<PackageFileTask>& fileTask : m_fileTasks)
        restored = !fileTask->RestoreSetAside().IsError() && restored;
    if (!restored)
    {
        LOG_ERROR(channels::PackageTask,
                  "Package %s could not be put back whole; it stays recorded as removed until the target "
                  "is back") %
            m_package.name;
        return false;
    }
    if (Reclaim() != kDbOk)
        return false;
    PackageDatabase* db = m_transaction->GetHost()->GetPackageDb();
    if (db == nullptr || db->SetPackageOperation(m_package.id, kPackageOperationNone) != kDbOk)
        return false;
    m_package.operation = kPackageOperationNone;
    LOG_INFO(channels::PackageTask, "Package %s is in place again") % m_package.name;
    return true;
}

int PackageTask::ReleaseFiles()
{
    PackageDatabase* db = m_transaction->GetHost()->GetPackageDb();
    const int rc = db != nullptr ? db->ReleasePackageFiles(m_package.id) : kDbNotOpen;
    // m_released is set only when the release was stored, so only such a package is reclaimed by
    // Revert and _SettleTarget.
    if (rc == kDbOk)
        m_released = true;
    return rc;
}

int PackageTask::Reclaim()
{
    PackageDatabase* db = m_transaction->GetHost()->GetPackageDb();
    if (db == nullptr)
        return kDbNotOpen;
    // Status, order and each installed file row are written in that order, and the first failure
    // stops the rest. m_released then stays set, so a later Revert tries again.
    int rc = db->SetPackageStatus(m_package.id, m_startStatus);
    if (rc == kDbOk)
        rc = db->SetPackageOperation(m_package.id, m_package.operation);
    for (const PackageFile& file : m_package.files)
    {
        if (rc == kDbOk && file.mode == kFileModeInstalled)
            rc = db->SetFileInstalled(file.id);
    }
    if (rc != kDbOk)
    {
        LOG_ERROR(channels::PackageTask, "Cannot record package %s as installed again, result %d") %
            m_package.name % rc;
        return rc;
    }
    m_released = false;
    return kDbOk;
}

uint64_t PackageTask::GetInstallProgress()
{
    return m_package.operation == kPackageOperationInstall
               ? _SumOverFiles(&PackageFileTask::GetInstallProgress)
               : 0;
}

uint64_t PackageTask::GetRemoveProgress()
{
    return m_package.operation == kPackageOperationRemove ? _SumOverFiles(&PackageFileTask::GetRemoveProgress)
                                                          : 0;
}

void PackageTask::OnFileTaskDone(PackageFileTask* fileTask, int kind, const TaskError& error)
{
    switch (kind)
    {
    case kDoneSuccess:
        // A finished file reschedules the package at once, so the next Execute starts the
        // following file or reports the step.
        m_transaction->ScheduleTask(this, 0);
        break;
    case kDoneRetry:
    {
        // The failed file goes to the back of the deque, so the package's other files are tried
        // before it again.
        _MoveToEnd(fileTask);
        int32_t delay = 0;
        // The pause grows with the square of the file's failures: with a base of 500 ms the third
        // failure waits 3 × 3 × 500 = 4500 ms. Only the download step pauses, and a download error
        // with code 416 is retried at once. Other steps retry without delay.
        if (m_step == kStepDownload && !(error.category == kTaskErrorDownload && error.code == 416))
        {
            const int32_t failures = fileTask->GetFailureCount();
            delay = failures * failures * m_transaction->GetRetryDelayBaseMs();
        }
        LOG_WARNING(
            channels::PackageTask,
            "File %s of package %s has failed, because category %d code %d, but will be retried in %d ms.") %
            fileTask->GetTaskName() % m_package.name % error.category % error.code % delay;
        if (delay > 0)
        {
            // The user learns why nothing moves during the pause.
            auto* pending = new ProgressEvent(
                kProgressRetryPending, fileTask->GetPackageFile().GetPathBelowInstallFolder().c_str(),
                static_cast<uint64_t>(delay), static_cast<uint64_t>(error.code));
            pending->second = static_cast<uint64_t>(error.category);
            pending->fourth = static_cast<uint64_t>(fileTask->GetDownloadDetail());
            m_transaction->GetHost()->PublishStepProgress(pending);
        }
        // With a delay the transaction starts a retry timer; without one it starts an idle
        // stepper.
        m_transaction->ScheduleTask(this, delay);
        break;
    }
    case kDoneFailed:
        // A file that failed for good fails the package directly, without Fail, so the package's
        // failure count does not change.
        m_state = kStateFailed;
        m_error = error;
        m_transaction->OnPackageTaskDone(this, kDoneFailed, error);
        break;
    default:
        break;
    }
}

void PackageTask::OnFileProgress(ProgressEvent* event)
{
    // The running file's bytes so far, and every finished file's.
    event->first += event->kind == kProgressCheck ? GetCheckedBytes() : GetDownloadedBytes();
    event->third = m_package.size;
    // The transaction turns the event into figures for the whole run and publishes it; the event
    // passes on to it.
    m_transaction->ReportPrepareProgress(this, event);
}

void PackageTask::ResetForStart()
{
    for (const std::unique_ptr<PackageFileTask>& fileTask : m_fileTasks)
        fileTask->Reset();
    m_cancelled = false;
    // The start status is taken at every start, so Revert and TakeBack restore what the package
    // was when this run began. m_failureCount is not reset here.
    m_startStatus = m_package.status;
}

bool PackageTask::SetPackageStatus(int32_t status)
{
    PackageDatabase* db = m_transaction->GetHost()->GetPackageDb();
    const int rc = db != nullptr ? db->SetPackageStatus(m_package.id, status) : kDbNotOpen;
    // The record takes the new status even when the write fails, and the failure goes to the
    // transaction as final.
    m_package.status = status;
    if (rc != kDbOk)
    {
        LOG_ERROR(channels::PackageTask, "Cannot set status %d of package %s, result %d") % status %
            m_package.name % rc;
        Fail(db != nullptr ? db->FailureError(rc) : TaskError::Make(kTaskErrorDatabase, rc), false);
        return false;
    }
    return true;
}

void PackageTask::Fail(const TaskError& error, bool retry)
{
    m_error = error;
    int kind = kDoneFailed;
    if (retry)
    {
        // The count covers the task's whole life. The first retryable failure makes it 1 and asks
        // for a retry; the second makes it 2 and fails the package. A failure without retry leaves
        // the count alone.
        ++m_failureCount;
        kind = m_failureCount <= 1 ? kDoneRetry : kDoneFailed;
    }
    if (kind == kDoneFailed)
        m_state = kStateFailed;
    m_transaction->OnPackageTaskDone(this, kind, error);
}

void PackageTask::Refuse(const TaskError& error)
{
    LOG_ERROR(channels::PackageTask, "Package %s is left out of this run (category %d code %d)") %
        m_package.name % error.category % error.code;
    // Unlike Fail, nothing is reported to the transaction: the run goes on with the next package,
    // and only _EndSucceeded picks the failure up.
    SetFailed(error);
    PackageDatabase* db = m_transaction->GetHost()->GetPackageDb();
    if (db == nullptr || db->SetPackageOperation(m_package.id, kPackageOperationNone) != kDbOk)
        LOG_WARNING(channels::PackageTask, "Package %s stays ordered in the database") % m_package.name;
}

void PackageTask::SetFailed(const TaskError& error)
{
    m_state = kStateFailed;
    m_error = error;
}

void PackageTask::_ReportSuccess()
{
    m_error = TaskError::Success();
    // Success is reported with m_error cleared, so an error from an earlier try does not linger.
    m_transaction->OnPackageTaskDone(this, kDoneSuccess, m_error);
}

void PackageTask::_MoveToEnd(PackageFileTask* fileTask)
{
    // A pointer that is not in the deque is ignored.
    const auto it = std::find_if(m_fileTasks.begin(), m_fileTasks.end(),
                                 [fileTask](const std::unique_ptr<PackageFileTask>& entry)
                                 { return entry.get() == fileTask; });
    if (it == m_fileTasks.end())
        return;
    std::unique_ptr<PackageFileTask> moved = std::move(*it);
    m_fileTasks.erase(it);
    m_fileTasks.push_back(std::move(moved));
}

} // namespace updaterlib
