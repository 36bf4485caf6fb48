/*
 * Runs the wizard as a wx application whose work happens in OnRun. InitInstance first locks the
 * work folder, then sets up logging, resources, texts, the current folder and the device library,
 * and runs the main dialog modally. ExitInstance releases the owned managers and the lock and maps
 * the stored modal result to the process exit code. If the lock fails, _RefuseStart shows a
 * message in the user's language, and the run ends as cancelled.
 */
#include "tools/rovenna_wizard/app/RovWizardApp.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/thread/ThreadManager.h"
#include "libs/platform/FileLock.h"
#include "libs/platform/Registry.h"
#include "libs/platform/WindowsError.h"
#include "libs/ui/AppWindow.h"
#include "libs/ui/BusyCursor.h"
#include "libs/ui/Dialog.h"
#include "libs/ui/Help.h"
#include "libs/ui/MessageBox.h"
#include "libs/ui/ToolkitLog.h"
#include "tools/rovenna_wizard/app/WizardSettings.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/common/LocaleManager.h"
#include "tools/rovenna_wizard/common/LogSetup.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"
#include "tools/rovenna_wizard/pages/RovWizardDlg.h"
#include "tools/rovenna_wizard/pages/logic/CommandLine.h"
#include "tools/rovenna_wizard/pages/logic/UserLocale.h"
#include "tools/rovenna_wizard/resources/WizardResources.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"

#include <wx/image.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

RovWizardApp::RovWizardApp()
{
    // The command map: its one entry sends the help command to the framework's help handler.
    Bind(wxEVT_MENU, &RovWizardApp::OnHelp, this, wxID_HELP);
}

RovWizardApp::~RovWizardApp() = default;

bool RovWizardApp::OnInit()
{
    // Returning true lets wxEntry continue to OnRun, where the actual work is done.
    return true;
}

int RovWizardApp::OnRun()
{
    // InitInstance returns false on both paths; the outcome travels in m_modalResult, which
    // ExitInstance turns into the exit code.
    InitInstance();
    return ExitInstance();
}

bool RovWizardApp::InitInstance()
{
    // Two wizards on one work folder would replace each other's package database and downloads and
    // write one log: a second one is refused before it touches any of them.
    m_workFolderLock = std::make_unique<platform::FileLock>();
    if (!m_workFolderLock->TryLock(InstCommon::GetWorkDir() + kWorkFolderLockName))
    {
        // The lock error is read right after the failed TryLock, before other calls can replace
        // it.
        _RefuseStart(WorkFolderProblemKey(InstCommon::GetWorkDir(), platform::GetLastError()));
        return false;
    }
    common::setting::ISetting& settings = InstCommon::GetSettings();
    SetupLogging(settings);
    LOG_INFO(common::debug::channels::VelWizard, "Wizard using directory: '%s'") % InstCommon::GetWorkDir();

    platform::ui::RouteToolkitMessagesToLog();
    platform::ui::InstallToolkitCursor();
    wxInitAllImageHandlers();
    RegisterWizardResources();
    UseLocaleManagerTexts();

    // Relative paths (the locales, the device library) are taken from the program's folder.
    std::error_code error;
    // The error_code overload does not throw; a failure is only logged and the start continues.
    std::filesystem::current_path(InstCommon::GetModuleDir(), error);
    if (error)
    {
        LOG_ERROR(common::debug::channels::VelWizard, "Cannot change to '%s': %s") %
            InstCommon::GetModuleDir() % error.message();
    }

    // A missing device library is not fatal; the wizard carries on with memory cards only.
    if (!RapiConnector::LoadRapi())
    {
        LOG_WARNING(common::debug::channels::VelWizard, "No device library: only memory cards are offered");
    }
    m_threadManager = std::make_unique<common::thread::ThreadManager>();
    m_localeManager = std::make_unique<LocaleManager>();

    m_modalResult = _RunMainDialog();
    return false;
}

