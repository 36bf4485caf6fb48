// demo_driver: the wizard application with a driver that walks it through its pages on its own, for
// the demo without a display (run under a virtual X server). Prints what it does and where the
// pictures of the pages are; exit code 0 when the installation succeeded (a tour: when every page
// showed).

#include "libs/ui/ToolkitBackend.h"
#include "tools/demo_server/driver/DemoDriver.h"
#include "tools/rovenna_wizard/app/RovWizardApp.h"

#include <wx/init.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace
{

class DemoDriverApp : public RovWizardApp
{
public:
    explicit DemoDriverApp(tools::demo_server::DemoScript script) : m_script(std::move(script)) {}

    int OnRun() override
    {
        tools::demo_server::DemoDriver driver(m_script);
        driver.Install();
        InitInstance();
        const int wizardExit = ExitInstance();
        std::cout << "demo: the wizard ended with exit code " << wizardExit << "\n";
        std::cout << "demo: pictures of the pages:\n";
        for (const std::string& path : driver.GetScreenshots())
            std::cout << "  " << path << "\n";
        const char* success = m_script.tour ? "demo: SUCCESS: the pages were shown\n"
                                            : "demo: SUCCESS: the packages were installed\n";
        std::cout << (driver.Succeeded() ? success : "demo: FAILED\n");
        for (const std::string& failure : driver.GetFailures())
            std::cout << "  " << failure << "\n";
        std::cout.flush();
        return driver.Succeeded() && wizardExit == 0 ? 0 : 1;
    }

private:
    const tools::demo_server::DemoScript m_script;
};

void Usage()
{
    std::cerr
        << "usage: demo_driver --screenshots FOLDER | --no-pictures [--marks] [--card] [--storage NAME]\n"
           "                   [--package NAME]... [--tour] [--uninstall] [--wait-for FILE]\n"
           "  --no-pictures  take no pictures and wait for nothing the next step does not need\n"
           "  --marks        print \"demo: mark STAGE SECONDS\" (monotonic clock) as each stage begins\n"
           "  --card         install onto the memory card of the PC instead of the device\n"
           "  --storage      the device storage to choose (default \"Storage Card\")\n"
           "  --package      the display name (or its beginning) of a package to choose; repeated\n"
           "  --tour         install nothing: show the package list (or what stands in its place), the\n"
           "                 uninstall view, the favourites page and the install page again\n"
           "  --uninstall    remove the chosen packages (in the uninstall view) instead of installing\n"
           "  --wait-for     before pressing install (or remove), say \"demo: waiting for FILE\" and wait\n"
           "                 until the file exists\n";
}

} // namespace

// The application's accessor, for code that asks the toolkit for the wizard's application object.
RovWizardApp& wxGetApp()
{
    return *static_cast<RovWizardApp*>(wxApp::GetInstance());
}

int main(int argc, char** argv)
{
    tools::demo_server::DemoScript script;
    bool noPictures = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--card")
            script.device = false;
        else if (arg == "--screenshots" && hasValue)
            script.screenshotDir = argv[++i];
        else if (arg == "--no-pictures")
            noPictures = true;
        else if (arg == "--marks")
            script.marks = true;
        else if (arg == "--tour")
            script.tour = true;
        else if (arg == "--storage" && hasValue)
            script.storage = argv[++i];
        else if (arg == "--package" && hasValue)
            script.packages.push_back(argv[++i]);
        else if (arg == "--uninstall")
            script.uninstall = true;
        else if (arg == "--wait-for" && hasValue)
            script.waitFor = argv[++i];
        else
        {
            Usage();
            return 2;
        }
    }
    if (script.screenshotDir.empty() == !noPictures)
    {
        Usage();
        return 2;
    }
    // The wizard reads its own command line: it gets the program alone, as a user starts it.
    int wizardArgc = 1;
    char* wizardArgv[] = {argv[0], nullptr};
    // No accessibility bridge: nobody reads the screen, and its bus connection stays open at exit.
    setenv("NO_AT_BRIDGE", "1", 0);
    platform::ui::PreferX11Backend();
    wxApp::SetInstance(new DemoDriverApp(std::move(script)));
    return wxEntry(wizardArgc, wizardArgv);
}
