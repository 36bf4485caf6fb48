#include "WizardGuiFixture.h"

#include "libs/platform/Drives.h"
#include "libs/ui/AppWindow.h"
#include "libs/ui/BusyCursor.h"
#include "libs/ui/WxTestEnvironment.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/device/RapiTable.h"
#include "tools/rovenna_wizard/ui/InstallPages.h"
#include "tools/rovenna_wizard/ui/InstallWizard.h"
#include "tools/rovenna_wizard/ui/StorageChoice.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"

#include <stdlib.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <algorithm>

namespace wizard_ui_test
{
namespace
{

using platform::ui::Dialog;
using platform::ui::kResultBack;
using platform::ui::kResultCancel;
using platform::ui::kResultDone;

std::vector<std::string> ListItems(Dialog& d)
{
    std::vector<std::string> items;
    auto* list = d.GetDlgItemAs<wxChoice>(DlgInstStep2::kStorages);
    for (unsigned i = 0; list != nullptr && i < list->GetCount(); ++i)
    {
        items.push_back(list->GetString(i).utf8_string());
    }
    return items;
}

// Selects the list item that starts with `prefix`; false when there is none.
bool SelectItem(Dialog& d, const std::string& prefix)
{
    auto* list = d.GetDlgItemAs<wxChoice>(DlgInstStep2::kStorages);
    for (unsigned i = 0; list != nullptr && i < list->GetCount(); ++i)
    {
        if (list->GetString(i).utf8_string().rfind(prefix, 0) == 0)
        {
            list->SetSelection(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

class InstallPagesCardTest : public WizardGuiFixture
{
protected:
    // Removable drives as folders of the test; all on one volume, so they report the same space.
    void UseDrives(const std::vector<std::string>& names)
    {
        std::string list;
        for (const std::string& name : names)
        {
            list += (list.empty() ? "" : ":") + MakeFolder(name);
        }
        ::setenv("TARVESSA_DRIVES", list.c_str(), 1);
    }
};

// Step 1 at start-up: the card is chosen, there is no Back button, and Next leads to step 2, which
// lists the drives; with equal free space the later drive is preselected and Next stores it.
TEST_F(InstallPagesCardTest, CardPathStoresTheChosenDriveInEnglishAndGerman)
{
    for (const Language& lang : {kEnglish, kGerman})
    {
        SCOPED_TRACE(lang.name);
        UseLanguage(lang);
        UseDrives({std::string("card-a-") + lang.name, std::string("card-b-") + lang.name});
        InstCommon::Target() = TargetState();
        std::string expectedRoot;
        script.push_back(
            [&](Dialog& d)
            {
                EXPECT_EQ(d.GetWindowText(), kWizardTitle);
                EXPECT_TRUE(d.IsDlgButtonChecked(DlgInstStep1::kCardChoice));
                EXPECT_FALSE(d.IsDlgItemVisible(DlgInstStep1::kBack));
                EXPECT_EQ(d.GetDlgItemText(DlgInstStep1::kCardText), Tr("DLG_IS1_CARD"));
                EXPECT_EQ(d.GetDlgItemText(DlgInstStep1::kDeviceChoice), Tr("DLG_IS1_DEVICE"));
                Snapshot(d, "step1");
                d.SendCommand(DlgInstStep1::kNext);
            });
        script.push_back(
            [&](Dialog& d)
            {
                auto* step2 = As<DlgInstStep2>(d);
                ASSERT_NE(step2, nullptr);
                EXPECT_EQ(d.GetDlgItemText(DlgInstStep2::kSpaceLine), Tr("DLG_IS2_ENOUGHSPACE"));
                ASSERT_EQ(step2->GetDrives().size(), 2u);
                // Both folders share one volume, whose free space may change between the two queries.
                std::vector<std::uint64_t> free;
                for (const LogicalDrive& drive : step2->GetDrives())
                {
                    free.push_back(drive.m_freeBytes);
                }
                const LogicalDrive& best = step2->GetDrives()[StorageChoice::PreselectCard(free, 0).value()];
                expectedRoot = best.m_root;
                EXPECT_EQ(ListItems(d).size(), 2u);
                EXPECT_EQ(d.GetDlgItemText(DlgInstStep2::kStorages),
                          StorageChoice::CardItemText(best.m_root, best.m_freeBytes));
                Snapshot(d, "step2_card");
                d.SendCommand(DlgInstStep2::kNext);
            });
        EXPECT_EQ(InstCommon::RunInstallWizard(false, 0), InstCommon::kWizardTargetChosen);
        EXPECT_FALSE(InstCommon::Target().deviceMode);
        EXPECT_EQ(InstCommon::Target().drive.m_root, expectedRoot);
        EXPECT_TRUE(boxes.empty());
    }
}

// Back from step 2 shows step 1 again; with a requirement step 1 has a Back button that leaves the
// wizard with 1, and the requirement reaches step 2's space line in full.
TEST_F(InstallPagesCardTest, BackReturnsToStepOneAndOutOfTheWizard)
{
    UseDrives({"card"});
    struct Case
    {
        std::uint64_t required;
        const char* megabytes;
    };
    for (const Case& c : {Case{1572864, "1.50"}, Case{(1ull << 32) + 1572864, "4097.50"}})
    {
        SCOPED_TRACE(c.megabytes);
        script.push_back(
            [](Dialog& d)
            {
                EXPECT_TRUE(d.IsDlgItemVisible(DlgInstStep1::kBack));
                d.SendCommand(DlgInstStep1::kNext); // step 2 runs and goes back
                EXPECT_TRUE(d.IsWindowVisible());
                d.SendCommand(DlgInstStep1::kBack);
            });
        script.push_back(
            [&](Dialog& d)
            {
                EXPECT_EQ(d.GetDlgItemText(DlgInstStep2::kSpaceLine),
                          Tr("DLG_IS2_REQSPACE") + " " + c.megabytes + " MB");
                d.SendCommand(DlgInstStep2::kBack);
            });
        EXPECT_EQ(InstCommon::RunInstallWizard(true, c.required), InstCommon::kWizardBack);
        EXPECT_EQ(InstCommon::Target().drive.m_root, "");
        EXPECT_FALSE(platform::ui::GetQuitRequest());
    }
}

// At start-up, Back on the storage page shows the target page again, which waits for its user: the
// target chosen next is the one the wizard ends with.
TEST_F(InstallPagesCardTest, BackFromTheStoragePageAtStartUpLetsTheUserChooseAgain)
{
    UseDrives({"card"});
    script.push_back(
        [this](Dialog& d)
        {
            d.SendCommand(DlgInstStep1::kNext); // the storage page goes back
            EXPECT_TRUE(WaitsForItsUser(d));
            EXPECT_FALSE(d.IsDlgItemVisible(DlgInstStep1::kBack));
            d.SendCommand(DlgInstStep1::kNext);
        });
    script.push_back([](Dialog& d) { d.SendCommand(DlgInstStep2::kBack); });
    script.push_back([](Dialog& d) { d.SendCommand(DlgInstStep2::kNext); });
    EXPECT_EQ(InstCommon::RunInstallWizard(true, 0), InstCommon::kWizardTargetChosen);
    EXPECT_EQ(InstCommon::Target().drive.m_root.rfind(tempFolder + "/card", 0), 0u);
    EXPECT_FALSE(platform::ui::GetQuitRequest());
    EXPECT_TRUE(boxes.empty());
}

// Closing a step at start-up (no main window shown) asks before it stops the wizard; once the main
// window is shown, closing asks nothing.
TEST_F(InstallPagesCardTest, ClosingAsksOnlyAtStartUp)
{
    UseDrives({"card"});
    answers = {platform::ui::IDNO, platform::ui::IDYES};
    script.push_back(
        [](Dialog& d)
        {
            d.Close();
            EXPECT_TRUE(d.IsWindowVisible()); // "no": the step stays
            d.SendCommand(DlgInstStep1::kNext);
        });
    script.push_back([](Dialog& d) { d.Close(); }); // step 2, "yes"
    EXPECT_EQ(InstCommon::RunInstallWizard(false, 0), InstCommon::kWizardCancelled);
    ASSERT_EQ(boxes.size(), 2u);
    for (const platform::ui::MessageBoxRequest& box : boxes)
    {
        EXPECT_EQ(box.textKey, "MB_TEXT_Q_INSTEND");
        EXPECT_EQ(box.captionKey, "MB_CAP_ROV");
        // Its yes ends the wizard: Return answers no.
        EXPECT_EQ(box.type,
                  platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION | platform::ui::MB_DEFBUTTON2);
    }

    boxes.clear();
    wxFrame* mainWindow = new wxFrame(nullptr, wxID_ANY, "main");
    mainWindow->Show();
    platform::ui::SetMainWindow(mainWindow);
    script.push_back([](Dialog& d) { d.Close(); });
    EXPECT_EQ(InstCommon::RunInstallWizard(false, 1), InstCommon::kWizardCancelled);
    EXPECT_TRUE(boxes.empty());
    platform::ui::SetMainWindow(nullptr);
    mainWindow->Destroy();
}

// No removable drive: Next names the missing storage; a drive too small: Next refuses it for space.
// The page stays open either way.
TEST_F(InstallPagesCardTest, NextRefusesMissingOrTooSmallStorage)
{
    struct Case
    {
        bool drives;
        std::uint64_t required;
        const char* textKey;
    };
    for (const Case& c : {Case{false, 0, "MB_TEXT_NOSTORAGE"}, Case{true, 1ull << 60, "MB_TEXT_NOSPACE"}})
    {
        SCOPED_TRACE(c.textKey);
        boxes.clear();
        if (c.drives)
        {
            UseDrives({"small"});
        }
        else
        {
            ::setenv("TARVESSA_DRIVES", "", 1);
        }
        answers = {platform::ui::IDOK, platform::ui::IDYES};
        script.push_back([](Dialog& d) { d.SendCommand(DlgInstStep1::kNext); });
        script.push_back(
            [&](Dialog& d)
            {
                EXPECT_EQ(ListItems(d).size(), c.drives ? 1u : 0u);
                d.SendCommand(DlgInstStep2::kNext);
                EXPECT_TRUE(d.IsWindowVisible());
                if (c.drives)
                {
                    Snapshot(d, "step2_card_required");
                }
                d.Close();
            });
        EXPECT_EQ(InstCommon::RunInstallWizard(false, c.required), InstCommon::kWizardCancelled);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].textKey, c.textKey);
        EXPECT_EQ(boxes[0].captionKey, "MB_CAP_ERROR");
        EXPECT_EQ(boxes[0].type, platform::ui::MB_ICONERROR);
        EXPECT_EQ(InstCommon::Target().drive.m_root, "");
    }
}

TEST_F(InstallPagesCardTest, SplashAndCheckPageShowTheirTexts)
{
    for (const Language& lang : {kEnglish, kGerman})
    {
        UseLanguage(lang);
        ConnDevSplashDlg splash;
        ASSERT_TRUE(splash.Create(nullptr));
        InstCommon::CenterOnDesktop(splash.GetWindow());
        EXPECT_EQ(splash.GetDlgItemText(ConnDevSplashDlg::kText), Tr("SPLASH_CONNDEV_1"));
        EXPECT_FALSE(splash.IsDlgItemVisible(ConnDevSplashDlg::kCancel));
        Snapshot(splash, "splash");
        splash.DestroyWindow();

        // Held open for the picture: the page itself ends at its first activation.
        struct HeldOpen : DlgCheckInstFiles
        {
            void OnActivate(bool) override {}
        } check;
        ASSERT_TRUE(check.Create(nullptr));
        check.ShowWindow(true);
        EXPECT_EQ(check.GetDlgItemText(DlgCheckInstFiles::kText), Tr("DLG_CHF_1"));
        Snapshot(check, "check_files");
        check.DestroyWindow();
    }
    // Run modally it makes no check and ends with 3 at its first activation.
    DlgCheckInstFiles check;
    EXPECT_EQ(check.DoModal(), kResultDone);
    EXPECT_FALSE(check.IsCancelled());
}

// ---------------------------------------------------------------------------------------------------

class InstallPagesDeviceTest : public WizardDeviceGuiFixture
{
};

// The first page's step towards the device.
void ChooseTheDevice(Dialog& d)
{
    d.SendCommand(DlgInstStep1::kDeviceChoice);
    d.SendCommand(DlgInstStep1::kNext);
}

// The device's storages (its root and its card) are listed with their free space; with nothing
// required the one with the most free space is preselected and Next stores it.
TEST_F(InstallPagesDeviceTest, DeviceStoragesAreListedAndTheChosenOneStored)
{
    for (const Language& lang : {kEnglish, kGerman})
    {
        SCOPED_TRACE(lang.name);
        UseLanguage(lang);
        InstCommon::Target() = TargetState();
        std::string chosenPath;
        script.push_back(
            [](Dialog& d)
            {
                EXPECT_TRUE(d.SendCommand(DlgInstStep1::kDeviceChoice));
                d.SendCommand(DlgInstStep1::kNext);
            });
        script.push_back(
            [&](Dialog& d)
            {
                auto* step2 = As<DlgInstStep2>(d);
                ASSERT_NE(step2, nullptr);
                const std::vector<MountPoint>& storages = step2->GetMountPoints();
                ASSERT_EQ(storages.size(), 2u);
                std::vector<std::string> expected;
                for (const MountPoint& storage : storages)
                {
                    expected.push_back(StorageChoice::DeviceItemText(storage.m_path, storage.m_freeBytes));
                    if (storage.m_path.find("Storage Card") != std::string::npos)
                    {
                        EXPECT_EQ(storage.m_totalBytes, kCardCapacity);
                    }
                    else
                    {
                        EXPECT_EQ(storage.m_totalBytes, kRootCapacity);
                        chosenPath = storage.m_path;
                    }
                }
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(ListItems(d), expected);
                EXPECT_NE(d.GetDlgItemText(DlgInstStep2::kStorages).find(chosenPath + " ("),
                          std::string::npos);
                Snapshot(d, "step2_device");
                d.SendCommand(DlgInstStep2::kNext);
            });
        EXPECT_EQ(InstCommon::RunInstallWizard(false, 0), InstCommon::kWizardTargetChosen);
        EXPECT_TRUE(InstCommon::Target().deviceMode);
        EXPECT_EQ(InstCommon::Target().device.m_path, chosenPath);
        EXPECT_TRUE(boxes.empty());
    }
}

// With 4 MiB required the 2 MiB card is refused with the space message and the page stays; the root
// then passes.
TEST_F(InstallPagesDeviceTest, SpaceCheckRefusesATooSmallStorage)
{
    const std::uint64_t required = 4ull << 20;
    script.push_back(ChooseTheDevice);
    script.push_back(
        [&](Dialog& d)
        {
            EXPECT_EQ(d.GetDlgItemText(DlgInstStep2::kSpaceLine), Tr("DLG_IS2_REQSPACE") + " 4.00 MB");
            // The first storage with room is preselected: not the card.
            EXPECT_EQ(d.GetDlgItemText(DlgInstStep2::kStorages).find("Storage Card"), std::string::npos);
            ASSERT_TRUE(SelectItem(d, " \\Storage Card"));
            d.SendCommand(DlgInstStep2::kNext);
            EXPECT_TRUE(d.IsWindowVisible());
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].textKey, "MB_TEXT_NOSPACE");
            EXPECT_EQ(boxes[0].captionKey, "MB_CAP_ERROR");
            EXPECT_EQ(boxes[0].text, Tr("MB_TEXT_NOSPACE"));
            EXPECT_EQ(InstCommon::Target().device.m_path, "");
            auto* list = d.GetDlgItemAs<wxChoice>(DlgInstStep2::kStorages);
            for (unsigned i = 0; i < list->GetCount(); ++i)
            {
                if (list->GetString(i).Find("Storage Card") == wxNOT_FOUND)
                {
                    list->SetSelection(static_cast<int>(i));
                }
            }
            d.SendCommand(DlgInstStep2::kNext);
        });
    EXPECT_EQ(InstCommon::RunInstallWizard(false, required), InstCommon::kWizardTargetChosen);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(InstCommon::Target().device.m_totalBytes, kRootCapacity);
}

// The device does not answer: the retry question, answered no, leads back to step 1.
TEST_F(InstallPagesDeviceTest, NoConnectionGoesBackToStepOne)
{
    ::setenv("TARVESSA_DEVICE_FAULT_CONNECT", "fail", 1);
    answers = {platform::ui::IDNO, platform::ui::IDYES};
    script.push_back(
        [](Dialog& d)
        {
            d.SendCommand(DlgInstStep1::kDeviceChoice);
            d.SendCommand(DlgInstStep1::kNext); // step 2 gives up at once and goes back
            EXPECT_TRUE(d.IsWindowVisible());
            d.Close();
        });
    EXPECT_EQ(InstCommon::RunInstallWizard(false, 0), InstCommon::kWizardCancelled);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].textKey, "MB_TEXT_ERRCONNDEV");
    EXPECT_EQ(boxes[0].captionKey, "MB_CAP_ERRCONNDEV");
    EXPECT_EQ(boxes[1].textKey, "MB_TEXT_Q_INSTEND");
    EXPECT_FALSE(platform::ui::IsWaitCursorShown());
}

