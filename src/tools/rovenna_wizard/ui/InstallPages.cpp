/*
 * Builds the templates of the install wizard's pages and runs them. Step 1 records device or card
 * mode in the shared target state, hides itself and runs step 2 modally. Step 2 fills a sorted
 * drop list, either with the device's mount points (read through the device agent behind a splash)
 * or with the PC's removable drives. It preselects a storage and, on Next, stores the chosen one
 * in the target state. Each list entry carries its index into m_mountPoints or m_drives as client
 * data, because sorting moves entries away from the order they were appended in.
 */
#include "tools/rovenna_wizard/ui/InstallPages.h"

#include "libs/common/debug/Log.h"
#include "libs/platform/Drives.h"
#include "libs/platform/Rapi.h"
#include "libs/ui/AppWindow.h"
#include "libs/ui/BusyCursor.h"
#include "libs/ui/MessageBox.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/ui/InstallWizard.h"
#include "tools/rovenna_wizard/ui/StopQuestion.h"
#include "tools/rovenna_wizard/ui/StorageChoice.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/statline.h>
#include <wx/utils.h>

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

namespace
{

// The frame all wizard steps share: the banner, a line under it, a line above the buttons.
DialogTemplate StepTemplate(int id)
{
    DialogTemplate t;
    t.id = id;
    t.cx = 343;
    t.cy = 220;
    t.controls = {
        {ControlKind::Bitmap, 1022, 0, 0, 343, 33, "", 0, kBannerBitmap},
        {ControlKind::Line, -1, 0, 33, 343, 1},
    };
    return t;
}

// The card radio is only a 14-wide box; its words are the separate kCardText label. The device
// radio starts disabled until OnShowWindow enables it. The note for a missing RAPI starts hidden.
DialogTemplate Step1Template()
{
    DialogTemplate t = StepTemplate(DlgInstStep1::kTemplateId);
    const unsigned wrap = platform::ui::kWrap;
    t.controls.insert(
        t.controls.end(),
        {
            {ControlKind::Text, DlgInstStep1::kQuestion, 14, 46, 315, 12, "", platform::ui::kBold},
            {ControlKind::Radio, DlgInstStep1::kCardChoice, 20, 67, 14, 12, "", platform::ui::kGroup},
            {ControlKind::Text, DlgInstStep1::kCardText, 34, 69, 295, 20, "", wrap},
            {ControlKind::Radio, DlgInstStep1::kDeviceChoice, 20, 95, 309, 12, "", platform::ui::kDisabled},
            {ControlKind::Text, DlgInstStep1::kNoRapiText, 32, 110, 297, 28, "",
             wrap | platform::ui::kHidden | platform::ui::kDisabled},
            {ControlKind::Line, -1, 0, 182, 343, 1},
            {ControlKind::Button, DlgInstStep1::kBack, 206, 190, 60, 14},
            {ControlKind::DefaultButton, DlgInstStep1::kNext, 272, 190, 60, 14},
        });
    return t;
}

// kSorted reorders the drop list, so list positions are not indices into the storage vectors; the
// client data set in _RefreshDevice and _RefreshCard links them.
DialogTemplate Step2Template()
{
    DialogTemplate t = StepTemplate(DlgInstStep2::kTemplateId);
    t.controls.insert(
        t.controls.end(),
        {
            {ControlKind::Text, DlgInstStep2::kSpaceLine, 14, 46, 315, 12, "", platform::ui::kBold},
            {ControlKind::Text, DlgInstStep2::kListLabel, 14, 68, 315, 10},
            {ControlKind::DropList, DlgInstStep2::kStorages, 14, 81, 243, 14, "", platform::ui::kSorted},
            {ControlKind::Button, DlgInstStep2::kRefresh, 263, 81, 66, 14},
            {ControlKind::Line, -1, 0, 182, 343, 1},
            {ControlKind::Button, DlgInstStep2::kBack, 206, 190, 60, 14},
            {ControlKind::DefaultButton, DlgInstStep2::kNext, 272, 190, 60, 14},
        });
    return t;
}

// This splash has no caption. Its cancel button starts hidden and disabled and appears only
// through OfferCancel.
DialogTemplate SplashTemplate()
{
    DialogTemplate t;
    t.id = ConnDevSplashDlg::kTemplateId;
    t.cx = 172;
    t.cy = 65;
    t.caption = false;
    t.controls = {
        {ControlKind::Text, ConnDevSplashDlg::kText, 8, 18, 156, 22, "",
         platform::ui::kWrap | platform::ui::kCentre},
        {ControlKind::Button, ConnDevSplashDlg::kCancel, 61, 44, 50, 14, "",
         platform::ui::kHidden | platform::ui::kDisabled},
    };
    return t;
}

// Both gauges get their range and start value in OnInitDialog; nothing in this file moves them
// later.
DialogTemplate CheckFilesTemplate()
{
    DialogTemplate t;
    t.id = DlgCheckInstFiles::kTemplateId;
    t.cx = 260;
    t.cy = 104;
    t.controls = {
        {ControlKind::Text, DlgCheckInstFiles::kText, 10, 8, 240, 10},
        {ControlKind::Text, DlgCheckInstFiles::kFileText, 10, 24, 240, 10},
        {ControlKind::Progress, DlgCheckInstFiles::kFileProgress, 10, 35, 240, 10},
        {ControlKind::Text, DlgCheckInstFiles::kTotalText, 10, 50, 240, 10},
        {ControlKind::Progress, DlgCheckInstFiles::kTotalProgress, 10, 61, 240, 10},
        {ControlKind::Button, DlgCheckInstFiles::kCancel, 200, 82, 50, 14},
    };
    return t;
}

} // namespace

