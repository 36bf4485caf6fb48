#pragma once

#include "libs/common/eventloop/Event.h"
#include "libs/common/eventloop/EventLoopSource.h"
#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/eventloop/Signal.h"
#include "updaterlib/TaskError.h"

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace common::eventloop
{
class Timer;
}

namespace updaterlib
{

class PackageTask;
class PackageTransaction;
class PackageTransactionFactory;
class PackageTransactionHost;
class ProgressEvent;

// The end of a transaction: result 0 success, 1 a package task failed, 2 aborted or an internal error.
class TransactionStatusEvent : public common::eventloop::Event
{
public:
    TransactionStatusEvent(PackageTransaction* transaction, int32_t result, const TaskError& error)
        : transaction(transaction), result(result), error(error)
    {
    }
    ~TransactionStatusEvent() override;

    PackageTransaction* transaction;
    int32_t result;
    TaskError error;
};

// Runs a list of package tasks to its end on the service thread: in prepare mode it downloads and
// checks the packages chosen for install and leaves the removals ordered; in process mode it removes,
// then installs. One step of one task runs at a time; each step is started from the loop
// (an idle stepper or a retry timer), so the service thread returns to its loop between files. Ends
// with exactly one TransactionStatusEvent on its status signal.
class PackageTransaction : public common::eventloop::ListenerBase
{
public:
    static constexpr int32_t kModePrepare = 0;
    static constexpr int32_t kModeProcess = 1;

    static constexpr int32_t kStatusIdle = 0;
    static constexpr int32_t kStatusPreparing = 1;
    static constexpr int32_t kStatusProcessing = 3;
    static constexpr int32_t kStatusFailed = 4;

    static constexpr int32_t kResultSuccess = 0;
    static constexpr int32_t kResultTaskFailed = 1;
    static constexpr int32_t kResultAborted = 2;

    // Commands of the service's command signal.
    static constexpr int32_t kCommandAbort = 0;
    static constexpr int32_t kCommandRevert = 3;

    static constexpr int32_t kDefaultRetryDelayBaseMs = 20000;

    // The loop source that runs one step of a package task when the loop has nothing more urgent;
    // the loop deletes it after its one run. It does nothing once its transaction is gone.
    class PackageTaskIdleStepper : public common::eventloop::EventLoopSource
    {
    public:
        static constexpr int32_t kPriority = 3000;

        PackageTaskIdleStepper(PackageTask* task, std::weak_ptr<int> transactionAlive);
        ~PackageTaskIdleStepper() override;

        bool Prepare(int32_t* timeout) override;
        bool Check() override;
        bool Dispatch() override;

    private:
        PackageTask* const m_task;
        const std::weak_ptr<int> m_alive;
    };

    PackageTransaction(PackageTransactionHost* host, int32_t mode);
    ~PackageTransaction() override;

    // Filled by the factory: removals first, then installs.
    void AddTask(std::unique_ptr<PackageTask> task);
    // The factory that made the transaction keeps the target's package database in line with it; it
    // outlives the transaction. None: nothing to keep in line.
    void SetFactory(PackageTransactionFactory* factory) { m_factory = factory; }

    // Starts the first step; false when there is nothing to run (or the run ended at once).
    bool Start();
    // From the package tasks: kind 0 success, 1 retry from the download, 2 failed for good.
    void OnPackageTaskDone(PackageTask* task, int kind, const TaskError& error);
    // Command 0 aborts, command 3 reverts every task; any other does nothing.
    bool OnCommand(int32_t command);
    bool Abort();
    bool Revert();

    // Runs the task again from the loop: at once (delay 0, through an idle stepper) or after the delay.
    void ScheduleTask(PackageTask* task, int32_t delayMs);
    // The pause after a failed download is failures² times this base (20 s unless changed).
    void SetRetryDelayBaseMs(int32_t ms) { m_retryDelayBaseMs = ms; }
    int32_t GetRetryDelayBaseMs() const { return m_retryDelayBaseMs; }

    // Turns a package's download (kind 3) or check (kind 4) progress into the preparation's and
    // publishes it; takes the event.
    void ReportPrepareProgress(PackageTask* task, ProgressEvent* event);

