#include "WxTestEnvironment.h"

#include "libs/platform/ui/LayoutCheck.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>
#include <filesystem>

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
        // No accessibility bridge: tests need no screen reader, and its bus connection stays open at exit.
        setenv("NO_AT_BRIDGE", "1", 0);
        wxApp::SetInstance(new wxApp());
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run under xvfb-run";
        wxTheApp->CallOnInit();
        wxInitAllImageHandlers();
        // The toolkit's own messages go to stderr and its failed checks fail the test: a message
        // window would wait for a click.
        delete wxLog::SetActiveTarget(new wxLogStderr());
        wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                              const wxString& msg) {
            ADD_FAILURE() << "toolkit check failed: " << cond.utf8_string() << " " << msg.utf8_string() << " in "
                          << func.utf8_string() << " at " << file.utf8_string() << ":" << line;
        });
    }

    void TearDown() override
    {
        ProcessPendingEvents();
        wxEntryCleanup();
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
