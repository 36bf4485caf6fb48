/*
 * Implements the GUI fixtures. SetUp loads the wizard's resources and English texts, installs
 * message box and modal hooks that feed on the answers and script queues, makes a fresh temporary
 * folder and resets the shared target state. TearDown undoes each step and fails the test for
 * unused scripted actions. The device fixture loads the build's device library and points the
 * simulated device at a folder below the temporary folder through environment variables. It calls
 * the base SetUp first and the base TearDown last, so the folder exists for as long as the
 * variables name it.
 */
#include "WizardGuiFixture.h"

#include "libs/ui/AppWindow.h"
#include "libs/ui/LayoutCheck.h"
#include "libs/ui/Translator.h"
#include "libs/ui/WxTestEnvironment.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"
#include "tools/rovenna_wizard/device/RapiTable.h"
#include "tools/rovenna_wizard/resources/WizardResources.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"

#include <stdlib.h>
#include <wx/dialog.h>

#include <filesystem>

namespace wizard_ui_test
{

namespace
{

// Each variable is cleared before and after every device test, so no value set in one test reaches
// the next.
const char* const kDeviceVariables[] = {"TARVESSA_DEVICE_ROOT",          "TARVESSA_DEVICE_CARDS",
                                        "TARVESSA_DEVICE_ROOT_CAPACITY", "TARVESSA_DEVICE_FAULT_CONNECT",
                                        "TARVESSA_AGENT_FAULT",          "TARVESSA_DRIVES"};

} // namespace

void WizardGuiFixture::SetUp()
{
    RegisterWizardResources();
    // The build's locale folder: the locale files and the libraries' message catalogues.
    locales = std::make_unique<LocaleManager>(TV_BINARY_DIR "/bin/locales");
    // Needs locales, so it must follow the locale manager's creation.
    UseLanguage(kEnglish);
    UseLocaleManagerTexts();
    // Every box is recorded before it is answered; answers are consumed front first, and IDNO is
    // returned once the queue is empty.
    platform::ui::SetMessageBoxHook(
        [this](const platform::ui::MessageBoxRequest& request)
        {
            boxes.push_back(request);
            if (answers.empty())
            {
                return platform::ui::IDNO;
            }
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        });
    // With an empty script the run is ended with kResultCancel, so DoModal returns instead of
    // waiting for a user who never comes.
    platform::ui::Dialog::SetModalHook(
        [this](platform::ui::Dialog& dialog)
        {
            if (script.empty())
            {
                ADD_FAILURE() << "no action left for dialog " << dialog.GetTemplateId();
                dialog.EndDialog(platform::ui::kResultCancel);
                return;
            }
            // Popped before it runs, so an action that opens another modal dialog hands that
            // dialog the next entry rather than itself.
            Action action = std::move(script.front());
            script.pop_front();
            action(dialog);
        });
    std::string pattern = (std::filesystem::temp_directory_path() / "tv-wizui-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, hence the mutable buffer; on failure the ASSERT stops
    // SetUp before tempFolder is set.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    tempFolder = pattern;
    InstCommon::Target() = TargetState();
    platform::ui::SetMainWindow(nullptr);
    platform::ui::ClearQuitRequest();
}

bool WizardGuiFixture::WaitsForItsUser(platform::ui::Dialog& dialog)
{
    // A window that is not a wxDialog gives null and therefore false.
    auto* window = dynamic_cast<wxDialog*>(dialog.GetWindow());
    return window != nullptr && window->IsShown() && window->IsModal();
}

void WizardGuiFixture::TearDown()
{
    // A leftover action means a dialog the test expected never opened.
    EXPECT_TRUE(script.empty()) << script.size() << " scripted actions were not used";
    platform::ui::Dialog::SetModalHook({});
    platform::ui::SetMessageBoxHook({});
    platform::ui::SetTranslator({});
    platform::ui::ClearQuitRequest();
    InstCommon::Target() = TargetState();
    platform::ui::testing::ProcessPendingEvents();
    locales.reset();
    ::unsetenv("TARVESSA_DRIVES");
    // The error code keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(tempFolder, ignored);
}

void WizardGuiFixture::UseLanguage(const Language& chosen)
{
    language = chosen;
    // ASSERT here returns only from this helper, so the calling test goes on after a language that
    // could not be set.
    ASSERT_EQ(locales->SetLanguage(chosen.lcid), chosen.lcid);
}

std::string WizardGuiFixture::MakeFolder(const std::string& name)
{
    const std::string folder = tempFolder + "/" + name;
    // create_directories does nothing on a folder that already exists, so asking for the same name
    // twice returns it unchanged.
    std::filesystem::create_directories(folder);
    return folder;
}

void WizardGuiFixture::Snapshot(platform::ui::Dialog& dialog, const std::string& prefix)
{
    // Each layout problem is its own failure naming the prefix and language, and the screenshot is
    // still saved.
    for (const std::string& problem : platform::ui::FindLayoutProblems(dialog.GetWindow()))
    {
        ADD_FAILURE() << prefix << " (" << language.name << "): " << problem;
    }
    EXPECT_TRUE(platform::ui::testing::SaveScreenshot(dialog.GetWindow(), prefix + "_" + language.name));
}

void WizardDeviceGuiFixture::SetUp()
{
    // Runs first because MakeFolder below needs tempFolder.
    WizardGuiFixture::SetUp();
    RapiTable::SetLibraryFolder(TV_BINARY_DIR "/bin");
    ASSERT_TRUE(RapiConnector::LoadRapi());
    // Cleared before setting, so the fault variables start unset in every test; the root folder
    // gets kRootCapacity (64 MiB) and one "Storage Card" gets kCardCapacity (2 MiB).
    for (const char* name : kDeviceVariables)
    {
        ::unsetenv(name);
    }
    ::setenv("TARVESSA_DEVICE_ROOT", MakeFolder("device").c_str(), 1);
    ::setenv("TARVESSA_DEVICE_ROOT_CAPACITY", std::to_string(kRootCapacity).c_str(), 1);
    ::setenv("TARVESSA_DEVICE_CARDS", ("Storage Card=" + std::to_string(kCardCapacity)).c_str(), 1);
}

void WizardDeviceGuiFixture::TearDown()
{
    // Uninit is called only when the library supplied it.
    if (RapiTable::Api().CeRapiUninit != nullptr)
    {
        RapiTable::Api().CeRapiUninit();
    }
    for (const char* name : kDeviceVariables)
    {
        ::unsetenv(name);
    }
    // Last, so the temporary folder is removed after the device is shut down and its variables are
    // gone.
    WizardGuiFixture::TearDown();
}

} // namespace wizard_ui_test
