#include "tools/rovenna_wizard/app/RovWizardApp.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/string/Utf8String.h"
#include "libs/ui/AppWindow.h"
#include "libs/ui/Dialog.h"
#include "libs/ui/MessageBox.h"
#include "libs/ui/WxTestEnvironment.h"
#include "tools/rovenna_wizard/app/WizardSettings.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/ui/InstallPages.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"
#include "support/TempFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/event.h>
#include <wx/window.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace
{

TEST(RovWizardAppTest, ProductVersionIsTheBuiltOne)
{
    common::string::Utf8String version("unchanged");
    ASSERT_TRUE(GetProductVersion(version));
    EXPECT_STREQ(version.c_str(), TV_PRODUCT_VERSION);
}

TEST(RovWizardAppTest, ExitCodeIsOneOnlyForACancelledDialog)
{
    struct Case
    {
        int modalResult;
        int exitCode;
    };
    for (const Case& c : {Case{2, 1}, Case{-1, 0}, Case{0, 0}, Case{1, 0}, Case{3, 0}})
    {
        EXPECT_EQ(RovWizardApp::ExitCodeFor(c.modalResult), c.exitCode) << c.modalResult;
    }
}

// F1 in a wizard dialog asks for help: the help command goes by way of the main window to the
// application with the dialog's template id, and the application's command map hands it to the
// framework's help handler (which, the wizard having no help, only logs it). F1 with Shift asks for
// nothing.
TEST(RovWizardAppTest, F1SendsTheHelpCommandToTheApplicationsCommandMap)
{
    platform::ui::DialogTemplate form;
    form.id = 131;
    form.cx = 100;
    form.cy = 60;
    platform::ui::Dialog dialog(form);
    ASSERT_TRUE(dialog.Create(nullptr));
    const auto press = [&dialog](bool shift)
    {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_F1;
        key.m_shiftDown = shift;
        key.SetEventObject(dialog.GetWindow());
        dialog.GetWindow()->GetEventHandler()->ProcessEvent(key);
    };
    wxAppConsole* testApp = wxApp::GetInstance();
    std::vector<int> asked;
    bool handled = false;
    {
        RovWizardApp app;
        wxApp::SetInstance(&app);
        // Sees the command on its way to the command map, which takes it after this.
        const auto see = [&asked](wxCommandEvent& event)
        {
            asked.push_back(event.GetInt());
            event.Skip();
        };
        app.Bind(wxEVT_MENU, see, wxID_HELP);
        press(false);
        press(true);
        app.Unbind(wxEVT_MENU, see, wxID_HELP);
        wxCommandEvent help(wxEVT_MENU, wxID_HELP);
        handled = app.ProcessEvent(help);
    }
    // The application object's end clears the instance.
    wxApp::SetInstance(testApp);
    dialog.DestroyWindow();
    EXPECT_EQ(asked, std::vector<int>{131});
    EXPECT_TRUE(handled) << "the command map has no entry for the help command";
}

// The folders of the starts in this process: the registry names one fresh work directory (the work
// directory is fixed at its first use) and German.
const std::filesystem::path& StartFolder()
{
    static const tv::test::TempFolder temp("tv-wizapp");
    static const std::filesystem::path folder = []
    {
        const std::filesystem::path root = temp.Path();
        std::filesystem::create_directories(root / "work");
        std::filesystem::create_directories(root / "config" / "Corvanta");
        std::ofstream(root / "config" / "Corvanta" / "TarvessaWizard.ini")
            << "[Settings]\nTempDir=" << (root / "work").string() << "\nLanguage=1031\n";
        return root;
    }();
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    return folder;
}

// Starts of the whole application in this process. Message boxes are answered "yes" and recorded;
// each test answers the dialogs itself. The current folder, which a start changes, is restored.
class WizardStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_startDir = std::filesystem::current_path();
        platform::ui::SetMessageBoxHook(
            [this](const platform::ui::MessageBoxRequest& request)
            {
                boxes.push_back(request);
                return platform::ui::IDYES;
            });
    }
    void TearDown() override
    {
        platform::ui::Dialog::SetModalHook({});
        platform::ui::SetMessageBoxHook({});
        platform::ui::ClearQuitRequest();
        std::filesystem::current_path(m_startDir);
    }

    // Runs the application's start and end as the toolkit would; returns the exit code.
    static int RunApp()
    {
        wxAppConsole* testApp = wxApp::GetInstance();
        int exitCode = -1;
        {
            RovWizardApp app;
            wxApp::SetInstance(testApp);
            EXPECT_FALSE(app.InitInstance());
            exitCode = app.ExitInstance();
        }
        wxApp::SetInstance(testApp);
        return exitCode;
    }

    std::vector<platform::ui::MessageBoxRequest> boxes;