// The agent reports no storage: the list stays empty and Next says there is no space.
TEST_F(InstallPagesDeviceTest, NoStorageReportedGivesTheSpaceMessage)
{
    ::setenv("TARVESSA_AGENT_FAULT", "error", 1);
    answers = {platform::ui::IDOK, platform::ui::IDYES};
    script.push_back(ChooseTheDevice);
    script.push_back(
        [](Dialog& d)
        {
            EXPECT_TRUE(ListItems(d).empty());
            d.SendCommand(DlgInstStep2::kNext);
            d.Close();
        });
    EXPECT_EQ(InstCommon::RunInstallWizard(false, 0), InstCommon::kWizardCancelled);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].textKey, "MB_TEXT_NOSPACE");
    EXPECT_EQ(boxes[0].captionKey, "MB_CAP_ERROR");
}

// Presses the cancel button of the device splash when it is offered, as a user would; true when pressed.
bool PressSplashCancel()
{
    for (wxWindow* window : wxTopLevelWindows)
    {
        auto* cancel = dynamic_cast<wxButton*>(window->FindWindow(ConnDevSplashDlg::kCancel));
        if (cancel != nullptr && cancel->IsShown() && cancel->IsEnabled())
        {
            wxCommandEvent click(wxEVT_BUTTON, ConnDevSplashDlg::kCancel);
            click.SetEventObject(cancel);
            cancel->GetEventHandler()->ProcessEvent(click);
            return true;
        }
    }
    return false;
}