    // Sums over all tasks, for the service's install and removal progress.
    uint64_t GetInstallProgress() const;
    uint64_t GetRemoveProgress() const;
    uint64_t GetInstallTotal() const;
    uint64_t GetRemoveTotal() const;
    // The relative path of the first unfinished file of the task being installed or removed.
    std::string GetCurrentFilePath() const;

    // After a process that did not succeed, as the package list shows them: the packages this run
    // installed and took back again, because an old version that came back needed their places; and
    // the packages whose old version could not be put back yet (the target went away), which the next
    // start puts back.
    const std::vector<std::string>& GetTakenBack() const { return m_takenBack; }
    const std::vector<std::string>& GetPutBackLater() const { return m_putBackLater; }

    PackageTransactionHost* GetHost() const { return m_host; }
    common::eventloop::Signal& GetStatusSignal() { return m_statusSignal; }
    int32_t GetMode() const { return m_mode; }
    int32_t GetStatus() const { return m_status; }
    const TaskError& GetError() const { return m_error; }
    bool IsAborted() const { return m_aborted; }
    bool IsFinished() const { return m_finished; }
    size_t GetTaskCount() const { return m_tasks.size(); }
    size_t GetPendingRetryCount() const { return m_retryTimers.size(); }
    const std::deque<std::unique_ptr<PackageTask>>& GetTasks() const { return m_tasks; }

private:
    struct RetryTimer;

    // Links each removal of a process to the install of the same package's new version.
    void _PairReplacements();
    // Marks each install whose file would take the place of a file that an installed package, or an
    // install before it in this transaction, owns; names are compared as the target compares them.
    void _FindClashes();
    // An old version whose new version is refused is not removed, in this run or a later process.
    void _KeepOldVersionsOfRefused();
    // Whether the task is an install that this run finished.
    static bool _IsInstalledByRun(const PackageTask& task);
    // The installs this run finished that must go back so that the old versions of unfinished
    // replacements get their places back.
    std::vector<PackageTask*> _DisplacingInstalls() const;
    // At the end of a process: what a failed or stopped run leaves is taken back (the unfinished
    // installs' copies and those that stand in the way of an old version, the old versions of
    // unfinished replacements put back); the old versions whose replacement is in place leave the
    // database.
    void _SettleTarget(bool succeeded);
    // After the target's database has caught up: what was kept aside for the installed packages goes.
    void _DropSetAside();
    bool _RunNext();
    bool _RunStep(PackageTask* task, int32_t step);
    void _EndSucceeded();
    void _EndFailed(const TaskError& error, int32_t result, bool syncTarget = true);
    // Before the first change of a process to the target: every package to remove stops claiming its
    // files, and the factory gets the target ready (the database learns of the removals, the journal of
    // the run goes there) before a file is touched. False when the transaction ended instead.
    bool _PrepareTarget();
    void _ClearSlot(PackageTask* task);
    void _OnRetryTimer(RetryTimer* record);
    void _MoveToEnd(PackageTask* task);

    std::list<std::unique_ptr<RetryTimer>> m_retryTimers;
    const int32_t m_mode;
    std::deque<std::unique_ptr<PackageTask>> m_tasks;
    PackageTask* m_currentDownload = nullptr;
    PackageTask* m_currentCheck = nullptr;
    PackageTask* m_currentInstall = nullptr;
    PackageTask* m_currentUninstall = nullptr;
    PackageTransactionHost* const m_host;
    common::eventloop::Signal m_statusSignal;
    int32_t m_status = kStatusIdle;
    TaskError m_error;
    bool m_aborted = false;
    bool m_finished = false;
    int32_t m_retryDelayBaseMs = kDefaultRetryDelayBaseMs;
    PackageTransactionFactory* m_factory = nullptr;
    bool m_targetPrepared = false;
    std::vector<std::string> m_takenBack;
    std::vector<std::string> m_putBackLater;
    // Expires with the transaction: steppers still queued in the loop then do nothing.
    std::shared_ptr<int> m_alive;
};

} // namespace updaterlib
