#include "PagesTestSupport.h"

#include "libs/common/eventloop/AsyncCallLoopSource.h"
#include "libs/common/translation/TranslationDomain.h"
#include "libs/platform/DebugOutput.h"
#include "libs/platform/ProductInfo.h"
#include "libs/ui/BusyCursor.h"
#include "libs/ui/FileChooser.h"
#include "libs/ui/MouseClick.h"
#include "libs/ui/WxTestEnvironment.h"
#include "support/LoopbackSocket.h"
#include "support/TempFolder.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/grid/InstallGrid.h"
#include "tools/rovenna_wizard/pages/DlgDownload.h"
#include "tools/rovenna_wizard/pages/DlgInstStep3.h"
#include "tools/rovenna_wizard/pages/RovWizardDlg.h"
#include "tools/rovenna_wizard/pages/TabInstall.h"
#include "tools/rovenna_wizard/pages/TabTracks.h"
#include "tools/rovenna_wizard/pages/TabUpdate.h"
#include "tools/rovenna_wizard/pages/logic/InstallFlow.h"
#include "tools/rovenna_wizard/ui/CButtonST.h"
#include "tools/rovenna_wizard/ui/InstResultDialogs.h"
#include "tools/rovenna_wizard/ui/InstallPages.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"
#include "updaterlib/MessageTexts.h"
#include "updaterlib/ServiceEvents.h"
#include "updaterlib/UpdaterService.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/utils.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace pages_test
{
namespace
{

using platform::ui::Dialog;
using updaterlib::UpdaterService;

using tv::test::ReadFile;

// Lines written to the debugger output.
std::mutex g_debugMutex;
std::vector<std::string> g_debugLines;
void CaptureDebug(std::string_view text)
{
    std::lock_guard lock(g_debugMutex);
    g_debugLines.emplace_back(text);
}

// Publishes a progress event on the service's signal from another thread, as the service does.
void PublishProgress(UpdaterService& service, int32_t kind, uint64_t done, uint64_t total)
{
    std::thread(
        [&service, kind, done, total]
        { service.GetProgressSignal().Publish(new updaterlib::ProgressEvent(kind, "file", done, total)); })
        .join();
}

class PagesGuiTest : public PagesFixture
{
protected:
    // Lets the window paint what it shows now, then saves it.
    // A page that may end by itself meanwhile (ifStillShown) is saved only while it is shown.
    void Shot(Dialog& dialog, const std::string& name, bool ifStillShown = false)
    {
        dialog.GetWindow()->Refresh();
        // The toolkit draws state changes (a button switched on, a new window) in its own loop.
        for (int i = 0; i < 5; ++i)
        {
            wxYield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ifStillShown || dialog.IsWindowVisible())
        {
            Snapshot(dialog, name);
        }
    }

    // The main dialog for the command line, its first two modal runs (the target and the storage)
    // scripted to go on with what they offer first.
    std::unique_ptr<RovWizardDlg> MainDialogPastTheTargetChoice(const std::string& commandLine)
    {
        RovWizardDlg::Environment environment;
        environment.commandLine = commandLine;
        environment.install = Environment();
        script.push_back([](Dialog& d) { d.SendCommand(DlgInstStep1::kNext); });
        script.push_back([](Dialog& d) { d.SendCommand(DlgInstStep2::kNext); });
        return std::make_unique<RovWizardDlg>(environment);
    }
};

// A service that cannot take the command (it was never started) answers at once: both pages end
// with 2. Pairs without an operation never reach the service.
TEST_F(PagesGuiTest, PagesEndWithFailureWhenTheServiceRefusesTheCommand)
{
    auto service = std::make_shared<UpdaterService>(settings.get(), WorkDir(), "wince", nullptr,
                                                    locales.get(), "WIN32", "1.0");
    DlgDownload download(service);
    download.SetPackages({{1, 1}, {2, 4}, {3, 2}, {4, 1}});
    EXPECT_EQ(download.GetPackages(), (std::vector<std::pair<int32_t, int32_t>>{{2, 4}, {3, 2}}));
    script.push_back(
        [](Dialog& d)
        {
            EXPECT_EQ(d.GetWindowText(), kWizardTitle);
            EXPECT_EQ(d.GetDlgItemText(DlgDownload::kCancel), Tr("BTN_CANCEL"));
        });
    EXPECT_EQ(download.DoModal(), platform::ui::kResultCancel);

    DlgInstStep3 progress(service);
    script.push_back(
        [](Dialog& d)
        {
            EXPECT_EQ(d.GetDlgItemText(DlgInstStep3::kTotalLine), Tr("DLG_IS4_TOTAL"));
            EXPECT_EQ(d.GetDlgItemText(DlgInstStep3::kFileLine), Tr("DLG_IS4_FILE"));
        });
    EXPECT_EQ(progress.DoModal(), platform::ui::kResultCancel);
    EXPECT_TRUE(boxes.empty());
}

// The download page shows the service's progress (truncated, clamped, 0 for a total of 0), asks
// before it cancels, and after a confirmed cancel ends only once the service is idle again.
TEST_F(PagesGuiTest, DownloadPageShowsProgressAndCancelsOnlyWhenConfirmed)
{
    UseCard();
    const ServedPackage package{
        "stalled-map", "1.0", "map", {{"maps", "stalled.bin", std::string(4096, 'x')}}};
    server.ServeWithFault(package, test_support::LoopbackHttpServer::Fault::StallBeforeHeaders);
    HostedInstallPage host(Environment());
    ASSERT_TRUE(PumpUntil([&] { return host.page.IsSynchronised(); }));
    InstallGrid* grid = host.page.GetGrid();
    ASSERT_TRUE(ClickPackage(*grid, "stalled-map"));
    const auto service = host.page.GetService();

    const platform::DebugOutputHook previous = platform::SetDebugOutputHook(&CaptureDebug);
    DlgDownload download(service, host.frame);
    download.SetPackages(grid->GetChosenPackages());
    script.push_back(
        [&](Dialog& d)
        {
            ASSERT_TRUE(server.server.WaitForStalls(1));
            PumpUntil([&] { return service->GetState() == UpdaterService::kStatePreparing; });
            platform::ui::testing::ProcessPendingEvents();
            const std::string text = Tr("DLG_DOWN_TEXT");
            auto* bar = d.GetDlgItemAs<wxGauge>(DlgDownload::kProgressBar);
            ASSERT_NE(bar, nullptr);
            struct Step
            {
                uint64_t done;
                uint64_t total;
                int percent;
            };
            for (const Step step : {Step{999, 1000, 99}, Step{1, 3, 33}, Step{0, 0, 0}, Step{300, 100, 100}})
            {
                PublishProgress(*service, updaterlib::kProgressDownload, step.done, step.total);
                const std::string line = text + " (" + std::to_string(step.percent) + "%)";
                EXPECT_TRUE(PumpUntil([&] { return d.GetDlgItemText(DlgDownload::kStatusLine) == line; }))
                    << line;
                EXPECT_EQ(bar->GetValue(), step.percent);
            }
            {
                std::lock_guard lock(g_debugMutex);
                EXPECT_EQ(
                    std::count(g_debugLines.begin(), g_debugLines.end(), "Download: Size > totalSize\n"), 1);
            }
            Shot(d, "download_page_progress");

            answers.push_back(platform::ui::IDNO);
            EXPECT_TRUE(d.SendCommand(DlgDownload::kCancel));
            platform::ui::testing::ProcessPendingEvents();
            EXPECT_NE(d.GetWindow(), nullptr);
            EXPECT_TRUE(d.IsDlgItemEnabled(DlgDownload::kCancel));

            answers.push_back(platform::ui::IDYES);
            EXPECT_TRUE(d.SendCommand(DlgDownload::kCancel));
            EXPECT_FALSE(d.IsDlgItemEnabled(DlgDownload::kCancel));
            // Progress after the cancel is not shown.
            PublishProgress(*service, updaterlib::kProgressDownload, 1, 2);
        });
    EXPECT_EQ(download.DoModal(), platform::ui::kResultCancel);
    platform::SetDebugOutputHook(previous);
    EXPECT_EQ(service->GetState(), UpdaterService::kStateIdle);
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes)
    {
        EXPECT_EQ(box.textKey, "MB_TEXT_Q_INSTEND");
        // Its yes throws the download away: Return answers no.
        EXPECT_EQ(box.type,
                  platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION | platform::ui::MB_DEFBUTTON2);
    }
    EXPECT_FALSE(std::filesystem::exists(target + "maps/stalled.bin"));
}

// A failed synchronisation says what failed in the message line, in the wizard's language throughout:
// the download with its cause, a catalogue that does not parse or is none; the server's own message is
// shown as it is.
TEST_F(PagesGuiTest, SynchronisationFailuresShowTheirMessage)
{
    UseCard();
    using Fault = test_support::LoopbackHttpServer::Fault;
    namespace texts = updaterlib::texts;
    const std::string catalogue =
        "<?xml version=\"1.0\"?><updates><packages>" + std::string(5000, ' ') + "</packages></updates>";
    // The catalogue's address sends the request on to a port where no server listens.
    const test_support::LoopbackSocket noServer;
    ASSERT_TRUE(noServer.IsBound());
    test_support::LoopbackHttpServer::Route toNoServer{302, "elsewhere", "text/plain"};
    toNoServer.location = noServer.Url("/updates.xml");
    test_support::LoopbackHttpServer::Route loop{302, "again", "text/plain"};
    loop.location = server.CatalogueUrl();
    struct Case
    {
        const char* name;
        std::function<void()> serve;
        const char* key;
        const char* libraryText; // the update service's text after the key's, if any
        std::string after;       // what follows the library's text
    };
    const Case cases[] = {
        {"no server", [&] { server.server.SetRoute("/updates.xml", toNoServer); }, "DLG_TI_SYNCERR_DOWNLOAD",
         texts::kNoConnection, ""},
        {"unavailable", [&] { server.FailCatalogue(503); }, "DLG_TI_SYNCERR_DOWNLOAD", texts::kServerError,
         " HTTP 503."},
        {"not found", [&] { server.FailCatalogue(404); }, "DLG_TI_SYNCERR_DOWNLOAD", texts::kServerError,
         " HTTP 404."},
        {"cut transfer",
         [&] {
             server.server.SetRoute("/updates.xml", {200, catalogue, "text/xml", Fault::CutMidBody, 100});
         },
         "DLG_TI_SYNCERR_DOWNLOAD", texts::kTransferCut, ""},
        {"redirect loop", [&] { server.server.SetRoute("/updates.xml", loop); }, "DLG_TI_SYNCERR_DOWNLOAD",
         texts::kTooManyRedirects, ""},
        {"malformed",
         [&] {
             server.server.SetRoute("/updates.xml", {200, "<updates><packages>", "text/xml"});
         },
         "DLG_TI_SYNCERR_PARSE", nullptr, ""},
        {"a page of the network",
         [&]
         {
             server.server.SetRoute("/updates.xml",
                                    {200, "<html><body><p>Please sign in</p></body></html>", "text/html"});
         },
         "DLG_TI_SYNCERR_PARSE", nullptr, ""},
        {"server message", [&] { server.ServeError("Service paused for maintenance"); }, nullptr, nullptr,
         "Service paused for maintenance"},
    };
    for (const wizard_ui_test::Language& shown : {wizard_ui_test::kEnglish, wizard_ui_test::kGerman})
    {
        UseLanguage(shown);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + " in " + shown.name);
            c.serve();
            HostedInstallPage host(Environment());
            ASSERT_TRUE(PumpUntil(
                [&]
                {
                    return host.page.GetService() &&
                           host.page.GetService()->GetState() == UpdaterService::kStateIdle &&
                           host.page.GetDlgItemText(TabInstall::kMessage) != Tr("DLG_TI_SYNCING");
                }));
            std::string expected = c.key != nullptr ? Tr(c.key) : "";
            if (c.libraryText != nullptr)
            {
                expected += " " + TranslationDomain::TranslateGlobal(c.libraryText);
            }
            expected += c.after;
            const std::string message = host.page.GetDlgItemText(TabInstall::kMessage);
            EXPECT_EQ(message, expected);
            if (shown.lcid == wizard_ui_test::kGerman.lcid)
            {
                // Not a word of the library's English.
                for (const char* english : texts::kAll)
                {
                    EXPECT_EQ(message.find(english), std::string::npos) << english;
                }
            }
            EXPECT_FALSE(host.page.IsSynchronised());
            EXPECT_TRUE(host.page.IsDlgItemVisible(TabInstall::kMessage));
            EXPECT_FALSE(host.page.GetGrid()->IsShown());
            EXPECT_TRUE(host.page.IsDlgItemEnabled(TabInstall::kGetItems));
            if (std::string(c.name) == "malformed")
            {
                Shot(host.page, "install_page_syncerr");
            }
            else if (std::string(c.name) == "no server")
            {
                Shot(host.page, "install_page_no_connection");
            }
        }
    }
    EXPECT_EQ(TranslationDomain::TranslateGlobal(texts::kNoConnection),
              "Es besteht keine Verbindung zum Internet. Bitte prüfen Sie Ihre Internetverbindung.");
    UseLanguage(wizard_ui_test::kEnglish);
}