// A hung agent keeps the storage page waiting behind the splash, whose cancel button (hidden while
// nothing is awaited) ends the wait: the page then lists nothing.
TEST_F(InstallPagesDeviceTest, SplashCancelEndsTheWaitForAHungAgent)
{
    ::setenv("TARVESSA_AGENT_FAULT", "hang", 1);
    bool pressed = false;
    wxTimer presser;
    presser.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { pressed = pressed || PressSplashCancel(); });
    presser.Start(20);
    answers = {platform::ui::IDYES};
    script.push_back(ChooseTheDevice);
    script.push_back(
        [&](Dialog& d)
        {
            EXPECT_TRUE(pressed);
            EXPECT_TRUE(ListItems(d).empty());
            d.Close();
        });
    EXPECT_EQ(InstCommon::RunInstallWizard(false, 0), InstCommon::kWizardCancelled);
    presser.Stop();
    EXPECT_TRUE(script.empty());
}

// Without the device library the device choice is disabled and the page says why; the card works.
TEST_F(InstallPagesDeviceTest, MissingDeviceLibraryLeavesOnlyTheCard)
{
    RapiTable::SetLibraryFolder(MakeFolder("no-library"));
    RapiTable::Load();
    ::setenv("TARVESSA_DRIVES", MakeFolder("card").c_str(), 1);
    for (const Language& lang : {kEnglish, kGerman})
    {
        UseLanguage(lang);
        script.push_back(
            [this](Dialog& d)
            {
                EXPECT_FALSE(d.IsDlgItemEnabled(DlgInstStep1::kDeviceChoice));
                EXPECT_TRUE(d.IsDlgItemVisible(DlgInstStep1::kNoRapiText));
                EXPECT_EQ(d.GetDlgItemText(DlgInstStep1::kNoRapiText), Tr("DLG_IS1_AS_REQ"));
                EXPECT_FALSE(d.SendCommand(DlgInstStep1::kDeviceChoice));
                Snapshot(d, "step1_nolibrary");
                d.SendCommand(DlgInstStep1::kNext);
            });
        script.push_back([](Dialog& d) { d.SendCommand(DlgInstStep2::kNext); });
        EXPECT_EQ(InstCommon::RunInstallWizard(false, 0), InstCommon::kWizardTargetChosen);
        EXPECT_FALSE(InstCommon::Target().deviceMode);
    }
    RapiTable::SetLibraryFolder(TV_BINARY_DIR "/bin");
    EXPECT_TRUE(RapiTable::Load());
}

} // namespace
} // namespace wizard_ui_test
