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
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

// What the user owns is not lost and the target's package database never lies, through the whole
// wizard onto the simulated device and a card folder: an upgrade that fails for a full or lost target
// keeps the old version (and says why in the user's words), also when another package of the run took
// over one of its files; a stop during the copy takes back the unfinished package's files; a package
// that would take another package's file is left out while the rest is installed; an install folder
// deleted during the copy is not claimed afterwards; and files of the user's, named like the wizard's
// own or lying where a package goes, stay as they were. After each run the target's database and
// files agree.

namespace pages_test
{
namespace
{

using platform::ui::Dialog;

void WriteText(const char* path, const std::string& text)
{
    std::ofstream(path) << text;
}

// The test process gets a mount namespace of its own before any thread starts, so that a card folder
// can be a small file system that fills up; every thread made later shares it, and its mounts go
// with the process. A user who is not root gets one in a user namespace of its own, as root there.
const bool kOwnMounts = []
{
    const std::string uid = std::to_string(::getuid());
    const std::string gid = std::to_string(::getgid());
    if (::unshare(CLONE_NEWNS) != 0)
    {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        WriteText("/proc/self/setgroups", "deny");
        WriteText("/proc/self/uid_map", "0 " + uid + " 1");
        WriteText("/proc/self/gid_map", "0 " + gid + " 1");
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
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

    // The storage the install folder lies on gets room for `bytes` only: the device's card, or a small
    // file system over the card folder. False when no file system can be mounted here.
    bool UseSmallStorage(std::uint64_t bytes)
    {
        if (OnDevice())
        {
            ::setenv("TARVESSA_DEVICE_CARDS", ("Storage Card=" + std::to_string(bytes)).c_str(), 1);
            return true;
        }
        small = std::make_unique<SmallFileSystem>(card, bytes);
        return small->Mounted();
    }
    std::unique_ptr<SmallFileSystem> small;

    // Serves the packages with a catalogue that understates the size of one package, as a real
    // catalogue may: the install page lets an installation start that the target has no room for.
    void ServeUnderstating(const std::vector<ServedPackage>& packages, const ServedPackage& understated)
    {
        server.Serve(packages);
        std::string catalogue = test_support::CatalogueXml(
            {{"maps", "map", "Maps"}}, packages, [](const ServedPackage&) { return std::string("maps"); },
            [this](const ServedPackage& package, const ServedFile& file)
            { return server.server.Url(UpdateServer::FilePath(package, file)); });
        std::size_t bytes = 0;
        for (const ServedFile& file : understated.files)
        {
            bytes += file.body.size();
        }
        const std::string stated = "<size>" + std::to_string(bytes) + "</size>";
        catalogue.replace(catalogue.find(stated), stated.size(), "<size>1000</size>");
        server.server.SetRoute("/updates.xml", {200, catalogue, "text/xml"});
    }

    // A file of the user's in the install folder, which must stay as it is whatever the wizard does.
    void PlaceUsersFile(const std::string& relative, const std::string& bytes)
    {
        std::filesystem::create_directories(
            std::filesystem::path(TargetFolder() + "/" + relative).parent_path());
        std::ofstream(TargetFolder() + "/" + relative, std::ios::binary) << bytes;
        usersFiles[relative] = bytes;
    }
    void ExpectUsersFilesAsTheyWere()
    {
        for (const auto& [relative, bytes] : usersFiles)
        {
            EXPECT_TRUE(ReadFile(TargetFolder() + "/" + relative) == bytes) << relative;
        }
    }
    std::map<std::string, std::string> usersFiles;

    // Files in the install folder that no installed package claims, but the user's and the wizard's
    // own bookkeeping ("packages" and its companions).
    std::vector<std::string> UnclaimedFiles() const
    {
        std::set<std::string> claimed;
        for (const auto& row : test_support::Query(
                 TargetFolder() + "/packages", "SELECT target_dir, file_path FROM rov_package_files WHERE "
                                               "mode = 5"))
        {
            claimed.insert(row[0].empty() ? row[1] : row[0] + "/" + row[1]);
        }
        std::vector<std::string> unclaimed;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(TargetFolder()))
        {
            const std::string relative = std::filesystem::relative(entry.path(), TargetFolder()).string();
            if (entry.is_regular_file() && claimed.count(relative) == 0 && usersFiles.count(relative) == 0 &&
                relative.rfind("packages", 0) != 0 && relative != "package.dat")
            {
                unclaimed.push_back(relative);
            }
        }
        return unclaimed;
    }

    // The failure dialog's text; `file` is the file the failure happened on, when the report names one.
    static std::string Failed(const std::string& package, const std::string& reason,
                              const std::string& file = {})
    {
        return Tr("DLG_IFAIL_1") + "\n\n" + Tr("DLG_IFAIL_PACKAGE") + " " + package + "\n" +
               (file.empty() ? std::string() : Tr("DLG_IFAIL_FILE") + " " + file + "\n") +
               Tr("DLG_IFAIL_REASON") + " " + reason;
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
    if (!UseSmallStorage(4u << 20))
    {
        GTEST_SKIP() << "no small file system can be mounted here";
    }
    server.Serve({kApp12, kGermany});
    RunOnInstallPage(
        [&](RovWizardDlg&, TabInstall& page)
        {
            ASSERT_TRUE(ClickPackage(*page.GetGrid(), "Navigator"));
            RunPackage(page, "Germany", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1"));
        });
    ASSERT_EQ(Installed(), (std::vector<std::vector<std::string>>{{"app", "1.2.0"}, {"map-deu", "1.0"}}));

    ServeUnderstating({kTom, kApp13, kGermany}, kApp13);
    RunOnInstallPage(
        [&](RovWizardDlg&, TabInstall& page)
        {
            EXPECT_EQ(RunToFailure(page, {"Navigator", "English (Tom)"}),
                      Failed("Navigator", Tr("DLG_IFAIL_CODE_TARGETFULL") + " (21)", "Navigation.exe") +
                          "\n" + Tr("DLG_IFAIL_INSTALLED") + " English (Tom)");
        });
    EXPECT_EQ(Installed(), (std::vector<std::vector<std::string>>{
                               {"app", "1.2.0"}, {"map-deu", "1.0"}, {"voice-tom", "1.0"}}));
    EXPECT_TRUE(ReadFile(TargetFolder() + "/Navigation.exe") == kApp12.files[0].body);
    EXPECT_TRUE(ReadFile(TargetFolder() + "/maps/DEU.vmap") == kGermany.files[0].body);
    EXPECT_TRUE(ReadFile(TargetFolder() + "/voices/tom.vce") == kTom.files[0].body);
    ExpectTargetAgrees();
}

// Runs where the device goes away: only the device is disconnected.
class LostDeviceTest : public SafeInstallTest
{
protected:
    const ServedPackage map1{"map-alps",
                             "1.0",
                             "map",
                             {{"maps", "alps.bin", test_support::Pattern(400000, 5)},
                              {"maps", "alps.idx", test_support::Pattern(20000, 6)},
                              {"maps", "alps.poi", test_support::Pattern(10000, 17)}},
                             "Alpen"};
    const ServedPackage map2{"map-alps",
                             "2.0",
                             "map",
                             {{"maps", "alps.bin", test_support::Pattern(3000000, 7)},
                              {"maps", "alps.idx", test_support::Pattern(30000, 8)},
                              {"maps", "alps.poi", test_support::Pattern(10000, 18)}},
                             "Alpen"};

    // The map's upgrade, which the device cuts off as the new map's first file is copied, the old map
    // being kept aside: the failure says so in the user's language, and that the old map comes back
    // when the device is next connected.
    void RunTheCutUpgrade()
    {
        server.Serve({map2});
        RunOnInstallPage(
            [&](RovWizardDlg&, TabInstall& page)
            {
                ASSERT_EQ(Tr("DLG_IFAIL_CODE_DISCONNECTED"), "das Gerät wurde getrennt");
                ::setenv("TARVESSA_DEVICE_DISCONNECT_AT_NAME", "alps.bin.*~part", 1);
                EXPECT_EQ(RunToFailure(page, {"Alpen"}),
                          Failed("Alpen", Tr("DLG_IFAIL_CODE_DISCONNECTED") + " (20)", "maps/alps.bin") +
                              "\n" + Tr("DLG_IRES_PUTBACKLATER") + " Alpen");
                ::unsetenv("TARVESSA_DEVICE_DISCONNECT_AT_NAME");
            });
        EXPECT_EQ(test_support::TargetLeftovers(TargetFolder()).size(), 4u);
        // Nothing on the device claims what is not there, even while the old map is not back yet.
        EXPECT_EQ(test_support::TargetDisagreements(TargetFolder(), true), std::vector<std::string>{});
    }

    // The next start finds the device again: the old map is back whole and recorded.
    void ExpectTheNextStartBringsTheOldMapBack()
    {
        RunOnInstallPage([](RovWizardDlg&, TabInstall&) {});
        EXPECT_EQ(Installed(), (std::vector<std::vector<std::string>>{{"map-alps", "1.0"}}));
        for (const ServedFile& file : map1.files)
        {
            EXPECT_TRUE(ReadFile(TargetFolder() + "/maps/" + file.name) == file.body) << file.name;
        }
        ExpectTargetAgrees();
        ExpectUsersFilesAsTheyWere();
    }

    void SetUp() override
    {
        SafeInstallTest::SetUp();
        WriteRegistry("1031");
        server.Serve({map1});
        RunOnInstallPage([&](RovWizardDlg&, TabInstall& page)
                         { RunPackage(page, "Alpen", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1")); });
    }
    void TearDown() override
    {
        WriteRegistry({});
        SafeInstallTest::TearDown();
    }
};

TEST_P(LostDeviceTest, AMapUpgradeCutByALostDeviceComesBackWhole)
{
    RunTheCutUpgrade();
    ExpectTheNextStartBringsTheOldMapBack();
}

// The journal of the cut run is damaged before the next start: cut off at the end of a line, overwritten
// with garbage, or rewritten to name a file of the user's as kept aside. The old map still comes back
// whole (its kept files are told apart from the user's by their names and digests), nothing of the run
// stays on the device, and the user's files stay as they were.
TEST_P(LostDeviceTest, ADamagedJournalCostsNeitherTheOldMapNorTheSpaceNorTheUsersFiles)
{
    PlaceUsersFile("notes.txt", "the user's notes");
    PlaceUsersFile("notes.txt~old", "the user's old notes");
    const std::string journal = TargetFolder() + "/packages-aside";
    const std::string oldId =
        test_support::Query(TargetFolder() + "/packages",
                            "SELECT id FROM rov_packages WHERE name = 'map-alps' AND version = '1.0'")[0][0];
    const struct
    {
        const char* what;
        std::function<std::string(const std::string&)> damage;
    } damages[] = {
        {"cut at a line's end",
         [](const std::string& text) { return text.substr(0, text.rfind('\n', text.size() - 2) + 1); }},
        {"garbage", [](const std::string&) { return std::string("\x13\x37 not a journal\tat all\\"); }},
        {"an entry naming the user's file",
         [&](const std::string&) { return "P\t" + oldId + "\tmap-alps\t1.0\nF\t\tnotes.txt\n"; }},
    };
    for (const auto& d : damages)
    {
        SCOPED_TRACE(d.what);
        RunTheCutUpgrade();
        const std::string damaged = d.damage(ReadFile(journal));
        std::ofstream(journal, std::ios::binary | std::ios::trunc) << damaged;
        ExpectTheNextStartBringsTheOldMapBack();
    }
}

INSTANTIATE_TEST_SUITE_P(Device, LostDeviceTest, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return "Device"; });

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

// A package whose file another package owns is left out, with the owner's name, whether the owner is
// installed (the application's own program; on the device a name that differs only in case) or chosen
// in the same run; the owner's file stays as it was, and the rest of the choice is installed.
TEST_P(SafeInstallTest, APackageWhoseFileAnotherPackageOwnsIsLeftOutAndTheRestInstalled)
{
    const ServedPackage program{"fake-exe", "1.0", "application", {{"", "Navigation.exe", "tiny!"}}, "Tools"};
    const ServedPackage lower{
        "map-deu-lower", "1.0", "map", {{"maps", "deu.vmap", std::string(2000, 'l')}}, "Deutschland"};
    const ServedPackage france{
        "map-fra", "1.0", "map", {{"maps", "FRA.vmap", test_support::Pattern(50000, 12)}}, "France"};
    const ServedPackage fake{
        "map-fra-fake", "7.0", "map", {{"maps", "FRA.vmap", std::string(2000, 'f')}}, "Frankreich"};
    server.Serve({kApp12, kGermany, program, lower, france, fake, kTom});
    const std::string folder = TargetFolder();
    const auto owned = [](const std::string& file, const std::string& owner)
    {
        std::string text = Tr("DLG_IFAIL_CODE_OWNED");
        text.replace(text.find("$F"), 2, file);
        text.replace(text.find("$P"), 2, owner);
        return text + " (17)";
    };
    RunOnInstallPage(
        [&](RovWizardDlg&, TabInstall& page)
        {
            ASSERT_TRUE(ClickPackage(*page.GetGrid(), "Navigator"));
            RunPackage(page, "Germany", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1"));

            EXPECT_EQ(RunToFailure(page, {"Tools", "English (Tom)"}),
                      Failed("Tools", owned("Navigation.exe", "Navigator")) + "\n" +
                          Tr("DLG_IFAIL_INSTALLED") + " English (Tom)");
            if (OnDevice())
            {
                EXPECT_EQ(RunToFailure(page, {"Deutschland"}),
                          Failed("Deutschland", owned("maps/deu.vmap", "Germany")));
            }
            else
            {
                // The card folder tells names apart by case: both maps have their places there.
                RunPackage(page, "Deutschland", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1"));
            }
            EXPECT_EQ(RunToFailure(page, {"France", "Frankreich"}),
                      Failed("Frankreich", owned("maps/FRA.vmap", "France")) + "\n" +
                          Tr("DLG_IFAIL_INSTALLED") + " France");
            // The package left out is offered again, and is not chosen any more.
            EXPECT_TRUE(ShowsPackage(*page.GetGrid(), "Frankreich"));
            EXPECT_FALSE(page.IsDlgItemEnabled(TabInstall::kInstall));
        });
    // A new version of the application would take the map's file: it is left out, and the version
    // installed stays, also when the process follows the preparation that left it out.
    const ServedPackage clashingApp{"app",
                                    "1.3.0",
                                    "application",
                                    {{"", "Navigation.exe", test_support::Pattern(200000, 25)},
                                     {"maps", "DEU.vmap", std::string(100, 'x')}},
                                    "Navigator"};
    server.Serve({clashingApp, kGermany, program, lower, france, fake, kTom});
    RunOnInstallPage(
        [&](RovWizardDlg&, TabInstall& page) {
            EXPECT_EQ(RunToFailure(page, {"Navigator"}),
                      Failed("Navigator", owned("maps/DEU.vmap", "Germany")));
        });
    EXPECT_TRUE(ReadFile(folder + "/Navigation.exe") == kApp12.files[0].body);
    EXPECT_TRUE(ReadFile(folder + "/maps/DEU.vmap") == kGermany.files[0].body);
    EXPECT_TRUE(ReadFile(folder + "/maps/FRA.vmap") == france.files[0].body);
    std::vector<std::vector<std::string>> installed{{"app", "1.2.0"}, {"map-deu", "1.0"}, {"map-fra", "1.0"}};
    if (!OnDevice())
    {
        installed.insert(installed.begin() + 2, {"map-deu-lower", "1.0"});
    }
    installed.push_back({"voice-tom", "1.0"});
    EXPECT_EQ(Installed(), installed);
    ExpectTargetAgrees();
}

// The new version of the application no longer has its start script, which a new package takes over;
// the application's copy then fails on a full target. The old application comes back whole, so the
// package that took its place goes back too, and the failure names it.
TEST_P(SafeInstallTest, AFailedUpgradeTakesBackWhatTookThePlaceOfAFileOfTheOldVersion)
{
    if (!UseSmallStorage(4u << 20))
    {
        GTEST_SKIP() << "no small file system can be mounted here";
    }
    const ServedPackage app12{"app",
                              "1.2.0",
                              "application",
                              {{"", "Navigation.exe", test_support::Pattern(1500000, 1)},
                               {"scripts", "init.lua", "-- the application's own start script\n"}},
                              "Navigator"};
    const ServedPackage scripts{"script-pack",
                                "1.0",
                                "map",
                                {{"scripts", "init.lua", "-- the script pack's start script\n"}},
                                "Script pack"};
    server.Serve({app12});
    RunOnInstallPage([&](RovWizardDlg&, TabInstall& page)
                     { RunPackage(page, "Navigator", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1")); });

    ServeUnderstating({scripts, kApp13}, kApp13);
    RunOnInstallPage(
        [&](RovWizardDlg&, TabInstall& page)
        {
            EXPECT_EQ(RunToFailure(page, {"Script pack", "Navigator"}),
                      Failed("Navigator", Tr("DLG_IFAIL_CODE_TARGETFULL") + " (21)", "Navigation.exe") +
                          "\n" + Tr("DLG_IRES_TAKENBACK") + " Script pack");
        });
    EXPECT_EQ(Installed(), (std::vector<std::vector<std::string>>{{"app", "1.2.0"}}));
    for (const ServedFile& file : app12.files)
    {
        const std::string relative = file.folder.empty() ? file.name : file.folder + "/" + file.name;
        EXPECT_TRUE(ReadFile(TargetFolder() + "/" + relative) == file.body) << relative;
    }
    ExpectTargetAgrees();
    EXPECT_EQ(UnclaimedFiles(), std::vector<std::string>{});
}

const ServedPackage kGermany2{
    "map-deu", "2.0", "map", {{"maps", "DEU.vmap", test_support::Pattern(320000, 19)}}, "Germany"};

// Files of the user's named like the wizard's copies and kept files stay through a start that installs
// nothing and an upgrade that keeps the old map aside where the user's "DEU.vmap~old" lies.
TEST_P(SafeInstallTest, FilesOfTheUsersNamedLikeTheWizardsOwnStay)
{
    server.Serve({kGermany, kTom});
    RunOnInstallPage(
        [&](RovWizardDlg&, TabInstall& page)
        {
            ASSERT_TRUE(ClickPackage(*page.GetGrid(), "Germany"));
            RunPackage(page, "English (Tom)", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1"));
        });
    PlaceUsersFile("notes~part", "the user's notes");
    PlaceUsersFile("maps/holiday~part", "the user's holiday map, half copied");
    PlaceUsersFile("voices/mine~part", "the user's own voice");
    PlaceUsersFile("maps/DEU.vmap~old", "the user's old map of Germany");

    RunOnInstallPage([](RovWizardDlg&, TabInstall&) {});
    ExpectUsersFilesAsTheyWere();

    server.Serve({kGermany2, kTom});
    RunOnInstallPage([&](RovWizardDlg&, TabInstall& page)
                     { RunPackage(page, "Germany", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1")); });
    EXPECT_EQ(Installed(), (std::vector<std::vector<std::string>>{{"map-deu", "2.0"}, {"voice-tom", "1.0"}}));
    EXPECT_TRUE(ReadFile(TargetFolder() + "/maps/DEU.vmap") == kGermany2.files[0].body);
    ExpectUsersFilesAsTheyWere();
    ExpectTargetAgrees();
    EXPECT_EQ(UnclaimedFiles(), std::vector<std::string>{});
}

// A file of the user's lies where a package's file goes. The user stops the installation: the file is
// back as it was. The installation that finishes replaces it.
TEST_P(SafeInstallTest, AFileOfTheUsersAtAPackagesPlaceComesBackUnlessThePackageIsInstalled)
{
    const ServedPackage europe{"map-eur",
                               "1.0",
                               "map",
                               {{"maps", "EUR1.vmap", test_support::Pattern(100000, 20)},
                                {"maps", "EUR2.vmap", test_support::Pattern(6000000, 21)}},
                               "Europe"};
    server.Serve({europe});
    PlaceUsersFile("maps/EUR1.vmap", "the user's own copy of a map of Europe");
    const std::string folder = TargetFolder();
    RunOnInstallPage(
        [&](RovWizardDlg&, TabInstall& page)
        {
            ASSERT_TRUE(ClickPackage(*page.GetGrid(), "Europe"));
            script.push_back(HoldTheCopy());
            script.push_back(WhileCopyHeld(
                [&](Dialog& progress)
                {
                    EXPECT_TRUE(ReadFile(folder + "/maps/EUR1.vmap") == europe.files[0].body);
                    answers.push_back(platform::ui::IDYES);
                    progress.SendCommand(DlgInstStep3::kCancel);
                }));
            script.push_back(ExpectStopped(Tr("DLG_ISTOP_NOTHING")));
            ASSERT_TRUE(page.SendCommand(TabInstall::kInstall));
            EXPECT_TRUE(script.empty());
        });
    ExpectUsersFilesAsTheyWere();
    EXPECT_EQ(Installed(), std::vector<std::vector<std::string>>{});
    ExpectTargetAgrees();
    EXPECT_EQ(UnclaimedFiles(), std::vector<std::string>{});

    RunOnInstallPage([&](RovWizardDlg&, TabInstall& page)
                     { RunPackage(page, "Europe", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1")); });
    EXPECT_TRUE(ReadFile(folder + "/maps/EUR1.vmap") == europe.files[0].body);
    EXPECT_EQ(Installed(), (std::vector<std::vector<std::string>>{{"map-eur", "1.0"}}));
    ExpectTargetAgrees();
}

// A catalogue whose files are named like the wizard's copies and kept files: they are the packages'
// files like any other, through a later start and an upgrade of the map beside them.
TEST_P(SafeInstallTest, CatalogueFilesNamedLikeTheWizardsOwnAreThePackagesFiles)
{
    const ServedPackage readme{"readme", "1.0", "map", {{"", "readme~part", "read me first\n"}}, "Read me"};
    const ServedPackage oldNamed{"map-deu-old",
                                 "1.0",
                                 "map",
                                 {{"maps", "DEU.vmap~old", test_support::Pattern(5000, 22)}},
                                 "Old Germany"};
    server.Serve({kGermany, readme, oldNamed});
    RunOnInstallPage(
        [&](RovWizardDlg&, TabInstall& page)
        {
            ASSERT_TRUE(ClickPackage(*page.GetGrid(), "Germany"));
            ASSERT_TRUE(ClickPackage(*page.GetGrid(), "Read me"));
            RunPackage(page, "Old Germany", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1"));
        });
    RunOnInstallPage([](RovWizardDlg&, TabInstall&) {});
    server.Serve({kGermany2, readme, oldNamed});
    RunOnInstallPage([&](RovWizardDlg&, TabInstall& page)
                     { RunPackage(page, "Germany", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1")); });
    EXPECT_TRUE(ReadFile(TargetFolder() + "/readme~part") == readme.files[0].body);
    EXPECT_TRUE(ReadFile(TargetFolder() + "/maps/DEU.vmap~old") == oldNamed.files[0].body);
    EXPECT_TRUE(ReadFile(TargetFolder() + "/maps/DEU.vmap") == kGermany2.files[0].body);
    EXPECT_EQ(Installed(), (std::vector<std::vector<std::string>>{
                               {"map-deu", "2.0"}, {"map-deu-old", "1.0"}, {"readme", "1.0"}}));
    ExpectTargetAgrees();
}

// The target runs full after the downloads of an upgrade, before the installation has changed anything
// there: the failure says, on both targets, that the target is short of space, and the old map stays.
TEST_P(SafeInstallTest, ATargetFullBeforeTheFirstChangeSaysSoAndChangesNothing)
{
    constexpr std::uint64_t kStorageBytes = 2u << 20;
    if (!UseSmallStorage(kStorageBytes))
    {
        GTEST_SKIP() << "no small file system can be mounted here";
    }
    server.Serve({kGermany});
    RunOnInstallPage([&](RovWizardDlg&, TabInstall& page)
                     { RunPackage(page, "Germany", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1")); });
    server.Serve({kGermany2});
    const std::string storage = OnDevice() ? deviceRoot + "/Storage Card" : card;
    RunOnInstallPage(
        [&](RovWizardDlg&, TabInstall& page)
        {
            ASSERT_TRUE(ClickPackage(*page.GetGrid(), "Germany"));
            script.push_back(
                [&](Dialog& download)
                {
                    ASSERT_TRUE(PumpUntil([&download] { return !WaitsForItsUser(download); }));
                    // Another program fills the storage: the device's card up to its capacity, the small
                    // file system until it refuses more.
                    std::uint64_t used = 0;
                    for (const auto& entry : std::filesystem::recursive_directory_iterator(storage))
                    {
                        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                            used += entry.file_size();
                    }
                    std::ofstream filler(storage + "/filler.bin", std::ios::binary);
                    if (OnDevice())
                    {
                        filler << std::string(kStorageBytes - used, 'x');
                    }
                    for (const std::string block(4096, 'x');
                         !OnDevice() && filler.write(block.data(), block.size());)
                    {
                    }
                });
            script.push_back([](Dialog& d) { EXPECT_EQ(d.GetTemplateId(), DlgInstStep3::kTemplateId); });
            script.push_back(
                [](Dialog& d)
                {
                    EXPECT_EQ(d.GetTemplateId(), InstFailedDialog::kTemplateId);
                    EXPECT_EQ(d.GetDlgItemText(InstResultDialog::kTextId),
                              Tr("DLG_IFAIL_1") + "\n\n" + Tr("DLG_IFAIL_REASON") + " " +
                                  Tr("DLG_IFAIL_CODE_TARGETFULL") + " (21)");
                    d.SendCommand(InstResultDialog::kCloseId);
                });
            ASSERT_TRUE(page.SendCommand(TabInstall::kInstall));
            EXPECT_TRUE(script.empty());
        });
    EXPECT_TRUE(ReadFile(TargetFolder() + "/maps/DEU.vmap") == kGermany.files[0].body);
    EXPECT_EQ(Installed(), (std::vector<std::vector<std::string>>{{"map-deu", "1.0"}}));
    std::filesystem::remove(storage + "/filler.bin");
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

// Another program deletes a device folder when told: only on the device.
class DeviceSafeInstallTest : public SafeInstallTest
{
};

// The install folder on the device is deleted by another program just after the first file of a map
// is in place; the map's other files, and another map, are copied into the folder the copy makes again.
// The map that lost a file is not installed, and what this run wrote for it goes again; the failure
// names it. The map that is whole stays installed, and one installed before has lost its files and is
// forgotten.
TEST_P(DeviceSafeInstallTest, WhatARunWroteForAPackageThatEndsForgottenGoesAgain)
{
    const ServedPackage north{
        "map-north", "1.0", "map", {{"maps", "north.bin", test_support::Pattern(40000, 13)}}, "North"};
    const ServedPackage pair{"map-pair",
                             "1.0",
                             "map",
                             {{"maps", "pair1.bin", test_support::Pattern(40000, 15)},
                              {"maps", "pair2.bin", test_support::Pattern(300000, 16)},
                              {"maps", "pair3.bin", test_support::Pattern(200000, 23)}},
                             "Pair"};
    const ServedPackage solo{
        "map-solo", "1.0", "map", {{"maps", "solo.bin", test_support::Pattern(50000, 24)}}, "Solo"};
    server.Serve({north, pair, solo});
    RunOnInstallPage([&](RovWizardDlg&, TabInstall& page)
                     { RunPackage(page, "North", InstSuccessDialog::kTemplateId, Tr("TAB_ISUCC_1")); });
    ::setenv("TARVESSA_DEVICE_WIPE_AFTER_NAME", "pair1.bin|\\Storage Card\\Corvanta Tarvessa", 1);
    RunOnInstallPage(
        [&](RovWizardDlg&, TabInstall& page)
        {
            std::string gone = Tr("DLG_IFAIL_CODE_GONE") + " (20)";
            EXPECT_EQ(RunToFailure(page, {"Pair", "Solo"}),
                      Failed("Pair", gone) + "\n" + Tr("DLG_IFAIL_INSTALLED") + " Solo");
        });
    ::unsetenv("TARVESSA_DEVICE_WIPE_AFTER_NAME");
    EXPECT_EQ(Installed(), (std::vector<std::vector<std::string>>{{"map-solo", "1.0"}}));
    EXPECT_EQ(UnclaimedFiles(), std::vector<std::string>{});
    ExpectTargetAgrees();
}

INSTANTIATE_TEST_SUITE_P(Device, DeviceSafeInstallTest, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return "Device"; });

INSTANTIATE_TEST_SUITE_P(Targets, SafeInstallTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Device" : "Card"; });

} // namespace
} // namespace pages_test