// ---------------------------------------------------------------------------------------------------

DlgInstStep1::DlgInstStep1(std::uint64_t requiredBytes, wxWindow* parent)
    : Dialog(Step1Template(), parent), m_requiredBytes(requiredBytes)
{
}

bool DlgInstStep1::OnInitDialog()
{
    SetWindowText(kWizardTitle);
    // The separator under the banner carries this text, as it always has; it shows none.
    if (wxWindow* window = GetWindow())
    {
        // Only the first static line with a negative id is labelled; the break leaves any later
        // line, such as the one above the buttons, without text.
        for (wxWindow* child : window->GetChildren())
        {
            if (child->GetId() < 0 && child->IsKindOf(wxCLASSINFO(wxStaticLine)))
            {
                child->SetLabel(wxString::FromUTF8(Tr("DLG_IS1_ACTTYPE")));
                break;
            }
        }
    }
    SetDlgItemText(kQuestion, Tr("DLG_IS1_INSTTYPE"));
    SetDlgItemText(kCardText, Tr("DLG_IS1_CARD"));
    SetDlgItemText(kDeviceChoice, Tr("DLG_IS1_DEVICE"));
    SetDlgItemText(kNoRapiText, Tr("DLG_IS1_AS_REQ"));
    SetDlgItemText(kBack, Tr("BTN_BACK"));
    SetDlgItemText(kNext, Tr("BTN_NEXT"));
    return true;
}

// The RAPI check runs on every show, so the device choice follows whether RAPI is loaded at that
// moment. Nothing here hides the note again once shown.
void DlgInstStep1::OnShowWindow(bool show)
{
    if (show)
    {
        const bool rapi = RapiConnector::IsRapiLoaded();
        EnableDlgItem(kDeviceChoice, rapi);
        if (!rapi)
        {
            SetDlgItemText(kNoRapiText, Tr("DLG_IS1_AS_REQ"));
            ShowDlgItem(kNoRapiText, true);
        }
    }
    // This runs on the first call whatever `show` is. The card becomes the default choice, and
    // Back is hidden when requiredBytes is 0.
    if (m_firstShow)
    {
        CheckDlgButton(kCardChoice, true);
        m_firstShow = false;
        if (m_requiredBytes == 0)
        {
            ShowDlgItem(kBack, false);
        }
    }
}