private:
    std::filesystem::path m_startDir;
};

// A second wizard on the same work folder is refused at its start, in the user's language, before it
// writes anything there; the hold goes with the process that has it, even a killed one, and the next
// start runs.
TEST_F(WizardStartTest, ASecondWizardOnTheSameWorkFolderIsRefused)
{
    const std::filesystem::path work = StartFolder() / "work";
    const std::string lockPath = (work / RovWizardApp::kWorkFolderLockName).string();
    // What the work folder holds (names and sizes): the refused start changes none of it. The log of
    // an earlier start in this process (a shuffled run) stays attached to its file, which is left out.
    const auto contents = [&]
    {
        std::vector<std::pair<std::string, std::uintmax_t>> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(work))
        {
            if (entry.is_regular_file() && entry.path().filename() != RovWizardApp::kWorkFolderLockName &&
                entry.path().extension() != ".log")
            {
                files.emplace_back(entry.path().string(), entry.file_size());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    };

    // The other wizard: a process that holds the work folder until it is killed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0)
    {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0644);
        const char mark = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &mark, 1);
        for (;;)
        {
            ::pause();
        }
    }
    ::close(ready[1]);
    char mark = 0;
    ASSERT_EQ(::read(ready[0], &mark, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(mark, 'y');
    const auto before = contents();

    int runs = 0;
    platform::ui::Dialog::SetModalHook(
        [&](platform::ui::Dialog& dialog)
        {
            ++runs;
            dialog.Close();
        });
    EXPECT_EQ(RunApp(), 1);
    EXPECT_EQ(runs, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].textKey, "MB_TEXT_ALREADYRUNNING");
    EXPECT_EQ(boxes[0].text.rfind("Ein anderer Assistent", 0), 0u) << boxes[0].text;
    EXPECT_EQ(boxes[0].type, platform::ui::MB_ICONERROR);
    EXPECT_EQ(contents(), before);

    // Killed, the other wizard holds nothing: the next start runs its install-type wizard.
    ASSERT_EQ(::kill(other, SIGKILL), 0);
    ASSERT_EQ(::waitpid(other, nullptr, 0), other);
    boxes.clear();
    EXPECT_EQ(RunApp(), 0);
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].textKey, "MB_TEXT_Q_INSTEND");
}

// A whole start in one process: the registry names a fresh work directory and German; the settings
// file is created there with its log section, the install-type wizard shows in German without the
// device choice (no device library beside this program), and cancelling it, after a question in German,
// quits with exit code 0.
TEST_F(WizardStartTest, StartUpCreatesSettingsAndRunsTheInstallTypeWizard)
{
    const std::filesystem::path work = StartFolder() / "work";
    int runs = 0;
    platform::ui::Dialog::SetModalHook(
        [&](platform::ui::Dialog& dialog)
        {
            ++runs;
            ASSERT_NE(dynamic_cast<DlgInstStep1*>(&dialog), nullptr);
            EXPECT_EQ(dialog.GetWindowText(), kWizardTitle);
            EXPECT_EQ(dialog.GetDlgItemText(DlgInstStep1::kNext), "Weiter >");
            EXPECT_FALSE(dialog.IsDlgItemEnabled(DlgInstStep1::kDeviceChoice));
            dialog.Close();
        });

    wxAppConsole* testApp = wxApp::GetInstance();
    {
        RovWizardApp app;
        wxApp::SetInstance(testApp);
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(app.GetModalResult(), -1);
        EXPECT_EQ(platform::ui::GetQuitRequest(), 1);
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    wxApp::SetInstance(testApp);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].textKey, "MB_TEXT_Q_INSTEND");
    // The question and its buttons speak German; its yes would end the wizard, so no is the default.
    EXPECT_EQ(boxes[0].text.rfind("Möchten Sie wirklich abbrechen?", 0), 0u) << boxes[0].text;
    EXPECT_EQ(boxes[0].yesLabel, "Ja");
    EXPECT_EQ(boxes[0].noLabel, "Nein");
    EXPECT_NE(boxes[0].type & platform::ui::MB_DEFBUTTON2, 0u);
    EXPECT_EQ(InstCommon::GetWorkDir(), work.string() + "/");
    std::string exeName;
    ASSERT_TRUE(common::file::GetExecutableName(exeName));
    std::ifstream settingsFile(work / (exeName + ".ini"));
    std::stringstream settings;
    settings << settingsFile.rdbuf();
    EXPECT_NE(settings.str().find("[LOG]"), std::string::npos);
    EXPECT_NE(settings.str().find("Debugger.Error"), std::string::npos);
    EXPECT_EQ(std::filesystem::current_path().string() + "/", InstCommon::GetModuleDir() + "/");
}

} // namespace
