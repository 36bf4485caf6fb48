#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui
{
class Dialog;
struct MessageBoxRequest;
} // namespace platform::ui

class RovWizardDlg;
class TabInstall;

namespace tools::demo_server
{

// What the headless demo does in the wizard's pages.
struct DemoScript
{
    bool device = true;                   // the device's storage card; false: the card folder of the PC
    std::string storage = "Storage Card"; // the storage chosen on the device
    std::vector<std::string> packages;    // the display names (prefixes) of the packages to choose
    std::string screenshotDir;            // where each page's picture goes; empty: no pictures
    bool marks = false;                   // print when each stage begins, for timing from outside
    // Shows the pages without installing anything: the package list (or the message in its place), the
    // uninstall view with a package ticked, the favourites page with an export, the install page again.
    bool tour = false;
    // Removes the chosen packages in the uninstall view instead of installing them.
    bool uninstall = false;
    // Before it presses the install (or remove) button the driver says "demo: waiting for <file>" and
    // waits until the file exists: a test runs something else meanwhile. Empty: no wait.
    std::string waitFor;
};

// Walks the real wizard through its pages as a user would, ending on the favourites page: it answers
// each modal dialog when its modal run starts (the dialog layer's hook) and each message box, saves a
// picture of every page and says on standard output what it did. Without pictures it waits for
// nothing but what the next step needs. With marks it prints "demo: mark <stage> <seconds>" (the
// system's monotonic clock) as each stage begins, and "run-end" when the install's process run ended
// (the service's report), printed as the result shows. UI thread only; one driver per process.
class DemoDriver
{
public:
    explicit DemoDriver(DemoScript script);
    ~DemoDriver();
    DemoDriver(const DemoDriver&) = delete;
    DemoDriver& operator=(const DemoDriver&) = delete;

    // Installs the hooks; they are removed again by the destructor.
    void Install();

    // True when the installation ended with the success dialog (a tour: every page was shown) and every
    // step went as planned.
    bool Succeeded() const { return m_succeeded && m_failures.empty(); }
    const std::vector<std::string>& GetFailures() const { return m_failures; }
    const std::vector<std::string>& GetScreenshots() const { return m_screenshots; }

private:
    void OnDialog(platform::ui::Dialog& dialog);
    int OnMessageBox(const platform::ui::MessageBoxRequest& request);

    void _DriveMainDialog(RovWizardDlg& dialog);
    void _ChooseStorage(platform::ui::Dialog& dialog);
    // Waits for the synchronisation's end; false when it failed (its message shows in the list's place).
    bool _WaitForCatalogue(TabInstall& page);
    // Shows the uninstall view with a package ticked (nothing is removed) and takes its picture.
    void _ShowUninstallView(RovWizardDlg& dialog);
    // Shows the favourites page, lists the target's categories, exports the first one into a temporary
    // folder and takes the pictures of both.
    void _ShowFavourites(RovWizardDlg& dialog);
    // Goes back to the install page by its tab and takes its picture.
    void _ShowInstallPageAgain(RovWizardDlg& dialog);
    void _Shot(platform::ui::Dialog& dialog, const std::string& name);
    void _Fail(const std::string& what);
    void _Mark(const char* stage) const;
    void _MarkAt(const char* stage, double seconds) const;
    bool _Pictures() const { return !m_script.screenshotDir.empty(); }

    // Runs the window events until the condition holds; false after the limit in seconds.
    static bool PumpUntil(const std::function<bool()>& condition, int seconds);

    // Notes when the service reports the end of the install's process run.
    class RunEndWatch;

    const DemoScript m_script;
    // While an install runs with marks: when its process run ended.
    std::unique_ptr<RunEndWatch> m_runEnd;
    int m_shotCount = 0;
    // The page whose picture the next message box takes (the favourites export), else null.
    platform::ui::Dialog* m_pictureOnBox = nullptr;
    bool m_succeeded = false;
    std::vector<std::string> m_failures;
    std::vector<std::string> m_screenshots;
};

} // namespace tools::demo_server