// Maps a failed lock to a message key. A sharing violation means another wizard holds the lock.
// Otherwise, a path that exists but is not a directory gets its own key. A folder that exists and
// gave access denied maps to the read-only key; any other cause maps to the unusable key.
std::string RovWizardApp::WorkFolderProblemKey(const std::string& workDir, std::uint32_t lockError)
{
    if (lockError == platform::ERROR_SHARING_VIOLATION)
    {
        return "MB_TEXT_ALREADYRUNNING";
    }
    const std::string folder = InstCommon::WorkFolderName(workDir);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
    {
        return "MB_TEXT_WORKDIR_NOTFOLDER";
    }
    // A folder that could not be made is as unwritable as the folder above it.
    std::uint32_t cause = lockError;
    if (!std::filesystem::exists(status) && !common::file::CreateDirPath(folder))
    {
        cause = platform::GetLastError();
    }
    return cause == platform::ERROR_ACCESS_DENIED || cause == platform::ERROR_WRITE_PROTECT
               ? "MB_TEXT_WORKDIR_READONLY"
               : "MB_TEXT_WORKDIR_UNUSABLE";
}

// This runs before InitInstance has registered resources or made a locale manager, so it sets up
// both itself. The language is chosen from the stored Language registry value and the user's
// default.
void RovWizardApp::_RefuseStart(const std::string& textKey)
{
    // The texts in the user's language, as the main dialog would choose it.
    RegisterWizardResources();
    UseLocaleManagerTexts();
    m_localeManager = std::make_unique<LocaleManager>();
    m_localeManager->SetLanguage(
        PageLogic::ChooseLcid(platform::ReadRegistryString(InstCommon::GetRegistryKey(), "Language"),
                              PageLogic::UserDefaultLcid()));
    if (textKey == "MB_TEXT_ALREADYRUNNING")
    {
        platform::ui::MessageBoxByKey(nullptr, textKey, "MB_CAP_ERROR", platform::ui::MB_ICONERROR);
    }
    else
    {
        // Which folder: the setting that names it may not be where the user looks.
        platform::ui::ShowMessageBox(
            nullptr, Tr(textKey) + "\n\n" + InstCommon::WorkFolderName(InstCommon::GetWorkDir()),
            Tr("MB_CAP_ERROR"), platform::ui::MB_ICONERROR);
    }
    // A cancel result makes ExitCodeFor return 1.
    m_modalResult = platform::ui::kResultCancel;
}

int RovWizardApp::_RunMainDialog()
{
    // The wx arguments are converted to UTF-8 and joined back into one command line for the
    // dialog.
    std::vector<std::string> arguments;
    for (const wxString& argument : argv.GetArguments())
    {
        arguments.push_back(argument.utf8_string());
    }
    RovWizardDlg::Environment environment;
    environment.commandLine = PageLogic::JoinCommandLine(arguments);
    environment.install.settings = &InstCommon::GetSettings();
    // The dialog receives raw pointers to the settings and the locale manager; the locale manager
    // is reset only in ExitInstance, after the dialog has returned.
    environment.install.language = m_localeManager.get();
    RovWizardDlg dialog(std::move(environment));
    dialog.SetMainWindowRole(true);
    const int result = dialog.DoModal();
    LOG_INFO(common::debug::channels::VelWizard, "Main dialog ended with %d") % result;
    return result;
}

int RovWizardApp::ExitInstance()
{
    m_threadManager.reset();
    m_localeManager.reset();
    // The lock is released last, after the managers are gone.
    m_workFolderLock.reset();
    return ExitCodeFor(m_modalResult);
}

void RovWizardApp::OnHelp(wxCommandEvent& event)
{
    platform::ui::OnHelp(event.GetInt());
}

int RovWizardApp::ExitCodeFor(int modalResult)
{
    // Only a cancelled run exits with 1; every other dialog result gives 0.
    return modalResult == platform::ui::kResultCancel ? 1 : 0;
}
