/*
 * The main wizard window holds a banner, four tab buttons and a hidden page area whose screen
 * rectangle frames the pages kept by CSubFormCollection. OnInitDialog reads the command line and
 * the language, then runs the target-choosing install wizard. Only when a target was chosen does
 * it create the four pages and show the install page. When the target has no package database, the
 * install page is switched to install mode. A tab click goes through OnCommand to ShowPage, which
 * hides every page, shows one and sets which tab looks pressed; the install and uninstall tabs
 * share one page, told apart by its mode.
 */
#include "tools/rovenna_wizard/pages/RovWizardDlg.h"

#include "libs/common/debug/Log.h"
#include "libs/platform/ProductInfo.h"
#include "libs/platform/Registry.h"
#include "libs/ui/MessageBox.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/common/LocaleManager.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"
#include "tools/rovenna_wizard/pages/TabFav.h"
#include "tools/rovenna_wizard/pages/TabTracks.h"
#include "tools/rovenna_wizard/pages/TabUpdate.h"
#include "tools/rovenna_wizard/pages/logic/CommandLine.h"
#include "tools/rovenna_wizard/pages/logic/UserLocale.h"
#include "tools/rovenna_wizard/ui/CButtonST.h"
#include "tools/rovenna_wizard/ui/InstallWizard.h"
#include "tools/rovenna_wizard/ui/StopQuestion.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"

#include <filesystem>
#include <utility>

namespace
{

using platform::ui::ControlKind;

// Tabs are check-box buttons, so a click toggles their pressed look; _PressTabOf then sets it
// again.
wxWindow* MakeTabButton(wxWindow* parent, int id, int x, int y, int width, int height)
{
    return new CButtonST(parent, id, wxString(), wxPoint(x, y), wxSize(width, height), CButtonST::kCheckBox);
}

platform::ui::DialogTemplate MainTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = RovWizardDlg::kTemplateId;
    t.cx = 343;
    t.cy = 220;
    // The page area stays hidden: only its rectangle is used.
    const unsigned hidden = platform::ui::kHidden;
    t.controls = {
        {ControlKind::Bitmap, RovWizardDlg::kBanner, 0, 0, 343, 33, "", 0, kBannerBitmap},
        {ControlKind::Line, -1, 0, 33, 343, 1},
        {ControlKind::Custom, RovWizardDlg::kInstallTab, 3, 43, 75, 19, "", 0, "", MakeTabButton},
        {ControlKind::Custom, RovWizardDlg::kUninstallTab, 3, 63, 75, 19, "", 0, "", MakeTabButton},
        {ControlKind::Custom, RovWizardDlg::kFavouritesTab, 2, 103, 75, 19, "", 0, "", MakeTabButton},
        {ControlKind::Custom, RovWizardDlg::kTracksTab, 2, 123, 75, 19, "", hidden, "", MakeTabButton},
        {ControlKind::Text, RovWizardDlg::kPageArea, 84, 34, 253, 173, "", hidden},
        {ControlKind::Line, -1, 0, 208, 343, 1},
        {ControlKind::Text, RovWizardDlg::kVersion, 5, 210, 64, 8},
    };
    return t;
}

} // namespace

// The page host is created here because OnInitDialog sets its frame before any page exists.
RovWizardDlg::RovWizardDlg(Environment environment, wxWindow* parent)
    : Dialog(MainTemplate(), parent), m_environment(std::move(environment)),
      m_pageHost(std::make_unique<CSubFormCollection>())
{
    // The dialogs run before and from the pages belong to this window; until it shows, closing them
    // asks whether to end the wizard.
    SetMainWindowRole(true);
}

RovWizardDlg::~RovWizardDlg()
{
    // The page windows go first, then the pages; the install page stops the update service.
    m_pageHost.reset();
    // The pages go in the reverse of their creation order. The update page holds a pointer to the
    // install page, so it goes first.
    m_tracksPage.reset();
    m_favouritesPage.reset();
    m_updatePage.reset();
    m_installPage.reset();
}

