#include "tools/rovenna_wizard/pages/TabInstall.h"

#include "libs/common/debug/Log.h"
#include "libs/common/network/http/HttpDownloadManager.h"
#include "libs/platform/ProductInfo.h"
#include "libs/platform/WindowsError.h"
#include "libs/ui/BusyCursor.h"
#include "libs/ui/MessageBox.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/common/TargetLock.h"
#include "tools/rovenna_wizard/device/DeviceAgent.h"
#include "tools/rovenna_wizard/device/DeviceIdentity.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"
#include "tools/rovenna_wizard/grid/InstallGrid.h"
#include "tools/rovenna_wizard/http/HttpFactoryWizard.h"
#include "tools/rovenna_wizard/pages/DlgDownload.h"
#include "tools/rovenna_wizard/pages/DlgInstStep3.h"
#include "tools/rovenna_wizard/pages/OldLayoutRemoval.h"
#include "tools/rovenna_wizard/pages/RunReport.h"
#include "tools/rovenna_wizard/pages/logic/InstallFlow.h"
#include "tools/rovenna_wizard/tasks/RapiPackageTransactionFactory.h"
#include "tools/rovenna_wizard/tasks/SDPackageTransactionFactory.h"
#include "tools/rovenna_wizard/ui/InstResultDialogs.h"
#include "tools/rovenna_wizard/ui/InstallPages.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"
#include "updaterlib/GroupModel.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageModel.h"
#include "updaterlib/ServiceEvents.h"
#include "updaterlib/StatusCodes.h"
#include "updaterlib/UpdaterService.h"

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace
{

using platform::ui::ControlKind;
using updaterlib::UpdaterService;

platform::ui::DialogTemplate InstallTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = TabInstall::kTemplateId;
    t.child = true;
    t.cx = 253;
    t.cy = 173;
    t.controls = {
        {ControlKind::Text, TabInstall::kGridPlace, 0, 0, 253, 120},
        {ControlKind::Text, TabInstall::kMessage, 4, 40, 245, 40, "",
         platform::ui::kCentre | platform::ui::kWrap},
        {ControlKind::Text, TabInstall::kSizeLine1, 3, 124, 190, 9},
        {ControlKind::Text, TabInstall::kSizeLine2, 3, 133, 190, 9},
        {ControlKind::Text, TabInstall::kTargetLine, 3, 142, 190, 9},
        {ControlKind::Button, TabInstall::kCheckFiles, 163, 123, 33, 14, "", platform::ui::kHidden},
        {ControlKind::Button, TabInstall::kRefresh, 199, 123, 52, 14},
        {ControlKind::Button, TabInstall::kInstall, 199, 139, 52, 14, "", platform::ui::kDisabled},
        {ControlKind::Button, TabInstall::kGetItems, 2, 157, 123, 14},
        {ControlKind::Button, TabInstall::kChooseStorage, 128, 157, 123, 14},
    };
    return t;
}

// The work folder as messages name it.
std::string WorkFolder()
{
    return InstCommon::WorkFolderName(InstCommon::GetWorkDir());
}

// Waits on the UI thread for the service to leave its first state; the callback runs on the
// service's thread and only hands over the outcome.
class StartWaiter : public common::eventloop::ListenerBase
{
public:
    explicit StartWaiter(UpdaterService& service)
    {
        service.GetStateChangedSignal().Connect(this, &StartWaiter::OnStateChanged);
    }
    ~StartWaiter() override { DisconnectAll(); }

    std::future<bool> GetFuture() { return m_ready.get_future(); }

private:
    void OnStateChanged(updaterlib::StateChangedEvent* event)
    {
        if (event->oldState != UpdaterService::kStateConstructed)
        {
            return;
        }
        DisconnectAll();
        m_ready.set_value(event->newState == UpdaterService::kStateIdle);
    }

    std::promise<bool> m_ready;
};

} // namespace

TabInstall::TabInstall(Environment environment, wxWindow* parent)
    : Dialog(InstallTemplate(), parent), m_environment(environment), m_prompt(parent),
      m_targetLock(std::make_unique<TargetLock>())
{
}

TabInstall::~TabInstall()
{
    DisconnectAll();
    _StopService();
    // Only once the service, which writes to the target, has stopped.
    m_targetLock->Release();
}

