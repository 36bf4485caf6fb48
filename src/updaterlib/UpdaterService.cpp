/*
 * UpdaterService runs updater requests on a thread of its own. The public request methods, called
 * from other threads, check and move the state under m_lock, then post a params event to one of
 * five signals whose handler runs when the service thread dispatches it. The handlers do the work:
 * a catalogue synchronisation through a SynchronizationService, preparation and processing through
 * a PackageTransaction built by the factory, and old-folder checks through OldInstallation. Each
 * handler ends in a matching done method that puts the state back to idle and publishes a
 * TaskDoneEvent. Every state change is also stored in the package database, and a store that fails
 * leaves the service broken for good.
 */
#include "updaterlib/UpdaterService.h"

#include "libs/common/debug/Log.h"
#include "libs/common/eventloop/AsyncCallLoopSource.h"
#include "libs/common/eventloop/Messages.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/network/http/HttpDownloadManager.h"
#include "libs/common/setting/ISetting.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/common/translation/TranslationDomain.h"
#include "libs/common/util/Saturating.h"
#include "updaterlib/GroupModel.h"
#include "updaterlib/LocalizationConfig.h"
#include "updaterlib/MessageTexts.h"
#include "updaterlib/OldInstallation.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageFileTask.h"
#include "updaterlib/PackageModel.h"
#include "updaterlib/PackageState.h"
#include "updaterlib/PackageTask.h"
#include "updaterlib/PackageTransaction.h"
#include "updaterlib/PackageTransactionFactory.h"
#include "updaterlib/ServiceEvents.h"
#include "updaterlib/StatusCodes.h"
#include "velmarlib/favorites/Favorites.h"
#include "velmarlib/speech/VoiceGuidanceFileManager.h"

#include <new>
#include <unordered_set>
#include <utility>

