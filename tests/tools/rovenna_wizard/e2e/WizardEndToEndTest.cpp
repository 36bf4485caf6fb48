#include "WizardEndToEndFixture.h"

#include "libs/ui/AppWindow.h"
#include "libs/ui/WxTestEnvironment.h"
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

// The wizard from start to end as a user runs it: choose the target, let the install page
// synchronise with the update server, choose a package, download, install, see the success page,
// remove it again, and see the failure page for a package file the server refuses (503) and for one
// whose bytes do not match their checksum; list the target's favourites; then close the wizard. Also
// Back on the storage page, and a download cancelled midway.

namespace pages_test
{
namespace
{

using platform::ui::Dialog;

class WizardEndToEndTest : public WizardEndToEndFixture
{
};

TEST_P(WizardEndToEndTest, InstallsRemovesAndReportsFailures)
{
    const std::string favouritesFolder = MakeFolder("local-favourites") + "/";
    const ServedPackage alps{
        "map-alps",
        "2.0",
        "map",
        {{"maps", "alps.bin", std::string(300000, 'a')}, {"maps", "alps.idx", "alps index"}}};
    const ServedPackage unavailable{
        "map-unavailable", "1.0", "map", {{"maps", "gone.bin", std::string(5000, 'g')}}};
    const ServedPackage damaged{
        "map-damaged", "1.0", "map", {{"maps", "damaged.bin", std::string(7000, 'd')}}};
    server.Serve({alps, unavailable, damaged});
    server.server.SetRoute(UpdateServer::FilePath(unavailable, unavailable.files[0]),
                           {503, "busy", "text/plain"});
    server.server.SetRoute(UpdateServer::FilePath(damaged, damaged.files[0]),
                           {200, damaged.files[0].body, "application/octet-stream",
                            test_support::LoopbackHttpServer::Fault::WrongBody});

    // An installation of the old layout on both targets: a successful synchronisation removes it.
    for (const std::string& root : {deviceRoot, card})
    {
        for (const char* file : {"defs/a.def", "maps/old.map", "Rovenna.exe", "notes.txt"})
        {
            const std::filesystem::path path = std::filesystem::path(root) / "Corvanta Tarvessa" / file;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path) << file;
        }
    }