void TabInstall::_StopService()
{
    // The grid's rows were read through the service's database: let go of them first.
    if (InstallGrid* grid = GetGrid())
    {
        grid->DeleteAll();
    }
    bool serviceGone = true;
    if (m_service)
    {
        DisconnectAll();
        if (!m_service->Stop())
        {
            LOG_ERROR(common::debug::channels::VelWizard, "The update service did not stop in time");
        }
        // An abandoned service is kept alive by its deleter, and with it the download manager.
        const bool abandoned = m_service->IsAbandoned();
        const std::weak_ptr<UpdaterService> service = m_service;
        m_service.reset();
        serviceGone = !abandoned && service.expired();
    }
    if (!m_downloadManager)
    {
        return;
    }
    if (serviceGone)
    {
        // Waits for transfers that still report to the manager.
        common::network::http::HttpDownloadManager::Destroy(std::move(m_downloadManager));
    }
    else
    {
        // Another owner keeps the service, and with it the manager: waiting for the manager to go would
        // never end. It goes with the service's last owner.
        LOG_WARNING(common::debug::channels::VelWizard,
                    "The update service is still in use; its downloads go with it");
        m_downloadManager.reset();
    }
}

bool TabInstall::OnInitDialog()
{
    wxWindow* place = GetDlgItem(kGridPlace);
    m_grid = new InstallGrid();
    if (place == nullptr || !m_grid->Create(GetWindow(), kGrid, place->GetPosition(), place->GetSize()))
    {
        LOG_ERROR(common::debug::channels::VelWizard, "The package grid cannot be made");
        delete m_grid;
        m_grid = nullptr;
    }
    else
    {
        m_grid->InitColumns();
        place->Hide();
        m_grid->AttachSummary(Tr("DLG_TI_SIZE"), GetDlgItem(kSizeLine1), Tr("DLG_TI_DIFFSIZE"),
                              GetDlgItem(kSizeLine2), GetDlgItem(kInstall), Tr("DLG_TI_FREEDSIZE"));
    }
    if (wxWindow* message = GetDlgItem(kMessage))
    {
        m_messageRect = message->GetRect();
    }
    HideMessage();
    SetDlgItemText(kInstall, Tr("DLG_TI_BTN_INSTALL"));
    SetDlgItemText(kRefresh, Tr("DLG_TI_BTN_REFRESH"));
    SetDlgItemText(kCheckFiles, Tr("DLG_TI_BTN_CHECKINSTFILES"));
    SetDlgItemText(kChooseStorage, Tr("DLG_TI_BTN_CHOOSESTORAGE"));
    SetDlgItemText(kGetItems, Tr("DLG_TI_BTN_GETAVAILITEMS"));
    Init();
    return true;
}

bool TabInstall::OnCommand(int id)
{
    switch (id)
    {
    case kInstall:
        OnInstall();
        return true;
    case kCheckFiles:
        OnCheckInstalledFiles();
        return true;
    case kRefresh:
        Refresh();
        return true;
    case kChooseStorage:
        OnChooseStorage();
        return true;
    case kGetItems:
        // Without a service (the target was busy or not ready) the page tries the target again; after
        // another program changed the target's package database it loads that database again.
        if (m_service && !(m_factory && m_factory->IsTargetDatabaseChanged()))
        {
            StartSynchronization();
        }
        else
        {
            Init();
        }
        return true;
    default:
        return false;
    }
}

bool TabInstall::CreateTransactionFactory()
{
    const std::string& workDir = InstCommon::GetWorkDir();
    if (InstCommon::Target().deviceMode)
    {
        m_factory = std::make_shared<RapiPackageTransactionFactory>(workDir, &m_prompt);
    }
    else
    {
        m_factory = std::make_shared<SDPackageTransactionFactory>(workDir);
    }
    if (m_environment.prepareFactory)
    {
        m_environment.prepareFactory(*m_factory);
    }
    return true;
}

