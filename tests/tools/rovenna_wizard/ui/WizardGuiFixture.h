#pragma once

#include "libs/ui/Dialog.h"
#include "libs/ui/MessageBox.h"
#include "tools/rovenna_wizard/common/LocaleManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wizard_ui_test
{

// One language the dialogs are shown in.
struct Language
{
    const char* name;
    std::int32_t lcid;
};
inline constexpr Language kEnglish{"english", 1033};
inline constexpr Language kGerman{"german", 1031};

// The wizard's dialogs with their real texts and images, driven without a user: each modal run takes
// the next action of the script (a run with no action left fails the test and is cancelled), and
// message boxes are answered from a queue (IDNO when it is empty) and recorded. The target state,
// the main window and any quit request are reset around each test; temporary folders are removed.
class WizardGuiFixture : public ::testing::Test
{
protected:
    using Action = std::function<void(platform::ui::Dialog&)>;

    void SetUp() override;
    void TearDown() override;

    void UseLanguage(const Language& language);

    // A fresh folder below the test's temporary folder.
    std::string MakeFolder(const std::string& name);

    // Saves the dialog as <prefix>_<language>.png and checks that every control shows whole.
    void Snapshot(platform::ui::Dialog& dialog, const std::string& prefix);

    // The dialog is shown and its modal run goes on: it waits for its user.
    static bool WaitsForItsUser(platform::ui::Dialog& dialog);

    // The dialog as its own type; fails the test (null) when it is another.
    template <class T> T* As(platform::ui::Dialog& dialog)
    {
        T* typed = dynamic_cast<T*>(&dialog);
        EXPECT_NE(typed, nullptr) << "unexpected dialog " << dialog.GetTemplateId();
        return typed;
    }

    std::deque<Action> script;
    std::deque<int> answers;
    std::vector<platform::ui::MessageBoxRequest> boxes;
    std::unique_ptr<LocaleManager> locales;
    Language language = kEnglish;
    std::string tempFolder;
};

// The simulated device over a temporary folder: a root of rootBytes and one "Storage Card" of
// cardBytes, reached through the build's device library.
class WizardDeviceGuiFixture : public WizardGuiFixture
{
protected:
    static constexpr std::uint64_t kRootCapacity = 64ull << 20;
    static constexpr std::uint64_t kCardCapacity = 2ull << 20;

    void SetUp() override;
    void TearDown() override;
};

} // namespace wizard_ui_test
