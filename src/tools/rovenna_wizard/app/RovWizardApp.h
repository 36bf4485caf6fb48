#pragma once

#include <wx/app.h>

#include <memory>

class LocaleManager;
namespace platform
{
class FileLock;
}
namespace common::thread
{
class ThreadManager;
}

// The wizard application. The toolkit's run calls InitInstance, which takes the work folder (a second
// wizard on the same one is refused with a message), sets up the settings, logging,
// the current directory, the device library, the thread manager and the locale manager, runs the
// main dialog modally and returns when the user has closed it; ExitInstance then tears the
// services down and gives the process exit code: 1 when the main dialog ended with cancel (2), else 0.
// Its command map sends the help command to the framework's help handler.
class RovWizardApp : public wxApp
{
public:
    RovWizardApp();
    ~RovWizardApp() override;

    // Leaves the command line to the wizard, which reads it itself.
    bool OnInit() override;
    int OnRun() override;

    // Runs the whole application; always false, so that ExitInstance follows.
    bool InitInstance();
    int ExitInstance();

    // The end code of the wizard's dialog, 0 until it has ended.
    int GetModalResult() const { return m_modalResult; }

    // The process exit code for a dialog end code.
    static int ExitCodeFor(int modalResult);

    // The file in the work folder that the running wizard holds locked.
    static constexpr const char* kWorkFolderLockName = "wizard.lock";

private:
    // The help command (wxID_HELP) from any of the wizard's dialogs.
    void OnHelp(wxCommandEvent& event);
    // Runs the main dialog modally as the application's main window; returns its end code.
    int _RunMainDialog();
    // Tells the user that another wizard works with the same work folder; the run ends as cancelled.
    void _RefuseSecondInstance();

    std::unique_ptr<common::thread::ThreadManager> m_threadManager;
    std::unique_ptr<LocaleManager> m_localeManager;
    std::unique_ptr<platform::FileLock> m_workFolderLock;
    int m_modalResult = 0;
};

wxDECLARE_APP(RovWizardApp);