bool RovWizardDlg::OnInitDialog()
{
    for (const int id : {kInstallTab, kUninstallTab, kFavouritesTab, kTracksTab})
    {
        if (auto* button = GetDlgItemAs<CButtonST>(id))
        {
            button->SetDrawTransparent(true, false);
        }
    }
    // When there is no page area control, no frame is set.
    if (wxWindow* area = GetDlgItem(kPageArea))
    {
        m_pageHost->SetFrame(area->GetScreenRect());
    }
    // The arguments are split before _ApplyCommandLine reads them.
    m_arguments = PageLogic::SplitCommandLine(m_environment.commandLine);
    SetDlgItemText(kVersion, platform::GetProductVersion());
    // The registry's "Language" value and the user default give the start language. An
    // install-only command line may replace it afterwards.
    m_lcid = PageLogic::ChooseLcid(platform::ReadRegistryString(InstCommon::GetRegistryKey(), "Language"),
                                   PageLogic::UserDefaultLcid());
    SetWindowText(kWizardTitle);
    if (!_ApplyCommandLine())
    {
        EndDialog(platform::ui::kResultCancel);
        return false;
    }
    // Any result other than kWizardTargetChosen stops start-up before the pages exist. That is why
    // the tab handlers check m_installPage for null.
    const std::int32_t chosen = InstCommon::RunInstallWizard(true, 0);
    if (chosen != InstCommon::kWizardTargetChosen)
    {
        LOG_INFO(common::debug::channels::VelWizard, "No target chosen: the wizard ends");
        // A cancel has asked the application to quit, which ends this dialog's run with -1; leaving
        // the first page with Back asks nothing, so the dialog ends itself the same way.
        if (chosen == InstCommon::kWizardBack)
        {
            EndDialog(-1);
        }
        return false;
    }
    // Pages are made only once a target is known.
    _CreatePages();
    SetDlgItemText(kInstallTab, Tr("DLG_ROV_INSTALL"));
    SetDlgItemText(kUninstallTab, Tr("DLG_ROV_UNINSTALL"));
    SetDlgItemText(kFavouritesTab, Tr("DLG_ROV_FAV"));
    SetDlgItemText(kTracksTab, Tr("DLG_ROV_TRACKS"));
    ShowPage(kInstallPage, m_installPage.get());
    // Runs after the install page is shown, and may show it again in install mode.
    _CheckTargetDatabase();
    return true;
}

bool RovWizardDlg::_ApplyCommandLine()
{
    // The mode decides the run mode and which tabs can be used. Install-only leaves only the
    // install tab enabled.
    const PageLogic::StartMode mode = PageLogic::DecideStartMode(m_arguments);
    LocaleManager* locales = LocaleManager::Instance();
    TargetState& target = InstCommon::Target();
    switch (mode.kind)
    {
    case PageLogic::StartMode::Normal:
        target.runMode = TargetState::kRunModeNormal;
        EnableDlgItem(kInstallTab, true);
        EnableDlgItem(kUninstallTab, true);
        EnableDlgItem(kFavouritesTab, true);
        EnableDlgItem(kTracksTab, true);
        break;
    case PageLogic::StartMode::InstallOnly:
        target.runMode = TargetState::kRunModeInstallOnly;
        // An argument that is no LCID would select no language at all: the start-up language stays.
        if (mode.lcid > 0)
        {
            m_lcid = mode.lcid;
        }
        else
        {
            LOG_WARNING(common::debug::channels::VelWizard,
                        "No language code in '%s': the language stays %d") %
                m_arguments[3] % m_lcid;
        }
        EnableDlgItem(kInstallTab, true);
        EnableDlgItem(kUninstallTab, false);
        EnableDlgItem(kFavouritesTab, false);
        EnableDlgItem(kTracksTab, false);
        break;
    case PageLogic::StartMode::Invalid:
        LOG_ERROR(common::debug::channels::VelWizard, "Wrong command line: %d arguments") %
            m_arguments.size();
        platform::ui::MessageBoxByKey(GetWindow(), "MB_TEXT_INVPARAMCOUNT", "MB_CAP_ERROR",
                                      platform::ui::MB_ICONERROR);
        return false;
    }
    if (locales != nullptr)
    {
        // SetLanguage returns the language actually set, and that replaces m_lcid. Without a
        // LocaleManager, the chosen code stays.
        m_lcid = locales->SetLanguage(m_lcid);
    }
    LOG_INFO(common::debug::channels::VelWizard, "Wizard language %d, run mode %d") % m_lcid % target.runMode;
    return true;
}

