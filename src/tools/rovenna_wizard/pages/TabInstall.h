#pragma once

#include "libs/common/eventloop/ListenerBase.h"
#include "libs/ui/Dialog.h"
#include "tools/rovenna_wizard/pages/RunReport.h"
#include "tools/rovenna_wizard/pages/logic/InstallFlow.h"
#include "tools/rovenna_wizard/ui/InstallWizard.h"

#include <wx/gdicmn.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class InstallGrid;
class ServiceProgressPage;
class TargetLock;
class WizardPackageTransactionFactory;

namespace common::network::http
{
class HttpDownloadManager;
}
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
class StateChangedEvent;
class TaskDoneEvent;
class UpdaterService;
} // namespace updaterlib

// The install tab of the main dialog. It owns the update service and the transaction factory of the
// chosen target, shows the package tree with the sizes of the choice and the target's free space,
// starts the catalogue synchronisation and runs an installation or removal from end to end: the
// space check, the download page, the install progress page and the result dialogs. The mode
// (install or uninstall) is the grid's view.
//
// UI thread only. The service's reports arrive on its threads; the listeners only post to the page.
class TabInstall : public platform::ui::Dialog, public common::eventloop::ListenerBase
{
public:
    static constexpr int kTemplateId = 137;
    static constexpr int kGridPlace = 1045;
    static constexpr int kMessage = 1181;
    static constexpr int kSizeLine1 = 1046;
    static constexpr int kSizeLine2 = 1048;
    static constexpr int kTargetLine = 1049;
    static constexpr int kInstall = 1047;
    static constexpr int kRefresh = 1035;
    static constexpr int kCheckFiles = 1033;
    static constexpr int kChooseStorage = 1034;
    static constexpr int kGetItems = 1050;
    static constexpr int kGrid = 4097;

    static constexpr int kModeInstall = 0;
    static constexpr int kModeUninstall = 1;

    // The message of an install view without packages after a successful synchronisation.
    static constexpr const char* kNoPackagesKey = "DLG_TI_NOPACKAGES";
    // The message of an old installation whose removal stopped midway, followed by the install folder.
    static constexpr const char* kOldLayoutLeftKey = "DLG_TI_OLDLAYOUT_LEFT";
    // The message of a target that another wizard works on.
    static constexpr const char* kTargetBusyKey = "DLG_TI_TARGETBUSY";
    // The message when the update service cannot keep its database in the work folder.
    static constexpr const char* kWorkFolderUnusableKey = "DLG_TI_WORKDIR_UNUSABLE";

    // What the page takes from the application; the pointers are not owned and outlive the page.
    struct Environment
    {
        common::setting::ISetting* settings = nullptr;
        const localization::LocalizationConfig* language = nullptr;
        // How long the page waits for the update service to open its database.
        std::chrono::milliseconds serviceStartLimit{60000};
        // How long the download and progress pages wait for the service after a confirmed cancel.
        std::chrono::milliseconds cancelSettleLimit{30000};
        // Called with each new transaction factory before it is used (tests shorten its retry delays).
        std::function<void(WizardPackageTransactionFactory&)> prepareFactory;
    };

    explicit TabInstall(Environment environment, wxWindow* parent = nullptr);
    ~TabInstall() override;

    // Makes the factory for the chosen target, takes the target from other wizards (TargetLock) for as
    // long as the page works on it, copies the target's package database, starts the update service,
    // waits for it to be ready and starts a synchronisation. False when the target is not ready, when
    // another wizard works on it (the message line says so; "available packages" tries again) or the
    // service does not start; the page then has no service.
    bool Init();

    void SetMode(int mode);
    int GetMode() const;
    // Refreshes the target's free space, the target line and (once synchronised) the grid.
    void Refresh();
    bool StartSynchronization();
    void UpdateTargetText();

    bool IsSynchronised() const { return m_synchronised; }
    const std::shared_ptr<updaterlib::UpdaterService>& GetService() const { return m_service; }
    // The package grid while the page's window exists, else null.
    InstallGrid* GetGrid() const { return GetWindow() != nullptr ? m_grid : nullptr; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;

private:
    // Service threads: post to the page.
    void OnSynchronizationDone(updaterlib::TaskDoneEvent* event);
    void OnStateChangedEvent(updaterlib::StateChangedEvent* event);

    // UI thread.
    void _OnSynchronizationFinished(std::int32_t code, const std::string& text);
    void OnStateChanged(std::int32_t state);
    void OnInstall();
    void OnCheckInstalledFiles();
    void OnChooseStorage();
    void ShowMessage(const std::string& key);
    // Says that the work folder, named by its path, cannot be used.
    void _ShowWorkFolderUnusable();
    void _ShowMessageText(const std::string& text);
    void HideMessage();
    // After a reload: in the install view without packages the message line says so.
    void _SayWhetherAnythingIsOffered();
    // Places the message line and the grid: the grid fills its place while no message shows; a
    // message over an empty grid stands alone, one over a grid that holds packages takes a band above
    // it.
    void _LayOutMessage();
    bool CreateTransactionFactory();
    // Takes the chosen target from other wizards; false (with the message) when another one holds it.
    bool _LockTarget();
    // Checks the target's database that the factory fetched into the work folder; a damaged one, or
    // one of a newer version, is named in the message line and false is returned.
    bool _AcceptTargetDatabase();
    void _RemoveOldLayout();
    void _StopService();
    std::int64_t _NeededBytes() const;
    // Copies the work folder's package database to the target; false when that failed while the
    // target's database lagged behind its files.
    bool _CopyDatabaseBack();
    // Shows the dialog that ends an installation or removal.
    void _ShowResult(PageLogic::FlowStep step, bool uninstall, const ServiceProgressPage& ended,
                     const std::vector<std::pair<std::int32_t, std::int32_t>>& chosen);
    // What the failure dialog adds to its text for the page that ended the installation.
    std::string _FailureDetail(const ServiceProgressPage& page,
                               const std::vector<RunReport::ChosenPackage>& chosen) const;

    const Environment m_environment;
    UiConnectionPrompt m_prompt;
    std::shared_ptr<common::network::http::HttpDownloadManager> m_downloadManager;
    std::shared_ptr<updaterlib::UpdaterService> m_service;
    std::shared_ptr<WizardPackageTransactionFactory> m_factory;
    bool m_synchronised = false;
    // What the message line shows: whether it is shown, and the key of its text (empty for a text of
    // its own).
    bool m_messageShown = false;
    std::string m_messageKey;
    // A synchronisation of this service has ended, in success or not: the grid shows the database.
    bool m_showDatabase = false;
    // The message line's place as the template gives it.
    wxRect m_messageRect;
    // A page gave up waiting for the service after a cancel: the database goes back to the target once
    // the service is idle again.
    bool m_copyBackPending = false;
    InstallGrid* m_grid = nullptr; // a child window of the page
    // Held from the fetch of the target's database until the page lets go of the target.
    std::unique_ptr<TargetLock> m_targetLock;
};
