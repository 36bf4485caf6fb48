/*
 * Runs an ordered list of package tasks as one preparation or one process on the service thread.
 * Start resets the tasks, pairs each removal with an install of the same name so the old version
 * is only set aside, and marks installs whose files would take another package's place. _RunNext
 * then repeatedly picks the first task that is neither done nor failed and hands it one step
 * through _RunStep. Each task reports through OnPackageTaskDone, which starts its next step or the
 * next package, retries it once from the download, or ends the run. In a process, removals release
 * their files before the first change to the target; at the end _SettleTarget takes back
 * unfinished or displacing installs and restores or commits the replaced old versions, and the
 * status signal publishes the result. Retries wait on timers or idle steppers, which m_alive and
 * m_retryTimers keep from reaching a destroyed transaction.
 */
#include "updaterlib/PackageTransaction.h"

#include "libs/common/debug/Log.h"
#include "libs/common/eventloop/EventLoop.h"
#include "libs/common/eventloop/Timer.h"
#include "libs/common/thread/Thread.h"
#include "libs/common/util/Saturating.h"
#include "updaterlib/CataloguePath.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageFileTask.h"
#include "updaterlib/PackageTask.h"
#include "updaterlib/PackageTransactionFactory.h"
#include "updaterlib/PackageTransactionHost.h"
#include "updaterlib/ServiceEvents.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace updaterlib
{

namespace channels = common::debug::channels;

namespace
{

const char* StepName(int32_t step)
{
    static const char* const kNames[] = {"UNDEFINED", "DOWNLOAD", "CHECK", "INSTALL", "UNINSTALL"};
    // Steps outside 0 to 4 print as the first name; the names appear only in log messages.
    return step >= 0 && step <= 4 ? kNames[step] : kNames[0];
}

} // namespace

TransactionStatusEvent::~TransactionStatusEvent() = default;

struct PackageTransaction::RetryTimer
{
    // A pending retry: the task to run and its timer. Owned by m_retryTimers until it fires or the
    // list is cleared.
    PackageTask* task = nullptr;
    std::unique_ptr<common::eventloop::Timer> timer;
};

PackageTransaction::PackageTaskIdleStepper::PackageTaskIdleStepper(PackageTask* task,
                                                                   std::weak_ptr<int> transactionAlive)
    : EventLoopSource(kPriority, "PackageTaskIdleStepper/task"), m_task(task),
      m_alive(std::move(transactionAlive))
{
}

PackageTransaction::PackageTaskIdleStepper::~PackageTaskIdleStepper() = default;

bool PackageTransaction::PackageTaskIdleStepper::Prepare(int32_t*)
{
    return true;
}

bool PackageTransaction::PackageTaskIdleStepper::Check()
{
    return true;
}

bool PackageTransaction::PackageTaskIdleStepper::Dispatch()
{
    // The transaction's destructor resets its token first, so a stepper still attached to the loop
    // after the transaction is gone runs nothing.
    if (!m_alive.expired())
        m_task->Execute();
    return false;
}

PackageTransaction::PackageTransaction(PackageTransactionHost* host, int32_t mode)
    : m_mode(mode), m_host(host), m_statusSignal(host->GetServiceThread()), m_alive(std::make_shared<int>(0))
{
}

PackageTransaction::~PackageTransaction()
{
    // The order matters. The token goes first, so waiting steppers do nothing; the retry timers go
    // before the tasks, so no timer can run a deleted task; then the tasks go, and their file
    // tasks still reach the transaction while they go.
    m_alive.reset();
    m_retryTimers.clear();
    m_tasks.clear();
    DisconnectAll();
}

void PackageTransaction::AddTask(std::unique_ptr<PackageTask> task)
{
    m_tasks.push_back(std::move(task));
}

bool PackageTransaction::Start()
{
    // With nothing queued the run does not start and no status is published.
    if (m_tasks.empty())
        return false;
    m_aborted = false;
    m_finished = false;
    m_targetPrepared = false;
    m_takenBack.clear();
    m_putBackLater.clear();
    m_error = TaskError::Success();
    m_status = m_mode == kModePrepare ? kStatusPreparing : kStatusProcessing;
    // Each task takes its status now; Revert and TakeBack restore that status later.
    for (const std::unique_ptr<PackageTask>& task : m_tasks)
        task->ResetForStart();
    // Replacements are paired only for a process: a preparation runs no removal, so there is
    // nothing to set aside.
    if (m_mode == kModeProcess)
        _PairReplacements();
    _FindClashes();
    // Must follow _FindClashes, because it reads the clash marks just set to keep the old version
    // of any refused install.
    _KeepOldVersionsOfRefused();
    return _RunNext();
}

void PackageTransaction::_PairReplacements()
{
    for (const std::unique_ptr<PackageTask>& removal : m_tasks)
    {
        // Every removal is unpaired first, so a restarted transaction pairs afresh. A removal then
        // takes the first install in task order with the same name and a different id.
        removal->SetReplacement(nullptr);
        if (removal->GetPackage().operation != kPackageOperationRemove)
            continue;
        for (const std::unique_ptr<PackageTask>& install : m_tasks)
        {
            const Package& record = install->GetPackage();
            if (record.operation == kPackageOperationInstall && record.id != removal->GetPackage().id &&
                record.name == removal->GetPackage().name)
            {
                LOG_INFO(channels::PackageTransaction,
                         "Package %s %s stays on the target until version %s is in place") %
                    record.name % removal->GetPackage().version % record.version;
                removal->SetReplacement(install.get());
                break;
            }
        }
    }
}

namespace
{

// A file's place below the install folder in one spelling: '/' between components, empty components
// left out, and the case folded when the target ignores it.
std::string PlaceKey(const PackageFile& file, bool ignoreCase)
{
    return FilePlaceKey(file.targetDir, file.filePath, ignoreCase);
}

std::string ShownName(const Package& package)
{
    return package.translation.empty() ? package.name : package.translation;
}

} // namespace

void PackageTransaction::_FindClashes()
{
    // Place keys fold case only when the factory says the target ignores case; without a factory,
    // case counts.
    const bool ignoreCase = m_factory != nullptr && m_factory->_TargetIgnoresCase();
    std::vector<int32_t> leaving;
    for (const std::unique_ptr<PackageTask>& task : m_tasks)
    {
        task->SetClash({});
        if (task->GetPackage().operation == kPackageOperationRemove)
            leaving.push_back(task->GetPackage().id);
    }
    // The owner of each place: installed packages that stay, then the installs of this transaction in
    // their order.
    std::map<std::string, std::pair<int32_t, std::string>> owners;
    std::vector<Package> installed;
    PackageDatabase* db = m_host->GetPackageDb();
    // With no database the installed packages are unknown, and a failed read only logs a warning;
    // the check then goes on with what it has.
    if (db != nullptr && db->GetPackagesByStatus(kPackageStatusInstalled, installed) != kDbOk)
    {
        LOG_WARNING(channels::PackageTransaction, "Cannot read the installed packages' files");
    }
    for (const Package& package : installed)
    {
        // A package removed in this run gives up its places, so its new version, or any other
        // install, may take them.
        if (std::find(leaving.begin(), leaving.end(), package.id) != leaving.end())
            continue;
        for (const PackageFile& file : package.files)
            owners.emplace(PlaceKey(file, ignoreCase), std::make_pair(package.id, ShownName(package)));
    }
    for (const std::unique_ptr<PackageTask>& task : m_tasks)
    {
        const Package& package = task->GetPackage();
        if (package.operation != kPackageOperationInstall)
            continue;
        for (const PackageFile& file : package.files)
        {
            // emplace keeps the first owner of a place. Example: installed package A owns
            // "bin/tool", and install B has targetDir "bin" and filePath "tool"; the key is taken
            // by A's id, so B gets the clash "bin/tool" with A's shown name. A place owned by the
            // package's own id is no clash.
            const auto [entry, added] =
                owners.emplace(PlaceKey(file, ignoreCase), std::make_pair(package.id, ShownName(package)));
            if (added || entry->second.first == package.id)
                continue;
            const std::string place =
                file.targetDir.empty() ? file.filePath : file.targetDir + "/" + file.filePath;
            LOG_ERROR(channels::PackageTransaction,
                      "File %s of package %s would take the place of a file of %s; the package is not "
                      "installed") %
                place % package.name % entry->second.second;
            task->SetClash({place, entry->second.second});
            // Only the first clash of a package is recorded; one is enough to refuse the package.
            break;
        }
    }
}

bool PackageTransaction::_RunNext()
{
    for (;;)
    {
        // A refused package has failed for good but does not end the run: the rest goes on.
        const auto it = std::find_if(m_tasks.begin(), m_tasks.end(),
                                     [](const std::unique_ptr<PackageTask>& task) {
                                         return task->GetState() != PackageTask::kStateDone &&
                                                task->GetState() != PackageTask::kStateFailed;
                                     });
        // The abort is tested after the search, so an aborted run ends here whatever is left.
        if (m_aborted)
        {
            _EndFailed(TaskError::Cancelled(), kResultAborted);
            return false;
        }
        if (it == m_tasks.end())
        {
            // No task is left: the run ends as a success, even when some packages were refused.
            _EndSucceeded();
            return false;
        }
        PackageTask* task = it->get();
        // The order picks the step. An order of none is marked done without work, a removal
        // uninstalls, and an install moves on according to its state.
        switch (task->GetPackage().operation)
        {
        case kPackageOperationNone:
            task->SetState(PackageTask::kStateDone);
            continue;
        case kPackageOperationRemove:
            // A preparation leaves the removals ordered: they run in the process, once every file
            // of the choice is here and checked, so a failed download never costs an installed
            // package.
            if (m_mode == kModePrepare)
            {
                task->SetState(PackageTask::kStateDone);
                continue;
            }
            return _RunStep(task, PackageTask::kStepUninstall);
        case kPackageOperationInstall:
            switch (task->GetState())
            {
            // kStateToDo downloads, kStateDownloaded checks, and kStateChecked installs in a
            // process; a preparation stops at checked and counts the package as done.
            case PackageTask::kStateToDo:
                return _RunStep(task, PackageTask::kStepDownload);
            case PackageTask::kStateDownloaded:
                return _RunStep(task, PackageTask::kStepCheck);
            case PackageTask::kStateChecked:
                if (m_mode == kModeProcess)
                    return _RunStep(task, PackageTask::kStepInstall);
                task->SetState(PackageTask::kStateDone);
                continue;
            case 6:
                task->SetState(PackageTask::kStateDone);
                continue;
            default:
                break;
            }
            [[fallthrough]];
        // Any other order, or an install in a state not handled above, ends the run as aborted
        // with a generic error.
        default:
            LOG_ERROR(channels::PackageTransaction, "Package %s has order %d in state %d; cannot go on.") %
                task->GetPackageName() % task->GetPackage().operation % task->GetState();
            _EndFailed(TaskError::Make(kTaskErrorOther, 0), kResultAborted);
            return false;
        }
    }
}

bool PackageTransaction::_RunStep(PackageTask* task, int32_t step)
{
    // A package with a clash is refused before it downloads or installs; check and uninstall are
    // not refused. Refuse reports nothing, so the run moves straight on to the next package.
    if (task->HasClash() && (step == PackageTask::kStepDownload || step == PackageTask::kStepInstall))
    {
        task->Refuse(TaskError::Make(kTaskErrorOther, kTaskCodeFileOwned));
        return _RunNext();
    }
    const bool changesTarget = step == PackageTask::kStepUninstall || step == PackageTask::kStepInstall;
    // The target is prepared once per run, just before the first step of a process that changes
    // it. When that fails, _PrepareTarget has already ended the run.
    if (changesTarget && m_mode == kModeProcess && !m_targetPrepared && !_PrepareTarget())
        return false;
    // A package first touched in this run goes from available to preparing. When the status cannot
    // be stored, SetPackageStatus has already failed the task.
    if (task->GetPackage().status == kPackageStatusAvailable &&
        !task->SetPackageStatus(kPackageStatusPreparing))
        return false;
    // The slots record which package runs each step, for _ClearSlot and GetCurrentFilePath.
    switch (step)
    {
    case PackageTask::kStepDownload:
        m_currentDownload = task;
        break;
    case PackageTask::kStepCheck:
        m_currentCheck = task;
        break;
    case PackageTask::kStepInstall:
        m_currentInstall = task;
        break;
    case PackageTask::kStepUninstall:
        m_currentUninstall = task;
        break;
    default:
        break;
    }
    task->SetStep(step);
    return task->Execute();
}

void PackageTransaction::_ClearSlot(PackageTask* task)
{
    // Every slot that holds the task is cleared.
    for (PackageTask** slot : {&m_currentDownload, &m_currentCheck, &m_currentInstall, &m_currentUninstall})
    {
        if (*slot == task)
            *slot = nullptr;
    }
}

void PackageTransaction::OnPackageTaskDone(PackageTask* task, int kind, const TaskError& error)
{
    // A report that comes after the end, such as a late file report after an abort, is dropped so
    // that the run does not end twice.
    if (m_finished)
    {
        LOG_DEBUG(channels::PackageTransaction, "Package %s reported after the end; ignored.") %
            task->GetPackageName();
        return;
    }
    const std::string name = task->GetPackageName();
    PackageDatabase* db = m_host->GetPackageDb();
    switch (kind)
    {
    case PackageTask::kDoneSuccess:
        if (m_aborted)
        {
            // A step that succeeds after an abort still ends the run as aborted.
            _ClearSlot(task);
            _EndFailed(TaskError::Cancelled(), kResultAborted);
            return;
        }
        switch (task->GetStep())
        {
        case PackageTask::kStepDownload:
            LOG_INFO(channels::PackageTransaction, "Package %s is downloaded, starting check.") % name;
            m_currentDownload = nullptr;
            // A download goes straight on to its check without passing through _RunNext, so the
            // same package keeps its turn.
            _RunStep(task, PackageTask::kStepCheck);
            return;
        case PackageTask::kStepCheck:
            // When the status cannot be stored, SetPackageStatus has already failed the task, and
            // that report ended the run.
            if (!task->SetPackageStatus(kPackageStatusPrepared))
                return;
            LOG_INFO(channels::PackageTransaction, "Package %s is prepared.") % name;
            m_currentCheck = nullptr;
            _RunNext();
            return;
        case PackageTask::kStepInstall:
        {
            // The installed status is written first and the order cleared after it. Either failure
            // ends the run through _EndFailed, which in a process also settles the target.
            int rc = db != nullptr ? db->SetPackageStatus(task->GetPackage().id, kPackageStatusInstalled)
                                   : kDbNotOpen;
            if (rc == kDbOk)
                rc = db->SetPackageOperation(task->GetPackage().id, kPackageOperationNone);
            if (rc != kDbOk)
            {
                _EndFailed(db != nullptr ? db->FailureError(rc) : TaskError::Make(kTaskErrorDatabase, rc),
                           kResultTaskFailed);
                return;
            }
            task->SetRecordStatus(kPackageStatusInstalled);
            LOG_INFO(channels::PackageTransaction, "Package %s is installed.") % name;
            m_currentInstall = nullptr;
            _RunNext();
            return;
        }
        case PackageTask::kStepUninstall:
        {
            // A replaced old version keeps its rows until the end: it may have to come back.
            const int rc = task->IsReplaced() ? kDbOk
                           : db != nullptr    ? db->CommitPackageState(task->GetPackage())
                                              : kDbNotOpen;
            if (rc != kDbOk)
            {
                _EndFailed(db != nullptr ? db->FailureError(rc) : TaskError::Make(kTaskErrorDatabase, rc),
                           kResultTaskFailed);
                return;
            }
            LOG_INFO(channels::PackageTransaction, "Package %s is uninstalled.") % name;
            m_currentUninstall = nullptr;
            _RunNext();
            return;
        }
        default:
            return;
        }
    case PackageTask::kDoneRetry:
        LOG_WARNING(channels::PackageTransaction,
                    "Package %s has failed to %s, because category %d code %d, but will be retried.") %
            name % StepName(task->GetStep()) % error.category % error.code;
        // A retried package loses its slot, goes to the back and starts over from the download,
        // whatever step failed, so other packages run before it again.
        _ClearSlot(task);
        _MoveToEnd(task);
        task->SetState(PackageTask::kStateToDo);
        _RunNext();
        return;
    case PackageTask::kDoneFailed:
        LOG_WARNING(channels::PackageTransaction,
                    "Package %s has failed to %s, because category %d code %d, no retry.") %
            name % StepName(task->GetStep()) % error.category % error.code;
        _ClearSlot(task);
        // A failure seen after an abort is reported as the abort.
        if (m_aborted)
            _EndFailed(TaskError::Cancelled(), kResultAborted);
        else
            _EndFailed(error, kResultTaskFailed);
        return;
    default:
        return;
    }
}

void PackageTransaction::_MoveToEnd(PackageTask* task)
{
    const auto it =
        std::find_if(m_tasks.begin(), m_tasks.end(),
                     [task](const std::unique_ptr<PackageTask>& entry) { return entry.get() == task; });
    if (it == m_tasks.end())
        return;
    std::unique_ptr<PackageTask> moved = std::move(*it);
    m_tasks.erase(it);
    m_tasks.push_back(std::move(moved));
}

bool PackageTransaction::_PrepareTarget()
{
    // Set before anything else, so a run prepares the target at most once, even when the
    // preparation fails.
    m_targetPrepared = true;
    std::vector<PackageTask*> released;
    TaskError error;
    for (const std::unique_ptr<PackageTask>& task : m_tasks)
    {
        // Only removals still to run release their files. The first database failure stops the
        // loop, and the error below ends the run.
        if (task->GetPackage().operation != kPackageOperationRemove ||
            task->GetState() == PackageTask::kStateDone)
            continue;
        const int rc = task->ReleaseFiles();
        if (rc != kDbOk)
        {
            error = TaskError::Make(kTaskErrorDatabase, rc);
            break;
        }
        released.push_back(task.get());
    }
    // The factory hook runs only after every release was stored, and before any file on the target
    // changes.
    if (!error.IsError() && m_factory != nullptr)
        error = m_factory->_OnTargetPoint(*this, PackageTransactionFactory::TargetPoint::BeforeChanges);
    if (!error.IsError())
        return true;
    LOG_ERROR(channels::PackageTransaction,
              "The target cannot be prepared for the changes (category %d code %d); nothing is changed.") %
        error.category % error.code;
    // Nothing on the target has changed yet. The released packages only claim their files again,
    // and the run ends without settling the target.
    for (PackageTask* task : released)
        task->Reclaim();
    _EndFailed(error, kResultTaskFailed, false);
    return false;
}

void PackageTransaction::_EndSucceeded()
{
    // Refused packages were left out; in a process the rest is in place, and the run still tells of
    // the first refusal. A preparation leaves them to the process, which refuses them again.
    const auto refused = std::find_if(m_tasks.begin(), m_tasks.end(),
                                      [](const std::unique_ptr<PackageTask>& task)
                                      { return task->GetState() == PackageTask::kStateFailed; });
    if (m_mode == kModeProcess)
        _SettleTarget(true);
    if (m_mode == kModeProcess && m_factory != nullptr)
    {
        const TaskError error =
            m_factory->_OnTargetPoint(*this, PackageTransactionFactory::TargetPoint::AfterSuccess);
        if (error.IsError())
        {
            LOG_ERROR(channels::PackageTransaction,
                      "Every package is in place, but the package database on the target is not (category %d "
                      "code %d).") %
                error.category % error.code;
            // The target is already settled, so this failure does not settle it again, and the
            // set-aside files stay.
            _EndFailed(error, kResultTaskFailed, false);
            return;
        }
    }
    if (m_mode == kModeProcess)
        _DropSetAside();
    // A process that refused a package reports failure with that package's error, even though
    // every other package is in place.
    if (m_mode == kModeProcess && refused != m_tasks.end())
    {
        m_error = (*refused)->GetError();
        m_statusSignal.Publish(new TransactionStatusEvent(this, kResultTaskFailed, m_error));
        m_status = kStatusFailed;
        m_finished = true;
        return;
    }
    m_statusSignal.Publish(new TransactionStatusEvent(this, kResultSuccess, TaskError::Success()));
    m_status = kStatusIdle;
    m_finished = true;
}

void PackageTransaction::_EndFailed(const TaskError& error, int32_t result, bool syncTarget)
{
    // Only a process with syncTarget settles the target for a failure. Set-aside files are dropped
    // only when there is no factory or its after-failure hook reports no error.
    if (syncTarget && m_mode == kModeProcess)
    {
        _SettleTarget(false);
        const bool inLine =
            m_factory == nullptr ||
            !m_factory->_OnTargetPoint(*this, PackageTransactionFactory::TargetPoint::AfterFailure).IsError();
        if (inLine)
            _DropSetAside();
    }
    m_error = error;
    m_statusSignal.Publish(new TransactionStatusEvent(this, result, error));
    m_status = kStatusFailed;
    m_finished = true;
}

void PackageTransaction::_KeepOldVersionsOfRefused()
{
    for (const std::unique_ptr<PackageTask>& refused : m_tasks)
    {
        const Package& install = refused->GetPackage();
        if (install.operation != kPackageOperationInstall || !refused->HasClash())
            continue;
        for (const std::unique_ptr<PackageTask>& old : m_tasks)
        {
            const Package& removal = old->GetPackage();
            if (removal.operation != kPackageOperationRemove || removal.name != install.name ||
                old->GetState() == PackageTask::kStateDone)
                continue;
            // The new version will not come: the old one is not touched, neither by this run nor, after
            // a preparation, by the process that follows.
            LOG_INFO(channels::PackageTransaction, "Package %s %s stays: its new version is refused") %
                removal.name % removal.version;
            // Unpaired and marked done, the removal is skipped by _RunNext and _PrepareTarget and
            // left alone by _SettleTarget.
            old->SetReplacement(nullptr);
            old->SetState(PackageTask::kStateDone);
            PackageDatabase* db = m_host->GetPackageDb();
            if (db == nullptr || db->SetPackageOperation(removal.id, kPackageOperationNone) != kDbOk)
                LOG_WARNING(channels::PackageTransaction,
                            "Package %s stays ordered for removal in the database") %
                    removal.name;
        }
    }
}

bool PackageTransaction::_IsInstalledByRun(const PackageTask& task)
{
    // A task counts as installed by this run only while its state is done. TakeBack moves a done
    // task to checked or to do, so a package taken back stops counting.
    return task.GetPackage().operation == kPackageOperationInstall &&
           task.GetState() == PackageTask::kStateDone;
}

std::vector<PackageTask*> PackageTransaction::_DisplacingInstalls() const
{
    // An old version that comes back needs every place it had; an install of this run that finished
    // in one of them (a package that took over a file of the old version) must go back too, and with
    // it the old version it replaced, which may need further places in turn.
    const bool ignoreCase = m_factory != nullptr && m_factory->_TargetIgnoresCase();
    std::vector<PackageTask*> displacing;
    // An install that did not finish, or one already listed as displacing, will not hold its
    // places at the end.
    const auto goesBack = [&](const PackageTask* install)
    {
        return !_IsInstalledByRun(*install) ||
               std::find(displacing.begin(), displacing.end(), install) != displacing.end();
    };
    // Repeats until a pass adds nothing. Example: A2 failed, so old A1 comes back; finished B
    // holds a place of A1 and is listed; B had replaced B1, so B1 comes back too; the next pass
    // lists any finished C that holds a place of B1. Each pass lists only new tasks, so the loop
    // ends.
    for (bool grew = true; grew;)
    {
        grew = false;
        for (const std::unique_ptr<PackageTask>& old : m_tasks)
        {
            // Only an old version that was released and whose new version goes back needs its
            // places again.
            if (!old->IsReplaced() || !old->IsReleased() || !goesBack(old->GetReplacement()))
                continue;
            std::set<std::string> places;
            for (const PackageFile& file : old->GetPackage().files)
                places.insert(PlaceKey(file, ignoreCase));
            for (const std::unique_ptr<PackageTask>& install : m_tasks)
            {
                // The old version's own replacement is skipped: it already goes back.
                if (install.get() == old->GetReplacement() || goesBack(install.get()))
                    continue;
                const std::vector<PackageFile>& files = install->GetPackage().files;
                if (std::any_of(files.begin(), files.end(),
                                [&](const PackageFile& file)
                                { return places.count(PlaceKey(file, ignoreCase)) != 0; }))
                {
                    LOG_WARNING(channels::PackageTransaction,
                                "Package %s goes back: package %s %s needs its place again") %
                        install->GetPackageName() % old->GetPackageName() % old->GetPackage().version;
                    displacing.push_back(install.get());
                    grew = true;
                }
            }
        }
    }
    return displacing;
}

void PackageTransaction::_SettleTarget(bool succeeded)
{
    PackageDatabase* db = m_host->GetPackageDb();
    if (!succeeded)
    {
        // The copies of every install that did not finish go first, then those of the finished ones
        // that hold a place an old version needs back: the old versions take their places again.
        for (const std::unique_ptr<PackageTask>& task : m_tasks)
        {
            // A clashing install was refused before it downloaded or installed, so it has nothing
            // to take back.
            if (task->GetPackage().operation == kPackageOperationInstall &&
                task->GetState() != PackageTask::kStateDone && !task->HasClash())
                task->TakeBack();
        }
        // Computed after the first loop. The displacing installs are taken back, and their shown
        // names are kept in m_takenBack.
        for (PackageTask* task : _DisplacingInstalls())
        {
            task->TakeBack();
            m_takenBack.push_back(ShownName(task->GetPackage()));
        }
    }
    for (const std::unique_ptr<PackageTask>& task : m_tasks)
    {
        // Only a replaced old version that released its files is settled here.
        if (!task->IsReplaced() || !task->IsReleased())
            continue;
        // Read after the take-backs above, which move taken-back installs out of the done state,
        // so their old versions are restored.
        if (!_IsInstalledByRun(*task->GetReplacement()))
        {
            // An old version that cannot be put back whole is named in m_putBackLater.
            if (!task->RestoreReplaced())
                m_putBackLater.push_back(ShownName(task->GetPackage()));
            continue;
        }
        // The new version is in place: the old one leaves the database now (its kept files go once
        // the target's database says so).
        const int rc = db != nullptr ? db->CommitPackageState(task->GetPackage()) : kDbNotOpen;
        // A failed commit is only logged; the run's result does not change.
        if (rc != kDbOk)
        {
            LOG_ERROR(channels::PackageTransaction, "Cannot record package %s %s as replaced, result %d") %
                task->GetPackageName() % task->GetPackage().version % rc;
        }
    }
}

void PackageTransaction::_DropSetAside()
{
    // What made room for an installed package goes: the old version it replaced, and files at its
    // places that belonged to no package.
    bool kept = false;
    for (const std::unique_ptr<PackageTask>& task : m_tasks)
    {
        // Set-aside files go for the installs that finished and for old versions whose new version
        // finished. Every file task is asked, even after one fails.
        const bool replacedForGood = task->IsReplaced() && _IsInstalledByRun(*task->GetReplacement());
        if (!replacedForGood && !_IsInstalledByRun(*task))
            continue;
        for (const std::unique_ptr<PackageFileTask>& fileTask : task->GetFileTasks())
            kept = fileTask->DropSetAside().IsError() || kept;
    }
    if (m_factory != nullptr)
        m_factory->_OnTargetPoint(*this, PackageTransactionFactory::TargetPoint::SetAsideSettled);
    if (kept)
        LOG_WARNING(channels::PackageTransaction, "Old copies of replaced files are left on the target");
}

bool PackageTransaction::OnCommand(int32_t command)
{
    if (command == kCommandAbort)
        return Abort();
    if (command == kCommandRevert)
        return Revert();
    return false;
}

bool PackageTransaction::Abort()
{
    // The flag is set even when the run has already finished; the abort then only returns false.
    m_aborted = true;
    bool result = !m_tasks.empty();
    if (m_finished)
        return false;
    LOG_INFO(channels::PackageTransaction, "Aborting current package transaction.");
    // Every task is cancelled, each Cancel running even after another returned false. Running file
    // tasks report later, and OnPackageTaskDone then ends the run as aborted.
    for (const std::unique_ptr<PackageTask>& task : m_tasks)
        result = task->Cancel() && result;
    // A task waiting for its retry has nothing running that would report the cancel: stop its
    // timer and end now.
    const bool wasWaiting = !m_retryTimers.empty();
    m_retryTimers.clear();
    // _RunNext sees m_aborted and ends the run with kResultAborted. m_finished is tested again
    // because a cancel may already have ended the run.
    if (wasWaiting && !m_finished)
        _RunNext();
    return result;
}

bool PackageTransaction::Revert()
{
    // An idle transaction has nothing to revert. Otherwise each task's Revert runs, and the result
    // is true only when every one succeeded.
    if (m_status == kStatusIdle)
        return false;
    bool ok = !m_tasks.empty();
    for (const std::unique_ptr<PackageTask>& task : m_tasks)
        ok = task->Revert() && ok;
    return ok;
}

void PackageTransaction::ScheduleTask(PackageTask* task, int32_t delayMs)
{
    // After the end nothing is scheduled; steppers and timers started earlier are held off by
    // m_alive or by clearing m_retryTimers.
    if (m_finished)
        return;
    common::thread::Thread* thread = m_host->GetServiceThread();
    if (delayMs <= 0)
    {
        // Without a delay, a stepper on the service thread's loop runs the task on a later turn.
        auto* stepper = new PackageTaskIdleStepper(task, m_alive);
        if (!stepper->Attach(thread->GetEventLoop()))
        {
            // A stepper that cannot be attached is deleted here, and the run ends as aborted.
            delete stepper;
            LOG_ERROR(channels::PackageTransaction, "Cannot schedule package %s.") % task->GetPackageName();
            _EndFailed(TaskError::Make(kTaskErrorOther, 0), kResultAborted);
        }
        return;
    }
    auto record = std::make_unique<RetryTimer>();
    // The timer's callback holds the raw record pointer; the record stays in m_retryTimers until
    // _OnRetryTimer removes it.
    RetryTimer* raw = record.get();
    record->task = task;
    record->timer = std::make_unique<common::eventloop::Timer>(
        thread, [this, raw] { _OnRetryTimer(raw); }, "PackageTaskRetry");
    m_retryTimers.push_back(std::move(record));
    raw->timer->Start(1, delayMs);
}

void PackageTransaction::_OnRetryTimer(RetryTimer* record)
{
    // The task is read before the record is removed, because removing it destroys the record and
    // its timer.
    PackageTask* task = record->task;
    m_retryTimers.remove_if([record](const std::unique_ptr<RetryTimer>& entry)
                            { return entry.get() == record; });
    task->Execute();
}

void PackageTransaction::ReportPrepareProgress(PackageTask* task, ProgressEvent* event)
{
    // Each package counts its files' bytes once, downloaded and checked, however often a file was
    // tried; a package whose files outgrow the size the catalogue gave counts as complete. The event
    // brings the reporting package's bytes of its running step. Catalogue sizes may sit at the top of
    // the range: the sums saturate rather than wrap.
    using common::util::SaturatingAdd;
    // A package's progress is capped at twice its catalogue size: download plus check.
    const auto limited = [](const PackageTask& package, uint64_t bytes)
    {
        const uint64_t size = package.GetPackage().size;
        return std::min(bytes, SaturatingAdd(size, size));
    };
    // Example: installs of 100 and 300 bytes. The first has downloaded 100 and its check reports
    // 40, and the second has downloaded 50. Then second = min(140, 200) = 140 and fourth = 200,
    // first = 140 + 50 = 190, and third = 2 × 400 = 800.
    const uint64_t downloaded = event->kind == kProgressCheck ? task->GetDownloadedBytes() : event->first;
    const uint64_t checked = event->kind == kProgressCheck ? event->first : task->GetCheckedBytes();
    event->second = limited(*task, SaturatingAdd(downloaded, checked));
    event->fourth = SaturatingAdd(task->GetPackage().size, task->GetPackage().size);
    uint64_t total = 0;
    uint64_t all = event->second;
    for (const std::unique_ptr<PackageTask>& other : m_tasks)
    {
        // Only installs count toward the totals.
        if (other->GetPackage().operation != kPackageOperationInstall)
            continue;
        total = SaturatingAdd(total, other->GetPackage().size);
        if (other.get() != task)
            all = SaturatingAdd(
                all, limited(*other, SaturatingAdd(other->GetDownloadedBytes(), other->GetCheckedBytes())));
    }
    event->first = all;
    event->third = SaturatingAdd(total, total);
    m_host->PublishStepProgress(event);
}

uint64_t PackageTransaction::GetInstallProgress() const
{
    uint64_t sum = 0;
    for (const std::unique_ptr<PackageTask>& task : m_tasks)
        sum += task->GetInstallProgress();
    return sum;
}

uint64_t PackageTransaction::GetRemoveProgress() const
{
    uint64_t sum = 0;
    for (const std::unique_ptr<PackageTask>& task : m_tasks)
        sum += task->GetRemoveProgress();
    return sum;
}

uint64_t PackageTransaction::GetInstallTotal() const
{
    uint64_t sum = 0;
    for (const std::unique_ptr<PackageTask>& task : m_tasks)
        sum = common::util::SaturatingAdd(sum, task->GetInstallTotal());
    return sum;
}

uint64_t PackageTransaction::GetRemoveTotal() const
{
    uint64_t sum = 0;
    for (const std::unique_ptr<PackageTask>& task : m_tasks)
        sum = common::util::SaturatingAdd(sum, task->GetRemoveTotal());
    return sum;
}

std::string PackageTransaction::GetCurrentFilePath() const
{
    // The install slot wins over the uninstall slot; downloads and checks give no path.
    const PackageTask* task = m_currentInstall != nullptr ? m_currentInstall : m_currentUninstall;
    if (task == nullptr)
        return {};
    for (const std::unique_ptr<PackageFileTask>& fileTask : task->GetFileTasks())
    {
        // The name of the first unfinished file task; the result is empty when every file is
        // finished or when no step that changes the target is running.
        if (fileTask->GetState() != PackageFileTask::kStateFinished)
            return fileTask->GetTaskName();
    }
    return {};
}

} // namespace updaterlib