// A catalogue without packages leaves the install view empty: the message line says that the server
// offers nothing to install, in the install view only, until the server offers something.
TEST_F(PagesGuiTest, AnEmptyCatalogueSaysThatNothingIsOffered)
{
    UseCard();
    server.Serve({});
    for (const wizard_ui_test::Language& shown : {wizard_ui_test::kEnglish, wizard_ui_test::kGerman})
    {
        SCOPED_TRACE(shown.name);
        UseLanguage(shown);
        HostedInstallPage host(Environment());
        TabInstall& page = host.page;
        ASSERT_TRUE(PumpUntil([&] { return page.IsSynchronised(); }));
        EXPECT_TRUE(page.IsDlgItemVisible(TabInstall::kMessage));
        EXPECT_EQ(page.GetDlgItemText(TabInstall::kMessage), Tr(TabInstall::kNoPackagesKey));
        EXPECT_FALSE(page.IsDlgItemEnabled(TabInstall::kInstall));
        Shot(page, "install_page_no_packages");

        // The uninstall view lists what the target holds: nothing to say about the server's offer.
        page.SetMode(TabInstall::kModeUninstall);
        EXPECT_FALSE(page.IsDlgItemVisible(TabInstall::kMessage));
        EXPECT_TRUE(page.GetGrid()->IsShown());
        page.SetMode(TabInstall::kModeInstall);
        EXPECT_EQ(page.GetDlgItemText(TabInstall::kMessage), Tr(TabInstall::kNoPackagesKey));

        if (shown.lcid == wizard_ui_test::kGerman.lcid)
        {
            const ServedPackage package{"map-alps", "2.0", "map", {{"maps", "alps.bin", "alps"}}};
            server.Serve({package});
            EXPECT_TRUE(page.SendCommand(TabInstall::kGetItems));
            ASSERT_TRUE(PumpUntil([&] { return ShowsPackage(*page.GetGrid(), "map-alps"); }));
            EXPECT_FALSE(page.IsDlgItemVisible(TabInstall::kMessage));
            EXPECT_TRUE(page.GetGrid()->IsShown());
        }
    }
    UseLanguage(wizard_ui_test::kEnglish);
}

