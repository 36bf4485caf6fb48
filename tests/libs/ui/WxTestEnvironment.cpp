#include "WxTestEnvironment.h"

#include "libs/ui/LayoutCheck.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace platform::ui::testing
{

namespace
{

// Starts the GUI toolkit once for the whole test program and ends it after the last test.
class WxEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static char name[] = "gui-test";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        // Without a display the test program ends at once as failed: a failure here would only mark
        // every test as skipped, and CTest counts skipped tests as no failure.
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            Abort("DISPLAY is not set: run the GUI tests under xvfb-run");
        // No accessibility bridge: tests need no screen reader, and its bus connection stays open at exit.
        setenv("NO_AT_BRIDGE", "1", 0);
        // The toolkit's own messages go to stderr: a message window would wait for a click, and one
        // without a display takes the program down.
        delete wxLog::SetActiveTarget(new wxLogStderr());
        wxApp::SetInstance(new wxApp());
        if (!wxEntryStart(argc, argv))
            Abort(std::string("cannot open the display '") + display +
                  "' (is its X server still running, and is XAUTHORITY the one it was started with?)");
        wxTheApp->CallOnInit();
        wxInitAllImageHandlers();
        // The start installs the toolkit's own message window target again.
        delete wxLog::SetActiveTarget(new wxLogStderr());
        // Failed checks of the toolkit fail the test.
        wxSetAssertHandler(
            [](const wxString& file, int line, const wxString& func, const wxString& cond,
               const wxString& msg)
            {
                ADD_FAILURE() << "toolkit check failed: " << cond.utf8_string() << " " << msg.utf8_string()
                              << " in " << func.utf8_string() << " at " << file.utf8_string() << ":" << line;
            });
    }

    void TearDown() override
    {
        ProcessPendingEvents();
        wxEntryCleanup();
    }

private:
    [[noreturn]] static void Abort(const std::string& why)
    {
        std::fprintf(stderr, "GUI tests cannot run: %s\n", why.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

} // namespace

std::string ScreenshotDir()
{
    const std::filesystem::path dir = std::filesystem::path(TV_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    return dir.string();
}

bool SaveScreenshot(wxWindow* window, const std::string& name)
{
    return SaveWindowPng(window, ScreenshotDir() + "/" + name + ".png");
}

void ProcessPendingEvents()
{
    if (wxTheApp != nullptr)
    {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle(); // also deletes the windows destroyed since
    }
}

} // namespace platform::ui::testing