    ScriptTargetChoice();
    // The main dialog, once its loop runs.
    script.push_back(
        [&](Dialog& d)
        {
            auto* main = dynamic_cast<RovWizardDlg*>(&d);
            ASSERT_NE(main, nullptr);
            EXPECT_EQ(InstCommon::Target().deviceMode, OnDevice());
            TabInstall* page = main->GetInstallPage();
            ASSERT_NE(page, nullptr);
            ASSERT_TRUE(PumpUntil([&] { return page->IsSynchronised(); }));
            EXPECT_TRUE(page->IsWindowVisible());
            EXPECT_EQ(page->GetMode(), TabInstall::kModeInstall); // no database on the target yet
            EXPECT_TRUE(main->IsDlgItemVisible(RovWizardDlg::kFavouritesTab));
            EXPECT_FALSE(main->IsDlgItemVisible(RovWizardDlg::kTracksTab));
            EXPECT_EQ(main->GetDlgItemText(RovWizardDlg::kInstallTab), Tr("DLG_ROV_INSTALL"));
            Shot(d, std::string("e2e_main_") + (OnDevice() ? "device" : "card"));
            const std::string folder = InstallFolder();
            EXPECT_FALSE(std::filesystem::exists(folder + "defs/a.def"));
            EXPECT_FALSE(std::filesystem::exists(folder + "maps/old.map"));
            EXPECT_FALSE(std::filesystem::exists(folder + "Rovenna.exe"));
            EXPECT_TRUE(std::filesystem::exists(folder + "notes.txt"));
            const std::string other = (OnDevice() ? card : deviceRoot) + "/Corvanta Tarvessa/";
            EXPECT_TRUE(std::filesystem::exists(other + "maps/old.map")); // the other target is not touched

            RunPackage(*page, "map-alps", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1"));
            EXPECT_EQ(ReadFile(folder + "maps/alps.bin"), alps.files[0].body);
            EXPECT_EQ(ReadFile(folder + "maps/alps.idx"), alps.files[1].body);
            EXPECT_EQ(ReadFile(folder + "packages"), ReadFile(WorkDir() + "packages"));

            EXPECT_TRUE(d.SendCommand(RovWizardDlg::kUninstallTab));
            EXPECT_EQ(page->GetMode(), TabInstall::kModeUninstall);
            Shot(d, std::string("e2e_uninstall_") + (OnDevice() ? "device" : "card"));
            RunPackage(*page, "map-alps", InstSuccessDialog::kTemplateId, Tr("TAB_UISUCC_1"));
            EXPECT_FALSE(std::filesystem::exists(folder + "maps/alps.bin"));
            EXPECT_FALSE(std::filesystem::exists(folder + "maps/alps.idx"));
            EXPECT_EQ(ReadFile(folder + "packages"), ReadFile(WorkDir() + "packages"));

            EXPECT_TRUE(d.SendCommand(RovWizardDlg::kInstallTab));
            EXPECT_EQ(page->GetMode(), TabInstall::kModeInstall);
            // The failure page names the package that failed, its file and the reason.
            const auto failed = [](const char* package, const char* file, const std::string& reason)
            {
                return Tr("DLG_IFAIL_1") + "\n\n" + Tr("DLG_IFAIL_PACKAGE") + " " + package + "\n" +
                       Tr("DLG_IFAIL_FILE") + " " + file + "\n" + Tr("DLG_IFAIL_REASON") + " " + reason;
            };
            RunPackage(*page, "map-unavailable", InstFailedDialog::kTemplateId,
                       failed("map-unavailable", "maps/gone.bin", Tr("DLG_IFAIL_DL_SERVER") + " (HTTP 503)"));
            // Only the damaged package is chosen for the next run.
            const TreeGridModel& rows = page->GetGrid()->GetModel();
            const int32_t unavailableRow = grid::test::FindRow(rows, "map-unavailable");
            ASSERT_GE(unavailableRow, 0);
            if (rows.GetTreeItem(unavailableRow)->GetInfo()->GetCheck() != 0)
            {
                ASSERT_TRUE(ClickPackage(*page->GetGrid(), "map-unavailable"));
            }
            RunPackage(*page, "map-damaged", InstFailedDialog::kTemplateId,
                       failed("map-damaged", "maps/damaged.bin", Tr("DLG_IFAIL_CODE_CHECK") + " (19)"));
            EXPECT_FALSE(std::filesystem::exists(folder + "maps/gone.bin"));
            EXPECT_FALSE(std::filesystem::exists(folder + "maps/damaged.bin"));
            EXPECT_EQ(page->GetService()->GetState(), updaterlib::UpdaterService::kStateIdle);

            // The favourites page lists the categories of the target's favourites folder.
            ASSERT_TRUE(tools::demo_favourites::WriteCategories(folder + "favorites",
                                                                tools::demo_favourites::DemoCategories()));
            EXPECT_TRUE(d.SendCommand(RovWizardDlg::kFavouritesTab));
            TabFav* favourites = main->GetFavouritesPage();
            ASSERT_NE(favourites, nullptr);
            EXPECT_TRUE(favourites->IsWindowVisible());
            EXPECT_FALSE(page->IsWindowVisible());
            EXPECT_TRUE(favourites->SendCommand(TabFav::kRefresh));
            const wxListCtrl* list = favourites->GetList();
            ASSERT_EQ(list->GetItemCount(), 3);
            EXPECT_EQ(list->GetItemText(0, 0), "Fuel stops");
            EXPECT_EQ(list->GetItemText(0, 1), "4");
            EXPECT_EQ(list->GetItemText(2, 0).utf8_string(), "Alpine passes");
            EXPECT_EQ(ReadFile(favouritesFolder + "Fuel stops"), ReadFile(folder + "favorites/Fuel stops"));
            Shot(d, std::string("e2e_favourites_") + (OnDevice() ? "device" : "card"));
            EXPECT_TRUE(d.SendCommand(RovWizardDlg::kInstallTab));
            EXPECT_TRUE(page->IsWindowVisible());

            // Closing asks first; "no" keeps the wizard, "yes" ends it.
            answers = {platform::ui::IDNO, platform::ui::IDYES};
            d.Close();
            EXPECT_TRUE(d.IsWindowVisible());
            d.Close();
        });

    RovWizardDlg::Environment environment;
    environment.commandLine = "/opt/wizard/wizard";
    environment.install = Environment();
    environment.favouritesFolder = favouritesFolder;
    RovWizardDlg wizard(environment);
    EXPECT_EQ(wizard.DoModal(), platform::ui::kResultCancel);
    ASSERT_EQ(boxes.size(), 2u);
    for (const platform::ui::MessageBoxRequest& box : boxes)
    {
        EXPECT_EQ(box.textKey, "MB_TEXT_Q_INSTEND");
        // Its yes ends the wizard: Return answers no.
        EXPECT_NE(box.type & platform::ui::MB_DEFBUTTON2, 0u);
    }
}

// A download cancelled midway drops its choice: the packages it had prepared are offered for install
// again, nothing of them is on the target, and a later installation and removal change exactly what
// they name.
TEST_P(WizardEndToEndTest, ACancelledDownloadDropsItsChoice)
{
    const ServedPackage small{"map-a-small", "1.0", "map", {{"maps", "a.bin", std::string(40000, 'a')}}};
    const ServedPackage large{"map-b-large", "1.0", "map", {{"maps", "b.bin", std::string(3000000, 'b')}}};
    const ServedPackage other{"map-c-other", "1.0", "map", {{"maps", "c.bin", std::string(20000, 'c')}}};
    const ServedPackage kept{"map-d-kept", "1.0", "map", {{"maps", "d.bin", std::string(30000, 'd')}}};
    server.Serve({small, large, other, kept});
    // The large map stalls halfway, until the test lets it go on.
    HoldMidway(large, test_support::LoopbackHttpServer::Fault::StallMidBody);

    ScriptTargetChoice();
    script.push_back(
        [&](Dialog& d)
        {
            TabInstall* page = InstallPageOf(d);
            ASSERT_NE(page, nullptr);
            const std::string folder = InstallFolder();
            RunPackage(*page, "map-d-kept", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1"));

            // Both maps chosen; the small one is downloaded and checked when the large one stalls,
            // and the user cancels.
            ASSERT_TRUE(ClickPackage(*page->GetGrid(), "map-a-small"));
            ASSERT_TRUE(ClickPackage(*page->GetGrid(), "map-b-large"));
            script.push_back(
                [&](Dialog& download)
                {
                    EXPECT_EQ(download.GetTemplateId(), DlgDownload::kTemplateId);
                    ASSERT_TRUE(PumpUntil([&] { return server.server.WaitForStalls(1, 0); }));
                    answers.push_back(platform::ui::IDYES);
                    download.SendCommand(DlgDownload::kCancel);
                    server.server.ReleaseStalls();
                });
            // A stop the user asked for is no failure: the result says so, and that nothing changed.
            script.push_back(ExpectStopped(Tr("DLG_ISTOP_NOTHING")));
            ASSERT_TRUE(page->SendCommand(TabInstall::kInstall));
            EXPECT_TRUE(script.empty());

            // Both views tell the truth, and so does the target.
            for (const char* name : {"map-a-small", "map-b-large", "map-c-other"})
            {
                EXPECT_TRUE(ShowsPackage(*page->GetGrid(), name)) << name;
            }
            EXPECT_FALSE(ShowsPackage(*page->GetGrid(), "map-d-kept"));
            EXPECT_TRUE(d.SendCommand(RovWizardDlg::kUninstallTab));
            EXPECT_TRUE(ShowsPackage(*page->GetGrid(), "map-d-kept"));
            for (const char* name : {"map-a-small", "map-b-large", "map-c-other"})
            {
                EXPECT_FALSE(ShowsPackage(*page->GetGrid(), name)) << name;
            }
            EXPECT_FALSE(std::filesystem::exists(folder + "maps/a.bin"));
            EXPECT_FALSE(std::filesystem::exists(folder + "maps/b.bin"));

            // A removal removes only what it names, and a later installation installs only its own.
            RunPackage(*page, "map-d-kept", InstSuccessDialog::kTemplateId, Tr("TAB_UISUCC_1"));
            EXPECT_TRUE(d.SendCommand(RovWizardDlg::kInstallTab));
            RunPackage(*page, "map-c-other", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1"));
            std::vector<std::string> files;
            for (const auto& entry : std::filesystem::directory_iterator(folder + "maps"))
            {
                files.push_back(entry.path().filename().string());
            }
            EXPECT_EQ(files, std::vector<std::string>{"c.bin"});
            EXPECT_EQ(
                test_support::Query(folder + "packages", "SELECT name FROM rov_packages WHERE status = 4"),
                std::vector<std::vector<std::string>>{{"map-c-other"}});

            answers.push_back(platform::ui::IDYES);
            d.Close();
        });
    EXPECT_EQ(RunWizard(), platform::ui::kResultCancel);
}

// A package database on the target that is damaged (cut in half, or no database at all) or that a
// newer version wrote is named as such on the install page, with its full path on the target, instead of
// being blamed on the server, and the file is left as it is.
TEST_P(WizardEndToEndTest, ADamagedOrNewerTargetDatabaseIsNamedAndLeftAlone)
{
    server.Serve({});
    // A real package database of this version, a few pages long.
    const std::string sound = MakeFolder("sound") + "/packages";
    {
        updaterlib::PackageDatabase database(nullptr);
        ASSERT_EQ(database.Init(nullptr, MakeFolder("sound")), 0);
    }
    const auto execute = [](const std::string& path, const char* sql)
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &handle), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(handle);
    };
    execute(sound, "CREATE TABLE notes (text BLOB); INSERT INTO notes VALUES (zeroblob(60000));");
    const std::string soundBytes = ReadFile(sound);
    struct Case
    {
        const char* what;
        std::function<std::string()> bytes;
        const char* key;
    };
    const Case cases[] = {
        {"cut in half", [&soundBytes] { return soundBytes.substr(0, soundBytes.size() / 2); },
         "DLG_TI_DBDAMAGED"},
        {"random bytes", [&soundBytes] { return test_support::Pattern(soundBytes.size(), 7); },
         "DLG_TI_DBDAMAGED"},
        {"from a newer version",
         [&]
         {
             const std::string newer = MakeFolder("newer") + "/packages";
             std::filesystem::copy_file(sound, newer, std::filesystem::copy_options::overwrite_existing);
             execute(newer,
                     "UPDATE app_info SET db_version = 6; ALTER TABLE rov_packages ADD COLUMN future TEXT; "
                     "CREATE TABLE rov_future (id INTEGER);");
             return ReadFile(newer);
         },
         "DLG_TI_DBNEWER"},
    };
    const std::string target = (OnDevice() ? deviceRoot : card) + "/Corvanta Tarvessa/packages";
    // Where the user finds it: the device's own path, or the file in the card folder.
    const std::string shownPath = OnDevice() ? "\\Corvanta Tarvessa\\packages" : target;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.bytes();
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        std::ofstream(target, std::ios::binary | std::ios::trunc) << bytes;
        ScriptTargetChoice();
        script.push_back(
            [&](Dialog& d)
            {
                TabInstall* page = InstallPageOf(d, false);
                ASSERT_NE(page, nullptr);
                EXPECT_TRUE(page->IsDlgItemVisible(TabInstall::kMessage));
                const std::string message = page->GetDlgItemText(TabInstall::kMessage);
                EXPECT_EQ(message, PageLogic::WithFilePath(Tr(c.key), shownPath));
                EXPECT_NE(message.find("\"" + shownPath + "\""), std::string::npos) << message;
                EXPECT_EQ(page->GetService(), nullptr);
                answers.push_back(platform::ui::IDYES);
                d.Close();
            });
        EXPECT_EQ(RunWizard(), platform::ui::kResultCancel);
        EXPECT_TRUE(ReadFile(target) == bytes);
    }
}

// A package file that the update server does not have: while the wizard waits to try again, the
// download page says which file and why, and the failure page names the package, the file and the
// cause, with the server's status.
TEST_P(WizardEndToEndTest, AFileNotOnTheServerIsNamedWithItsCause)
{
    const ServedPackage missing{
        "map-missing", "1.0", "map", {{"maps", "missing.bin", std::string(8000, 'm')}}, "Missing Map"};
    server.Serve({missing});
    server.server.SetRoute(UpdateServer::FilePath(missing, missing.files[0]),
                           {404, "<html><body>404 Not Found</body></html>", "text/html"});
    const std::string cause = Tr("DLG_IFAIL_DL_NOTFOUND") + " (HTTP 404)";

    ScriptTargetChoice();
    script.push_back(
        [&](Dialog& d)
        {
            TabInstall* page = InstallPageOf(d);
            ASSERT_NE(page, nullptr);
            ASSERT_TRUE(ClickPackage(*page->GetGrid(), "Missing Map"));
            std::string notice;
            script.push_back(
                [&](Dialog& download)
                {
                    EXPECT_EQ(download.GetTemplateId(), DlgDownload::kTemplateId);
                    // The notice comes before the page's end: the service reports the retry first.
                    EXPECT_TRUE(PumpUntil(
                        [&]
                        {
                            notice = download.GetDlgItemText(DlgDownload::kNotice);
                            return !notice.empty();
                        }));
                });
            script.push_back(
                [&](Dialog& failure)
                {
                    EXPECT_EQ(failure.GetTemplateId(), InstFailedDialog::kTemplateId);
                    EXPECT_EQ(failure.GetDlgItemText(InstResultDialog::kTextId),
                              Tr("DLG_IFAIL_1") + "\n\n" + Tr("DLG_IFAIL_PACKAGE") + " Missing Map\n" +
                                  Tr("DLG_IFAIL_FILE") + " maps/missing.bin\n" + Tr("DLG_IFAIL_REASON") +
                                  " " + cause);
                    failure.SendCommand(InstResultDialog::kCloseId);
                });
            ASSERT_TRUE(page->SendCommand(TabInstall::kInstall));
            EXPECT_TRUE(script.empty());
            // The test's retry pause is 10 ms: the page rounds it up to a second.
            EXPECT_EQ(notice,
                      PageLogic::FillPlaceholders(Tr("DLG_DOWN_RETRY"),
                                                  {{"$F", "maps/missing.bin"}, {"$R", cause}, {"$T", "1"}}));
            answers.push_back(platform::ui::IDYES);
            d.Close();
        });
    EXPECT_EQ(RunWizard(), platform::ui::kResultCancel);
}

// In a German wizard the result dialogs speak German and name packages as the list shows them: a
// failed download names the package's display name and a translated reason, and a stop the user
// confirmed says that the installation was stopped and what was installed before it.
TEST_P(WizardEndToEndTest, ResultsNameDisplayNamesAndTranslatedReasons)
{
    WriteRegistry("1031");
    const ServedPackage west{
        "map-usa-west", "1.0", "map", {{"maps", "west.bin", std::string(5000, 'w')}}, "USA West"};
    const ServedPackage east{
        "map-usa-east", "1.0", "map", {{"maps", "east.bin", std::string(6000, 'e')}}, "USA East"};
    const ServedPackage large{
        "map-europe", "1.0", "map", {{"maps", "europe.bin", std::string(3000000, 'u')}}, "Europa"};
    server.Serve({west, east, large});
    server.server.SetRoute(UpdateServer::FilePath(west, west.files[0]), {503, "busy", "text/plain"});
    HoldMidway(large, test_support::LoopbackHttpServer::Fault::StallMidBody);

    ScriptTargetChoice();
    script.push_back(
        [&](Dialog& d)
        {
            TabInstall* page = InstallPageOf(d);
            ASSERT_NE(page, nullptr);
            ASSERT_EQ(Tr("DLG_IFAIL_1"), "Die Installation ist fehlgeschlagen.");
            RunPackage(
                *page, "USA West", InstFailedDialog::kTemplateId,
                Tr("DLG_IFAIL_1") +
                    "\n\nPaket: USA West\nDatei: maps/west.bin\nGrund: der Aktualisierungsserver hat mit "
                    "einem Fehler geantwortet (HTTP 503)");
            if (ShowsPackage(*page->GetGrid(), "USA West") &&
                page->GetGrid()
                        ->GetModel()
                        .GetTreeItem(grid::test::FindRow(page->GetGrid()->GetModel(), "USA West"))
                        ->GetInfo()
                        ->GetCheck() != 0)
            {
                ASSERT_TRUE(ClickPackage(*page->GetGrid(), "USA West"));
            }

            // The eastern map is in place when the large one stalls, and the user stops.
            ASSERT_TRUE(ClickPackage(*page->GetGrid(), "Europa"));
            ASSERT_TRUE(ClickPackage(*page->GetGrid(), "USA East"));
            script.push_back(
                [&](Dialog& download)
                {
                    ASSERT_TRUE(PumpUntil([&] { return server.server.WaitForStalls(1, 0); }));
                    answers.push_back(platform::ui::IDYES);
                    download.SendCommand(DlgDownload::kCancel);
                    server.server.ReleaseStalls();
                });
            ASSERT_EQ(Tr("DLG_ISTOP_1"), "Die Installation wurde abgebrochen.");
            script.push_back(ExpectStopped(Tr("DLG_ISTOP_NOTHING")));
            ASSERT_TRUE(page->SendCommand(TabInstall::kInstall));
            EXPECT_TRUE(script.empty());

            answers.push_back(platform::ui::IDYES);
            d.Close();
        });
    EXPECT_EQ(RunWizard(), platform::ui::kResultCancel);
    WriteRegistry({});
}

// The stop question stays with its page: a download that ends while it is open does not close the
// page under it, and a "yes" given after the download ended stops the installation without a failure
// and leaves no package prepared (the list offers it for installation, not for removal).
TEST_P(WizardEndToEndTest, AStopConfirmedAfterTheDownloadEndedLeavesNothingPrepared)
{
    const ServedPackage map{"map-west", "1.0", "map", {{"maps", "west.bin", std::string(2000000, 'w')}}};
    server.Serve({map});
    // The download pauses halfway until the question is open.
    HoldMidway(map, test_support::LoopbackHttpServer::Fault::PauseMidBody);

    ScriptTargetChoice();
    script.push_back(
        [&](Dialog& d)
        {
            TabInstall* page = InstallPageOf(d);
            ASSERT_NE(page, nullptr);
            const auto service = page->GetService();
            ASSERT_TRUE(ClickPackage(*page->GetGrid(), "map-west"));
            bool pageOpenAtAnswer = false;
            script.push_back(
                [&](Dialog& download)
                {
                    ASSERT_TRUE(PumpUntil([&] { return server.server.WaitForStalls(1, 0); }));
                    // The question stays open while the download ends and its report arrives.
                    platform::ui::SetMessageBoxHook(
                        [&, asked = false](const platform::ui::MessageBoxRequest& request) mutable
                        {
                            boxes.push_back(request);
                            if (std::exchange(asked, true))
                            {
                                return platform::ui::IDYES; // the wizard's own closing question
                            }
                            server.server.ReleaseStalls();
                            EXPECT_TRUE(PumpUntil(
                                [&]
                                { return service->GetState() == updaterlib::UpdaterService::kStateIdle; }));
                            for (int i = 0; i < 20; ++i)
                            {
                                wxYield();
                                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                            }
                            pageOpenAtAnswer = WaitsForItsUser(download);
                            return platform::ui::IDYES;
                        });
                    download.SendCommand(DlgDownload::kCancel);
                });
            script.push_back(ExpectStopped(Tr("DLG_ISTOP_NOTHING")));
            ASSERT_TRUE(page->SendCommand(TabInstall::kInstall));
            EXPECT_TRUE(script.empty());
            EXPECT_TRUE(pageOpenAtAnswer);

            EXPECT_TRUE(ShowsPackage(*page->GetGrid(), "map-west"));
            EXPECT_TRUE(d.SendCommand(RovWizardDlg::kUninstallTab));
            EXPECT_FALSE(ShowsPackage(*page->GetGrid(), "map-west"));
            EXPECT_FALSE(std::filesystem::exists(InstallFolder() + "maps/west.bin"));

            d.Close();
        });
    EXPECT_EQ(RunWizard(), platform::ui::kResultCancel);
}

// Offline the package list stays: a synchronisation that cannot reach the server says so above the
// grid, which goes on showing the packages in both views, so that an installed one can be removed.
TEST_P(WizardEndToEndTest, OfflineThePackageListStaysInBothViews)
{
    const ServedPackage kept{"map-kept", "1.0", "map", {{"maps", "kept.bin", std::string(20000, 'k')}}};
    const ServedPackage other{"map-other", "1.0", "map", {{"maps", "other.bin", std::string(10000, 'o')}}};
    server.Serve({kept, other});

    ScriptTargetChoice();
    script.push_back(
        [&](Dialog& d)
        {
            TabInstall* page = InstallPageOf(d);
            ASSERT_NE(page, nullptr);
            RunPackage(*page, "map-kept", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1"));

            server.FailCatalogue(503);
            ASSERT_TRUE(page->SendCommand(TabInstall::kGetItems));
            ASSERT_TRUE(PumpUntil([&] { return !page->IsSynchronised(); }));
            EXPECT_TRUE(page->IsDlgItemVisible(TabInstall::kMessage));
            EXPECT_NE(page->GetDlgItemText(TabInstall::kMessage).find(Tr("DLG_TI_SYNCERR_DOWNLOAD")),
                      std::string::npos);
            EXPECT_TRUE(page->GetGrid()->IsShown());
            EXPECT_TRUE(ShowsPackage(*page->GetGrid(), "map-other"));
            EXPECT_FALSE(ShowsPackage(*page->GetGrid(), "map-kept"));
            Shot(d, std::string("e2e_offline_") + (OnDevice() ? "device" : "card"));

            EXPECT_TRUE(d.SendCommand(RovWizardDlg::kUninstallTab));
            EXPECT_TRUE(page->GetGrid()->IsShown());
            EXPECT_TRUE(ShowsPackage(*page->GetGrid(), "map-kept"));
            EXPECT_FALSE(ShowsPackage(*page->GetGrid(), "map-other"));
            RunPackage(*page, "map-kept", InstSuccessDialog::kTemplateId, Tr("TAB_UISUCC_1"));
            EXPECT_FALSE(std::filesystem::exists(InstallFolder() + "maps/kept.bin"));

            answers.push_back(platform::ui::IDYES);
            d.Close();
        });
    EXPECT_EQ(RunWizard(), platform::ui::kResultCancel);
}

// A folder "defs" beside a current installation (one with its package database) does not make it an
// old one: a synchronisation leaves the installed packages and the user's own files alone, and the next
// installation finds everything where it was.
TEST_P(WizardEndToEndTest, ADefsFolderBesideACurrentInstallationRemovesNothing)
{
    const ServedPackage map{"map-north", "1.0", "map", {{"maps", "north.bin", std::string(30000, 'n')}}};
    const ServedPackage skin{"skin-day", "1.0", "map", {{"skins", "day.skn", std::string(20000, 's')}}};
    const ServedPackage voice{"voice-anna", "1.0", "map", {{"voices", "anna.vce", std::string(10000, 'v')}}};
    server.Serve({map, skin, voice});
    const char* const userFiles[] = {"defs/mine.def", "traces/ride.gpx", "history/last.txt", "maps/mine.map"};

    ScriptTargetChoice();
    script.push_back(
        [&](Dialog& d)
        {
            TabInstall* page = InstallPageOf(d);
            ASSERT_NE(page, nullptr);
            const std::string folder = InstallFolder();
            ASSERT_TRUE(ClickPackage(*page->GetGrid(), "map-north"));
            RunPackage(*page, "skin-day", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1"));
            for (const char* file : userFiles)
            {
                std::filesystem::create_directories(std::filesystem::path(folder + file).parent_path());
                std::ofstream(folder + file) << file;
            }

            // A new synchronisation (its message line goes once it has ended well), then one more package.
            ASSERT_TRUE(page->SendCommand(TabInstall::kGetItems));
            ASSERT_TRUE(PumpUntil([&] { return !page->IsDlgItemVisible(TabInstall::kMessage); }));
            ASSERT_TRUE(page->IsSynchronised());
            RunPackage(*page, "voice-anna", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1"));

            for (const char* file : userFiles)
            {
                EXPECT_EQ(ReadFile(folder + file), file) << file;
            }
            for (const ServedPackage* package : {&map, &skin, &voice})
            {
                const ServedFile& file = package->files[0];
                EXPECT_TRUE(ReadFile(folder + file.folder + "/" + file.name) == file.body) << file.name;
            }
            EXPECT_EQ(test_support::Query(folder + "packages",
                                          "SELECT name FROM rov_packages WHERE status = 4 ORDER BY name"),
                      (std::vector<std::vector<std::string>>{{"map-north"}, {"skin-day"}, {"voice-anna"}}));

            answers.push_back(platform::ui::IDYES);
            d.Close();
        });
    EXPECT_EQ(RunWizard(), platform::ui::kResultCancel);
}

// Back on the storage page shows the target page again, which waits for its user, both at start-up
// and in the install page's storage choice; the storage chosen after it is the wizard's target.
TEST_P(WizardEndToEndTest, BackFromTheStoragePageShowsTheTargetPageAgain)
{
    const std::string otherCard = MakeFolder("other-card");
    ::setenv("TARVESSA_DRIVES", (card + ":" + otherCard).c_str(), 1);
    server.Serve({});
    // The storage chosen at start-up and the one chosen afterwards, as the target state names them.
    const std::string first = OnDevice() ? "\\Storage Card" : card + "/";
    const std::string second = OnDevice() ? "\\" : otherCard + "/";
    const auto chosen = []
    { return OnDevice() ? InstCommon::Target().device.m_path : InstCommon::Target().drive.m_root; };
    const auto itemPrefix = [](const std::string& storage)
    { return OnDevice() ? " " + storage + " (" : storage + " ("; };
    // The target page: its choice leads to the storage page, which goes back; the page is shown
    // again, still on the same road, and its Next leads to the storage page once more.
    const auto targetPageTwice = [](Dialog& d)
    {
        d.SendCommand(OnDevice() ? DlgInstStep1::kDeviceChoice : DlgInstStep1::kCardChoice);
        d.SendCommand(DlgInstStep1::kNext);
        EXPECT_TRUE(WaitsForItsUser(d));
        EXPECT_EQ(d.IsDlgButtonChecked(DlgInstStep1::kDeviceChoice), OnDevice());
        EXPECT_EQ(d.IsDlgButtonChecked(DlgInstStep1::kCardChoice), !OnDevice());
        EXPECT_FALSE(platform::ui::GetQuitRequest());
        d.SendCommand(DlgInstStep1::kNext);
    };
    const auto back = [](Dialog& d)
    {
        EXPECT_EQ(d.GetTemplateId(), DlgInstStep2::kTemplateId);
        d.SendCommand(DlgInstStep2::kBack);
    };

    script.push_back(targetPageTwice);
    script.push_back(back);
    script.push_back(ChooseStorage(itemPrefix(first)));
    script.push_back(
        [&](Dialog& d)
        {
            auto* main = dynamic_cast<RovWizardDlg*>(&d);
            ASSERT_NE(main, nullptr);
            EXPECT_EQ(InstCommon::Target().deviceMode, OnDevice());
            EXPECT_EQ(chosen(), first);
            TabInstall* page = main->GetInstallPage();
            ASSERT_NE(page, nullptr);
            ASSERT_TRUE(PumpUntil([&] { return page->IsSynchronised(); }));
            const auto service = page->GetService();

            script.push_back(targetPageTwice);
            script.push_back(back);
            script.push_back(ChooseStorage(itemPrefix(second)));
            EXPECT_TRUE(page->SendCommand(TabInstall::kChooseStorage));
            EXPECT_TRUE(script.empty());
            EXPECT_EQ(InstCommon::Target().deviceMode, OnDevice());
            EXPECT_EQ(chosen(), second);
            EXPECT_NE(page->GetService(), service);
            ASSERT_TRUE(PumpUntil([&] { return page->IsSynchronised(); }));
            EXPECT_TRUE(main->IsWindowVisible());

            answers.push_back(platform::ui::IDYES);
            d.Close();
        });
    EXPECT_EQ(RunWizard(), platform::ui::kResultCancel);
    EXPECT_TRUE(script.empty());
    // Only the closing question was asked.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].textKey, "MB_TEXT_Q_INSTEND");
}

INSTANTIATE_TEST_SUITE_P(Targets, WizardEndToEndTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Device" : "Card"; });

} // namespace
} // namespace pages_test