// Only Next and Back are handled; other ids return false to the base dialog.
bool DlgInstStep1::OnCommand(int id)
{
    switch (id)
    {
    case kNext:
        OnNext();
        return true;
    case kBack:
        EndDialog(platform::ui::kResultBack);
        return true;
    default:
        return false;
    }
}

// The mode goes into the shared target state before step 2 runs, so step 2's choice matches it.
// This page stays hidden while step 2 is modal.
void DlgInstStep1::OnNext()
{
    const bool deviceMode = IsDlgButtonChecked(kDeviceChoice);
    InstCommon::Target().deviceMode = deviceMode;
    DlgInstStep2 step2(deviceMode, m_requiredBytes, GetWindow());
    ShowWindow(false);
    const int result = step2.DoModal();
    // Back from step 2 shows and raises this page again, and step 1 keeps running.
    if (result == platform::ui::kResultBack)
    {
        ShowWindow(true);
        BringWindowToTop();
        return;
    }
    // Cancel from step 2 stays cancel; any other result, done included, ends step 1 with done.
    EndDialog(result == platform::ui::kResultCancel ? platform::ui::kResultCancel
                                                    : platform::ui::kResultDone);
}

// The close box is handled the same way on both steps.
void DlgInstStep1::OnClose()
{
    DlgInstStep2::CloseStep(*this);
}

// ---------------------------------------------------------------------------------------------------

DlgInstStep2::DlgInstStep2(bool deviceMode, std::uint64_t requiredBytes, wxWindow* parent)
    : Dialog(Step2Template(), parent), m_deviceMode(deviceMode), m_requiredBytes(requiredBytes)
{
}

// While the main window exists and is shown, closing ends the step with cancel without asking.
// Before that (no main window, or a hidden one), AskToStop decides, and No keeps the step open.
void DlgInstStep2::CloseStep(platform::ui::Dialog& step)
{
    wxWindow* mainWindow = platform::ui::GetMainWindow();
    if (mainWindow == nullptr || !mainWindow->IsShown())
    {
        if (!AskToStop(step.GetWindow()))
        {
            return;
        }
    }
    step.EndDialog(platform::ui::kResultCancel);
}

// The list is filled at init. In device mode this hides the page, shows the splash and blocks
// until the mount points are read.
bool DlgInstStep2::OnInitDialog()
{
    SetWindowText(kWizardTitle);
    SetDlgItemText(kListLabel, Tr("DLG_IS2_1"));
    SetDlgItemText(kRefresh, Tr("DLG_IS2_REFRESH"));
    SetDlgItemText(kBack, Tr("BTN_BACK"));
    SetDlgItemText(kNext, Tr("BTN_NEXT"));
    RefreshStorages();
    return true;
}

// The space line is set once, on the first activation, and not refreshed on later activations or
// by Refresh.
void DlgInstStep2::OnActivate(bool active)
{
    if (!active || !m_firstActivation)
    {
        return;
    }
    SetDlgItemText(kSpaceLine, StorageChoice::SpaceLine(m_requiredBytes, Tr("DLG_IS2_REQSPACE"),
                                                        Tr("DLG_IS2_ENOUGHSPACE")));
    m_firstActivation = false;
}

// A selection change in the list is taken here with no action, so it never reaches the base
// handling.
bool DlgInstStep2::OnCommand(int id)
{
    switch (id)
    {
    case kRefresh:
        RefreshStorages();
        return true;
    case kNext:
        OnNext();
        return true;
    case kBack:
        EndDialog(platform::ui::kResultBack);
        return true;
    case kStorages:
        return true;
    default:
        return false;
    }
}

