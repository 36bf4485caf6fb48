/*
 * Builds the update page: a package grid laid over a placeholder, a status line, a size line, and
 * the lookup and update buttons. The grid's summary is attached to the size line and the update
 * button. Lookup clears the grid and re-enables update under a wait cursor. Update checks that the
 * chosen packages fit the current target, lists the storages again, repeats the lookup and then
 * shows the install page in install mode. The main dialog and install page pointers may be null,
 * and the page switches are then skipped.
 */
#include "tools/rovenna_wizard/pages/TabUpdate.h"

#include "libs/common/debug/Log.h"
#include "libs/ui/BusyCursor.h"
#include "libs/ui/MessageBox.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/device/DeviceAgent.h"
#include "tools/rovenna_wizard/grid/InstallGrid.h"
#include "tools/rovenna_wizard/pages/RovWizardDlg.h"
#include "tools/rovenna_wizard/pages/TabInstall.h"
#include "tools/rovenna_wizard/pages/logic/InstallFlow.h"
#include "tools/rovenna_wizard/ui/InstallWizard.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"

namespace
{

using platform::ui::ControlKind;

// The first text control only reserves the grid's position and size; OnInitDialog creates the grid
// there and hides the placeholder.
platform::ui::DialogTemplate UpdateTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = TabUpdate::kTemplateId;
    t.child = true;
    t.cx = 253;
    t.cy = 173;
    t.controls = {
        {ControlKind::Text, TabUpdate::kGridPlace, 0, 0, 253, 128},
        {ControlKind::Text, TabUpdate::kStatusLine, 3, 132, 247, 9},
        {ControlKind::Text, TabUpdate::kSizeLine, 3, 143, 247, 9},
        {ControlKind::Button, TabUpdate::kLookup, 2, 157, 123, 14},
        {ControlKind::Button, TabUpdate::kUpdate, 128, 157, 123, 14},
    };
    return t;
}

} // namespace

// Neither pointer is owned; both may be null, and every use checks them first.
TabUpdate::TabUpdate(RovWizardDlg* mainDialog, TabInstall* installPage, wxWindow* parent)
    : Dialog(UpdateTemplate(), parent), m_mainDialog(mainDialog), m_installPage(installPage)
{
}

bool TabUpdate::OnInitDialog()
{
    wxWindow* place = GetDlgItem(kGridPlace);
    m_grid = new InstallGrid();
    // When the placeholder is missing or the grid cannot be created, m_grid stays null, the
    // placeholder stays visible and no summary is attached.
    if (place == nullptr || !m_grid->Create(GetWindow(), kGrid, place->GetPosition(), place->GetSize()))
    {
        LOG_ERROR(common::debug::channels::VelWizard, "The update grid cannot be made");
        delete m_grid;
        m_grid = nullptr;
    }
    else
    {
        m_grid->InitColumns();
        place->Hide();
        m_grid->AttachSummary(Tr("TAB_UPD_SIZE"), GetDlgItem(kSizeLine), "", nullptr, GetDlgItem(kUpdate));
    }
    // The size line gets its caption here whether or not a grid was made.
    SetDlgItemText(kSizeLine, Tr("TAB_UPD_SIZE"));
    SetDlgItemText(kLookup, Tr("TAB_UPD_1"));
    SetDlgItemText(kUpdate, Tr("TAB_UPD_2"));
    return true;
}

bool TabUpdate::OnCommand(int id)
{
    if (id == kLookup)
    {
        OnLookup();
        return true;
    }
    if (id == kUpdate)
    {
        OnDownload();
        return true;
    }
    return false;
}

void TabUpdate::OnLookup()
{
    if (InstallGrid* grid = GetGrid())
    {
        grid->DeleteAll();
    }
    EnableDlgItem(kUpdate, true);
    // The wait cursor and the flag that the page holds it last for the lookup only: a cursor left
    // waiting would stay so for the rest of the run.
    platform::ui::WaitCursor wait;
    InstCommon::PumpMessages();
    InstCommon::Target().cursorHeld = true;
    SetDlgItemText(kStatusLine, Tr("TAB_UPD_LOOKUP"));
    EnableDlgItem(kUpdate, true);
    ShowDlgItem(kUpdate, true);
    if (wxWindow* window = GetWindow())
    {
        window->Refresh();
        window->Update();
    }
    InstCommon::Target().cursorHeld = false;
}

void TabUpdate::OnDownload()
{
    const TargetState& target = InstCommon::Target();
    // In device mode the device's storage is checked, else the drive's; the cast gives both
    // branches of the conditional the common base type it needs.
    const BaseStorage& storage =
        target.deviceMode ? static_cast<const BaseStorage&>(target.device) : target.drive;
    const std::int64_t chosen = GetGrid() != nullptr ? GetGrid()->GetGridModel().GetChosenSize() : 0;
    const std::int64_t second = GetGrid() != nullptr ? GetGrid()->GetGridModel().GetSecondSum() : 0;
    // There are two checks: the chosen size against the free bytes, and the chosen size less the
    // grid's second sum against the total bytes, each with UINT64_MAX as the other bound. Without
    // a grid both sizes are 0.
    if (!PageLogic::HasRoom(chosen, storage.m_freeBytes, UINT64_MAX) ||
        !PageLogic::HasRoom(chosen - second, UINT64_MAX, storage.m_totalBytes))
    {
        platform::ui::MessageBoxByKey(GetWindow(), "MB_TEXT_NOSPACE", "MB_CAP_ERROR",
                                      platform::ui::MB_ICONERROR);
        return;
    }
    if (m_mainDialog != nullptr)
    {
        m_mainDialog->ShowPage(RovWizardDlg::kUpdatePage, this);
    }
    // The storages are listed again, with a prompt parented to this page, before the install page
    // refreshes its free space and target line.
    DeviceAgent agent;
    UiConnectionPrompt prompt(GetWindow());
    InstCommon::EnumerateStorages(agent, prompt);
    if (wxWindow* window = GetWindow())
    {
        window->Refresh();
    }
    OnLookup();
    // The install page is refreshed and set to install mode before it is shown, so it opens on the
    // install view.
    if (m_installPage != nullptr)
    {
        m_installPage->Refresh();
        m_installPage->SetMode(TabInstall::kModeInstall);
        if (m_mainDialog != nullptr)
        {
            m_mainDialog->ShowPage(RovWizardDlg::kInstallPage, m_installPage);
        }
    }
}