// A service that cannot open its package database in the work folder leaves the page without a
// service: it says that the work folder, by its path, cannot be used, and the commands that need the
// service do nothing.
TEST_F(PagesGuiTest, PageWithoutServiceSaysSoAndStaysUsable)
{
    UseCard();
    server.Serve({});
    std::filesystem::create_directories(WorkDir() + "packages"); // no database can be opened there
    HostedInstallPage host(Environment());
    EXPECT_EQ(host.page.GetService(), nullptr);
    EXPECT_TRUE(host.page.IsDlgItemVisible(TabInstall::kMessage));
    const std::string unusable = PageLogic::WithFilePath(Tr(TabInstall::kWorkFolderUnusableKey),
                                                         InstCommon::WorkFolderName(WorkDir()));
    EXPECT_EQ(host.page.GetDlgItemText(TabInstall::kMessage), unusable);
    host.page.SetDlgItemText(TabInstall::kMessage, "");
    EXPECT_TRUE(host.page.SendCommand(TabInstall::kGetItems));
    EXPECT_EQ(host.page.GetDlgItemText(TabInstall::kMessage), unusable);
    host.page.EnableDlgItem(TabInstall::kInstall, true);
    EXPECT_TRUE(host.page.SendCommand(TabInstall::kInstall));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(server.server.GetHitCount("/updates.xml"), 0u);
}

