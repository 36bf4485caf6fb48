#pragma once

#include "../pages/PagesTestSupport.h"

#include "libs/ui/AppWindow.h"
#include "libs/ui/WxTestEnvironment.h"
#include "support/TempFolder.h"
#include "tools/demo_favourites/DemoFavourites.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"
#include "tools/rovenna_wizard/device/RapiTable.h"
#include "tools/rovenna_wizard/grid/GridTestSupport.h"
#include "tools/rovenna_wizard/grid/InstallGrid.h"
#include "tools/rovenna_wizard/pages/DlgDownload.h"
#include "tools/rovenna_wizard/pages/DlgInstStep3.h"
#include "tools/rovenna_wizard/pages/RovWizardDlg.h"
#include "tools/rovenna_wizard/pages/TabFav.h"
#include "tools/rovenna_wizard/pages/TabInstall.h"
#include "tools/rovenna_wizard/ui/InstResultDialogs.h"
#include "tools/rovenna_wizard/ui/InstallPages.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/UpdaterService.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/utils.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

// The whole wizard from the choice of the target to its end, as a user runs it, onto the simulated
// device (parameter true) or a card folder of the PC (false), from a loopback update server. Each
// test scripts the dialogs that open (PagesFixture) and runs the main dialog.
namespace pages_test
{

inline const char* const kDeviceVariables[] = {"TARVESSA_DEVICE_ROOT",
                                               "TARVESSA_DEVICE_CARDS",
                                               "TARVESSA_DEVICE_ROOT_CAPACITY",
                                               "TARVESSA_DEVICE_FAULT_CONNECT",
                                               "TARVESSA_AGENT_FAULT",
                                               "TARVESSA_DEVICE_FULL_AFTER_BYTES",
                                               "TARVESSA_DEVICE_DISCONNECT_AFTER_BYTES",
                                               "TARVESSA_DEVICE_DISCONNECT_AT_NAME",
                                               "TARVESSA_DEVICE_WIPE_AFTER_NAME"};

// Chooses the storage page's entry that begins with `prefix` and goes on.
inline std::function<void(platform::ui::Dialog&)> ChooseStorage(const std::string& prefix)
{
    return [prefix](platform::ui::Dialog& d)
    {
        auto* list = d.GetDlgItemAs<wxChoice>(DlgInstStep2::kStorages);
        ASSERT_NE(list, nullptr);
        int entry = wxNOT_FOUND;
        for (unsigned i = 0; i < list->GetCount() && entry == wxNOT_FOUND; ++i)
        {
            if (list->GetString(i).utf8_string().rfind(prefix, 0) == 0)
            {
                entry = static_cast<int>(i);
            }
        }
        ASSERT_NE(entry, wxNOT_FOUND) << prefix;
        list->SetSelection(entry);
        d.SendCommand(DlgInstStep2::kNext);
    };
}

using tv::test::ReadFile;

class WizardEndToEndFixture : public PagesFixture, public ::testing::WithParamInterface<bool>
{
protected:
    static bool OnDevice() { return GetParam(); }

    void SetUp() override
    {
        PagesFixture::SetUp();
        for (const char* name : kDeviceVariables)
        {
            ::unsetenv(name);
        }
        RapiTable::SetLibraryFolder(TV_BINARY_DIR "/bin");
        ASSERT_TRUE(RapiConnector::LoadRapi());
        deviceRoot = MakeFolder("device");
        ::setenv("TARVESSA_DEVICE_ROOT", deviceRoot.c_str(), 1);
        ::setenv("TARVESSA_DEVICE_ROOT_CAPACITY", std::to_string(64ull << 20).c_str(), 1);
        ::setenv("TARVESSA_DEVICE_CARDS", ("Storage Card=" + std::to_string(32ull << 20)).c_str(), 1);
        card = MakeFolder("card");
        ::setenv("TARVESSA_DRIVES", card.c_str(), 1);
    }

    void TearDown() override
    {
        if (RapiTable::Api().CeRapiUninit != nullptr)
        {
            RapiTable::Api().CeRapiUninit();
        }
        for (const char* name : kDeviceVariables)
        {
            ::unsetenv(name);
        }
        PagesFixture::TearDown();
    }

    // The install folder on the PC side of the chosen target.
    std::string InstallFolder() const
    {
        const TargetState& state = InstCommon::Target();
        if (!state.deviceMode)
        {
            return state.drive.m_root + "Corvanta Tarvessa/";
        }
        std::string path = state.device.m_path;
        std::replace(path.begin(), path.end(), '\\', '/');
        return deviceRoot + "/" + path + "/Corvanta Tarvessa/";
    }