// Both vectors are cleared together with the list, so client data indices always refer to the
// freshly filled vector. Only the current mode's vector is filled again.
void DlgInstStep2::RefreshStorages()
{
    if (auto* list = GetDlgItemAs<wxChoice>(kStorages))
    {
        list->Clear();
    }
    m_mountPoints.clear();
    m_drives.clear();
    if (m_deviceMode)
    {
        _RefreshDevice();
    }
    else
    {
        _RefreshCard();
    }
}

// Hides the page, sets the wait cursor and centres the splash on the desktop before the blocking
// device work.
void DlgInstStep2::_RefreshDevice()
{
    auto* list = GetDlgItemAs<wxChoice>(kStorages);
    ShowWindow(false);
    platform::ui::ShowWaitCursor();
    ConnDevSplashDlg splash;
    splash.Create(nullptr);
    InstCommon::CenterOnDesktop(splash.GetWindow());
    splash.BringWindowToTop();
    if (splash.GetWindow() != nullptr)
    {
        // The reading below blocks: the splash gets its paint now, with every other window disabled.
        wxSafeYield(splash.GetWindow(), true);
        splash.GetWindow()->Update();
    }
    // Runs on both exits below: it destroys the splash and brings back the page and the arrow
    // cursor.
    auto restorePage = [&]
    {
        splash.DestroyWindow();
        ShowWindow(true);
        BringWindowToTop();
        platform::ui::ShowArrowCursor();
    };

    UiConnectionPrompt prompt(GetWindow());
    // A failed connection check ends step 2 with Back, so step 1 shows again instead of a list
    // with no device behind it.
    if (!InstCommon::CheckDeviceConnection(m_agent, prompt))
    {
        restorePage();
        EndDialog(platform::ui::kResultBack);
        return;
    }
    // Connect is called only when the agent is not already connected; Install follows in either
    // case.
    if (!m_agent.IsConnected())
    {
        m_agent.Connect();
    }
    m_agent.Install();
    // This prompt is given the page's splash, so polls during the read show its cancel button
    // rather than creating a second splash.
    UiConnectionPrompt waiting(GetWindow(), &splash);
    // Any outcome other than kDone only logs a warning. The list is still filled from
    // m_mountPoints as it then stands, possibly with no entries.
    if (InstCommon::ReadMountPoints(m_agent, waiting, m_mountPoints) != DeviceAgent::kDone)
    {
        LOG_WARNING(common::debug::channels::VelWizard, "No storages read from the device");
    }
    std::vector<std::uint64_t> freeBytes;
    // The client data is i, the mount point's index, and freeBytes is filled in the same order, so
    // both vectors share indices.
    for (std::size_t i = 0; i < m_mountPoints.size(); ++i)
    {
        const MountPoint& mountPoint = m_mountPoints[i];
        freeBytes.push_back(mountPoint.m_freeBytes);
        if (list != nullptr)
        {
            list->Append(
                wxString::FromUTF8(StorageChoice::DeviceItemText(mountPoint.m_path, mountPoint.m_freeBytes)),
                reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
        }
    }
    if (list != nullptr)
    {
        // The preselection is matched by text, built the same way as the appended entry, because
        // the sorted list does not keep index order.
        const std::optional<std::size_t> chosen = StorageChoice::PreselectDevice(freeBytes, m_requiredBytes);
        if (chosen)
        {
            list->SetStringSelection(wxString::FromUTF8(
                StorageChoice::DeviceItemText(m_mountPoints[*chosen].m_path, freeBytes[*chosen])));
        }
        // With no preselection, or no match, the first entry in sorted order is taken; an empty
        // list keeps no selection.
        if (list->GetSelection() == wxNOT_FOUND && list->GetCount() > 0)
        {
            list->SetSelection(0);
        }
    }
    restorePage();
}

// A drive whose space cannot be read is skipped and never enters m_drives. Taking index from
// m_drives.size() before emplace_back keeps client data, freeBytes and m_drives aligned. For
// example, if drive A fails and B and C succeed, B gets index 0 and C gets index 1.
void DlgInstStep2::_RefreshCard()
{
    auto* list = GetDlgItemAs<wxChoice>(kStorages);
    std::vector<std::uint64_t> freeBytes;
    for (const platform::RemovableDrive& removable : platform::GetRemovableDrives())
    {
        std::uint64_t free = 0;
        std::uint64_t total = 0;
        if (!platform::GetDriveSpace(removable.root, free, total))
        {
            LOG_WARNING(common::debug::channels::VelWizard, "No free space known for drive '%s'") %
                removable.root;
            continue;
        }
        const std::size_t index = m_drives.size();
        m_drives.emplace_back(removable.root, removable.label, free, total);
        freeBytes.push_back(free);
        if (list != nullptr)
        {
            list->Append(wxString::FromUTF8(StorageChoice::CardItemText(removable.root, free)),
                         reinterpret_cast<void*>(static_cast<std::intptr_t>(index)));
        }
    }
    // Without a list control, m_drives is still filled, but there is nothing to select.
    if (list == nullptr)
    {
        return;
    }
    // The entry itself is selected, wherever the sorted list put it.
    if (const std::optional<std::size_t> chosen = StorageChoice::PreselectCard(freeBytes, m_requiredBytes))
    {
        // Each position's client data is compared with the chosen index; indices are unique, so at
        // most one entry matches.
        for (unsigned pos = 0; pos < list->GetCount(); ++pos)
        {
            if (reinterpret_cast<std::intptr_t>(list->GetClientData(pos)) ==
                static_cast<std::intptr_t>(*chosen))
            {
                list->SetSelection(static_cast<int>(pos));
            }
        }
    }
    // The same fallback as in device mode: the first sorted entry, or none for an empty list.
    if (list->GetSelection() == wxNOT_FOUND && list->GetCount() > 0)
    {
        list->SetSelection(0);
    }
}

// Returns the client data, that is the index into m_mountPoints or m_drives, not the list
// position.
int DlgInstStep2::_SelectedEntry() const
{
    auto* list = GetDlgItemAs<wxChoice>(kStorages);
    if (list == nullptr || list->GetSelection() == wxNOT_FOUND)
    {
        return -1;
    }
    return static_cast<int>(reinterpret_cast<std::intptr_t>(list->GetClientData(list->GetSelection())));
}

// Only the current mode's vector is checked. Every failure shows an error and leaves the page open
// for another choice.
void DlgInstStep2::OnNext()
{
    using platform::ui::MB_ICONERROR;
    const int entry = _SelectedEntry();
    if (m_deviceMode)
    {
        // In device mode, an empty list or a stray index reports no space, while card mode reports
        // no storage for the same case.
        if (m_mountPoints.empty() || entry < 0 || entry >= static_cast<int>(m_mountPoints.size()))
        {
            platform::ui::MessageBoxByKey(GetWindow(), "MB_TEXT_NOSPACE", "MB_CAP_ERROR", MB_ICONERROR);
            return;
        }
        const MountPoint& chosen = m_mountPoints[entry];
        // HasRoom is given free, total and required bytes; a storage without room keeps the page
        // open.
        if (!StorageChoice::HasRoom(chosen.m_freeBytes, chosen.m_totalBytes, m_requiredBytes))
        {
            platform::ui::MessageBoxByKey(GetWindow(), "MB_TEXT_NOSPACE", "MB_CAP_ERROR", MB_ICONERROR);
            return;
        }
        // The chosen mount point goes to the shared target before the settings file's attributes
        // are set and the page ends with done.
        InstCommon::Target().device = chosen;
        // A settings file left read-only by an earlier installation must stay writable for the next.
        m_agent.SetFileAttributes(InstCommon::GetInstallPath() + "cvars.bin",
                                  platform::rapi::FILE_ATTRIBUTE_NORMAL);
        EndDialog(platform::ui::kResultDone);
        return;
    }
    if (m_drives.empty() || entry < 0 || entry >= static_cast<int>(m_drives.size()))
    {
        platform::ui::MessageBoxByKey(GetWindow(), "MB_TEXT_NOSTORAGE", "MB_CAP_ERROR", MB_ICONERROR);
        return;
    }
    const LogicalDrive& chosen = m_drives[entry];
    if (!StorageChoice::HasRoom(chosen.m_freeBytes, chosen.m_totalBytes, m_requiredBytes))
    {
        platform::ui::MessageBoxByKey(GetWindow(), "MB_TEXT_NOSPACE", "MB_CAP_ERROR", MB_ICONERROR);
        return;
    }
    // In card mode, the chosen drive goes into the shared target state and the page ends with
    // done.
    InstCommon::Target().drive = chosen;
    EndDialog(platform::ui::kResultDone);
}

// ---------------------------------------------------------------------------------------------------

ConnDevSplashDlg::ConnDevSplashDlg() : Dialog(SplashTemplate()) {}

// The splash has no caption, so no window title is set here, unlike the wizard pages.
bool ConnDevSplashDlg::OnInitDialog()
{
    SetDlgItemText(kText, Tr("SPLASH_CONNDEV_1"));
    SetDlgItemText(kCancel, Tr("BTN_CANCEL"));
    return true;
}

// Only the first call while the button is hidden shows and enables it. After OnClose has disabled
// it, the button stays visible, so later calls leave it disabled.
void ConnDevSplashDlg::OfferCancel()
{
    if (GetWindow() != nullptr && !IsDlgItemVisible(kCancel))
    {
        ShowDlgItem(kCancel, true);
        EnableDlgItem(kCancel, true);
    }
}

bool ConnDevSplashDlg::OnCommand(int id)
{
    if (id != kCancel)
    {
        return false;
    }
    OnClose();
    return true;
}

// Cancel and Esc both arrive here. The log is written only once, and the window stays open;
// KeepWaiting then reports the cancel through IsCancelled.
void ConnDevSplashDlg::OnClose()
{
    if (!m_cancelled)
    {
        LOG_INFO(common::debug::channels::VelWizard, "The user stopped waiting for the device");
    }
    m_cancelled = true;
    EnableDlgItem(kCancel, false);
}

// ---------------------------------------------------------------------------------------------------

DlgCheckInstFiles::DlgCheckInstFiles(wxWindow* parent) : Dialog(CheckFilesTemplate(), parent) {}

// Both gauges start at 0 of 100, and any earlier cancel flag is cleared.
bool DlgCheckInstFiles::OnInitDialog()
{
    for (int id : {kFileProgress, kTotalProgress})
    {
        if (auto* bar = GetDlgItemAs<wxGauge>(id))
        {
            bar->SetRange(100);
            bar->SetValue(0);
        }
    }
    m_cancelled = false;
    SetWindowText(kWizardTitle);
    SetDlgItemText(kText, Tr("DLG_CHF_1"));
    SetDlgItemText(kCancel, Tr("BTN_CANCEL"));
    return true;
}

// Cancel only sets the flag; the dialog does not end here.
bool DlgCheckInstFiles::OnCommand(int id)
{
    if (id != kCancel)
    {
        return false;
    }
    m_cancelled = true;
    return true;
}

// On the first activation the page shows itself, switches the cursor to wait and straight back,
// then ends with done without checking any file.
void DlgCheckInstFiles::OnActivate(bool active)
{
    if (!active || !m_firstActivation)
    {
        return;
    }
    m_firstActivation = false;
    ShowWindow(true);
    platform::ui::ShowWaitCursor();
    platform::ui::ShowArrowCursor();
    EndDialog(platform::ui::kResultDone);
}