// Install and then remove a package on the card: the download, progress and success pages run in
// turn, the files arrive and go, and the card's package database follows.
TEST_F(PagesGuiTest, InstallsAndRemovesAPackageOnTheCard)
{
    UseCard();
    const ServedPackage package{
        "map-alps",
        "2.0",
        "map",
        {{"maps", "alps.bin", std::string(200000, 'a')}, {"maps", "alps.idx", "index"}}};
    server.Serve({package});
    HostedInstallPage host(Environment());
    TabInstall& page = host.page;
    ASSERT_TRUE(PumpUntil([&] { return page.IsSynchronised(); }));
    EXPECT_FALSE(page.IsDlgItemVisible(TabInstall::kMessage));
    EXPECT_EQ(page.GetDlgItemText(TabInstall::kTargetLine),
              Tr("DLG_TI_TARGET") + " " + card + "/ (512.00 MB)");
    EXPECT_FALSE(page.IsDlgItemEnabled(TabInstall::kInstall)); // nothing chosen

    struct Run
    {
        int mode;
        const char* buttonKey;
        const char* successKey;
        const char* balanceKey; // the second size line: the space needed, or what a removal frees
    };
    for (const Run run :
         {Run{TabInstall::kModeInstall, "DLG_TI_BTN_INSTALL", "TAB_ISUCC_1", "DLG_TI_DIFFSIZE"},
          Run{TabInstall::kModeUninstall, "DLG_TI_BTN_UNINSTALL", "TAB_UISUCC_1", "DLG_TI_FREEDSIZE"}})
    {
        SCOPED_TRACE(run.successKey);
        page.SetMode(run.mode);
        EXPECT_EQ(page.GetMode(), run.mode);
        EXPECT_EQ(page.GetDlgItemText(TabInstall::kInstall), Tr(run.buttonKey));
        EXPECT_EQ(page.IsDlgItemVisible(TabInstall::kGetItems), run.mode == TabInstall::kModeInstall);
        // Switching the mode reloads the grid in its view: the choice is made afterwards.
        ASSERT_TRUE(ClickPackage(*page.GetGrid(), "map-alps"));
        EXPECT_TRUE(page.IsDlgItemEnabled(TabInstall::kInstall));
        EXPECT_EQ(page.GetDlgItemText(TabInstall::kSizeLine1), Tr("DLG_TI_SIZE") + " 0.19 MB");
        EXPECT_EQ(page.GetDlgItemText(TabInstall::kSizeLine2), Tr(run.balanceKey) + " 0.19 MB");
        Shot(page, run.mode == TabInstall::kModeInstall ? "install_page" : "uninstall_page");
        script.push_back([](Dialog& d) { EXPECT_EQ(d.GetTemplateId(), DlgDownload::kTemplateId); });
        script.push_back(
            [&](Dialog& d)
            {
                EXPECT_EQ(d.GetTemplateId(), DlgInstStep3::kTemplateId);
                if (run.mode == TabInstall::kModeInstall)
                {
                    Shot(d, "progress_page", true);
                }
            });
        script.push_back(
            [&](Dialog& d)
            {
                EXPECT_EQ(d.GetTemplateId(), InstSuccessDialog::kTemplateId);
                EXPECT_EQ(d.GetDlgItemText(InstResultDialog::kTextId), Tr(run.successKey));
                d.SendCommand(InstResultDialog::kCloseId);
            });
        EXPECT_TRUE(page.SendCommand(TabInstall::kInstall));
        EXPECT_TRUE(script.empty());
        const bool installed = run.mode == TabInstall::kModeInstall;
        EXPECT_EQ(std::filesystem::exists(target + "maps/alps.bin"), installed);
        EXPECT_EQ(std::filesystem::exists(target + "maps/alps.idx"), installed);
        // The card's database is the work folder's, copied back after the run.
        ASSERT_TRUE(std::filesystem::exists(target + "packages"));
        EXPECT_EQ(ReadFile(target + "packages"), ReadFile(WorkDir() + "packages"));
    }
    EXPECT_TRUE(boxes.empty());
}

// The files reach the card but the package database does not: the installation has failed.
TEST_F(PagesGuiTest, AnInstallWhoseDatabaseCannotReachTheCardShowsTheFailurePage)
{
    UseCard();
    const ServedPackage package{"map-alps", "2.0", "map", {{"maps", "alps.bin", std::string(20000, 'a')}}};
    server.Serve({package});
    HostedInstallPage host(Environment());
    ASSERT_TRUE(PumpUntil([&] { return host.page.IsSynchronised(); }));
    // A folder holds the name under which the database's new copy is written.
    std::filesystem::create_directories(target + "packages.new");
    ASSERT_TRUE(ClickPackage(*host.page.GetGrid(), "map-alps"));
    script.push_back([](Dialog& d) { EXPECT_EQ(d.GetTemplateId(), DlgDownload::kTemplateId); });
    script.push_back([](Dialog& d) { EXPECT_EQ(d.GetTemplateId(), DlgInstStep3::kTemplateId); });
    script.push_back(
        [&](Dialog& d)
        {
            EXPECT_EQ(d.GetTemplateId(), InstFailedDialog::kTemplateId);
            // No package failed: the reason is the service's, for the database that did not reach the card
            // before the first file would have; nothing was installed.
            EXPECT_EQ(d.GetDlgItemText(InstResultDialog::kTextId), Tr("DLG_IFAIL_1") + "\n\n" +
                                                                       Tr("DLG_IFAIL_REASON") + " " +
                                                                       Tr("DLG_IFAIL_CODE_IO") + " (20)");
            d.SendCommand(InstResultDialog::kCloseId);
        });
    EXPECT_TRUE(host.page.SendCommand(TabInstall::kInstall));
    EXPECT_TRUE(script.empty());
    EXPECT_FALSE(std::filesystem::exists(target + "packages"));
    EXPECT_FALSE(std::filesystem::exists(target + "maps/alps.bin"));
}