bool TabInstall::Init()
{
    const std::string& workDir = InstCommon::GetWorkDir();
    _StopService();
    m_targetLock->Release();
    m_synchronised = false;
    m_showDatabase = false;
    CreateTransactionFactory();
    if (!m_factory->Connect())
    {
        LOG_ERROR(common::debug::channels::VelWizard, "The target is not ready: no update service");
        m_factory.reset();
        return false;
    }
    if (!_LockTarget())
    {
        m_factory.reset();
        return false;
    }
    if (!m_factory->CopyDBtoTmp())
    {
        LOG_WARNING(common::debug::channels::VelWizard, "The target's package database was not copied");
    }
    else if (!_AcceptTargetDatabase())
    {
        return false;
    }

    m_downloadManager = common::network::http::HttpDownloadManager::Create();
    m_downloadManager->SetHttpFactory(std::make_unique<HttpFactoryWizard>());
    m_service = std::shared_ptr<UpdaterService>(new UpdaterService(m_environment.settings, workDir, "wince",
                                                                   m_downloadManager, m_environment.language,
                                                                   "WIN32", platform::GetProductVersion()),
                                                common::thread::Thread::StopAndDelete());
    m_service->SetTransactionFactory(m_factory);
    m_service->GetTaskDoneSignal().Connect(this, &TabInstall::OnSynchronizationDone);
    m_service->GetStateChangedSignal().Connect(this, &TabInstall::OnStateChangedEvent);

    bool ready = false;
    bool threadStarted = false;
    {
        StartWaiter waiter(*m_service);
        std::future<bool> started = waiter.GetFuture();
        threadStarted = m_service->Start();
        if (started.wait_for(m_environment.serviceStartLimit) != std::future_status::ready)
        {
            LOG_ERROR(common::debug::channels::VelWizard, "The update service did not start within %d ms") %
                m_environment.serviceStartLimit.count();
        }
        else
        {
            ready = started.get();
        }
    }
    if (!ready)
    {
        LOG_ERROR(common::debug::channels::VelWizard, "The update service cannot work: no synchronisation");
        // A service whose thread runs but that has no database could not open it in the work folder.
        const bool workFolderFailed = threadStarted && m_service->GetPackageDb() == nullptr;
        _StopService();
        if (workFolderFailed)
        {
            _ShowWorkFolderUnusable();
        }
        else
        {
            ShowMessage("DLG_TI_SYNCERR");
        }
        return false;
    }
    StartSynchronization();
    return true;
}

bool TabInstall::_LockTarget()
{
    TargetLock::Result result = TargetLock::Result::Unavailable;
    const TargetState& target = InstCommon::Target();
    if (!target.deviceMode)
    {
        result = m_targetLock->LockCard(target.drive.m_root);
    }
    else if (const auto* device = dynamic_cast<RapiPackageTransactionFactory*>(m_factory.get()))
    {
        const std::shared_ptr<RapiConnector> connector = device->GetConnector();
        if (const std::optional<std::string> identity =
                connector ? DeviceIdentity::Get(*connector) : std::nullopt)
        {
            result = m_targetLock->LockDevice(*identity);
        }
    }
    if (result == TargetLock::Result::Busy)
    {
        LOG_ERROR(common::debug::channels::VelWizard,
                  "Another wizard works on the target: no update service");
        ShowMessage(kTargetBusyKey);
        return false;
    }
    if (result == TargetLock::Result::Unavailable)
    {
        // Nothing here can keep other wizards off (a read-only card, no folder for locks): the work goes
        // on as before.
        LOG_WARNING(common::debug::channels::VelWizard,
                    "The target cannot be locked (%u): working without a lock") %
            platform::GetLastError();
    }
    return true;
}

bool TabInstall::_AcceptTargetDatabase()
{
    using Health = WizardPackageTransactionFactory::DatabaseHealth;
    const std::string copy = InstCommon::AddTrailingSlash(InstCommon::GetWorkDir(), false, '/') +
                             WizardPackageTransactionFactory::kDatabaseName;
    const Health health = WizardPackageTransactionFactory::CheckDatabase(copy);
    if (health == Health::Usable)
    {
        return true;
    }
    // The message names the file where the user finds it: its path on the device or in the card folder.
    const std::string target = InstCommon::GetInstallPath() + WizardPackageTransactionFactory::kDatabaseName;
    // The target's own file stays as it is: no service works on its copy, so nothing goes back.
    LOG_ERROR(common::debug::channels::VelWizard,
              "The package database on the target, '%s', is %s: no update service") %
        target % (health == Health::Newer ? "from a newer version" : "damaged");
    m_factory.reset();
    _ShowMessageText(
        PageLogic::WithFilePath(Tr(health == Health::Newer ? "DLG_TI_DBNEWER" : "DLG_TI_DBDAMAGED"), target));
    return false;
}