namespace updaterlib
{

using common::thread::ScopedLock;

namespace
{

// Adds a '/' only when the folder does not already end in a slash or backslash: "work" and
// "updates" give "work/updates", "work/" gives "work/updates", and an empty folder gives just
// "updates".
std::string JoinPath(const std::string& folder, const char* name)
{
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\')
        return folder + name;
    return folder + "/" + name;
}

} // namespace

UpdaterService::CheckInstallationParams::~CheckInstallationParams() = default;
UpdaterService::SynchronizationParams::~SynchronizationParams() = default;
UpdaterService::PreparePackagesParams::~PreparePackagesParams() = default;
UpdaterService::VoidParams::~VoidParams() = default;
UpdaterService::PrepareCommandEvent::~PrepareCommandEvent() = default;

// The three outward signals are built with no owner, while the five request signals belong to the
// service. The free-space query reads the file library by default and can be replaced through
// SetFreeSpaceQuery.
UpdaterService::UpdaterService(common::setting::ISetting* settings, std::string workFolder,
                               std::string platform,
                               std::shared_ptr<common::network::http::HttpDownloadManager> downloadManager,
                               const localization::LocalizationConfig* config, std::string installerPlatform,
                               std::string installerVersion)
    : m_downloadManager(std::move(downloadManager)), m_factory(std::make_shared<PackageTransactionFactory>()),
      m_workFolder(std::move(workFolder)), m_platform(std::move(platform)),
      m_installerPlatform(std::move(installerPlatform)), m_installerVersion(std::move(installerVersion)),
      m_progressSignal(nullptr), m_taskDoneSignal(nullptr), m_stateChangedSignal(nullptr),
      m_folderCheckSignal(this), m_synchronizationSignal(this), m_prepareSignal(this), m_processSignal(this),
      m_commandSignal(this), m_config(config), m_settings(settings),
      m_freeSpace([](const std::string& folder) { return common::file::GetFreeSpace(folder); })
{
    // Without settings, the updates folder is "updates" under the work folder, and the catalogue
    // is always "updates.xml" inside the updates folder.
    m_updatesFolder = settings != nullptr ? settings->GetUpdatesPath() : JoinPath(m_workFolder, "updates");
    m_cataloguePath = JoinPath(m_updatesFolder, "updates.xml");
    // Each request signal is connected once, here, to its handler; _Post points every posted event
    // at one of these signals.
    m_folderCheckSignal.Connect(this, &UpdaterService::OnCheckInstallation);
    m_synchronizationSignal.Connect(this, &UpdaterService::OnStartSynchronization);
    m_prepareSignal.Connect(this, &UpdaterService::OnPreparePackages);
    m_processSignal.Connect(this, &UpdaterService::OnStartProcessPackages);
    m_commandSignal.Connect(this, &UpdaterService::OnCommand);
}

UpdaterService::~UpdaterService()
{
    // The service thread is stopped before the sync service and the transaction are destroyed
    // below.
    Stop();
    // A catalogue request still running is dropped; its thread is waited for while it reports.
    if (m_syncService)
    {
        // Stays -1 unless the sync service's Cancel hands back a request id; only a positive id is
        // removed from the download manager.
        int64_t requestId = -1;
        m_syncService->Cancel(requestId);
        if (requestId > 0 && m_downloadManager)
            m_downloadManager->RemoveTask(requestId);
        // Waits for a request thread still inside while the object stays reachable: that thread reads
        // its cancelled flag through this pointer.
        m_syncService->DisconnectAll();
        m_syncService.reset();
    }
    // The transaction goes before DisconnectAll, while the service it was created with still
    // exists.
    m_transaction.reset();
    DisconnectAll();
}

void UpdaterService::SetTransactionFactory(std::shared_ptr<PackageTransactionFactory> factory)
{
    // This is read on the service thread by _CreateAndStart without m_lock.
    m_factory = std::move(factory);
}

void UpdaterService::SetFreeSpaceQuery(FreeSpaceQuery query)
{
    m_freeSpace = std::move(query);
}

bool UpdaterService::Start()
{
    // When the thread cannot be created, the service goes straight to broken. m_state is written
    // directly, not through _SetState, because the database may not be open yet.
    if (CreateThread())
        return true;
    LOG_ERROR(common::debug::channels::UpdaterService, "Failed to start the updater service thread.");
    ScopedLock lock(m_lock);
    const int32_t old = m_state.exchange(kStateBroken);
    // The change is published so that an owner waiting for the first state change is not left
    // waiting.
    m_stateChangedSignal.Publish(new StateChangedEvent(kStateBroken, old));
    return false;
}

bool UpdaterService::Stop(uint32_t timeoutMs)
{
    return HardStop(timeoutMs);
}

bool UpdaterService::InitInstance()
{
    // The database is not opened here: _Initialize is queued on the thread's async call source and
    // runs from its loop.
    if (Thread::InitInstance() && GetAsyncCallSource()->Post([this] { _Initialize(); }))
        return true;
    // The owner waits for the first state change: it must see this one.
    LOG_ERROR(common::debug::channels::UpdaterService, "Failed to initialize the updater service thread.");
    ScopedLock lock(m_lock);
    const int32_t old = m_state.exchange(kStateBroken);
    m_stateChangedSignal.Publish(new StateChangedEvent(kStateBroken, old));
    return false;
}

void UpdaterService::_Initialize()
{
    // A database that fails to open makes the service broken. _SetState never leaves broken, so
    // every later request finds it not idle and is answered busy.
    if (!_OpenDatabase())
    {
        LOG_ERROR(common::debug::channels::UpdaterService,
                  "Failed to initialize package database on service start.");
        ScopedLock lock(m_lock);
        const int32_t old = m_state.exchange(kStateBroken);
        m_stateChangedSignal.Publish(new StateChangedEvent(kStateBroken, old));
        return;
    }
    // A brand and platform given at construction win; only empty ones are read from the database.
    if (m_brand.empty())
        m_database->GetBrand(m_brand);
    if (m_platform.empty())
        m_database->GetPlatform(m_platform);
    // A choice left by a run that ended midway is carried by no task: the user chooses again.
    _DropChoice();
    ScopedLock lock(m_lock);
    // Like every caller of _SetState in this file, it holds m_lock.
    _SetState(kStateIdle);
}

void UpdaterService::_DropChoice()
{
    // A failure is only logged, so callers go on as if the choice had been dropped.
    if (m_database && m_database->ClearPendingChoices() != kDbOk)
    {
        LOG_ERROR(common::debug::channels::UpdaterService, "Cannot drop the packages chosen before.");
    }
}

bool UpdaterService::_OpenDatabase()
{
    // nothrow: a failed allocation leaves m_database null, and the check below treats that like a
    // failed Init, which returns 0 on success.
    m_database.reset(new (std::nothrow) PackageDatabase(m_settings));
    if (m_database && m_database->Init(m_config, m_workFolder) == 0)
        return true;
    // Nothing may use a database that did not open.
    m_database.reset();
    return false;
}

void UpdaterService::_SetState(int32_t state)
{
    // The database store comes first. Example: going from idle to synchronising while
    // SetUpdaterState fails stores broken, and publishes (broken, idle). Callers therefore re-read
    // GetState after this call.
    const int32_t old = m_state.load(std::memory_order_acquire);
    // A broken service stays broken.
    if (old == kStateBroken)
        return;
    const bool stored = m_database && m_database->SetUpdaterState(state) == 0;
    const int32_t now = stored ? state : kStateBroken;
    m_state.store(now, std::memory_order_release);
    m_stateChangedSignal.Publish(new StateChangedEvent(now, old));
}

bool UpdaterService::_Post(common::eventloop::Signal& signal, common::eventloop::Event* event)
{
    // The event's pointer travels as the message parameter. Once the post succeeds, the queue owns
    // it; otherwise it is deleted here, so callers must not touch it after a failed call.
    event->SetTargetSignal(&signal);
    if (PostMsg(common::eventloop::kEventMessage, reinterpret_cast<intptr_t>(event), 0))
        return true;
    delete event;
    LOG_ERROR(common::debug::channels::UpdaterService,
              "Failed to post a request to the updater service thread.");
    return false;
}

void UpdaterService::_PublishTaskDone(int32_t kind, int32_t code, const std::string& text,
                                      const std::string& package, const FailedFile& file)
{
    m_taskDoneSignal.Publish(new TaskDoneEvent(kind, code, text, package, file));
}

// Requests ---------------------------------------------------------------------------------------------

void UpdaterService::StartSynchronization()
{
    // The idle test and the move to synchronising happen under one lock, so only one of two
    // concurrent requests leaves idle.
    ScopedLock lock(m_lock);
    if (GetState() != kStateIdle)
    {
        _PublishTaskDone(kTaskDoneSynchronization, kStatusBusy, {});
        return;
    }
    _SetState(kStateSynchronizing);
    // If _SetState made the service broken, it has already published that change, and no task is
    // started.
    if (GetState() != kStateSynchronizing)
        return;
    // m_syncStarted tells Cancel whether the sync service has begun; m_syncCancelPending records a
    // cancel that still waits for the synchronisation to leave. Both are reset for each new run.
    m_syncStarted = false;
    m_syncCancelPending = false;
    // A request that cannot reach the thread ends at once instead of leaving the service busy.
    if (!_Post(m_synchronizationSignal, new SynchronizationParams))
    {
        _SetState(kStateIdle);
        _PublishTaskDone(kTaskDoneSynchronization, kStatusCancelled, {});
    }
}

void UpdaterService::PreparePackages(const std::vector<std::pair<int32_t, int32_t>>& packages)
{
    ScopedLock lock(m_lock);
    // The last failure and any refusal kept from an earlier preparation are cleared. The received
    // notice is published even when the request is then answered busy.
    m_lastFailure = {};
    m_preparedRefusal.reset();
    m_progressSignal.Publish(new ProgressEvent(kProgressPrepareReceived, nullptr, 0, 0));
    if (GetState() != kStateIdle)
    {
        _PublishTaskDone(kTaskDonePrepare, kStatusBusy, {});
        return;
    }
    _SetState(kStatePreparing);
    if (GetState() != kStatePreparing)
        return;
    if (!_Post(m_prepareSignal, new PreparePackagesParams(packages)))
        _PrepareDone(kStatusCancelled);
}

void UpdaterService::StartProcessPackages()
{
    ScopedLock lock(m_lock);
    const int32_t state = GetState();
    // A second process request is ignored without a report. An old-folder check also runs in
    // kStateProcessing, so a process request during a check is ignored the same way.
    if (state == kStateProcessing)
        return;
    m_lastFailure = {};
    if (state != kStateIdle)
    {
        _PublishTaskDone(kTaskDoneProcess, kStatusBusy, {});
        return;
    }
    _SetState(kStateProcessing);
    if (GetState() != kStateProcessing)
        return;
    if (!_Post(m_processSignal, new VoidParams))
        _ProcessDone(kStatusCancelled);
}

// Outside a synchronisation, a cancel is an abort command for the transaction. During one, it is
// reported at once and then either handed to the request's handler or passed to the sync service.
void UpdaterService::Cancel()
{
    int64_t requestId = -1;
    {
        ScopedLock lock(m_lock);
        if (GetState() != kStateSynchronizing)
        {
            // Only the first cancel gets through: the flag stays set until a new preparation or
            // transaction start clears it. While it is set, PublishStepProgress drops every step.
            if (m_cancelRequested.exchange(true))
                return;
            m_progressSignal.Publish(new ProgressEvent(kProgressCancelRequested, nullptr, 0, 0));
            // OnCommand forwards the abort only when a transaction exists; the result of the post
            // is not checked.
            _Post(m_commandSignal, new PrepareCommandEvent(PackageTransaction::kCommandAbort));
            return;
        }
        // A cancel already waiting for this synchronisation is not reported twice.
        if (m_syncCancelPending)
            return;
        // The cancel is reported at once; the service is idle again once the synchronisation's threads
        // have left it.
        _PublishTaskDone(kTaskDoneSynchronization, kStatusCancelled, {});
        // OnStartSynchronization has not yet taken the lock, so it will see m_syncCancelPending
        // and go idle without starting.
        if (!m_syncStarted)
        {
            // The request waits in the service thread's queue: its handler finds the cancel.
            m_syncCancelPending = true;
            return;
        }
        if (!m_syncService->Cancel(requestId))
        {
            // When the sync service's Cancel returns false, the service goes idle here rather than
            // waiting for _OnSynchronizationLeft.
            _SetState(kStateIdle);
            return;
        }
        // _OnSynchronizationLeft uses this flag to put the service back to idle.
        m_syncCancelPending = true;
    }
    // Outside the lock: the download manager may report the dropped request from inside.
    if (requestId > 0 && m_downloadManager)
        m_downloadManager->RemoveTask(requestId);
}

void UpdaterService::CheckInstallation(const std::string& folder)
{
    // Shares kStateProcessing with processing, so the two never run together.
    ScopedLock lock(m_lock);
    if (GetState() != kStateIdle)
    {
        _PublishTaskDone(kTaskDoneOldFolderCheck, kStatusBusy, {});
        return;
    }
    _SetState(kStateProcessing);
    if (GetState() != kStateProcessing)
        return;
    if (!_Post(m_folderCheckSignal, new CheckInstallationParams(folder)))
        _CheckInstallationDone(kStatusCancelled);
}

UpdaterService::Failure UpdaterService::GetLastFailure() const
{
    ScopedLock lock(m_lock);
    return m_lastFailure;
}

bool UpdaterService::DropPreparedChoice()
{
    ScopedLock lock(m_lock);
    // Refused while a task runs or with no database. It still returns true when the database clear
    // fails, because _DropChoice only logs.
    if (GetState() != kStateIdle || !m_database)
        return false;
    _DropChoice();
    return true;
}

// Synchronisation ----------------------------------------------------------------------------------------

void UpdaterService::OnStartSynchronization(SynchronizationParams*)
{
    // The thread that reported the previous synchronisation may still be returning from its report.
    if (m_syncService)
        m_syncService->WaitUntilIdle();
    {
        // Under the lock, testing for a pending cancel and setting m_syncStarted is one step
        // against Cancel. A cancel before it is handled here; a cancel after it goes to the sync
        // service.
        ScopedLock lock(m_lock);
        if (m_syncCancelPending)
        {
            m_syncCancelPending = false;
            _SetState(kStateIdle);
            return;
        }
        if (!m_syncService)
        {
            // Created on the first synchronisation with this service as its listener, then reused
            // by every later one.
            m_syncService = std::make_unique<SynchronizationService>(
                m_settings, nullptr, m_cataloguePath, m_downloadManager, this, m_brand, m_platform,
                m_applicationVersion, m_installerPlatform, m_installerVersion);
        }
        m_syncService->Begin();
        m_syncStarted = true;
    }
    // Runs outside the lock, so Cancel can take m_lock on another thread while the request is in
    // flight.
    m_syncService->Synchronize();
}

std::string UpdaterService::GetLanguageCode() const
{
    // An empty code when no localisation config was given.
    if (m_config == nullptr)
        return {};
    const common::string::BasicStringRef code = m_config->GetLanguageCode();
    return std::string(code.data(), code.size());
}

void UpdaterService::OnDatabaseInfo(const std::vector<Package>& packages, const std::vector<Group>& groups)
{
    PublishStepProgress(new ProgressEvent(kProgressSynchronization, TranslateText(texts::kStepMerge).c_str(),
                                          SynchronizationService::kStepMerge,
                                          SynchronizationService::kStepTotal));
    // kDbNotOpen stands in for a missing database. A failed merge is mapped through the database's
    // error record; with no database at all, the result is kStatusDatabaseFailed.
    const int result = m_database ? m_database->UpdateDatabase(groups, packages) : kDbNotOpen;
    // A merge that found the work folder full says so (21): the folder needs the user, not the database.
    const int32_t code = result == kDbOk         ? kStatusSuccess
                         : m_database != nullptr ? StatusCodeFromTaskError(m_database->FailureError(result))
                                                 : kStatusDatabaseFailed;
    // Brand, platform and version are written back even after a failed merge. With no application
    // version given, the database takes it from the installed packages.
    if (m_database)
    {
        if (!m_brand.empty())
            m_database->SetBrand(m_brand);
        if (!m_platform.empty())
            m_database->SetPlatform(m_platform);
        if (!m_applicationVersion.empty())
            m_database->SetVersion(m_applicationVersion);
        else
            m_database->SetApplicationFromInstalled();
    }
    _TaskDone(code, {});
}

void UpdaterService::_TaskDone(int32_t code, const std::string& text)
{
    ScopedLock lock(m_lock);
    // A cancelled synchronisation has been reported by the cancel.
    if (m_syncService && m_syncService->IsCancelled())
        return;
    // Otherwise the service goes idle and the result is published, under the same lock that Cancel
    // holds while it reports.
    _SetState(kStateIdle);
    _PublishTaskDone(kTaskDoneSynchronization, code, text);
}

void UpdaterService::_OnSynchronizationLeft()
{
    ScopedLock lock(m_lock);
    // Acts only when a cancel waits for the synchronisation to leave; otherwise _TaskDone has
    // already set the state.
    if (!m_syncCancelPending)
        return;
    m_syncCancelPending = false;
    _SetState(kStateIdle);
}

// Preparation and processing ----------------------------------------------------------------------------

void UpdaterService::OnPreparePackages(PreparePackagesParams* event)
{
    // The transaction of the previous task is destroyed here, and the cancel flag is cleared so
    // that a cancel of this preparation is accepted.
    m_transaction.reset();
    m_cancelRequested.store(false, std::memory_order_release);

    // Nothing chosen is nothing to do, not a database failure.
    if (event->packages.empty())
    {
        _PrepareDone(kStatusSuccess);
        return;
    }
    std::vector<Package> chosen;
    // SetPackagesOperations records the choice and fills chosen with the affected packages; a
    // non-zero result fails the preparation.
    if (!m_database || m_database->SetPackagesOperations(event->packages, chosen) != 0)
    {
        _PrepareDone(kStatusDatabaseFailed);
        return;
    }
    std::vector<Package> work;
    for (Package& package : chosen)
    {
        // Only removals and installs not yet prepared need work. Example: chosen = {A install
        // prepared, B install, C remove} gives work = {B, C}.
        if (package.operation == kPackageOperationRemove ||
            (package.operation == kPackageOperationInstall && package.status != kPackageStatusPrepared))
        {
            work.push_back(std::move(package));
        }
    }
    if (work.empty())
    {
        _PrepareDone(kStatusSuccess);
        return;
    }
    _StartPreparePackages(work);
}

bool UpdaterService::_StartPreparePackages(const std::vector<Package>& packages)
{
    // Both services are optional: without them, the matching files are simply not released.
    if (TranslationDomain::GetGlobal() == nullptr)
    {
        LOG_WARNING(common::debug::channels::UpdaterService, "No TranslationDomain");
    }
    if (VoiceGuidanceFileManager::GetInstance() == nullptr)
    {
        LOG_WARNING(common::debug::channels::UpdaterService, "No VoiceGuidanceFileManager");
    }

    // Bytes to download less bytes to free; package sizes are 64-bit (maps exceed 4 GiB), and the sums
    // saturate rather than wrap.
    uint64_t installBytes = 0;
    uint64_t removedBytes = 0;
    std::vector<std::string> voices;
    std::vector<std::string> translations;
    for (const Package& package : packages)
    {
        if (package.operation == kPackageOperationInstall)
        {
            installBytes = common::util::SaturatingAdd(installBytes, package.size);
        }
        else if (package.operation == kPackageOperationRemove)
        {
            removedBytes = common::util::SaturatingAdd(removedBytes, package.size);
            // A package without files has nothing to release.
            if (package.files.empty())
                continue;
            if (package.type == kPackageTypeVoice)
                voices.push_back(package.files.front().GetFilePath());
            else if (package.type == kPackageTypeTranslation)
                translations.push_back(package.files.front().GetFilePath());
        }
    }
    // Space is checked only when installs outweigh removals. Example: 5 GiB to install and 2 GiB
    // to remove needs 3 GiB free; 1 GiB to install and 3 GiB to remove needs no check.
    if (installBytes > removedBytes)
    {
        const uint64_t needed = installBytes - removedBytes;
        // A free space that cannot be read comes back as 0 and fails the check.
        const uint64_t free = m_freeSpace ? m_freeSpace(m_workFolder) : 0;
        // m_freeSpace is called with the work folder, so the room is measured there.
        if (free < needed)
        {
            LOG_WARNING(common::debug::channels::UpdaterService,
                        "Not enough free space in '%s': %llu bytes free, %llu needed.") %
                m_workFolder % static_cast<unsigned long long>(free) %
                static_cast<unsigned long long>(needed);
            // The same record as a download that fills the folder: the folder is what lacks the room.
            {
                ScopedLock lock(m_lock);
                // Set under the lock because GetLastFailure reads it from other threads.
                m_lastFailure =
                    Failure{TaskError::Make(kTaskErrorIo, kTaskCodeWorkFolderFull), {}, {}, {}, {}};
            }
            _PrepareDone(kStatusNoSpace);
            return false;
        }
    }
    // Reached only after the space check passes, so a refused preparation leaves languages, voices
    // and favorites loaded. Only the first file path of each removed voice or translation package
    // is passed on.
    _ReleaseFiles(voices, translations);
    return _CreateAndStart(PackageTransaction::kModePrepare, packages);
}

void UpdaterService::_ReleaseFiles(const std::vector<std::string>& voices,
                                   const std::vector<std::string>& translations)
{
    TranslationDomain* domain = TranslationDomain::GetGlobal();
    if (!translations.empty() && domain != nullptr)
        domain->ReleaseLanguages(translations);
    VoiceGuidanceFileManager* voiceManager = VoiceGuidanceFileManager::GetInstance();
    if (!voices.empty() && voiceManager != nullptr)
        voiceManager->ReleaseVoice(voices);
    velmarlib::favorites::Favorites::UnloadInstance();
}

void UpdaterService::OnStartProcessPackages(VoidParams*)
{
    std::vector<Package> install;
    std::vector<Package> remove;
    std::vector<Package> halfPrepared;
    // Loads prepared installs, removals as the database returns them, and packages left in the
    // preparing state. Any read that fails, or a missing database, ends the run with
    // kStatusProcessLoadFailed.
    if (!m_database ||
        m_database->GetPackagesByOperationAndStatus(kPackageOperationInstall, kPackageStatusPrepared,
                                                    install) != 0 ||
        m_database->GetPackagesByOperationFromStatus(kPackageOperationRemove, kPackageStatusPreparing,
                                                     remove) != 0 ||
        m_database->GetPackagesByStatus(kPackageStatusPreparing, halfPrepared) != 0)
    {
        _ProcessDone(kStatusProcessLoadFailed);
        return;
    }
    if (!halfPrepared.empty())
    {
        // Every package left in preparing is turned into a removal; the list is then read again so
        // that each entry carries its new operation.
        for (const Package& package : halfPrepared)
        {
            if (m_database->SetPackageOperation(package.id, kPackageOperationRemove) != 0)
            {
                _ProcessDone(kStatusProcessLoadFailed);
                return;
            }
        }
        if (m_database->GetPackagesByStatus(kPackageStatusPreparing, halfPrepared) != 0)
        {
            _ProcessDone(kStatusProcessLoadFailed);
            return;
        }
    }

    // Removals, then the half-prepared packages (each once: one already ordered for removal is in the
    // removals), then the installs.
    std::vector<Package> work = remove;
    // Example: removals {4, 7}, half-prepared {7, 9} and installs {2} give the work order 4, 7, 9,
    // 2.
    std::unordered_set<int32_t> queued;
    for (const Package& package : remove)
        queued.insert(package.id);
    for (const Package& package : halfPrepared)
    {
        if (queued.insert(package.id).second)
            work.push_back(package);
    }
    work.insert(work.end(), install.begin(), install.end());
    if (work.empty())
    {
        _ProcessDone(kStatusSuccess);
        return;
    }
    _CreateAndStart(PackageTransaction::kModeProcess, work);
}

bool UpdaterService::_CreateAndStart(int32_t mode, const std::vector<Package>& packages)
{
    std::unique_ptr<PackageTransaction> transaction;
    // Without a factory, or when it returns no transaction, the task ends cancelled below.
    if (m_factory)
        transaction = m_factory->CreateTransaction(this, mode, packages);
    if (transaction)
    {
        // A transaction with no tasks is never started; the done method reports success directly.
        if (transaction->GetTaskCount() == 0)
        {
            // Every chosen package was in the wanted state already: nothing failed.
            mode == PackageTransaction::kModePrepare ? _PrepareDone(kStatusSuccess)
                                                     : _ProcessDone(kStatusSuccess);
            return true;
        }
        // When Start fails but m_transaction has already finished, its status event reports the
        // end, so no second done report is made here.
        if (_StartTransaction(std::move(transaction)))
            return true;
        // A transaction that ended during its start reports through its status event.
        if (m_transaction->IsFinished())
            return true;
    }
    LOG_WARNING(common::debug::channels::UpdaterService, "StartTransaction failed.");
    mode == PackageTransaction::kModePrepare ? _PrepareDone(kStatusCancelled)
                                             : _ProcessDone(kStatusCancelled);
    return false;
}

bool UpdaterService::_StartTransaction(std::unique_ptr<PackageTransaction> transaction)
{
    // The new transaction replaces the old one, which is destroyed here. The status connection is
    // made before Start so that a status published during Start is heard.
    m_transaction = std::move(transaction);
    m_cancelRequested.store(false, std::memory_order_release);
    m_transaction->GetStatusSignal().Connect(this, &UpdaterService::OnTransactionStatus);
    return m_transaction->Start();
}

void UpdaterService::OnCommand(PrepareCommandEvent* event)
{
    // Runs on the service thread, so the transaction gets the command in order with its own work.
    if (m_transaction)
        m_transaction->OnCommand(event->command);
}

void UpdaterService::OnTransactionStatus(TransactionStatusEvent* event)
{
    // The end of a transaction that has been replaced meanwhile is not this task's end.
    if (event->transaction != m_transaction.get())
        return;
    LOG_INFO(common::debug::channels::UpdaterService, "Updater transaction result: %d") % event->result;
    int32_t code = kStatusSuccess;
    // Any result other than success is mapped from the error record; a record that maps to success
    // becomes kStatusBusy.
    if (event->result != PackageTransaction::kResultSuccess)
    {
        code = StatusCodeFromTaskError(event->error);
        if (code == kStatusCancelled)
        {
            LOG_INFO(common::debug::channels::UpdaterService, "Transaction canceled by user.");
        }
        // A failure without an error record is no success.
        if (code == kStatusSuccess)
            code = kStatusBusy;
    }
    // The report names the package that failed, and the file whose failure ended it, so that the user
    // learns which one it was and why.
    std::string package;
    // Besides the error, the record holds the transaction's taken-back and put-back-later lists;
    // the clash fields are filled in from the failed task below.
    Failure failure{event->error, {}, {}, m_transaction->GetTakenBack(), m_transaction->GetPutBackLater()};
    FailedFile file;
    const bool prepare = m_transaction->GetMode() == PackageTransaction::kModePrepare;
    // Only the first failed task counts. On a failure, it names the package, the clash and the
    // file. On success in prepare mode, the first failed task that has a clash is kept as the
    // refusal; failed tasks without a clash are passed over.
    for (const auto& task : m_transaction->GetTasks())
    {
        if (task->GetState() != PackageTask::kStateFailed)
            continue;
        if (code != kStatusSuccess)
        {
            package = task->GetPackageName();
            failure.clashFile = task->GetClash().file;
            failure.clashOwner = task->GetClash().owner;
            file = _FailedFileOf(*task);
            break;
        }
        if (prepare && task->HasClash())
        {
            // Left out of a preparation that went on: the process that follows tells of it.
            ScopedLock lock(m_lock);
            m_preparedRefusal =
                Refusal{task->GetPackageName(),
                        {},
                        {task->GetError(), task->GetClash().file, task->GetClash().owner, {}, {}}};
            break;
        }
    }
    {
        ScopedLock lock(m_lock);
        // A success clears the last failure.
        m_lastFailure = code != kStatusSuccess ? failure : Failure{};
    }
    if (m_transaction->GetMode() == PackageTransaction::kModePrepare)
        _PrepareDone(code, package, file);
    else
        _ProcessDone(code, package, file);
}

FailedFile UpdaterService::_FailedFileOf(const PackageTask& task)
{
    // The package task keeps the error record of the file that ended it.
    for (const auto& fileTask : task.GetFileTasks())
    {
        // The file is found by equality of the whole error record, all five fields; the first file
        // task that matches wins, and an empty FailedFile means none matched.
        const TaskError& error = fileTask->GetLastError();
        if (error.IsError() && error == task.GetError())
            return {fileTask->GetPackageFile().GetPathBelowInstallFolder(), error,
                    fileTask->GetDownloadDetail()};
    }
    return {};
}

void UpdaterService::_PrepareDone(int32_t code, const std::string& package, const FailedFile& file)
{
    // A choice that was not prepared whole is dropped: nothing of it is installed or removed later
    // unless the user chooses it again. Checked downloads stay for that.
    if (code != kStatusSuccess)
        _DropChoice();
    ScopedLock lock(m_lock);
    _SetState(kStateIdle);
    _PublishTaskDone(kTaskDonePrepare, code, PrepareMessageText(code), package, file);
}

void UpdaterService::_ProcessDone(int32_t code, const std::string& package, const FailedFile& file)
{
    // With no application version given, the version is set from the installed packages after
    // every processing run, failed or not.
    if (m_applicationVersion.empty() && m_database)
        m_database->SetApplicationFromInstalled();
    ScopedLock lock(m_lock);
    _SetState(kStateIdle);
    // Example: a preparation left out package X because of a clash, and the rest processed fine.
    // The report then names X with its clash error's status, and X's record becomes the last
    // failure. A failed processing run drops the refusal instead.
    if (code == kStatusSuccess && m_preparedRefusal)
    {
        // The rest is in place; the package the preparation left out is the run's failure.
        const Refusal refusal = *std::exchange(m_preparedRefusal, std::nullopt);
        m_lastFailure = refusal.failure;
        _PublishTaskDone(kTaskDoneProcess, StatusCodeFromTaskError(refusal.failure.error), {},
                         refusal.package, refusal.file);
        return;
    }
    m_preparedRefusal.reset();
    _PublishTaskDone(kTaskDoneProcess, code, {}, package, file);
}

// Progress ---------------------------------------------------------------------------------------------

void UpdaterService::PublishStepProgress(ProgressEvent* event)
{
    // Tested and published under the lock that a cancel's report holds too: a step of a cancelled task
    // is published before that report or not at all.
    ScopedLock lock(m_lock);
    // A synchronisation step is dropped once the sync service is cancelled, and any step while
    // m_cancelRequested is set. A dropped event is deleted here, so the caller always gives up
    // ownership.
    const bool syncCancelled =
        event->kind == kProgressSynchronization && m_syncService && m_syncService->IsCancelled();
    if (syncCancelled || m_cancelRequested.load(std::memory_order_acquire))
    {
        delete event;
        return;
    }
    m_progressSignal.Publish(event);
}

void UpdaterService::NotifyProgress(PackageTransaction* transaction)
{
    // Held in a local so that its c_str stays valid for both events.
    const std::string current = transaction->GetCurrentFilePath();
    const uint64_t installTotal = transaction->GetInstallTotal();
    // Install and removal progress are separate events; a kind whose total is zero is not
    // published. Unlike PublishStepProgress, this neither takes m_lock nor checks the cancel flag.
    if (installTotal != 0)
    {
        m_progressSignal.Publish(new ProgressEvent(kProgressInstall, current.c_str(),
                                                   transaction->GetInstallProgress(), installTotal));
    }
    const uint64_t removeTotal = transaction->GetRemoveTotal();
    if (removeTotal != 0)
    {
        m_progressSignal.Publish(new ProgressEvent(kProgressRemove, current.c_str(),
                                                   transaction->GetRemoveProgress(), removeTotal));
    }
}

// Models and the old installation ------------------------------------------------------------------------

std::unique_ptr<PackageModel> UpdaterService::CreatePackageModel(int32_t group, int32_t view)
{
    // Null without a database or when allocation fails; the model is given the database by
    // reference.
    if (!m_database)
        return nullptr;
    return std::unique_ptr<PackageModel>(new (std::nothrow) PackageModel(*m_database, group, view));
}

std::unique_ptr<GroupModel> UpdaterService::CreateGroupModel(int32_t parent, int32_t view)
{
    if (!m_database)
        return nullptr;
    return std::unique_ptr<GroupModel>(new (std::nothrow) GroupModel(*m_database, parent, view));
}

void UpdaterService::OnCheckInstallation(CheckInstallationParams* event)
{
    // The service's database is the target's: while it calls files installed (or cannot tell), the
    // folder is a current installation.
    bool claims = true;
    // claims starts true and stays true when there is no database or the query fails, so an
    // unreadable state is treated as a current installation.
    if (!m_database || m_database->HasInstalledFiles(claims) != kDbOk)
        claims = true;
    const OldInstallation::Outcome outcome = OldInstallation::CheckAndRemove(event->folder, claims);
    // Only an Incomplete outcome is reported as kStatusOldFolderNotRemoved; every other outcome
    // counts as success.
    _CheckInstallationDone(outcome == OldInstallation::Outcome::Incomplete ? kStatusOldFolderNotRemoved
                                                                           : kStatusSuccess);
}

void UpdaterService::_CheckInstallationDone(int32_t code)
{
    // The lock is needed because _SetState and the publish are also used from other threads.
    ScopedLock lock(m_lock);
    _SetState(kStateIdle);
    _PublishTaskDone(kTaskDoneOldFolderCheck, code, {});
}

void UpdaterService::DetectInstallation(const std::string& folder, int32_t& kind, int32_t& layout)
{
    // Runs on the caller's thread, with no state change and no lock.
    OldInstallation::Detect(folder, kind, layout);
}

bool UpdaterService::RemoveOldInstallation(const std::string& folder, int32_t layout)
{
    // Like DetectInstallation, this bypasses the service state, so it can run while a task is in
    // progress.
    return OldInstallation::Remove(folder, layout);
}

} // namespace updaterlib