// Not enough free space on the target: the message, and no page runs. The package database, which
// the installation writes to the target too, counts.
TEST_F(PagesGuiTest, InstallRefusesATargetWithoutRoom)
{
    UseCard();
    const ServedPackage package{"map-big", "1.0", "map", {{"maps", "big.bin", std::string(100000, 'b')}}};
    server.Serve({package});
    HostedInstallPage host(Environment());
    ASSERT_TRUE(PumpUntil([&] { return host.page.IsSynchronised(); }));
    ASSERT_TRUE(ClickPackage(*host.page.GetGrid(), "map-big"));
    for (const std::uint64_t free : {std::uint64_t(1000), std::uint64_t(100000)})
    {
        SCOPED_TRACE(free);
        boxes.clear();
        InstCommon::Target().drive.m_freeBytes = free;
        EXPECT_TRUE(host.page.SendCommand(TabInstall::kInstall));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].textKey, "MB_TEXT_NOSPACE");
        EXPECT_EQ(boxes[0].captionKey, "MB_CAP_ERROR");
        EXPECT_FALSE(std::filesystem::exists(target + "maps/big.bin"));
    }
}

// A failed preparation shows the package that failed, its file and the reason the service gave under the
// failure dialog's text, and the log has them; in a German wizard the service's reason is German too.
TEST_F(PagesGuiTest, FailureDialogNamesThePackageAndTheReason)
{
    UseCard();
    const ServedPackage package{"map-broken", "1.0", "map", {{"maps", "broken.bin", std::string(3000, 'b')}}};
    server.ServeWithFault(package, test_support::LoopbackHttpServer::Fault::WrongBody);
    for (const wizard_ui_test::Language& language : {wizard_ui_test::kEnglish, wizard_ui_test::kGerman})
    {
        SCOPED_TRACE(language.name);
        UseLanguage(language);
        HostedInstallPage host(Environment());
        ASSERT_TRUE(PumpUntil([&] { return host.page.IsSynchronised(); }));
        ASSERT_TRUE(ClickPackage(*host.page.GetGrid(), "map-broken"));
        script.push_back([](Dialog& d) { EXPECT_EQ(d.GetTemplateId(), DlgDownload::kTemplateId); });
        script.push_back(
            [&](Dialog& d)
            {
                EXPECT_EQ(d.GetTemplateId(), InstFailedDialog::kTemplateId);
                const std::string text = d.GetDlgItemText(InstResultDialog::kTextId);
                EXPECT_EQ(text, Tr("DLG_IFAIL_1") + "\n\n" + Tr("DLG_IFAIL_PACKAGE") + " map-broken\n" +
                                    Tr("DLG_IFAIL_FILE") + " maps/broken.bin\n" + Tr("DLG_IFAIL_REASON") +
                                    " " + Tr("DLG_IFAIL_CODE_CHECK") + " (19)");
                if (language.lcid != wizard_ui_test::kEnglish.lcid)
                {
                    for (const char* english : updaterlib::texts::kAll)
                    {
                        EXPECT_EQ(text.find(english), std::string::npos) << english;
                    }
                }
                Shot(d, "failure_dialog_reason");
                d.SendCommand(InstResultDialog::kCloseId);
            });
        EXPECT_TRUE(host.page.SendCommand(TabInstall::kInstall));
        EXPECT_TRUE(script.empty());
        EXPECT_FALSE(std::filesystem::exists(target + "maps/broken.bin"));
    }
    UseLanguage(wizard_ui_test::kEnglish);
}

// A confirmed cancel whose service does not answer (its thread is busy elsewhere) closes the page
// after the settle limit with a clear message; the database goes back to the target once the service
// has ended its task after all.
TEST_F(PagesGuiTest, CancelledPageStopsWaitingForAServiceThatDoesNotAnswer)
{
    UseCard();
    const ServedPackage package{"map-slow", "1.0", "map", {{"maps", "slow.bin", std::string(4096, 's')}}};
    server.ServeWithFault(package, test_support::LoopbackHttpServer::Fault::StallBeforeHeaders);
    TabInstall::Environment environment = Environment();
    environment.cancelSettleLimit = std::chrono::milliseconds(200);
    HostedInstallPage host(environment);
    ASSERT_TRUE(PumpUntil([&] { return host.page.IsSynchronised(); }));
    ASSERT_TRUE(ClickPackage(*host.page.GetGrid(), "map-slow"));
    const auto service = host.page.GetService();
    std::filesystem::remove(target + "packages");

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    script.push_back(
        [&](Dialog& d)
        {
            EXPECT_EQ(d.GetTemplateId(), DlgDownload::kTemplateId);
            ASSERT_TRUE(server.server.WaitForStalls(1));
            // The service thread is held by other work: it cannot take the cancel.
            ASSERT_TRUE(service->GetAsyncCallSource()->Post([released] { released.wait(); }));
            answers.push_back(platform::ui::IDYES);
            EXPECT_TRUE(d.SendCommand(DlgDownload::kCancel));
        });
    script.push_back(
        [&](Dialog& d)
        {
            EXPECT_EQ(d.GetTemplateId(), InstFailedDialog::kTemplateId);
            EXPECT_EQ(d.GetDlgItemText(InstResultDialog::kTextId),
                      Tr("DLG_IFAIL_1") + "\n\n" + Tr("DLG_IFAIL_NOTENDED"));
            d.SendCommand(InstResultDialog::kCloseId);
        });
    EXPECT_TRUE(host.page.SendCommand(TabInstall::kInstall));
    EXPECT_TRUE(script.empty());
    EXPECT_NE(service->GetState(), UpdaterService::kStateIdle);
    EXPECT_FALSE(host.page.IsDlgItemEnabled(TabInstall::kGetItems));
    EXPECT_FALSE(std::filesystem::exists(target + "packages"));

    release.set_value();
    ASSERT_TRUE(PumpUntil([&] { return host.page.IsDlgItemEnabled(TabInstall::kGetItems); }));
    EXPECT_EQ(service->GetState(), UpdaterService::kStateIdle);
    ASSERT_TRUE(std::filesystem::exists(target + "packages"));
    EXPECT_EQ(ReadFile(target + "packages"), ReadFile(WorkDir() + "packages"));
}

