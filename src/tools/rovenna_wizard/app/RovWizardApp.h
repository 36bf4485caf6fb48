#pragma once

#include <wx/app.h>

#include <cstdint>
#include <memory>
#include <string>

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
// wizard on the same one, or a work folder it cannot use, is refused with a message that says which),
// sets up the settings, logging,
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

    // The text key that says why the work folder could not be locked: another wizard holds it, it is
    // a file, it cannot be written, or it cannot be used otherwise (lockError: the lock's last error).
    static std::string WorkFolderProblemKey(const std::string& workDir, std::uint32_t lockError);

private:
    // The help command (wxID_HELP) from any of the wizard's dialogs.
    void OnHelp(wxCommandEvent& event);
    // Runs the main dialog modally as the application's main window; returns its end code.
    int _RunMainDialog();
    // Tells the user why the wizard cannot start (the text of the key, with the work folder unless
    // another wizard holds it); the run ends as cancelled.
    void _RefuseStart(const std::string& textKey);

    std::unique_ptr<common::thread::ThreadManager> m_threadManager;
    std::unique_ptr<LocaleManager> m_localeManager;
    std::unique_ptr<platform::FileLock> m_workFolderLock;
    int m_modalResult = 0;
};

wxDECLARE_APP(RovWizardApp);