void RovWizardDlg::_CreatePages()
{
    m_installPage = std::make_unique<TabInstall>(m_environment.install, GetWindow());
    m_pageHost->Add(m_installPage.get(), GetWindow());
    // The update page gets this window and the install page, so the install page has to be made
    // first.
    m_updatePage = std::make_unique<TabUpdate>(this, m_installPage.get(), GetWindow());
    m_pageHost->Add(m_updatePage.get(), GetWindow());
    std::string favouritesFolder = m_environment.favouritesFolder;
    if (favouritesFolder.empty())
    {
        // With no folder given, the "favorites" folder beside the module is used.
        favouritesFolder = InstCommon::GetModuleDir() + "/favorites/";
    }
    m_favouritesPage =
        std::make_unique<TabFav>(*m_environment.install.settings, std::move(favouritesFolder), GetWindow());
    m_pageHost->Add(m_favouritesPage.get(), GetWindow());
    m_tracksPage = std::make_unique<TabTracks>(GetWindow());
    m_pageHost->Add(m_tracksPage.get(), GetWindow());
}

void RovWizardDlg::_CheckTargetDatabase()
{
    const TargetState& target = InstCommon::Target();
    bool found = false;
    if (target.deviceMode)
    {
        RapiConnector connector;
        UiConnectionPrompt prompt(GetWindow());
        // Without a device connection the check ends here, and the install page keeps its mode.
        if (!InstCommon::CheckDeviceConnection(connector, prompt))
        {
            return;
        }
        // Looks for a "packages" file in the install folder.
        found = connector.FileExists(InstCommon::GetInstallPath() + "packages");
    }
    else
    {
        std::error_code error;
        // The error_code overload reports a missing path or an access error as false instead of
        // throwing. Either way, install mode is chosen.
        found = std::filesystem::is_regular_file(InstCommon::GetInstallPath() + "packages", error);
    }
    if (!found)
    {
        m_installPage->SetMode(TabInstall::kModeInstall);
        ShowPage(kInstallPage, m_installPage.get());
    }
}

void RovWizardDlg::ShowPage(int index, platform::ui::Dialog* page)
{
    // Every page is hidden first, so only the requested one stays visible.
    for (int i = 0; i < m_pageHost->GetPageCount(); ++i)
    {
        m_pageHost->GetPage(i)->ShowWindow(false);
    }
    if (page != nullptr)
    {
        // A null page leaves all pages hidden, but the tab state and the current index still
        // change.
        page->ShowWindow(true);
    }
    _PressTabOf(index);
    m_pageHost->SetCurrentPage(index);
}

void RovWizardDlg::_PressTabOf(int index)
{
    // One tab looks pressed: the one of the page that shows, so a tab left for another page (a click on
    // a tab toggles it) lets go. The install and uninstall tabs share the install page by its mode.
    const bool install = m_installPage && m_installPage->GetMode() == TabInstall::kModeInstall;
    // Example: the install page shown in uninstall mode gives install false, uninstall true, and
    // the other two false, so only the uninstall tab looks pressed.
    const std::pair<int, bool> tabs[] = {
        {kInstallTab, index == kInstallPage && install},
        {kUninstallTab, index == kInstallPage && !install},
        {kFavouritesTab, index == kFavouritesPage},
        {kTracksTab, index == kTracksPage},
    };
    for (const auto& [id, pressed] : tabs)
    {
        if (auto* button = GetDlgItemAs<CButtonST>(id))
        {
            button->SetCheck(pressed ? 1 : 0);
        }
    }
}

bool RovWizardDlg::OnCommand(int id)
{
    switch (id)
    {
    case kInstallTab:
        OnInstallButton();
        return true;
    case kUninstallTab:
        OnUninstallButton();
        return true;
    case kFavouritesTab:
        ShowPage(kFavouritesPage, m_favouritesPage.get());
        return true;
    case kTracksTab:
        ShowPage(kTracksPage, m_tracksPage.get());
        return true;
    default:
        return false;
    }
}

void RovWizardDlg::OnInstallButton()
{
    if (!m_installPage)
    {
        return;
    }
    m_installPage->SetMode(TabInstall::kModeInstall);
    ShowPage(kInstallPage, m_installPage.get());
}

void RovWizardDlg::OnUninstallButton()
{
    if (!m_installPage)
    {
        return;
    }
    m_installPage->SetMode(TabInstall::kModeUninstall);
    ShowPage(kInstallPage, m_installPage.get());
}

void RovWizardDlg::OnClose()
{
    // When the user declines, the window stays open.
    if (AskToStop(GetWindow()))
    {
        EndDialog(platform::ui::kResultCancel);
    }
}
