/*
 * Drives the wizard through an install or a tour without a user. Install registers hooks that pass
 * every modal dialog to OnDialog and every message box to OnMessageBox. OnDialog switches on the
 * dialog's template id: it answers the target and storage pages, drives the main dialog, takes
 * pictures of the progress pages and records the result; any other dialog is cancelled and counted
 * as a failure. In the main dialog the driver waits for the synchronised catalogue, ticks the
 * scripted packages with simulated mouse clicks and sends the install command; the download,
 * progress and result dialogs then come back through the same hook inside that command. _Fail
 * collects failures without stopping the run, and marks print the steady-clock time of each stage
 * when the script asks for them.
 */
#include "tools/demo_server/driver/DemoDriver.h"

#include "libs/common/eventloop/ListenerBase.h"
#include "libs/ui/Dialog.h"
#include "libs/ui/FileChooser.h"
#include "libs/ui/LayoutCheck.h"
#include "libs/ui/MessageBox.h"
#include "libs/ui/MouseClick.h"
#include "tools/rovenna_wizard/grid/InstallGrid.h"
#include "tools/rovenna_wizard/pages/DlgDownload.h"
#include "tools/rovenna_wizard/pages/DlgInstStep3.h"
#include "tools/rovenna_wizard/pages/RovWizardDlg.h"
#include "tools/rovenna_wizard/pages/TabFav.h"
#include "tools/rovenna_wizard/pages/TabInstall.h"
#include "tools/rovenna_wizard/ui/InstResultDialogs.h"
#include "tools/rovenna_wizard/ui/InstallPages.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"
#include "updaterlib/ServiceEvents.h"
#include "updaterlib/UpdaterService.h"

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/event.h>
#include <wx/listctrl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include <unistd.h>