    // Lets the toolkit draw, then saves the window.
    void Shot(platform::ui::Dialog& dialog, const std::string& name)
    {
        dialog.GetWindow()->Refresh();
        for (int i = 0; i < 5; ++i)
        {
            wxYield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Snapshot(dialog, name);
    }

    // Chooses the package on the install page and runs the install button through its pages; the
    // result page's text is checked and the page closed.
    void RunPackage(TabInstall& page, const std::string& name, int resultTemplate,
                    const std::string& resultText)
    {
        ASSERT_TRUE(ClickPackage(*page.GetGrid(), name)) << name;
        ASSERT_TRUE(page.IsDlgItemEnabled(TabInstall::kInstall)) << name;
        script.push_back([](platform::ui::Dialog& d)
                         { EXPECT_EQ(d.GetTemplateId(), DlgDownload::kTemplateId); });
        if (resultTemplate == InstSuccessDialog::kTemplateId)
        {
            script.push_back([](platform::ui::Dialog& d)
                             { EXPECT_EQ(d.GetTemplateId(), DlgInstStep3::kTemplateId); });
        }
        script.push_back(
            [=, this](platform::ui::Dialog& d)
            {
                EXPECT_EQ(d.GetTemplateId(), resultTemplate) << name;
                EXPECT_EQ(d.GetDlgItemText(InstResultDialog::kTextId), resultText) << name;
                if (resultTemplate == InstFailedDialog::kTemplateId)
                {
                    Shot(d, std::string("e2e_failure_") + (OnDevice() ? "device" : "card"));
                }
                d.SendCommand(InstResultDialog::kCloseId);
            });
        ASSERT_TRUE(page.SendCommand(TabInstall::kInstall)) << name;
        EXPECT_TRUE(script.empty()) << name;
    }

    // The install-type wizard: the target, then its first storage.
    void ScriptTargetChoice()
    {
        script.push_back(
            [](platform::ui::Dialog& d)
            {
                d.SendCommand(OnDevice() ? DlgInstStep1::kDeviceChoice : DlgInstStep1::kCardChoice);
                d.SendCommand(DlgInstStep1::kNext);
            });
        script.push_back([](platform::ui::Dialog& d) { d.SendCommand(DlgInstStep2::kNext); });
    }

    // The install page of the main dialog, once its first synchronisation has ended (that the page
    // has no service, when `synchronised` is false); null, with a failure, otherwise.
    TabInstall* InstallPageOf(platform::ui::Dialog& d, bool synchronised = true)
    {
        auto* main = dynamic_cast<RovWizardDlg*>(&d);
        TabInstall* page = main != nullptr ? main->GetInstallPage() : nullptr;
        if (page == nullptr || (synchronised && !PumpUntil([&] { return page->IsSynchronised(); })))
        {
            ADD_FAILURE() << "no synchronised install page";
            return nullptr;
        }
        return page;
    }

    // The package's file is sent up to its millionth byte, then held until the test lets it go on.
    void HoldMidway(const ServedPackage& package, test_support::LoopbackHttpServer::Fault fault)
    {
        test_support::LoopbackHttpServer::Route held{200, package.files[0].body, "application/octet-stream",
                                                     fault};
        held.faultOffset = 1000000;
        server.server.SetRoute(UpdateServer::FilePath(package, package.files[0]), held);
    }

    // The dialog of a stop: the stop's text and, after an empty line, the detail.
    static std::function<void(platform::ui::Dialog&)> ExpectStopped(const std::string& detail)
    {
        return [detail](platform::ui::Dialog& stopped)
        {
            EXPECT_EQ(stopped.GetTemplateId(), InstStoppedDialog::kTemplateId);
            EXPECT_EQ(stopped.GetDlgItemText(InstResultDialog::kTextId), Tr("DLG_ISTOP_1") + "\n\n" + detail);
            stopped.SendCommand(InstResultDialog::kCloseId);
        };
    }

    // Runs the whole wizard; the script's actions drive it.
    int RunWizard()
    {
        RovWizardDlg::Environment environment;
        environment.commandLine = "/opt/wizard/wizard";
        environment.install = Environment();
        RovWizardDlg wizard(environment);
        return wizard.DoModal();
    }

    std::string deviceRoot;
};

} // namespace pages_test