bool TabInstall::StartSynchronization()
{
    if (!m_service || m_service->GetState() != UpdaterService::kStateIdle)
    {
        ShowMessage("DLG_TI_SYNCERR");
        return false;
    }
    // The report may arrive before this returns; the message must not overwrite it.
    ShowMessage("DLG_TI_SYNCING");
    m_service->StartSynchronization();
    return true;
}

void TabInstall::OnSynchronizationDone(updaterlib::TaskDoneEvent* event)
{
    if (event->kind != updaterlib::kTaskDoneSynchronization)
    {
        return;
    }
    const std::int32_t code = event->code;
    std::string text = event->text;
    GetPoster().Post([this, code, text] { _OnSynchronizationFinished(code, text); });
}

void TabInstall::OnStateChangedEvent(updaterlib::StateChangedEvent* event)
{
    const std::int32_t state = event->newState;
    GetPoster().Post([this, state] { OnStateChanged(state); });
}

void TabInstall::_OnSynchronizationFinished(std::int32_t code, const std::string& text)
{
    const PageLogic::SyncOutcome outcome = PageLogic::DecideSyncOutcome(code);
    m_synchronised = outcome.synchronised;
    // From now on the grid shows the database, also after a failed synchronisation, which leaves the
    // database as it was: the list goes on showing what it held.
    m_showDatabase = true;
    if (code == 0)
    {
        LOG_INFO(common::debug::channels::VelWizard, "Synchronisation finished");
    }
    else
    {
        LOG_ERROR(common::debug::channels::VelWizard, "Synchronisation failed with code %d: '%s'") % code %
            text;
    }
    std::string translated = outcome.messageKey.empty() ? "" : Tr(outcome.messageKey);
    if (outcome.namesWorkFolder)
    {
        translated = PageLogic::WithFilePath(translated, WorkFolder());
    }
    const std::string message = PageLogic::SyncMessage(outcome, translated, text);
    // A service that broke on the way (its last change did not reach the database) takes no more work:
    // that, not the synchronisation's end, is what the user must learn.
    if (m_service && m_service->GetState() == UpdaterService::kStateBroken)
    {
        _ShowWorkFolderUnusable();
    }
    else if (message.empty())
    {
        HideMessage();
    }
    else
    {
        _ShowMessageText(message);
    }
    if (outcome.checkOldLayout)
    {
        _RemoveOldLayout();
    }
    UpdateTargetText();
    if (GetWindow() != nullptr)
    {
        GetWindow()->Refresh();
    }
}

void TabInstall::_RemoveOldLayout()
{
    const std::string installPath = InstCommon::GetInstallPath();
    // The service's database is the target's one, fetched before the service started. One that cannot
    // tell counts as claiming files.
    bool claims = true;
    updaterlib::PackageDatabase* database = m_service ? m_service->GetPackageDb() : nullptr;
    if (database != nullptr && database->HasInstalledFiles(claims) != updaterlib::kDbOk)
    {
        claims = true;
    }
    OldLayoutRemoval::Outcome outcome = OldLayoutRemoval::Outcome::None;
    if (!InstCommon::Target().deviceMode)
    {
        outcome = OldLayoutRemoval::RemoveOnCard(installPath, claims);
    }
    else if (RapiConnector connector; connector.Connect())
    {
        outcome = OldLayoutRemoval::RemoveOnDevice(connector, installPath, claims);
    }
    else
    {
        LOG_WARNING(common::debug::channels::VelWizard, "No device connection: the old installation stays");
    }
    // A removal that stopped midway is no success: the user learns where its rest lies (the log says
    // what).
    if (outcome == OldLayoutRemoval::Outcome::Incomplete)
    {
        _ShowMessageText(Tr(kOldLayoutLeftKey) + "\n" + installPath);
    }
}

void TabInstall::UpdateTargetText()
{
    if ((m_synchronised || m_showDatabase) && m_service && GetGrid() != nullptr)
    {
        GetGrid()->Reload(*m_service);
        _SayWhetherAnythingIsOffered();
        _LayOutMessage();
    }
    const TargetState& target = InstCommon::Target();
    const std::uint64_t freeBytes = target.deviceMode ? target.device.m_freeBytes : target.drive.m_freeBytes;
    const std::string& name = target.deviceMode ? target.device.m_path : target.drive.m_root;
    SetDlgItemText(kTargetLine, PageLogic::TargetText(Tr("DLG_TI_TARGET"), name, freeBytes));
}

