#include "WizardEndToEndFixture.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What the user owns is not lost and the target's package database never lies, through the whole
// wizard onto the simulated device and a card folder: an upgrade that fails for a full or lost target
// keeps the old version (and says why in the user's words), a stop during the copy takes back the
// unfinished package's files, a package that would take another package's file is refused, and an
// install folder deleted during the copy is not claimed afterwards. After each run the target's
// database and files agree.

namespace pages_test
{
namespace
{

using platform::ui::Dialog;

// The test process gets a mount namespace of its own before any thread starts, so that a card folder
// can be a small file system that fills up; every thread made later shares it, and its mounts go
// with the process.
const bool kOwnMounts = []
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// A small file system over a folder for the life of the object.
class SmallFileSystem
{
public:
    SmallFileSystem(const std::string& folder, std::uint64_t bytes) : m_folder(folder)
    {
        const std::string options = "size=" + std::to_string(bytes);
        m_mounted = kOwnMounts && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
        {
            ::umount2(m_folder.c_str(), MNT_DETACH);
        }
    }
    bool Mounted() const { return m_mounted; }

private:
    const std::string m_folder;
    bool m_mounted = false;
};

// Holds the write that takes a file past a size, on whatever thread makes it: the process's file size
// limit stops that write with a signal, whose handler waits on the writing thread until the test lets
// it go; the write then fails. Only the copy to the target grows a file that far while it is set.
class HeldWrite
{
public:
    explicit HeldWrite(std::uint64_t bytes)
    {
        s_held = false;
        s_go = false;
        struct sigaction action
        {
        };
        action.sa_handler = &HeldWrite::OnLimit;
        ::sigaction(SIGXFSZ, &action, &m_previous);
        const rlimit limit{bytes, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~HeldWrite()
    {
        Release();
        ::sigaction(SIGXFSZ, &m_previous, nullptr);
    }

    static bool Held() { return s_held.load(); }

    void Release()
    {
        const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
        s_go = true;
    }

private:
    static void OnLimit(int)
    {
        s_held = true;
        const timespec pause{0, 1000000};
        while (!s_go.load())
        {
            ::nanosleep(&pause, nullptr);
        }
    }

    static inline std::atomic<bool> s_held{false};
    static inline std::atomic<bool> s_go{false};
    struct sigaction m_previous
    {
    };
};

class SafeInstallTest : public WizardEndToEndFixture
{
protected:
    // The target's database and its files agree, and nothing interrupted work leaves is there.
    void ExpectTargetAgrees()
    {
        const std::string folder = TargetFolder();
        EXPECT_EQ(test_support::TargetDisagreements(folder, OnDevice()), std::vector<std::string>{});
        EXPECT_EQ(test_support::TargetLeftovers(folder), std::vector<std::string>{});
    }

    // The install folder on the host, known before the wizard runs.
    std::string TargetFolder() const
    {
        return (OnDevice() ? deviceRoot + "/Storage Card" : card) + "/Corvanta Tarvessa";
    }

    // The installed packages and their versions, by the target's database.
    std::vector<std::vector<std::string>> Installed() const
    {
        return test_support::Query(TargetFolder() + "/packages",
                                   "SELECT name, version FROM rov_packages WHERE status = 4 ORDER BY name");
    }

    // Runs one wizard whose main dialog does `work` on its synchronised install page; on the device
    // the target is its storage card.
    void RunOnInstallPage(const std::function<void(RovWizardDlg&, TabInstall&)>& work)
    {
        script.push_back(
            [](Dialog& d)
            {
                d.SendCommand(OnDevice() ? DlgInstStep1::kDeviceChoice : DlgInstStep1::kCardChoice);
                d.SendCommand(DlgInstStep1::kNext);
            });
        if (OnDevice())
        {
            script.push_back(ChooseStorage(" \\Storage Card ("));
        }
        else
        {
            script.push_back([](Dialog& d) { d.SendCommand(DlgInstStep2::kNext); });
        }
        script.push_back(
            [&](Dialog& d)
            {
                TabInstall* page = InstallPageOf(d);
                ASSERT_NE(page, nullptr);
                work(dynamic_cast<RovWizardDlg&>(d), *page);
                answers.push_back(platform::ui::IDYES);
                d.Close();
            });
        EXPECT_EQ(RunWizard(), platform::ui::kResultCancel);
        EXPECT_TRUE(script.empty());
    }

    // Chooses the packages and runs the installation to its failure dialog, whose text comes back.
    std::string RunToFailure(TabInstall& page, const std::vector<std::string>& packages,
                             bool pastDownload = true)
    {
        for (const std::string& name : packages)
        {
            EXPECT_TRUE(ClickPackage(*page.GetGrid(), name)) << name;
        }
        std::string text;
        script.push_back([](Dialog& d) { EXPECT_EQ(d.GetTemplateId(), DlgDownload::kTemplateId); });
        if (pastDownload)
        {
            script.push_back([](Dialog& d) { EXPECT_EQ(d.GetTemplateId(), DlgInstStep3::kTemplateId); });
        }
        script.push_back(
            [&text](Dialog& d)
            {
                EXPECT_EQ(d.GetTemplateId(), InstFailedDialog::kTemplateId);
                text = d.GetDlgItemText(InstResultDialog::kTextId);
                d.SendCommand(InstResultDialog::kCloseId);
            });
        EXPECT_TRUE(page.SendCommand(TabInstall::kInstall));
        EXPECT_TRUE(script.empty());
        return text;
    }

    // The download page's action: once the downloads have ended (so that only the copy to the target
    // still writes), the write that takes a file past 4 MiB is held. Set before the copy starts: the
    // copy runs on its own thread from the moment the progress page opens.
    std::function<void(Dialog&)> HoldTheCopy()
    {
        return [this](Dialog& download)
        {
            EXPECT_EQ(download.GetTemplateId(), DlgDownload::kTemplateId);
            ASSERT_TRUE(PumpUntil([&download] { return !WaitsForItsUser(download); }));
            held = std::make_unique<HeldWrite>(4u << 20);
        };
    }

    // The progress page's action after HoldTheCopy: once the copy is held, `act` runs, then the copy
    // goes on (and fails: the held write does not succeed).
    std::function<void(Dialog&)> WhileCopyHeld(std::function<void(Dialog&)> act)
    {
        return [this, act](Dialog& progress)
        {
            EXPECT_EQ(progress.GetTemplateId(), DlgInstStep3::kTemplateId);
            ASSERT_NE(held, nullptr);
            ASSERT_TRUE(PumpUntil(&HeldWrite::Held));
            act(progress);
            held.reset();
        };
    }

    std::unique_ptr<HeldWrite> held;

    // The failure dialog's text; `file` is the file the failure happened on, when the report names one.
    static std::string Failed(const std::string& package, const std::string& reason, const std::string& file = {})
    {
        return Tr("DLG_IFAIL_1") + "\n\n" + Tr("DLG_IFAIL_PACKAGE") + " " + package + "\n" +
               (file.empty() ? std::string() : Tr("DLG_IFAIL_FILE") + " " + file + "\n") + Tr("DLG_IFAIL_REASON") +
               " " + reason;
    }
};

const ServedPackage kApp12{
    "app", "1.2.0", "application", {{"", "Navigation.exe", test_support::Pattern(1500000, 1)}}, "Navigator"};
const ServedPackage kApp13{
    "app", "1.3.0", "application", {{"", "Navigation.exe", test_support::Pattern(4000000, 2)}}, "Navigator"};
const ServedPackage kGermany{
    "map-deu", "1.0", "map", {{"maps", "DEU.vmap", test_support::Pattern(300000, 3)}}, "Germany"};
const ServedPackage kTom{
    "voice-tom", "1.0", "voice", {{"voices", "tom.vce", test_support::Pattern(100000, 4)}}, "English (Tom)"};

// The storage (a small card on the device, a small file system on the PC) fills up while the new
// version of the application is copied (the catalogue understates its size, so the install page lets
// it start), after the voice chosen with it: the old version stays whole and recorded, the map is
// untouched, and the failure says that the target is short of space and that the voice was installed.
TEST_P(SafeInstallTest, AnUpgradeCutByAFullTargetKeepsTheOldVersion)
{
    constexpr std::uint64_t kStorageBytes = 4u << 20;
    std::unique_ptr<SmallFileSystem> small;
    if (OnDevice())
    {
        ::setenv("TARVESSA_DEVICE_CARDS", ("Storage Card=" + std::to_string(kStorageBytes)).c_str(), 1);
    }
    else
    {
        small = std::make_unique<SmallFileSystem>(card, kStorageBytes);
        if (!small->Mounted())
        {
            GTEST_SKIP() << "no small file system can be mounted here";
        }
    }
    server.Serve({kApp12, kGermany});
    RunOnInstallPage(
        [&](RovWizardDlg&, TabInstall& page)
        {
            ASSERT_TRUE(ClickPackage(*page.GetGrid(), "Navigator"));
            RunPackage(page, "Germany", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1"));
        });
    ASSERT_EQ(Installed(), (std::vector<std::vector<std::string>>{{"app", "1.2.0"}, {"map-deu", "1.0"}}));

    server.Serve({kTom, kApp13, kGermany});
    std::string catalogue = test_support::CatalogueXml(
        {{"maps", "map", "Maps"}}, {kTom, kApp13, kGermany},
        [](const ServedPackage&) { return std::string("maps"); },
        [this](const ServedPackage& package, const ServedFile& file)
        { return server.server.Url(UpdateServer::FilePath(package, file)); });
    const std::string stated = "<size>" + std::to_string(kApp13.files[0].body.size()) + "</size>";
    catalogue.replace(catalogue.find(stated), stated.size(), "<size>1000000</size>");
    server.server.SetRoute("/updates.xml", {200, catalogue, "text/xml"});
    RunOnInstallPage(
        [&](RovWizardDlg&, TabInstall& page)
        {
            EXPECT_EQ(RunToFailure(page, {"Navigator", "English (Tom)"}),
                      Failed("Navigator", Tr("DLG_IFAIL_CODE_TARGETFULL") + " (21)", "Navigation.exe") + "\n" +
                          Tr("DLG_IFAIL_INSTALLED") + " English (Tom)");
        });
    EXPECT_EQ(Installed(), (std::vector<std::vector<std::string>>{
                               {"app", "1.2.0"}, {"map-deu", "1.0"}, {"voice-tom", "1.0"}}));
    EXPECT_TRUE(ReadFile(TargetFolder() + "/Navigation.exe") == kApp12.files[0].body);
    EXPECT_TRUE(ReadFile(TargetFolder() + "/maps/DEU.vmap") == kGermany.files[0].body);
    EXPECT_TRUE(ReadFile(TargetFolder() + "/voices/tom.vce") == kTom.files[0].body);
    ExpectTargetAgrees();
}

// A map upgrade cut off by a device that goes away fails in the user's language; the next start puts
// the old map back in its place and records it, and nothing of the new one is claimed.
TEST_P(SafeInstallTest, AMapUpgradeCutByALostDeviceComesBackWhole)
{
    if (!OnDevice())
    {
        GTEST_SKIP() << "a card folder is not disconnected";
    }
    WriteRegistry("1031");
    const ServedPackage map1{"map-alps",
                             "1.0",
                             "map",
                             {{"maps", "alps.bin", test_support::Pattern(400000, 5)},
                              {"maps", "alps.idx", test_support::Pattern(20000, 6)}},
                             "Alpen"};
    const ServedPackage map2{"map-alps",
                             "2.0",
                             "map",
                             {{"maps", "alps.bin", test_support::Pattern(3000000, 7)},
                              {"maps", "alps.idx", test_support::Pattern(30000, 8)}},
                             "Alpen"};
    server.Serve({map1});
    RunOnInstallPage([&](RovWizardDlg&, TabInstall& page)
                     { RunPackage(page, "Alpen", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1")); });

    server.Serve({map2});
    // The device goes away as the new map's first file is copied, the old map being kept aside.
    RunOnInstallPage(
        [&](RovWizardDlg&, TabInstall& page)
        {
            ASSERT_EQ(Tr("DLG_IFAIL_CODE_DISCONNECTED"), "das Gerät wurde getrennt");
            ::setenv("TARVESSA_DEVICE_DISCONNECT_AT_NAME", "alps.bin~part", 1);
            EXPECT_EQ(RunToFailure(page, {"Alpen"}),
                      Failed("Alpen", Tr("DLG_IFAIL_CODE_DISCONNECTED") + " (20)", "maps/alps.bin"));
            ::unsetenv("TARVESSA_DEVICE_DISCONNECT_AT_NAME");
            EXPECT_TRUE(std::filesystem::exists(TargetFolder() + "/maps/alps.bin~old"));
        });
    // Nothing on the device claims what is not there, even while the old map is not back yet.
    EXPECT_EQ(test_support::TargetDisagreements(TargetFolder(), true), std::vector<std::string>{});

    // The next start finds the device again.
    RunOnInstallPage([](RovWizardDlg&, TabInstall&) {});
    EXPECT_EQ(Installed(), (std::vector<std::vector<std::string>>{{"map-alps", "1.0"}}));
    EXPECT_TRUE(ReadFile(TargetFolder() + "/maps/alps.bin") == map1.files[0].body);
    ExpectTargetAgrees();
    WriteRegistry({});
}

// The user stops while the third file of a map is being copied: the two copied files go again, the
// map is offered for installation and not for removal, and the stop says that nothing was installed.
TEST_P(SafeInstallTest, AStopDuringTheCopyTakesBackTheUnfinishedPackage)
{
    const ServedPackage map{"map-tri",
                            "1.0",
                            "map",
                            {{"maps", "tri1.bin", test_support::Pattern(200000, 9)},
                             {"maps", "tri2.bin", test_support::Pattern(200000, 10)},
                             {"maps", "tri3.bin", test_support::Pattern(6000000, 11)}},
                            "Triangle"};
    server.Serve({map});
    const std::string folder = TargetFolder();
    RunOnInstallPage(
        [&](RovWizardDlg& main, TabInstall& page)
        {
            ASSERT_TRUE(ClickPackage(*page.GetGrid(), "Triangle"));
            script.push_back(HoldTheCopy());
            // The third file is held midway, the first two are in place, and the user stops.
            script.push_back(WhileCopyHeld(
                [&](Dialog& progress)
                {
                    EXPECT_TRUE(std::filesystem::exists(folder + "/maps/tri1.bin"));
                    EXPECT_TRUE(std::filesystem::exists(folder + "/maps/tri2.bin"));
                    answers.push_back(platform::ui::IDYES);
                    progress.SendCommand(DlgInstStep3::kCancel);
                }));
            script.push_back(ExpectStopped(Tr("DLG_ISTOP_NOTHING")));
            ASSERT_TRUE(page.SendCommand(TabInstall::kInstall));
            EXPECT_TRUE(script.empty());

            EXPECT_TRUE(ShowsPackage(*page.GetGrid(), "Triangle"));
            EXPECT_TRUE(main.SendCommand(RovWizardDlg::kUninstallTab));
            EXPECT_FALSE(ShowsPackage(*page.GetGrid(), "Triangle"));
            EXPECT_TRUE(main.SendCommand(RovWizardDlg::kInstallTab));
        });
    for (const char* name : {"tri1.bin", "tri2.bin", "tri3.bin"})
    {
        EXPECT_FALSE(std::filesystem::exists(folder + "/maps/" + name)) << name;
    }
    EXPECT_EQ(Installed(), std::vector<std::vector<std::string>>{});
    ExpectTargetAgrees();
}

// A package whose file another package owns is refused with the owner's name, whether the owner is
// installed (the application's own program; on the device a name that differs only in case) or chosen
// in the same run; the owner's file stays as it was.
TEST_P(SafeInstallTest, APackageWhoseFileAnotherPackageOwnsIsRefused)
{
    const ServedPackage program{"fake-exe", "1.0", "application", {{"", "Navigation.exe", "tiny!"}}, "Tools"};
    const ServedPackage lower{
        "map-deu-lower", "1.0", "map", {{"maps", "deu.vmap", std::string(2000, 'l')}}, "Deutschland"};
    const ServedPackage france{
        "map-fra", "1.0", "map", {{"maps", "FRA.vmap", test_support::Pattern(50000, 12)}}, "France"};
    const ServedPackage fake{
        "map-fra-fake", "7.0", "map", {{"maps", "FRA.vmap", std::string(2000, 'f')}}, "Frankreich"};
    server.Serve({kApp12, kGermany, program, lower, france, fake});
    const std::string folder = TargetFolder();
    RunOnInstallPage(
        [&](RovWizardDlg&, TabInstall& page)
        {
            ASSERT_TRUE(ClickPackage(*page.GetGrid(), "Navigator"));
            RunPackage(page, "Germany", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1"));

            const auto owned = [](const std::string& file, const std::string& owner)
            {
                std::string text = Tr("DLG_IFAIL_CODE_OWNED");
                text.replace(text.find("$F"), 2, file);
                text.replace(text.find("$P"), 2, owner);
                return text + " (17)";
            };
            EXPECT_EQ(RunToFailure(page, {"Tools"}, false),
                      Failed("Tools", owned("Navigation.exe", "Navigator")));
            if (OnDevice())
            {
                EXPECT_EQ(RunToFailure(page, {"Deutschland"}, false),
                          Failed("Deutschland", owned("maps/deu.vmap", "Germany")));
            }
            else
            {
                // The card folder tells names apart by case: both maps have their places there.
                RunPackage(page, "Deutschland", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1"));
            }
            EXPECT_EQ(RunToFailure(page, {"France", "Frankreich"}, false),
                      Failed("Frankreich", owned("maps/FRA.vmap", "France")));
        });
    EXPECT_TRUE(ReadFile(folder + "/Navigation.exe") == kApp12.files[0].body);
    EXPECT_TRUE(ReadFile(folder + "/maps/DEU.vmap") == kGermany.files[0].body);
    EXPECT_FALSE(std::filesystem::exists(folder + "/maps/FRA.vmap"));
    std::vector<std::vector<std::string>> installed{{"app", "1.2.0"}, {"map-deu", "1.0"}};
    if (!OnDevice())
    {
        installed.push_back({"map-deu-lower", "1.0"});
    }
    EXPECT_EQ(Installed(), installed);
    ExpectTargetAgrees();
}

// The install folder is deleted while a package is copied: the database written back claims no
// package whose files went with the folder.
TEST_P(SafeInstallTest, AnInstallFolderDeletedDuringTheCopyIsNotClaimed)
{
    const ServedPackage north{
        "map-north", "1.0", "map", {{"maps", "north.bin", test_support::Pattern(40000, 13)}}, "North"};
    const ServedPackage south{
        "map-south", "1.0", "map", {{"maps", "south.bin", test_support::Pattern(40000, 14)}}, "South"};
    const ServedPackage pair{"map-pair",
                             "1.0",
                             "map",
                             {{"maps", "pair1.bin", test_support::Pattern(40000, 15)},
                              {"maps", "pair2.bin", test_support::Pattern(6000000, 16)}},
                             "Pair"};
    server.Serve({north, south, pair});
    const std::string folder = TargetFolder();
    RunOnInstallPage(
        [&](RovWizardDlg&, TabInstall& page)
        {
            ASSERT_TRUE(ClickPackage(*page.GetGrid(), "North"));
            RunPackage(page, "South", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1"));

            ASSERT_TRUE(ClickPackage(*page.GetGrid(), "Pair"));
            script.push_back(HoldTheCopy());
            // The folder goes while the second file is held midway.
            script.push_back(WhileCopyHeld(
                [&](Dialog&)
                {
                    EXPECT_TRUE(std::filesystem::exists(folder + "/maps/pair1.bin"));
                    std::filesystem::remove_all(folder);
                }));
            script.push_back(
                [](Dialog& d)
                {
                    EXPECT_EQ(d.GetTemplateId(), InstFailedDialog::kTemplateId);
                    d.SendCommand(InstResultDialog::kCloseId);
                });
            ASSERT_TRUE(page.SendCommand(TabInstall::kInstall));
            EXPECT_TRUE(script.empty());
        });
    for (const char* name : {"north.bin", "south.bin", "pair1.bin", "pair2.bin"})
    {
        EXPECT_FALSE(std::filesystem::exists(folder + "/maps/" + name)) << name;
    }
    EXPECT_EQ(Installed(), std::vector<std::vector<std::string>>{});
    ExpectTargetAgrees();
}

// Another program changes the target's package database while the wizard shows its list (it records
// another version of the map as installed): the upgrade of the map is refused before it changes
// anything, in the user's words. "Available packages" loads the target's database again, and the
// upgrade then goes through from it.
TEST_P(SafeInstallTest, AfterAnotherProgramChangedTheDatabaseTheListIsLoadedAgain)
{
    const ServedPackage germany2{
        "map-deu", "2.0", "map", {{"maps", "DEU.vmap", test_support::Pattern(320000, 12)}}, "Germany"};
    server.Serve({kGermany});
    RunOnInstallPage([&](RovWizardDlg&, TabInstall& page)
                     { RunPackage(page, "Germany", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1")); });

    server.Serve({germany2});
    const std::string database = TargetFolder() + "/packages";
    RunOnInstallPage(
        [&](RovWizardDlg&, TabInstall& page)
        {
            ASSERT_TRUE(test_support::Change(
                database, "UPDATE rov_packages SET version = '1.1' WHERE name = 'map-deu' AND status = 4"));
            const std::string changed = ReadFile(database);
            EXPECT_EQ(RunToFailure(page, {"Germany"}), Tr("DLG_IFAIL_1") + "\n\n" + Tr("DLG_IFAIL_REASON") +
                                                           " " + Tr("DLG_IFAIL_CODE_DBCHANGED") + " (17)");
            EXPECT_TRUE(ReadFile(database) == changed);
            EXPECT_TRUE(ReadFile(TargetFolder() + "/maps/DEU.vmap") == kGermany.files[0].body);

            ASSERT_TRUE(page.SendCommand(TabInstall::kGetItems));
            ASSERT_TRUE(PumpUntil([&] { return page.IsSynchronised(); }));
            RunPackage(page, "Germany", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1"));
        });
    EXPECT_EQ(Installed(), (std::vector<std::vector<std::string>>{{"map-deu", "2.0"}}));
    EXPECT_TRUE(ReadFile(TargetFolder() + "/maps/DEU.vmap") == germany2.files[0].body);
    ExpectTargetAgrees();
}

INSTANTIATE_TEST_SUITE_P(Targets, SafeInstallTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Device" : "Card"; });

} // namespace
} // namespace pages_test