namespace tools::demo_server
{

namespace
{

// Clicks the check box of the first row whose text begins with the prefix, as the mouse would;
// false when no row has it.
bool ClickPackage(InstallGrid& grid, const std::string& prefix)
{
    TreeGridModel& model = grid.GetModel();
    int32_t row = -1;
    for (int32_t i = 0; i < model.GetRowCount() && row < 0; ++i)
    {
        // rfind from position 0 only finds prefix at the start of the text, so this is a
        // starts-with test; only rows currently listed are searched, so groups must be expanded
        // first.
        if (model.GetTreeItem(i)->GetInfo()->GetItemText().rfind(prefix, 0) == 0)
            row = i;
    }
    if (row < 0)
        return false;
    // The row is scrolled into view first so that the click lands on a visible row.
    grid.EnsureVisible(row);
    const GridRect rect = model.CheckRect(row);
    // The point is the middle of the check box, with y moved from model to window coordinates by
    // subtracting the rows scrolled away and adding the header. With top 100, bottom 120, top row
    // 2, row height 20 and header 24, y = 110 - 40 + 24 = 94.
    platform::ui::ClickWithMouse(
        &grid, wxPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 -
                                                         grid.GetTopRow() * model.GetRowHeight() +
                                                         grid.GetHeaderHeight()));
    return true;
}

// Opens every group, so that the packages have rows (and show in the picture).
void ExpandAll(InstallGrid& grid)
{
    TreeGridModel& model = grid.GetModel();
    for (const auto& root : model.GetRoots())
    {
        int32_t lastRow = 0;
        model.ExpandAll(root.get(), lastRow);
    }
    grid.Refresh();
}

// The operation of a package chosen for installation.
constexpr int32_t kOperationInstall = 4;

void Say(const std::string& line)
{
    std::cout << "demo: " << line << std::endl;
}

double SteadySeconds()
{
    // Seconds on the steady clock, used for marks and the run-end time; the values only serve to
    // compare times within one run.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Records when the service reports the end of its process task, so that the success dialog can
// print that moment as a run-end mark.
class DemoDriver::RunEndWatch : public common::eventloop::ListenerBase
{
public:
    explicit RunEndWatch(updaterlib::UpdaterService& service)
    {
        // Connected here and disconnected in the destructor, so the service never calls a
        // destroyed watch.
        service.GetTaskDoneSignal().Connect(this, &RunEndWatch::OnTaskDone);
    }
    ~RunEndWatch() override { DisconnectAll(); }

    // The second the process run ended; 0 while it has not.
    double EndedAt() const { return m_endedAt.load(); }

private:
    // The service's thread.
    void OnTaskDone(updaterlib::TaskDoneEvent* event)
    {
        // Only the process task counts; other task kinds leave the time unchanged.
        if (event->kind == updaterlib::kTaskDoneProcess)
            m_endedAt = SteadySeconds();
    }

    // Atomic because it is written on the service's thread and read on the UI thread.
    std::atomic<double> m_endedAt{0};
};

DemoDriver::DemoDriver(DemoScript script) : m_script(std::move(script)) {}

// Both hooks capture this driver, so they are cleared before it goes away, and dialogs opened
// afterwards no longer reach it.
DemoDriver::~DemoDriver()
{
    platform::ui::Dialog::SetModalHook({});
    platform::ui::SetMessageBoxHook({});
}

void DemoDriver::Install()
{
    if (_Pictures())
    {
        std::error_code ignored;
        // A failure to create the picture folder is ignored here.
        std::filesystem::create_directories(m_script.screenshotDir, ignored);
    }
    platform::ui::Dialog::SetModalHook([this](platform::ui::Dialog& dialog) { OnDialog(dialog); });
    platform::ui::SetMessageBoxHook([this](const platform::ui::MessageBoxRequest& request)
                                    { return OnMessageBox(request); });
}

void DemoDriver::OnDialog(platform::ui::Dialog& dialog)
{
    switch (dialog.GetTemplateId())
    {
    case DlgInstStep1::kTemplateId:
        _Mark("choose-target");
        _Shot(dialog, "target-type");
        Say(m_script.device ? "target: the device" : "target: a memory card in a card reader");
        // The choice is sent before Next so that the page moves on with the chosen target.
        dialog.SendCommand(m_script.device ? DlgInstStep1::kDeviceChoice : DlgInstStep1::kCardChoice);
        dialog.SendCommand(DlgInstStep1::kNext);
        break;
    case DlgInstStep2::kTemplateId:
        _ChooseStorage(dialog);
        break;
    case RovWizardDlg::kTemplateId:
        _DriveMainDialog(static_cast<RovWizardDlg&>(dialog));
        break;
    case DlgDownload::kTemplateId:
        _Mark("download");
        // The page ends by itself when the packages are downloaded and checked; the picture is taken
        // once some progress shows.
        if (!_Pictures())
            break;
        // Waits up to 10 seconds for a percentage other than "(0%)" in the status line, so the
        // picture shows progress; if none comes, the picture is taken anyway.
        PumpUntil(
            [&]
            {
                const std::string line = dialog.GetDlgItemText(DlgDownload::kStatusLine);
                return line.find('%') != std::string::npos && line.find("(0%)") == std::string::npos;
            },
            10);
        _Shot(dialog, "download");
        Say("downloading: " + dialog.GetDlgItemText(DlgDownload::kStatusLine));
        break;
    case DlgInstStep3::kTemplateId:
        _Mark("install");
        if (!_Pictures())
            break;
        // Waits up to 10 seconds for the total line to show a percentage.
        PumpUntil([&]
                  { return dialog.GetDlgItemText(DlgInstStep3::kTotalLine).find('%') != std::string::npos; },
                  10);
        _Shot(dialog, "install-progress");
        Say("installing: " + dialog.GetDlgItemText(DlgInstStep3::kTotalLine));
        break;
    case InstSuccessDialog::kTemplateId:
        // The run-end time recorded on the service's thread is printed before the result mark, and
        // only when a watch exists and the process task has ended.
        if (m_runEnd && m_runEnd->EndedAt() > 0)
            _MarkAt("run-end", m_runEnd->EndedAt());
        _Mark("result");
        _Shot(dialog, "success");
        Say("result: " + dialog.GetDlgItemText(InstResultDialog::kTextId));
        m_succeeded = true;
        dialog.SendCommand(InstResultDialog::kCloseId);
        break;
    case InstFailedDialog::kTemplateId:
    case InstStoppedDialog::kTemplateId:
        // The run goes on after a failure: the failure is recorded and the dialog is closed as a
        // user would close it.
        _Shot(dialog, "failure");
        _Fail("the wizard reports: " + dialog.GetDlgItemText(InstResultDialog::kTextId));
        dialog.SendCommand(InstResultDialog::kCloseId);
        break;
    case ConnDevSplashDlg::kTemplateId:
    case DlgCheckInstFiles::kTemplateId:
        break; // these end by themselves
    default:
        // Any dialog not handled above is photographed, recorded as a failure and cancelled, so
        // the run cannot hang on it.
        _Shot(dialog, "dialog-" + std::to_string(dialog.GetTemplateId()));
        _Fail("unexpected dialog " + std::to_string(dialog.GetTemplateId()) + ", cancelled");
        dialog.EndDialog(platform::ui::kResultCancel);
    }
}

void DemoDriver::_ChooseStorage(platform::ui::Dialog& dialog)
{
    auto* list = dialog.GetDlgItemAs<wxChoice>(DlgInstStep2::kStorages);
    // Waits up to 30 seconds for the list to have entries; a missing list just runs into the
    // timeout.
    PumpUntil([&] { return list != nullptr && list->GetCount() > 0; }, 30);
    bool chosen = false;
    for (unsigned i = 0; list != nullptr && i < list->GetCount() && !chosen; ++i)
    {
        // On the device the storage named in the script; on the PC the first card.
        if (!m_script.device || list->GetString(i).utf8_string().find(m_script.storage) != std::string::npos)
        {
            list->SetSelection(static_cast<int>(i));
            chosen = true;
        }
    }
    _Shot(dialog, "storage");
    // With no entry chosen, or no list at all, the step is cancelled.
    if (!chosen)
    {
        _Fail("no storage to choose");
        dialog.EndDialog(platform::ui::kResultCancel);
        return;
    }
    Say("storage: " + list->GetStringSelection().utf8_string());
    dialog.SendCommand(DlgInstStep2::kNext);
}

void DemoDriver::_DriveMainDialog(RovWizardDlg& dialog)
{
    TabInstall* page = dialog.GetInstallPage();
    if (page == nullptr)
    {
        _Shot(dialog, "main");
        _Fail("the main dialog has no install page");
        dialog.EndDialog(platform::ui::kResultCancel);
        return;
    }
    _Mark("catalogue");
    Say("waiting for the package catalogue");
    // The result matters only on the install path; the tour shows whatever the page offers,
    // synchronised or not.
    const bool synchronised = _WaitForCatalogue(*page);
    if (m_script.tour)
    {
        _Shot(dialog, "catalogue");
        Say(page->IsDlgItemVisible(TabInstall::kMessage)
                ? "in place of the package list: " + page->GetDlgItemText(TabInstall::kMessage)
                : "the package list shows");
        _ShowUninstallView(dialog);
        _ShowFavourites(dialog);
        _ShowInstallPageAgain(dialog);
        m_succeeded = true;
        _Mark("exit");
        dialog.EndDialog(platform::ui::kResultDone);
        return;
    }
    // A failed wait, a missing grid or an empty list all end the run here, with the page's message
    // as the reason.
    if (!synchronised || page->GetGrid() == nullptr || page->GetGrid()->GetModel().GetRowCount() == 0)
    {
        _Shot(dialog, "catalogue");
        _Fail("the catalogue was not synchronised: " + page->GetDlgItemText(TabInstall::kMessage));
        dialog.EndDialog(platform::ui::kResultCancel);
        return;
    }
    if (page->IsDlgItemVisible(TabInstall::kMessage))
        Say("message: " + page->GetDlgItemText(TabInstall::kMessage));
    // For an uninstall script the uninstall tab is switched on first, so the clicks below choose
    // packages for removal in the same grid.
    if (m_script.uninstall)
        platform::ui::ClickWithMouse(dialog.GetDlgItem(RovWizardDlg::kUninstallTab));
    _Mark("choose-packages");
    InstallGrid& grid = *page->GetGrid();
    ExpandAll(grid);
    Say("the list shows " + std::to_string(grid.GetModel().GetRowCount()) + " rows");
    _Shot(dialog, "catalogue");
    for (const std::string& name : m_script.packages)
    {
        if (ClickPackage(grid, name))
            Say("chosen: " + name);
        else
            _Fail("no package '" + name + "' in the list");
    }
    size_t installs = 0;
    // Only entries with the install operation are counted.
    for (const auto& [id, operation] : grid.GetChosenPackages())
        installs += operation == kOperationInstall ? 1 : 0;
    if (m_script.uninstall)
        Say(std::to_string(grid.GetChosenPackages().size()) + " packages to remove; " +
            page->GetDlgItemText(TabInstall::kSizeLine1));
    else
        Say(std::to_string(installs) + " packages to install with the required and preselected ones; " +
            page->GetDlgItemText(TabInstall::kSizeLine1));
    // Waits up to 10 seconds for the install button to be enabled after the choices above.
    const bool installAllowed = PumpUntil([&] { return page->IsDlgItemEnabled(TabInstall::kInstall); }, 10);
    _Shot(dialog, "choice");
    if (!installAllowed)
    {
        _Fail("the install button stays disabled");
        dialog.EndDialog(platform::ui::kResultCancel);
        return;
    }
    if (!m_script.waitFor.empty())
    {
        Say("waiting for " + m_script.waitFor);
        // Waits up to 600 seconds for the file named in the script to exist before the install
        // starts.
        if (!PumpUntil([&] { return std::filesystem::exists(m_script.waitFor); }, 600))
        {
            _Fail("nothing came to wait for");
            dialog.EndDialog(platform::ui::kResultCancel);
            return;
        }
    }
    // The download page, the progress page and the result dialog run inside this command.
    _Mark("prepare");
    const auto& service = page->GetService();
    // The watch exists only when marks are printed and a service is present, and only until the
    // install command has run.
    if (m_script.marks && service)
        m_runEnd = std::make_unique<RunEndWatch>(*service);
    page->SendCommand(TabInstall::kInstall);
    // Waits up to 120 seconds for the service to go idle after the command returns, before the
    // next views.
    PumpUntil([&] { return service && service->GetState() == updaterlib::UpdaterService::kStateIdle; }, 120);
    // Dropped before the pictures and views, so that no later task end changes the run-end time.
    m_runEnd.reset();
    _Mark("close");
    _Shot(dialog, "installed");
    if (_Pictures())
        _ShowUninstallView(dialog);
    _Mark("favourites");
    _ShowFavourites(dialog);
    if (_Pictures())
        _ShowInstallPageAgain(dialog);
    _Mark("exit");
    dialog.EndDialog(platform::ui::kResultDone);
}

bool DemoDriver::_WaitForCatalogue(TabInstall& page)
{
    // The page shows its grid once the synchronised packages are loaded into it; a failed
    // synchronisation, or a list without packages, shows its message in the grid's place.
    const std::string syncing = Tr("DLG_TI_SYNCING");
    // True once the page has reached a final view: a list with rows, or a message other than the
    // syncing text.
    const auto settled = [&]
    {
        const auto& service = page.GetService();
        // A page without a service, or with one that broke, says why in its message line.
        if (!service || service->GetState() == updaterlib::UpdaterService::kStateBroken)
            return page.IsDlgItemVisible(TabInstall::kMessage) &&
                   page.GetDlgItemText(TabInstall::kMessage) != syncing;
        if (service->GetState() != updaterlib::UpdaterService::kStateIdle)
            return false;
        InstallGrid* grid = page.GetGrid();
        const bool listed = page.IsSynchronised() && grid != nullptr && grid->IsShownOnScreen() &&
                            grid->GetModel().GetRowCount() > 0;
        const bool message = page.IsDlgItemVisible(TabInstall::kMessage) &&
                             page.GetDlgItemText(TabInstall::kMessage) != syncing;
        return listed || message;
    };
    // Both a timeout and settling on a message end the wait, but only a synchronised page counts
    // as success.
    return PumpUntil(settled, 120) && page.IsSynchronised();
}

void DemoDriver::_ShowUninstallView(RovWizardDlg& dialog)
{
    TabInstall* page = dialog.GetInstallPage();
    platform::ui::ClickWithMouse(dialog.GetDlgItem(RovWizardDlg::kUninstallTab));
    InstallGrid* grid = page->GetGrid();
    // The tab must have switched the page into uninstall mode; otherwise nothing is ticked.
    if (!page->IsWindowVisible() || grid == nullptr || page->GetMode() != TabInstall::kModeUninstall)
    {
        _Fail("the uninstall view cannot be shown");
        return;
    }
    ExpandAll(*grid);
    // A package chosen for the installation, else the first one listed: the view says what its
    // removal would free. Nothing is removed.
    bool ticked = false;
    // The || stops after the first scripted name that is found, so the script ticks at most one
    // package.
    for (const std::string& name : m_script.packages)
        ticked = ticked || ClickPackage(*grid, name);
    // Without a scripted match, the first row whose user flag is set is ticked by its own text.
    for (int32_t row = 0; !ticked && row < grid->GetModel().GetRowCount(); ++row)
    {
        const std::string text = grid->GetModel().GetTreeItem(row)->GetInfo()->GetItemText();
        if (grid->GetModel().GetTreeItem(row)->GetInfo()->GetUserFlag())
            ticked = ClickPackage(*grid, text);
    }
    Say("uninstall view: " + page->GetDlgItemText(TabInstall::kSizeLine1) + ", " +
        page->GetDlgItemText(TabInstall::kSizeLine2));
    _Shot(dialog, "uninstall");
}

void DemoDriver::_ShowFavourites(RovWizardDlg& dialog)
{
    TabFav* page = dialog.GetFavouritesPage();
    wxWindow* tab = dialog.GetDlgItem(RovWizardDlg::kFavouritesTab);
    if (page == nullptr || tab == nullptr || !tab->IsShown())
    {
        _Fail("the favourites page cannot be shown");
        return;
    }
    platform::ui::ClickWithMouse(tab);
    page->SendCommand(TabFav::kRefresh);
    wxListCtrl* list = page->GetList();
    // A missing list counts as zero rows.
    const int rows = list != nullptr ? list->GetItemCount() : 0;
    for (int row = 0; row < rows; ++row)
    {
        Say("favourites: " + list->GetItemText(row, 0).utf8_string() + ", " +
            list->GetItemText(row, 1).utf8_string() + " points");
    }
    if (rows == 0)
        Say("favourites: none on the target");
    _Shot(dialog, "favourites");
    if (rows == 0 || !_Pictures())
        return;

    // An export of the first category into a folder of its own; the picture is taken while the page
    // still shows the copy's progress, as its message box comes up.
    std::error_code ignored;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarvessa-demo-export-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder, ignored);
    // The scripted chooser answers the export's file dialog with the path in the new folder.
    auto chooser = std::make_unique<platform::ui::ScriptedFileChooser>();
    chooser->answers = {(folder / "exported.bef").string()};
    platform::ui::SetFileChooser(std::move(chooser));
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Set only during the export, so that OnMessageBox takes the export picture for this box
    // alone.
    m_pictureOnBox = &dialog;
    if (!page->SendCommand(TabFav::kExport))
        _Fail("the export of a favourites category cannot be started");
    // Undone in turn: the box picture, the chooser, the selection, and the folder with the export
    // in it.
    m_pictureOnBox = nullptr;
    platform::ui::SetFileChooser(nullptr);
    list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    std::filesystem::remove_all(folder, ignored);
}

void DemoDriver::_ShowInstallPageAgain(RovWizardDlg& dialog)
{
    platform::ui::ClickWithMouse(dialog.GetDlgItem(RovWizardDlg::kInstallTab));
    TabInstall* page = dialog.GetInstallPage();
    if (page == nullptr || !page->IsWindowVisible())
        _Fail("the install page cannot be shown again");
    _Shot(dialog, "install-again");
}

int DemoDriver::OnMessageBox(const platform::ui::MessageBoxRequest& request)
{
    if (m_pictureOnBox != nullptr)
        _Shot(*m_pictureOnBox, "favourites-export");
    int answer = platform::ui::IDOK;
    // Yes/no boxes get yes, except the one with the key MB_TEXT_ERRCONNDEV, which gets no; all
    // other boxes get OK.
    if (request.type & platform::ui::MB_YESNO)
        answer = request.textKey == "MB_TEXT_ERRCONNDEV" ? platform::ui::IDNO : platform::ui::IDYES;
    Say("message box \"" + request.caption + "\": " + request.text +
        (answer == platform::ui::IDYES  ? " -> yes"
         : answer == platform::ui::IDNO ? " -> no"
                                        : ""));
    // An error box is still answered so that the wizard goes on, but it counts as a failure.
    if (request.type & platform::ui::MB_ICONERROR)
        _Fail("error message: " + request.text);
    return answer;
}

void DemoDriver::_Shot(platform::ui::Dialog& dialog, const std::string& name)
{
    if (!_Pictures())
        return;
    // The toolkit draws state changes (a button switched on, a new row) in its own loop: a few rounds
    // of it before the picture.
    dialog.GetWindow()->Refresh();
    // Up to five rounds of 20 ms; without an application object no round runs.
    for (int round = 0; round < 5 && wxTheApp != nullptr; ++round)
    {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string number = std::to_string(++m_shotCount);
    // Numbers are padded to two digits so that the pictures sort in order: 3 gives
    // "03-download.png" and 12 gives "12-download.png".
    const std::string path = m_script.screenshotDir + "/" + std::string(number.size() < 2 ? 1 : 0, '0') +
                             number + "-" + name + ".png";
    if (platform::ui::SaveWindowPng(dialog.GetWindow(), path))
        m_screenshots.push_back(path);
    else
        Say("no picture of " + name);
}

void DemoDriver::_Mark(const char* stage) const
{
    _MarkAt(stage, SteadySeconds());
}

void DemoDriver::_MarkAt(const char* stage, double seconds) const
{
    if (!m_script.marks)
        return;
    // std::fixed prints six decimals, and the format is reset afterwards so that later output on
    // std::cout keeps its default.
    std::cout << "demo: mark " << stage << " " << std::fixed << seconds << std::defaultfloat << std::endl;
}

void DemoDriver::_Fail(const std::string& what)
{
    Say("FAILED: " + what);
    // Failures only accumulate; nothing here stops the run.
    m_failures.push_back(what);
}

bool DemoDriver::PumpUntil(const std::function<bool()>& condition, int seconds)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is checked before each wait, so one that is already true returns at once
    // without a pump.
    while (!condition())
    {
        // Returns false once the limit has passed with the condition still false.
        if (std::chrono::steady_clock::now() > limit)
            return false;
        if (wxTheApp != nullptr)
            wxTheApp->Yield(true);
        // Short, so that a timed run waits little past the moment the condition holds.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace tools::demo_server