void TabInstall::_SayWhetherAnythingIsOffered()
{
    // An empty install view would show no word: the message line says that there is nothing to install,
    // unless it says something else already (the synchronisation under way, an error).
    const bool nothingOffered = GetMode() == kModeInstall && GetGrid()->GetModel().GetRowCount() == 0;
    if (nothingOffered && (!m_messageShown || m_messageKey == kNoPackagesKey))
    {
        ShowMessage(kNoPackagesKey);
    }
    else if (!nothingOffered && m_messageKey == kNoPackagesKey)
    {
        HideMessage();
    }
}

void TabInstall::OnStateChanged(std::int32_t state)
{
    if (GetWindow() == nullptr)
    {
        return;
    }
    // The service breaks when its database in the work folder takes no more changes; it reports no
    // task from then on, so the page says why instead of waiting for a report.
    if (state == UpdaterService::kStateBroken && m_service)
    {
        _ShowWorkFolderUnusable();
    }
    const bool idle = state == UpdaterService::kStateIdle;
    if (idle && m_copyBackPending)
    {
        _CopyDatabaseBack();
    }
    EnableDlgItem(kGetItems, idle);
    EnableDlgItem(kChooseStorage, idle);
    if (idle && platform::ui::IsWaitCursorShown())
    {
        platform::ui::ShowArrowCursor();
    }
    else if (state == UpdaterService::kStateSynchronizing)
    {
        platform::ui::ShowWaitCursor();
    }
    if (GetGrid() != nullptr)
    {
        GetGrid()->SetButtonAllowed(idle);
        GetGrid()->UpdateButton();
    }
}

int TabInstall::GetMode() const
{
    return GetGrid() != nullptr && GetGrid()->IsUninstallView() ? kModeUninstall : kModeInstall;
}

void TabInstall::SetMode(int mode)
{
    if (GetGrid() == nullptr)
    {
        return;
    }
    const bool changed = GetMode() != mode;
    GetGrid()->SetUninstallView(mode == kModeUninstall);
    if (GetWindow() == nullptr)
    {
        return;
    }
    // A hidden page that changes its view refreshes as well: its grid must not keep the other view.
    if (IsWindowVisible() || changed)
    {
        Refresh();
    }
    ShowDlgItem(kGetItems, mode != kModeUninstall);
    SetDlgItemText(kInstall, Tr(mode == kModeUninstall ? "DLG_TI_BTN_UNINSTALL" : "DLG_TI_BTN_INSTALL"));
}

void TabInstall::Refresh()
{
    platform::ui::WaitCursor wait;
    DeviceAgent agent;
    InstCommon::EnumerateStorages(agent, m_prompt);
    UpdateTargetText();
    if (GetWindow() != nullptr)
    {
        GetWindow()->Refresh();
    }
}

std::int64_t TabInstall::_NeededBytes() const
{
    if (GetGrid() == nullptr)
    {
        return 0;
    }
    const InstallGridModel& model = GetGrid()->GetGridModel();
    const std::int64_t needed = model.GetChosenSize() - model.GetSecondSum();
    // An installation also writes the package database to the target.
    if (needed > 0 && m_factory)
    {
        return needed + static_cast<std::int64_t>(m_factory->GetDatabaseBytes());
    }
    return needed;
}

