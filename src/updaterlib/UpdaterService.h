#pragma once

#include "libs/common/eventloop/Event.h"
#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/eventloop/Signal.h"
#include "libs/common/thread/CriticalSection.h"
#include "libs/common/thread/Thread.h"
#include "updaterlib/PackageTransactionHost.h"
#include "updaterlib/ServiceEvents.h"
#include "updaterlib/SynchronizationService.h"
#include "updaterlib/TaskError.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace common::setting
{
class ISetting;
}

namespace localization
{
class LocalizationConfig;
}

namespace updaterlib
{

class GroupModel;
class PackageModel;
class PackageTask;
class PackageTransactionFactory;
class TransactionStatusEvent;

// The package update library's front door: a thread of its own that owns the package database, the
// catalogue synchronisation and the running package transaction, and runs one task at a time.
//
// Requests (CheckInstallation, StartSynchronization, PreparePackages, StartProcessPackages, Cancel) come
// from any thread:
// each tests and changes the service state under the service lock and posts its work to the service
// thread. Reports are published on three signals without owner thread (progress, task done, state
// changed), so their listeners run on the publishing thread with the service lock held: they must not
// call back into a request.
//
// The owner starts the service with Start, waits for the first state change (0 ready, -1 broken), and
// stops it with Stop before destroying it (the destructor stops it too). A service whose thread outlived
// its stop must never be deleted: owners hold it with Thread::StopAndDelete as deleter, which keeps it.
class UpdaterService : public common::thread::Thread,
                       public common::eventloop::ListenerBase,
                       public PackageTransactionHost,
                       public SynchronizationHost
{
public:
    // Service states, stored in the package database.
    static constexpr int32_t kStateBroken = -1;
    static constexpr int32_t kStateIdle = 0;
    static constexpr int32_t kStateSynchronizing = 1;
    static constexpr int32_t kStatePreparing = 2;
    static constexpr int32_t kStateProcessing = 3;
    static constexpr int32_t kStateConstructed = 5;

    static constexpr const char* kBrand = "52";

    // Request events posted to the service's own thread.
    class CheckInstallationParams : public common::eventloop::Event
    {
    public:
        explicit CheckInstallationParams(std::string folder) : folder(std::move(folder)) {}
        ~CheckInstallationParams() override;

        std::string folder;
    };

    class SynchronizationParams : public common::eventloop::Event
    {
    public:
        ~SynchronizationParams() override;
    };

    class PreparePackagesParams : public common::eventloop::Event
    {
    public:
        explicit PreparePackagesParams(std::vector<std::pair<int32_t, int32_t>> packages)
            : packages(std::move(packages))
        {
        }
        ~PreparePackagesParams() override;

        std::vector<std::pair<int32_t, int32_t>> packages;
    };

    class VoidParams : public common::eventloop::Event
    {
    public:
        ~VoidParams() override;
    };

    class PrepareCommandEvent : public common::eventloop::Event
    {
    public:
        explicit PrepareCommandEvent(int32_t command) : command(command) {}
        ~PrepareCommandEvent() override;

        int32_t command;
    };

    // The bytes free on the volume of a folder; 0 when they cannot be read.
    using FreeSpaceQuery = std::function<uint64_t(const std::string& folder)>;

    // settings and config (may be null) are not owned and outlive the service.
    UpdaterService(common::setting::ISetting* settings, std::string workFolder, std::string platform,
                   std::shared_ptr<common::network::http::HttpDownloadManager> downloadManager,
                   const localization::LocalizationConfig* config, std::string installerPlatform,
                   std::string installerVersion);
    ~UpdaterService() override;

    // Before Start.
    void SetTransactionFactory(std::shared_ptr<PackageTransactionFactory> factory);
    void SetFreeSpaceQuery(FreeSpaceQuery query);

    // Starts the service thread, which then opens the database. A thread that cannot start makes the
    // state -1, published as the first state change.
    bool Start();
    // Stops the service thread and waits for it; true when it is over.
    bool Stop(uint32_t timeoutMs = kStopTimeoutMs);

    // Requests.
    void StartSynchronization();
    void PreparePackages(const std::vector<std::pair<int32_t, int32_t>>& packages);
    void StartProcessPackages();
    void Cancel();
    // Checks an install folder on the PC's file system for an installation of the old layout and
    // removes it (OldInstallation: nothing of a current installation, nothing through a link). Ends
    // with a task-done report of kind 5: 0 when there was none, or a current installation, or it is
    // gone; 24 when part of it stays; 17 while the service is busy. The service counts as processing
    // meanwhile, so that no other task starts.
    void CheckInstallation(const std::string& folder);
    // After the user stopped an installation: nothing of the choice stays ordered or prepared, so
    // that no later process installs it and no list shows it prepared. Only while idle; false (and
    // nothing changed) otherwise.
    bool DropPreparedChoice();

    // What ended the last transaction that failed: its error record and, when a file of the failed
    // package would have taken the place of another package's file, that file and the owner's name
    // as the package list shows it. Then, as the list shows them, the packages the run installed and
    // took back again because an old version needed their places, and those whose old version is put
    // back only when the target is next reached (PackageTransaction). A preparation refused because the
    // work folder has too little free space leaves the record of a full work folder. Any thread.
    struct Failure
    {
        TaskError error;
        std::string clashFile;
        std::string clashOwner;
        std::vector<std::string> takenBack;
        std::vector<std::string> putBackLater;
    };
    Failure GetLastFailure() const;

    // Classifies an install folder: kind 3 and layout 1 for the old layout (a "defs" folder), else -1.
    static void DetectInstallation(const std::string& folder, int32_t& kind, int32_t& layout);
    // Deletes an installation of the old layout, links as links; false for another layout or a folder
    // that stays (OldInstallation::Remove).
    static bool RemoveOldInstallation(const std::string& folder, int32_t layout);

    // List models over the service's database (view 0 installable, 1 removable); null before the
    // database is open. The models must not outlive the service.
    std::unique_ptr<PackageModel> CreatePackageModel(int32_t group, int32_t view);
    std::unique_ptr<GroupModel> CreateGroupModel(int32_t parent, int32_t view);

    common::eventloop::Signal& GetProgressSignal() { return m_progressSignal; }
    common::eventloop::Signal& GetTaskDoneSignal() { return m_taskDoneSignal; }
    common::eventloop::Signal& GetStateChangedSignal() { return m_stateChangedSignal; }

    int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
    bool IsCancelRequested() const { return m_cancelRequested.load(std::memory_order_acquire); }
    const std::string& GetCataloguePath() const { return m_cataloguePath; }

    // PackageTransactionHost.
    common::thread::Thread* GetServiceThread() override { return this; }
    PackageDatabase* GetPackageDb() override { return m_database.get(); }
    common::network::http::HttpDownloadManager* GetDownloadManager() override
    {
        return m_downloadManager.get();
    }
    std::string GetWorkFolder() const override { return m_workFolder; }
    void NotifyProgress(PackageTransaction* transaction) override;
    void PublishStepProgress(ProgressEvent* event) override;

    // SynchronizationHost.
    std::string GetLanguageCode() const override;
    void OnDatabaseInfo(const std::vector<Package>& packages, const std::vector<Group>& groups) override;
    void _TaskDone(int32_t code, const std::string& text) override;
    void _OnSynchronizationLeft() override;

protected:
    bool InitInstance() override;

private:
    // Service-thread handlers of the requests.
    void OnCheckInstallation(CheckInstallationParams* event);
    void OnStartSynchronization(SynchronizationParams* event);
    void OnPreparePackages(PreparePackagesParams* event);
    void OnStartProcessPackages(VoidParams* event);
    void OnCommand(PrepareCommandEvent* event);
    void OnTransactionStatus(TransactionStatusEvent* event);

    void _Initialize();
    bool _OpenDatabase();
    bool _StartPreparePackages(const std::vector<Package>& packages);
    bool _StartTransaction(std::unique_ptr<PackageTransaction> transaction);
    // Mode 0 or 1; false (after the Warning) when the transaction could not be made or started.
    bool _CreateAndStart(int32_t mode, const std::vector<Package>& packages);
    // Reports code 22 for a transaction that did not start, unless it already ended and will report.
    void _ReportNotStarted(int32_t mode);
    void _ReleaseFiles(const std::vector<std::string>& voices, const std::vector<std::string>& translations);
    // Nothing stays ordered or prepared.
    void _DropChoice();

    // The caller holds the service lock (but _Initialize).
    void _SetState(int32_t state);
    // Posts a request event to the service thread; false when it could not be posted (event deleted).
    bool _Post(common::eventloop::Signal& signal, common::eventloop::Event* event);
    void _PublishTaskDone(int32_t kind, int32_t code, const std::string& text,
                          const std::string& package = {}, const FailedFile& file = {});
    // The file whose failure ended the package task; empty when the package failed otherwise.
    static FailedFile _FailedFileOf(const PackageTask& task);
    // package: the package whose failure ended the task, if any; file: the file that failed in it.
    void _PrepareDone(int32_t code, const std::string& package = {}, const FailedFile& file = {});
    void _ProcessDone(int32_t code, const std::string& package = {}, const FailedFile& file = {});
    void _CheckInstallationDone(int32_t code);

    std::shared_ptr<common::network::http::HttpDownloadManager> m_downloadManager;
    std::unique_ptr<SynchronizationService> m_syncService;
    std::shared_ptr<PackageTransactionFactory> m_factory;
    const std::string m_workFolder;
    std::string m_brand = kBrand;
    std::string m_platform;
    const std::string m_applicationVersion;
    const std::string m_installerPlatform;
    const std::string m_installerVersion;
    std::string m_updatesFolder;
    std::string m_cataloguePath;

    common::eventloop::Signal m_progressSignal;
    common::eventloop::Signal m_taskDoneSignal;
    common::eventloop::Signal m_stateChangedSignal;
    common::eventloop::Signal m_folderCheckSignal;
    common::eventloop::Signal m_synchronizationSignal;
    common::eventloop::Signal m_prepareSignal;
    common::eventloop::Signal m_processSignal;
    common::eventloop::Signal m_commandSignal;

    std::unique_ptr<PackageTransaction> m_transaction;
    std::atomic<bool> m_cancelRequested{false};
    std::unique_ptr<PackageDatabase> m_database;
    const localization::LocalizationConfig* const m_config;
    mutable common::thread::CriticalSection m_lock;
    std::atomic<int32_t> m_state{kStateConstructed};
    common::setting::ISetting* const m_settings;
    FreeSpaceQuery m_freeSpace;

    // Under the service lock: the posted synchronisation request has been taken by the service thread,
    // and a cancel that waits for the synchronisation's threads to leave before the service is idle.
    bool m_syncStarted = false;
    bool m_syncCancelPending = false;
    // Under the service lock.
    Failure m_lastFailure;
    // A package that the last preparation left out (its file belongs to another package), with what
    // the report of the process that follows says of it; the process goes on without it.
    struct Refusal
    {
        std::string package;
        FailedFile file;
        Failure failure;
    };
    std::optional<Refusal> m_preparedRefusal;
};

} // namespace updaterlib
