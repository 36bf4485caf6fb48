#include "tools/rovenna_wizard/app/RovWizardApp.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/string/Utf8String.h"
#include "libs/platform/ui/AppWindow.h"
#include "libs/platform/ui/Dialog.h"
#include "libs/platform/ui/MessageBox.h"
#include "libs/platform/ui/WxTestEnvironment.h"
#include "tools/rovenna_wizard/app/WizardSettings.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/ui/InstallPages.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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

// A whole start in one process: the registry names a fresh work directory and German; the settings
// file is created there with its log section, the install-type wizard shows in German without the
// device choice (no device library beside this program), and cancelling it, after a question in German,
// quits with exit code 0.
TEST(RovWizardAppTest, StartUpCreatesSettingsAndRunsTheInstallTypeWizard)
{
    const tv::test::TempFolder temp("tv-wizapp");
    const std::filesystem::path folder = temp.Path();
    const std::filesystem::path work = folder / "work";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(folder / "config" / "Corvanta");
    std::ofstream(folder / "config" / "Corvanta" / "TarvessaWizard.ini")
        << "[Settings]\nTempDir=" << work.string() << "\nLanguage=1031\n";
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    const std::filesystem::path startDir = std::filesystem::current_path();

    std::vector<platform::ui::MessageBoxRequest> boxes;
    platform::ui::SetMessageBoxHook(
        [&](const platform::ui::MessageBoxRequest& request)
        {
            boxes.push_back(request);
            return platform::ui::IDYES;
        });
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
    platform::ui::Dialog::SetModalHook({});
    platform::ui::SetMessageBoxHook({});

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

    std::filesystem::current_path(startDir);
    ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