void TabInstall::OnInstall()
{
    if (!m_service || GetGrid() == nullptr)
    {
        return;
    }
    const TargetState& target = InstCommon::Target();
    const BaseStorage& storage =
        target.deviceMode ? static_cast<const BaseStorage&>(target.device) : target.drive;
    if (!PageLogic::HasRoom(_NeededBytes(), storage.m_freeBytes, storage.m_totalBytes))
    {
        platform::ui::MessageBoxByKey(GetWindow(), "MB_TEXT_NOSPACE", "MB_CAP_ERROR",
                                      platform::ui::MB_ICONERROR);
        return;
    }
    const bool uninstall = GetMode() == kModeUninstall;
    const std::vector<std::pair<std::int32_t, std::int32_t>> chosen = GetGrid()->GetChosenPackages();

    DlgDownload download(m_service, GetWindow());
    download.SetPackages(chosen);
    download.SetSettleLimit(m_environment.cancelSettleLimit);
    PageLogic::FlowStep step = PageLogic::AfterDownloadPage(download.DoModal());
    const ServiceProgressPage* ended = &download;
    std::unique_ptr<DlgInstStep3> progress;
    if (step == PageLogic::FlowStep::Progress)
    {
        progress = std::make_unique<DlgInstStep3>(m_service, GetWindow());
        progress->SetSettleLimit(m_environment.cancelSettleLimit);
        step = PageLogic::AfterProgressPage(progress->DoModal());
        ended = progress.get();
    }
    const bool stopped =
        step == PageLogic::FlowStep::Failure && ended->IsCancelling() && !ended->GaveUpWaiting();
    if (stopped && !m_service->DropPreparedChoice())
    {
        LOG_ERROR(common::debug::channels::VelWizard, "The stopped choice could not be dropped");
    }
    if (ended->GaveUpWaiting())
    {
        // The service is still at work on the database: it is copied once the service is idle.
        m_copyBackPending = step != PageLogic::FlowStep::Nothing;
    }
    else if (step != PageLogic::FlowStep::Nothing && !_CopyDatabaseBack())
    {
        // Until the database is back the target does not know what it holds: the installation has not
        // succeeded, nor stopped where it says.
        step = PageLogic::FlowStep::Failure;
    }
    else if (stopped)
    {
        step = PageLogic::FlowStep::Stopped;
    }
    _ShowResult(step, uninstall, *ended, chosen);
    Refresh();
}

void TabInstall::_ShowResult(PageLogic::FlowStep step, bool uninstall, const ServiceProgressPage& ended,
                             const std::vector<std::pair<std::int32_t, std::int32_t>>& chosen)
{
    if (step == PageLogic::FlowStep::Nothing || step == PageLogic::FlowStep::Progress)
    {
        return;
    }
    std::vector<RunReport::ChosenPackage> records;
    if (updaterlib::PackageDatabase* database = m_service->GetPackageDb();
        database != nullptr && !ended.GaveUpWaiting())
    {
        records = RunReport::LoadChosen(*database, chosen);
    }
    std::unique_ptr<InstResultDialog> dialog;
    if (step == PageLogic::FlowStep::Success)
    {
        dialog = std::make_unique<InstSuccessDialog>(GetWindow());
    }
    else if (step == PageLogic::FlowStep::Stopped)
    {
        dialog = std::make_unique<InstStoppedDialog>(GetWindow());
        dialog->SetDetail(RunReport::StopDetail(records, m_service->GetLastFailure()));
    }
    else
    {
        dialog = std::make_unique<InstFailedDialog>(GetWindow());
        dialog->SetDetail(_FailureDetail(ended, records));
    }
    dialog->SetUninstallMode(uninstall);
    dialog->DoModal();
}

bool TabInstall::_CopyDatabaseBack()
{
    m_copyBackPending = false;
    if (!m_factory)
    {
        return true;
    }
    // A process that changed files on the target has written the database there at its end already
    // (or failed), so this copy may only add the service's last bookkeeping. When the target's
    // database was in line with its files before it, a copy that fails (a card with room for just
    // one copy of the database) leaves the target true, and the installation stands.
    const bool wasInLine = !m_factory->IsTargetDatabaseStale();
    if (!m_factory->CopyDBfromTmp())
    {
        // The factory keeps the work folder's database and pushes it once the target takes it.
        LOG_ERROR(common::debug::channels::VelWizard,
                  "The package database was not copied back to the target");
        return wasInLine;
    }
    return true;
}

std::string TabInstall::_FailureDetail(const ServiceProgressPage& page,
                                       const std::vector<RunReport::ChosenPackage>& chosen) const
{
    if (page.GaveUpWaiting())
    {
        return Tr("DLG_IFAIL_NOTENDED");
    }
    const ServiceProgressPage::Report& report = page.GetReport();
    if (!report.received || report.code == 0)
    {
        return {};
    }
    // A process report carries no text: its code's message stands for it.
    const std::string message =
        report.text.empty() ? updaterlib::PrepareMessageText(report.code) : report.text;
    LOG_ERROR(common::debug::channels::VelWizard,
              "The installation failed with code %d (%s), package '%s', file '%s' (category %d, code %d, "
              "detail %d)") %
        report.code % message % report.package % report.file.path % report.file.error.category %
        report.file.error.code % report.file.detail;
    const updaterlib::UpdaterService::Failure failure = m_service->GetLastFailure();
    std::string detail = RunReport::FailureDetail(chosen, report.package, report.code, message, report.file,
                                                  RunReport::FailureCause(failure, WorkFolder()));
    // What changed before the failure stays changed: the user learns what was removed and installed,
    // and what went back.
    for (const std::string& lines : {RunReport::FailureChanges(chosen), RunReport::ReturnLines(failure)})
    {
        if (!lines.empty())
        {
            detail += "\n" + lines;
        }
    }
    return detail;
}