// The tracks page writes nothing: every export that would have pretended to succeed says that
// exporting is not supported, without asking for a destination; the BTR export fails as before.
TEST_F(PagesGuiTest, TrackExportsSayTheyAreNotSupported)
{
    auto chooserOwner = std::make_unique<platform::ui::ScriptedFileChooser>();
    platform::ui::ScriptedFileChooser* chooser = chooserOwner.get();
    platform::ui::SetFileChooser(std::move(chooserOwner));
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "host");
    frame->SetClientSize(frame->ConvertDialogToPixels(wxSize(253, 173)));
    frame->Show();
    {
        TabTracks page(frame);
        ASSERT_TRUE(page.Create(frame));
        page.ShowWindow(true);
        EXPECT_FALSE(page.IsDlgItemEnabled(TabTracks::kExportGpx));
        wxListCtrl* list = page.GetList();
        ASSERT_NE(list, nullptr);
        list->InsertItem(0, "track");
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        ASSERT_TRUE(PumpUntil([&] { return page.IsDlgItemEnabled(TabTracks::kExportGpx); }));
        Shot(page, "tracks_page");

        for (const int id : {TabTracks::kExportGpx, TabTracks::kExportKml, TabTracks::kExportAllGpx,
                             TabTracks::kExportAllKml})
        {
            boxes.clear();
            EXPECT_TRUE(page.SendCommand(id)) << id;
            ASSERT_EQ(boxes.size(), 1u) << id;
            EXPECT_EQ(boxes[0].textKey, TabTracks::kExportUnsupportedKey);
            EXPECT_EQ(boxes[0].type, platform::ui::MB_ICONERROR);
        }
        EXPECT_TRUE(chooser->requests.empty());

        boxes.clear();
        const std::string destination = MakeFolder("export") + "/track.btr";
        chooser->answers = {destination};
        EXPECT_TRUE(page.SendCommand(TabTracks::kExportBtr));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].textKey, "DLG_TRACKS_EXPORT1_FAILED");
        EXPECT_FALSE(std::filesystem::exists(destination));
        EXPECT_FALSE(page.IsDlgItemVisible(TabTracks::kProgressLine));

        boxes.clear();
        chooser->answers = {MakeFolder("import") + "/some.gpx"};
        EXPECT_TRUE(page.SendCommand(TabTracks::kAdd));
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(list->GetItemCount(), 1);
        EXPECT_FALSE(page.IsRefreshRequested());
        EXPECT_TRUE(page.SendCommand(TabTracks::kRefresh));
        EXPECT_TRUE(page.IsRefreshRequested());
    }
    platform::ui::SetFileChooser(nullptr);
    frame->Destroy();
}

// A wrong command line shows its message and ends the main dialog at once: no install-type wizard
// runs (a modal run without a scripted action would fail the test).
TEST_F(PagesGuiTest, WrongCommandLineEndsTheMainDialogAtOnce)
{
    RovWizardDlg::Environment environment;
    environment.commandLine = "\"/opt/the wizard/wizard\" install x 1031";
    environment.install = Environment();
    RovWizardDlg dialog(environment);
    EXPECT_EQ(dialog.DoModal(), platform::ui::kResultCancel);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].textKey, "MB_TEXT_INVPARAMCOUNT");
    EXPECT_EQ(boxes[0].captionKey, "MB_CAP_ERROR");
    EXPECT_EQ(dialog.GetArguments().size(), 4u);
    EXPECT_EQ(dialog.GetInstallPage(), nullptr);
}

// A cancelled install-type wizard ends the main dialog with -1 and makes no page.
TEST_F(PagesGuiTest, CancelledTargetChoiceEndsWithoutPages)
{
    ::setenv("TARVESSA_DRIVES", "", 1);
    RovWizardDlg::Environment environment;
    environment.commandLine = "wizard only_install \"two words\" 1031";
    environment.install = Environment();
    RovWizardDlg dialog(environment);
    answers = {platform::ui::IDYES};
    script.push_back([](Dialog& d) { d.Close(); });
    script.push_back([](Dialog& d)
                     { d.SendCommand(InstResultDialog::kCloseId); }); // the install-only failure
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(dialog.GetInstallPage(), nullptr);
    EXPECT_EQ(InstCommon::Target().runMode, TargetState::kRunModeInstallOnly);
    EXPECT_EQ(dialog.GetLcid(), 1031);
}

