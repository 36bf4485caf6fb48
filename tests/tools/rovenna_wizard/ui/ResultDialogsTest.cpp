/*
 * Drives the wizard's result dialogs and the cancelled install wizard with no user, through the
 * fixture's queues. Before each modal run a test pushes one action onto script; the fixture's
 * modal hook pops it and runs it against the live dialog. The number of pushed actions must
 * therefore match the dialogs the code under test opens. Message boxes are answered from answers
 * and recorded in boxes. Quit requests are read back through the platform UI layer to check what
 * the wizard asked of the application.
 */
#include "WizardGuiFixture.h"

#include "libs/ui/AppWindow.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/ui/InstResultDialogs.h"
#include "tools/rovenna_wizard/ui/InstallPages.h"
#include "tools/rovenna_wizard/ui/InstallWizard.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"

#include <wx/app.h>

namespace wizard_ui_test
{
namespace
{

using platform::ui::Dialog;

class ResultDialogsTest : public WizardGuiFixture
{
};

// Two languages times four cases times two ways of ending give 16 modal runs. Sending kCloseId
// must end with kResultDone, and closing the window must end with kResultCancel.
TEST_F(ResultDialogsTest, TextByModeCloseGivesDoneEscapeGivesCancel)
{
    struct Case
    {
        bool success;
        bool uninstall;
        const char* key;
        const char* shot;
    };
    const Case cases[] = {
        {false, false, "DLG_IFAIL_1", "failed_install"},
        {false, true, "DLG_UIFAIL_1", "failed_uninstall"},
        {true, false, "TAB_ISUCC_1", "success_install"},
        {true, true, "TAB_UISUCC_1", "success_uninstall"},
    };
    for (const Language& lang : {kEnglish, kGerman})
    {
        UseLanguage(lang);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.shot) + " " + lang.name);
            // The true pass ends through the Close button and the false pass through the window's
            // own close.
            for (bool byClose : {true, false})
            {
                std::unique_ptr<InstResultDialog> dialog;
                if (c.success)
                {
                    dialog = std::make_unique<InstSuccessDialog>();
                }
                else
                {
                    dialog = std::make_unique<InstFailedDialog>();
                }
                // Set before DoModal because the texts are only read inside the modal run, where
                // the action checks them.
                dialog->SetUninstallMode(c.uninstall);
                // The lambda captures c and byClose by reference; this holds only because DoModal
                // below pops and runs it before the loop moves on.
                script.push_back(
                    [&](Dialog& d)
                    {
                        EXPECT_EQ(d.GetWindowText(), kWizardTitle);
                        EXPECT_EQ(d.GetDlgItemText(InstResultDialog::kTextId), Tr(c.key));
                        // Keeps the comparison above from passing when both the lookup and the
                        // control came back empty.
                        EXPECT_FALSE(Tr(c.key).empty());
                        EXPECT_EQ(d.GetDlgItemText(InstResultDialog::kCloseId), Tr("BTN_CLOSE"));
                        if (byClose)
                        {
                            // Taken only on the Close-button pass, so each case and language gives
                            // exactly one screenshot.
                            Snapshot(d, c.shot);
                            d.SendCommand(InstResultDialog::kCloseId);
                        }
                        else
                        {
                            d.Close();
                        }
                    });
                EXPECT_EQ(dialog->DoModal(),
                          byClose ? platform::ui::kResultDone : platform::ui::kResultCancel);
            }
        }
    }
    // None of the 16 runs may raise a message box.
    EXPECT_TRUE(boxes.empty());
}

// Cancelling the install-type wizard with quit-on-cancel: only the install-only run shows the failure
// dialog (in its install wording); both ask the application to quit with 1.
TEST_F(ResultDialogsTest, CancelledWizardQuitsAndShowsFailureOnlyWhenInstallOnly)
{
    for (std::int32_t runMode : {TargetState::kRunModeNormal, TargetState::kRunModeInstallOnly})
    {
        SCOPED_TRACE(runMode);
        // Cleared on each pass, so the quit code of the normal run cannot satisfy the check in the
        // install-only run.
        platform::ui::ClearQuitRequest();
        InstCommon::Target().runMode = runMode;
        // Only the first message box gets IDYES; any later one falls back to the fixture's IDNO.
        answers = {platform::ui::IDYES};
        // The first modal run is the wizard itself, closed at once.
        script.push_back([](Dialog& d) { d.Close(); });
        if (runMode == TargetState::kRunModeInstallOnly)
        {
            script.push_back(
                [](Dialog& d)
                {
                    EXPECT_EQ(d.GetDlgItemText(InstResultDialog::kTextId), Tr("DLG_IFAIL_1"));
                    d.SendCommand(InstResultDialog::kCloseId);
                });
        }
        EXPECT_EQ(InstCommon::RunInstallWizard(true, 0), InstCommon::kWizardCancelled);
        EXPECT_EQ(platform::ui::GetQuitRequest(), 1);
        // In normal mode no second action was queued, so a failure dialog there would have hit the
        // hook's empty-script failure.
        EXPECT_TRUE(script.empty());
    }
    // Without quit-on-cancel nothing is asked of the application.
    platform::ui::ClearQuitRequest();
    answers = {platform::ui::IDYES};
    script.push_back([](Dialog& d) { d.Close(); });
    EXPECT_EQ(InstCommon::RunInstallWizard(false, 0), InstCommon::kWizardCancelled);
    // Here the single pushed action is the wizard's, and TearDown checks that it was used.
    EXPECT_FALSE(platform::ui::GetQuitRequest());
}

} // namespace
} // namespace wizard_ui_test