void TabInstall::OnCheckInstalledFiles()
{
    DlgCheckInstFiles check(GetWindow());
    if (check.DoModal() == platform::ui::kResultDone)
    {
        platform::ui::MessageBoxByKey(GetWindow(), "MB_TEXT_CHF_OK", "MB_CAP_CHF_OK", platform::ui::MB_OK);
    }
}

void TabInstall::OnChooseStorage()
{
    TargetState& target = InstCommon::Target();
    const bool keptDeviceMode = target.deviceMode;
    const MountPoint keptDevice = target.device;
    const LogicalDrive keptDrive = target.drive;
    const std::int64_t needed = _NeededBytes();
    if (InstCommon::RunInstallWizard(false, needed > 0 ? static_cast<std::uint64_t>(needed) : 0) !=
        InstCommon::kWizardTargetChosen)
    {
        return;
    }
    const bool same = target.deviceMode == keptDeviceMode &&
                      (keptDeviceMode ? keptDevice.Equals(target.device) : keptDrive.Equals(target.drive));
    if (same)
    {
        return;
    }
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (!m_service || m_service->GetState() == UpdaterService::kStateIdle)
        {
            Init();
            UpdateTargetText();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    LOG_WARNING(common::debug::channels::VelWizard,
                "The update service stayed busy: the previous target is kept");
    target.deviceMode = keptDeviceMode;
    target.device = keptDevice;
    target.drive = keptDrive;
}

void TabInstall::_ShowWorkFolderUnusable()
{
    LOG_ERROR(common::debug::channels::VelWizard,
              "The package database in the work folder '%s' cannot be used") %
        WorkFolder();
    if (platform::ui::IsWaitCursorShown())
    {
        platform::ui::ShowArrowCursor();
    }
    _ShowMessageText(PageLogic::WithFilePath(Tr(kWorkFolderUnusableKey), WorkFolder()));
}

void TabInstall::ShowMessage(const std::string& key)
{
    _ShowMessageText(Tr(key));
    m_messageKey = key;
}

void TabInstall::_ShowMessageText(const std::string& text)
{
    if (GetWindow() == nullptr)
    {
        return;
    }
    ShowDlgItem(kMessage, true);
    SetDlgItemText(kMessage, text);
    m_messageShown = true;
    m_messageKey.clear();
    _LayOutMessage();
}

void TabInstall::HideMessage()
{
    if (GetWindow() == nullptr)
    {
        return;
    }
    ShowDlgItem(kMessage, false);
    SetDlgItemText(kMessage, "");
    m_messageShown = false;
    m_messageKey.clear();
    _LayOutMessage();
}

void TabInstall::_LayOutMessage()
{
    wxWindow* place = GetDlgItem(kGridPlace);
    wxWindow* message = GetDlgItem(kMessage);
    if (GetGrid() == nullptr || place == nullptr || message == nullptr)
    {
        return;
    }
    const wxRect area = place->GetRect();
    if (!message->IsShown())
    {
        GetGrid()->SetSize(area);
        GetGrid()->Show();
        return;
    }
    if (GetGrid()->GetModel().GetRowCount() == 0)
    {
        // Nothing to show: the message stands alone where the grid would be.
        message->SetSize(m_messageRect);
        GetGrid()->Hide();
        return;
    }
    // The grid keeps showing the packages it holds (installed ones can still be removed); the message
    // takes a band above it.
    const int band = m_messageRect.height;
    message->SetSize(wxRect(area.x, area.y, area.width, band));
    GetGrid()->SetSize(wxRect(area.x, area.y + band, area.width, std::max(area.height - band, 0)));
    GetGrid()->Show();
}