// The registry's language wins over the user's locale; install-only mode takes the command line's
// LCID and leaves only the install tab enabled.
TEST_F(PagesGuiTest, MainDialogLanguageAndRunModes)
{
    ::setenv("TARVESSA_DRIVES", MakeFolder("card").c_str(), 1);
    server.Serve({});
    const std::string english = Tr("DLG_ROV_INSTALL");
    struct Case
    {
        const char* registry;
        const char* commandLine;
        int32_t lcid;
        int32_t runMode;
    };
    const Case cases[] = {
        {"1031", "wizard", 1031, TargetState::kRunModeNormal},
        {"1033", "wizard a b", 1033, TargetState::kRunModeNormal},
        {"", "wizard only_install x 1031", 1031, TargetState::kRunModeInstallOnly},
        // Values that are no LCID leave the language to the user's locale (German here), never to none.
        {"german", "wizard", 1031, TargetState::kRunModeNormal},
        {"1033", "wizard only_install x none", 1033, TargetState::kRunModeInstallOnly},
    };
    const char* previousLocale = std::getenv("LC_ALL");
    const std::string keptLocale = previousLocale != nullptr ? previousLocale : "";
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.registry) + " / " + c.commandLine);
        WriteRegistry(c.registry);
        const std::unique_ptr<RovWizardDlg> main = MainDialogPastTheTargetChoice(c.commandLine);
        RovWizardDlg& dialog = *main;
        script.push_back(
            [&](Dialog& d)
            {
                EXPECT_EQ(dialog.GetLcid(), c.lcid);
                EXPECT_EQ(InstCommon::Target().runMode, c.runMode);
                EXPECT_EQ(d.IsDlgItemEnabled(RovWizardDlg::kUninstallTab),
                          c.runMode == TargetState::kRunModeNormal);
                EXPECT_TRUE(d.IsDlgItemEnabled(RovWizardDlg::kInstallTab));
                EXPECT_EQ(d.GetDlgItemText(RovWizardDlg::kInstallTab), Tr("DLG_ROV_INSTALL"));
                EXPECT_EQ(Tr("DLG_ROV_INSTALL") == english, c.lcid == 1033);
                EXPECT_EQ(d.GetDlgItemText(RovWizardDlg::kVersion), platform::GetProductVersion());
                answers = {platform::ui::IDYES};
                d.Close();
            });
        EXPECT_EQ(dialog.DoModal(), platform::ui::kResultCancel);
        EXPECT_STRNE(LocaleManager::Instance()->GetLanguageName(), "");
    }
    if (previousLocale != nullptr)
        ::setenv("LC_ALL", keptLocale.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    UseLanguage(wizard_ui_test::kEnglish);
}

// One side tab looks pressed, the one of the page that shows: a tab left for another page lets go, and a
// second click on the tab of the page that shows keeps it pressed.
TEST_F(PagesGuiTest, OneTabLooksPressedThePageThatShows)
{
    ::setenv("TARVESSA_DRIVES", MakeFolder("card").c_str(), 1);
    server.Serve({});
    const std::unique_ptr<RovWizardDlg> main = MainDialogPastTheTargetChoice("wizard");
    RovWizardDlg& dialog = *main;
    script.push_back(
        [&](Dialog& d)
        {
            const int tabs[] = {RovWizardDlg::kInstallTab, RovWizardDlg::kUninstallTab,
                                RovWizardDlg::kFavouritesTab, RovWizardDlg::kTracksTab};
            const auto pressed = [&]
            {
                std::vector<int> states;
                for (const int id : tabs)
                {
                    states.push_back(d.GetDlgItemAs<CButtonST>(id)->GetCheck());
                }
                return states;
            };
            const auto click = [&](int id)
            {
                platform::ui::ClickWithMouse(d.GetDlgItem(id));
                platform::ui::testing::ProcessPendingEvents();
            };
            EXPECT_EQ(pressed(), (std::vector<int>{1, 0, 0, 0}));
            click(RovWizardDlg::kFavouritesTab);
            EXPECT_EQ(pressed(), (std::vector<int>{0, 0, 1, 0}));
            click(RovWizardDlg::kInstallTab);
            EXPECT_EQ(pressed(), (std::vector<int>{1, 0, 0, 0}));
            EXPECT_TRUE(dialog.GetInstallPage()->IsWindowVisible());
            click(RovWizardDlg::kFavouritesTab);
            click(RovWizardDlg::kUninstallTab);
            EXPECT_EQ(pressed(), (std::vector<int>{0, 1, 0, 0}));
            click(RovWizardDlg::kUninstallTab);
            EXPECT_EQ(pressed(), (std::vector<int>{0, 1, 0, 0}));
            Shot(d, "main_dialog_tabs");
            answers = {platform::ui::IDYES};
            d.Close();
        });
    EXPECT_EQ(dialog.DoModal(), platform::ui::kResultCancel);
}

