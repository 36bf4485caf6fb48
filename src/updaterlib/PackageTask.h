#pragma once

#include "libs/common/eventloop/ListenerBase.h"
#include "updaterlib/Package.h"
#include "updaterlib/TaskError.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

namespace updaterlib
{

class PackageFileTask;
class PackageTransaction;
class ProgressEvent;

// Carries one package through the steps of a transaction (download, check, install or uninstall) by
// driving the file tasks of its files one after the other, one file per turn of the service thread's
// loop. A failed file is retried after a pause; every finished step goes to the transaction. Owned by
// the transaction; owns its file tasks. Service thread only.
class PackageTask : public common::eventloop::ListenerBase
{
public:
    enum Step : int32_t
    {
        kStepNone = 0,
        kStepDownload = 1,
        kStepCheck = 2,
        kStepInstall = 3,
        kStepUninstall = 4
    };

    enum State : int32_t
    {
        kStateToDo = 0,
        kStateDownloaded = 2,
        kStateChecked = 4,
        kStateDone = 9,
        kStateFailed = 10
    };

    // Reports to the transaction.
    static constexpr int kDoneSuccess = 0;
    static constexpr int kDoneRetry = 1;
    static constexpr int kDoneFailed = 2;

    PackageTask(const Package& package, PackageTransaction* transaction);
    ~PackageTask() override;

    // The work of the package in the unit of its file tasks' progress: bytes by default.
    virtual uint64_t GetInstallTotal();
    virtual uint64_t GetRemoveTotal();

    // Appends the file task; a file of a package being installed takes over what an earlier
    // preparation left in the work folder, which then counts as fetched or checked.
    void AddFileTask(std::unique_ptr<PackageFileTask> fileTask);

    // Runs the current step; called by the transaction, the idle stepper and the retry timers.
    bool Execute();
    bool Download();
    bool Check();
    bool Install();
    bool Uninstall();

    // Stops the running step and reverts the package; true when every file task took the cancel.
    bool Cancel();
    // Undoes what this transaction did to an unfinished package and restores the package's status
    // as it was when the transaction started. A finished package is left as it is, and so is a
    // removal that has begun to delete files: it stays recorded as gone.
    bool Revert();

    // A removal about to begin: the package stops claiming its files in the database, which goes to
    // the target before any file is deleted. Reclaim undoes it while no file has been touched.
    int ReleaseFiles();
    int Reclaim();
    bool IsReleased() const { return m_released; }

    uint64_t GetInstallProgress();
    uint64_t GetRemoveProgress();
    std::string GetPackageName() const { return m_package.name; }

    // A removal whose package is being replaced by a new version in the same process: its files are
    // kept aside instead of deleted until the transaction ends (PackageFileTask::SetAsideImpl).
    void SetReplacement(PackageTask* replacement) { m_replacement = replacement; }
    PackageTask* GetReplacement() const { return m_replacement; }
    bool IsReplaced() const { return m_replacement != nullptr; }
    // At the end of a process that did not install this package, or that must not keep it: every file
    // it copied to the target goes again, every file it kept aside to make room comes back, and no
    // file row claims the target; the package is prepared again when its checked downloads are all
    // kept in the work folder, else it needs a new preparation and becomes available again.
    TaskError TakeBack();
    // At the end of a process, for a replaced package: its kept files go back in their places and it
    // is installed again as it was; false when a file could not be put back (the package then stays
    // recorded as gone).
    bool RestoreReplaced();

    // A file of this package would take the place of a file that another package owns.
    struct FileClash
    {
        std::string file;  // the file's path below the install folder
        std::string owner; // the owning package's name as the package list shows it
    };
    void SetClash(FileClash clash) { m_clash = std::move(clash); }
    const FileClash& GetClash() const { return m_clash; }
    bool HasClash() const { return !m_clash.file.empty(); }

    // From the file tasks: kind 0 success, 1 retry, 2 failed for good.
    void OnFileTaskDone(PackageFileTask* fileTask, int kind, const TaskError& error);
    // A file's download (kind 3) or check (kind 4) progress; takes the event.
    void OnFileProgress(ProgressEvent* event);

    // At the start of a transaction: resets the file tasks and the cancel, remembers the status.
    void ResetForStart();
    // Stores the package status in the database and the record; a failed update fails the task.
    bool SetPackageStatus(int32_t status);
    // Reports a failure to the transaction (retry: once per package task until it fails again).
    void Fail(const TaskError& error, bool retry);
    // Leaves the package out of the run for good without ending it (a file of it belongs to another
    // package): failed with the error, and no longer ordered in the database.
    void Refuse(const TaskError& error);
    // Records a failure that the transaction learnt of at its end, without a report.
    void SetFailed(const TaskError& error);

    PackageTransaction* GetTransaction() const { return m_transaction; }
    const Package& GetPackage() const { return m_package; }
    // The record's status only; the transaction has stored it in the database.
    void SetRecordStatus(int32_t status) { m_package.status = status; }
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    int32_t GetStep() const { return m_step; }
    void SetStep(int32_t step) { m_step = step; }
    const TaskError& GetError() const { return m_error; }
    int32_t GetFailureCount() const { return m_failureCount; }
    // The bytes of the package's files whose download, or check, is done (each byte once).
    uint64_t GetDownloadedBytes() const;
    uint64_t GetCheckedBytes() const;
    bool IsCancelled() const { return m_cancelled; }
    const std::deque<std::unique_ptr<PackageFileTask>>& GetFileTasks() const { return m_fileTasks; }

private:
    template <class Getter> uint64_t _SumOverFiles(Getter getter) const
    {
        uint64_t sum = 0;
        for (const std::unique_ptr<PackageFileTask>& fileTask : m_fileTasks)
            sum += ((*fileTask).*getter)();
        return sum;
    }
    void _ReportSuccess();
    void _AttachStepper();
    void _MoveToEnd(PackageFileTask* fileTask);

    PackageTransaction* const m_transaction;
    Package m_package;
    std::deque<std::unique_ptr<PackageFileTask>> m_fileTasks;
    int32_t m_state = kStateToDo;
    TaskError m_error;
    int32_t m_failureCount = 0;
    int32_t m_step = kStepNone;
    bool m_cancelled = false;
    int32_t m_startStatus = 0;
    bool m_released = false;
    PackageTask* m_replacement = nullptr;
    FileClash m_clash;
};

} // namespace updaterlib