// Choosing the same storage keeps the service; another storage gets a new one; while the service stays
// busy the previous target is kept.
TEST_F(PagesGuiTest, StorageChoiceKeepsReplacesOrRestoresTheTarget)
{
    const std::string cardA = MakeFolder("cardA");
    const std::string cardB = MakeFolder("cardB");
    ::setenv("TARVESSA_DRIVES", (cardA + ":" + cardB).c_str(), 1);
    server.Serve({});
    const auto choose = [this](int entry)
    {
        script.push_back([](Dialog& d) { d.SendCommand(DlgInstStep1::kNext); });
        script.push_back(
            [entry](Dialog& d)
            {
                if (entry >= 0)
                {
                    auto* list = d.GetDlgItemAs<wxChoice>(DlgInstStep2::kStorages);
                    ASSERT_NE(list, nullptr);
                    list->SetSelection(entry);
                }
                d.SendCommand(DlgInstStep2::kNext);
            });
    };
    choose(0);
    ASSERT_EQ(InstCommon::RunInstallWizard(false, 0), InstCommon::kWizardTargetChosen);
    const LogicalDrive first = InstCommon::Target().drive;
    HostedInstallPage host(Environment());
    TabInstall& page = host.page;
    ASSERT_TRUE(PumpUntil([&] { return page.IsSynchronised(); }));
    const auto service = page.GetService();

    choose(0);
    EXPECT_TRUE(page.SendCommand(TabInstall::kChooseStorage));
    EXPECT_EQ(page.GetService(), service);

    choose(1);
    EXPECT_TRUE(page.SendCommand(TabInstall::kChooseStorage));
    EXPECT_NE(page.GetService(), service);
    const LogicalDrive second = InstCommon::Target().drive;
    EXPECT_FALSE(second.Equals(first));
    ASSERT_TRUE(PumpUntil([&] { return page.IsSynchronised(); }));

    server.server.SetRoute(
        "/updates.xml", {200, "", "text/xml", test_support::LoopbackHttpServer::Fault::StallBeforeHeaders});
    EXPECT_TRUE(page.SendCommand(TabInstall::kGetItems));
    ASSERT_TRUE(server.server.WaitForStalls(1));
    ASSERT_TRUE(PumpUntil([&] { return !page.IsDlgItemEnabled(TabInstall::kChooseStorage); }));
    const auto busyService = page.GetService();
    // The command is disabled while the service works; the choice is still made as the page would.
    page.EnableDlgItem(TabInstall::kChooseStorage, true);
    choose(0);
    EXPECT_TRUE(page.SendCommand(TabInstall::kChooseStorage));
    EXPECT_EQ(page.GetService(), busyService);
    EXPECT_TRUE(InstCommon::Target().drive.Equals(second));
    server.server.ReleaseStalls();
    EXPECT_TRUE(PumpUntil([&] { return busyService->GetState() == UpdaterService::kStateIdle; }));
}

// The install page's storage choice: Back on the storage page shows the target page again, and the
// storage chosen after it becomes the new target.
TEST_F(PagesGuiTest, BackFromTheStoragePageOfTheStorageChoiceLetsTheUserChooseAgain)
{
    const std::string cardA = MakeFolder("cardA");
    const std::string cardB = MakeFolder("cardB");
    ::setenv("TARVESSA_DRIVES", (cardA + ":" + cardB).c_str(), 1);
    server.Serve({});
    const auto chooseEntry = [](int entry)
    {
        return [entry](Dialog& d)
        {
            auto* list = d.GetDlgItemAs<wxChoice>(DlgInstStep2::kStorages);
            ASSERT_NE(list, nullptr);
            list->SetSelection(entry);
            d.SendCommand(DlgInstStep2::kNext);
        };
    };
    script.push_back([](Dialog& d) { d.SendCommand(DlgInstStep1::kNext); });
    script.push_back(chooseEntry(0));
    ASSERT_EQ(InstCommon::RunInstallWizard(false, 0), InstCommon::kWizardTargetChosen);
    const LogicalDrive first = InstCommon::Target().drive;
    HostedInstallPage host(Environment());
    ASSERT_TRUE(PumpUntil([&] { return host.page.IsSynchronised(); }));
    const auto service = host.page.GetService();

    script.push_back(
        [this](Dialog& d)
        {
            d.SendCommand(DlgInstStep1::kNext); // the storage page goes back
            EXPECT_TRUE(WaitsForItsUser(d));
            d.SendCommand(DlgInstStep1::kNext);
        });
    script.push_back([](Dialog& d) { d.SendCommand(DlgInstStep2::kBack); });
    script.push_back(chooseEntry(1));
    EXPECT_TRUE(host.page.SendCommand(TabInstall::kChooseStorage));
    EXPECT_FALSE(InstCommon::Target().drive.Equals(first));
    EXPECT_NE(host.page.GetService(), service);
    ASSERT_TRUE(PumpUntil([&] { return host.page.IsSynchronised(); }));
}

// The update page's lookup empties its grid and says so; its update button hands over to the install
// page in install mode.
TEST_F(PagesGuiTest, UpdatePageHandsOverToTheInstallPage)
{
    UseCard();
    server.Serve({});
    HostedInstallPage host(Environment());
    ASSERT_TRUE(PumpUntil([&] { return host.page.IsSynchronised(); }));
    host.page.SetMode(TabInstall::kModeUninstall);
    TabUpdate update(nullptr, &host.page, host.frame);
    ASSERT_TRUE(update.Create(host.frame));
    host.page.ShowWindow(false);
    update.ShowWindow(true);
    EXPECT_EQ(update.GetDlgItemText(TabUpdate::kLookup), Tr("TAB_UPD_1"));
    EXPECT_EQ(update.GetDlgItemText(TabUpdate::kUpdate), Tr("TAB_UPD_2"));
    EXPECT_TRUE(update.SendCommand(TabUpdate::kLookup));
    EXPECT_EQ(update.GetDlgItemText(TabUpdate::kStatusLine), Tr("TAB_UPD_LOOKUP"));
    EXPECT_FALSE(platform::ui::IsWaitCursorShown());
    EXPECT_FALSE(InstCommon::Target().cursorHeld);
    Shot(update, "update_page");
    EXPECT_TRUE(update.SendCommand(TabUpdate::kUpdate));
    EXPECT_EQ(host.page.GetMode(), TabInstall::kModeInstall);
    EXPECT_TRUE(boxes.empty());
    update.DestroyWindow();
}

} // namespace
} // namespace pages_test
