#include "ChildProcess.h"
#include "libs/platform/FileLock.h"
#include "support/ServedCatalogue.h"
#include "support/TempFolder.h"
#include "tools/demo_server/DemoRepository.h"
#include "tools/rovenna_wizard/common/LocaleManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

// Whole wizards walked by the page driver, each a process of its own, onto the simulated device's
// storage card and onto a card folder: two wizards with their own work folders (and environments) on
// one target, a package database that another program changes under a wizard, an old installation
// whose folder is a link to the user's files elsewhere, and work folders the wizard cannot use. After
// every run the target's package database and the files in its install folder agree.

namespace
{

namespace fs = std::filesystem;
using demo_server_test::ChildProcess;
using demo_server_test::DemoServerProcess;
using demo_server_test::PrivateMount;
using tv::test::ReadFile;
using tv::test::TempFolder;
using tv::test::WriteFile;

std::string Text(const char* key)
{
    static LocaleManager* texts = []
    {
        auto* manager = new LocaleManager(std::string(TV_BINARY_DIR) + "/bin/locales");
        manager->SetLanguage(1033);
        return manager;
    }();
    return texts->TranslateUtf8(key);
}

// The text of the key with the path in place of its "$F".
std::string TextWithPath(const char* key, const std::string& path)
{
    std::string text = Text(key);
    const size_t at = text.find("$F");
    return at == std::string::npos ? text : text.replace(at, 2, path);
}

// What the target's package database and its install folder disagree on: a file recorded as installed
// that is missing or not whole, or a file the database knows that lies there while no row calls it
// installed.
std::vector<std::string> Disagreements(const std::string& installFolder)
{
    std::vector<std::string> found;
    std::string error;
    const auto rows =
        test_support::Query(installFolder + "/packages",
                            "SELECT target_dir, file_path, md5, mode FROM rov_package_files", &error);
    if (!error.empty())
        return {error};
    std::map<std::string, std::optional<std::string>> claimed;
    for (const auto& row : rows)
    {
        const std::string relative = row[0].empty() ? row[1] : row[0] + "/" + row[1];
        if (row[3] == "5")
            claimed[relative] = row[2];
        else
            claimed.emplace(relative, std::nullopt);
    }
    for (const auto& [relative, md5] : claimed)
    {
        const std::string path = installFolder + "/" + relative;
        if (md5 && (!fs::exists(path) || test_support::Md5Hex(ReadFile(path)) != *md5))
            found.push_back(relative + " is recorded as installed but is not there whole");
        if (!md5 && fs::exists(path))
            found.push_back(relative + " is there but recorded as not installed");
    }
    return found;
}

std::vector<std::vector<std::string>> Installed(const std::string& installFolder)
{
    return test_support::Query(installFolder + "/packages",
                               "SELECT name FROM rov_packages WHERE status = 4 ORDER BY name");
}

// The files below a folder (relative paths, '/' separators) with the digests of their bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).generic_string()] =
                test_support::Md5Hex(ReadFile(entry.path()));
    }
    return files;
}

// A run folder: the demo server, the simulated device with its storage card, a card folder, and two
// wizards' settings, each with its own work folder; the wizards share the user's runtime folder.
class WizardRuns
{
public:
    explicit WizardRuns(bool device)
        : m_device(device), m_server(m_dir.File("repo"), m_dir.File("requests.log"))
    {
        for (const char* folder : {"device", "card", "runtime", "elsewhere"})
            fs::create_directories(m_dir.File(folder));
        ::chmod(m_dir.File("runtime").c_str(), 0700);
        for (const char* wizard : {"a", "b"})
            UseWorkFolder(wizard, m_dir.File(std::string("work-") + wizard));
    }

    bool ServerUp() const { return !m_server.Url().empty(); }
    const TempFolder& Dir() const { return m_dir; }

    // The wizard's registry names this work folder, which gets the wizard's settings when it is a folder.
    void UseWorkFolder(const std::string& wizard, const std::string& folder)
    {
        WriteFile(m_dir.File("config-" + wizard + "/Corvanta/TarvessaWizard.ini"),
                  "[Settings]\nTempDir=" + folder + "\nLanguage=1033\n");
        std::error_code error;
        if (fs::is_directory(folder, error) || fs::create_directories(folder, error))
            WriteFile(folder + "/" + kSettingsName, Settings());
    }

    // The wizard's settings file in its work folder, and what it holds: the demo server's catalogue.
    static constexpr const char* kSettingsName = "Tarvessa.ini";
    std::string Settings() const { return "[Updater]\nPackagesUrl=" + m_server.Url() + "/updates.xml\n"; }

    std::string InstallFolder() const
    {
        return m_dir.File(m_device ? "device/Storage Card/Corvanta Tarvessa" : "card/Corvanta Tarvessa");
    }

    using Environment = ChildProcess::Environment;

    // A driver of the wizard on the target, not yet waited for; `changes` go over the run's environment.
    std::unique_ptr<ChildProcess> Start(const std::string& wizard, std::vector<std::string> arguments,
                                        const PrivateMount* mount = nullptr,
                                        const Environment& changes = {}) const
    {
        arguments.insert(arguments.begin(), "--no-pictures");
        if (!m_device)
            arguments.insert(arguments.begin(), "--card");
        Environment environment{{"XDG_CONFIG_HOME", m_dir.File("config-" + wizard)},
                                {"XDG_RUNTIME_DIR", m_dir.File("runtime")},
                                {"TARVESSA_DEVICE_ROOT", m_dir.File("device")},
                                {"TARVESSA_DEVICE_CARDS", "Storage Card=268435456"},
                                {"TARVESSA_DRIVES", m_dir.File("card")}};
        for (const auto& [name, value] : changes)
            environment[name] = value;
        return std::make_unique<ChildProcess>("demo_driver", arguments, environment, mount);
    }

    // Runs a driver to its end: its exit code and what it said.
    std::pair<int, std::string> Run(const std::string& wizard, const std::vector<std::string>& arguments,
                                    const PrivateMount* mount = nullptr,
                                    const Environment& changes = {}) const
    {
        const std::unique_ptr<ChildProcess> driver = Start(wizard, arguments, mount, changes);
        std::string output = driver->ReadRest();
        return {driver->Wait(), std::move(output)};
    }

    // The server offers a newer version of the map of Germany, whose map file is not the old one's.
    bool OfferNewerGermany() const
    {
        tools::demo_server::DemoCatalogue catalogue = tools::demo_server::MakeDemoCatalogue();
        for (tools::demo_server::DemoPackage& package : catalogue.packages)
        {
            if (package.name == "map-germany")
            {
                package.version = "2026.12";
                package.files[0].size += 1;
            }
        }
        return tools::demo_server::WriteRepository(m_dir.File("repo"), m_server.Url(), catalogue).empty();
    }

private:
    const bool m_device;
    TempFolder m_dir;
    DemoServerProcess m_server;
};

// Reads the driver's lines until it says it waits; false when it ends first.
bool WaitsBeforeItsAction(ChildProcess& driver, std::string& said)
{
    for (std::string line = driver.ReadLine(); !line.empty(); line = driver.ReadLine())
    {
        said += line + "\n";
        if (line.rfind("demo: waiting for ", 0) == 0)
            return true;
    }
    return false;
}

class TargetSafetyRunTest : public ::testing::TestWithParam<bool>
{
protected:
    static bool OnDevice() { return GetParam(); }
};

// Wizard A has loaded the list and waits before it installs; wizard B, with its own work folder, is
// kept off the target: it says so, in the user's language, and changes nothing there, also when it
// runs in another environment (started outside the login session: no runtime folder, another
// temporary and home folder). A then installs, and the database it writes back still knows the map
// that B did not remove. Once A has ended, B removes the map; a wizard killed while it waits leaves the
// target to the next one.
TEST_P(TargetSafetyRunTest, ASecondWizardWaitsForTheTargetAnotherOneWorksOn)
{
    WizardRuns runs(OnDevice());
    ASSERT_TRUE(runs.ServerUp());
    const std::string folder = runs.InstallFolder();
    const std::vector<std::vector<std::string>> withGermany = {
        {"app-data"}, {"map-germany"}, {"skin-night-800x480"}, {"tarvessa"}};

    auto [code, said] = runs.Run("b", {"--package", "Germany"});
    ASSERT_EQ(code, 0) << said;
    ASSERT_EQ(Installed(folder), withGermany);
    const std::string databaseBefore = ReadFile(folder + "/packages");

    const std::string go = runs.Dir().File("go");
    const std::unique_ptr<ChildProcess> a = runs.Start("a", {"--package", "Tarvessa Sans", "--wait-for", go});
    std::string saidByA;
    ASSERT_TRUE(WaitsBeforeItsAction(*a, saidByA)) << saidByA;

    const std::string elsewhere = runs.Dir().File("elsewhere");
    for (const WizardRuns::Environment& environment :
         {WizardRuns::Environment{}, WizardRuns::Environment{{"XDG_RUNTIME_DIR", std::nullopt},
                                                             {"TMPDIR", elsewhere},
                                                             {"HOME", elsewhere}}})
    {
        SCOPED_TRACE(environment.empty() ? "the same environment" : "another environment");
        std::tie(code, said) = runs.Run("b", {"--uninstall", "--package", "Germany"}, nullptr, environment);
        EXPECT_EQ(code, 1) << said;
        EXPECT_NE(said.find(Text("DLG_TI_TARGETBUSY")), std::string::npos) << said;
        EXPECT_EQ(said.find("the wizard reports"), std::string::npos) << said;
        EXPECT_TRUE(ReadFile(folder + "/packages") == databaseBefore);
        EXPECT_TRUE(fs::exists(folder + "/maps/germany.map"));
    }

    WriteFile(go, "");
    saidByA += a->ReadRest();
    ASSERT_EQ(a->Wait(), 0) << saidByA;
    EXPECT_EQ(Installed(folder),
              (std::vector<std::vector<std::string>>{
                  {"app-data"}, {"font-sans"}, {"map-germany"}, {"skin-night-800x480"}, {"tarvessa"}}));
    EXPECT_EQ(Disagreements(folder), std::vector<std::string>{});

    std::tie(code, said) = runs.Run("b", {"--uninstall", "--package", "Germany"});
    ASSERT_EQ(code, 0) << said;
    EXPECT_FALSE(fs::exists(folder + "/maps/germany.map"));
    EXPECT_EQ(Installed(folder), (std::vector<std::vector<std::string>>{
                                     {"app-data"}, {"font-sans"}, {"skin-night-800x480"}, {"tarvessa"}}));
    EXPECT_EQ(Disagreements(folder), std::vector<std::string>{});

    // Killed while it holds the target, a wizard holds nothing.
    const std::unique_ptr<ChildProcess> killed =
        runs.Start("a", {"--package", "Germany", "--wait-for", go + "-never"});
    std::string saidByKilled;
    ASSERT_TRUE(WaitsBeforeItsAction(*killed, saidByKilled)) << saidByKilled;
    killed->Kill();
    std::tie(code, said) = runs.Run("b", {"--package", "Germany"});
    EXPECT_EQ(code, 0) << said;
    EXPECT_EQ(Installed(folder),
              (std::vector<std::vector<std::string>>{
                  {"app-data"}, {"font-sans"}, {"map-germany"}, {"skin-night-800x480"}, {"tarvessa"}}));
    EXPECT_EQ(Disagreements(folder), std::vector<std::string>{});
}

// Wizard A has loaded the list, with an upgrade of the map on offer, and waits before it installs;
// meanwhile another program changes the target's package database (it records another version of the
// map, which leaves the file's size as it was). A's upgrade is then refused before it changes anything:
// it says so in the user's language, the database is byte for byte what the other program left and
// every file on the target is as it was. Run again, A takes the list from that database, and the
// upgrade goes through.
TEST_P(TargetSafetyRunTest, AWizardNeverWritesItsDatabaseOverOneAnotherProgramChanged)
{
    WizardRuns runs(OnDevice());
    ASSERT_TRUE(runs.ServerUp());
    const std::string folder = runs.InstallFolder();
    auto [code, said] = runs.Run("b", {"--package", "Germany"});
    ASSERT_EQ(code, 0) << said;
    ASSERT_TRUE(runs.OfferNewerGermany());

    const std::string go = runs.Dir().File("go");
    const std::unique_ptr<ChildProcess> a = runs.Start("a", {"--package", "Germany", "--wait-for", go});
    std::string saidByA;
    ASSERT_TRUE(WaitsBeforeItsAction(*a, saidByA)) << saidByA;
    const std::uintmax_t size = fs::file_size(folder + "/packages");
    ASSERT_TRUE(test_support::Change(
        folder + "/packages",
        "UPDATE rov_packages SET version = '2026.10' WHERE name = 'map-germany' AND status = 4"));
    EXPECT_EQ(fs::file_size(folder + "/packages"), size);
    const std::string changed = ReadFile(folder + "/packages");
    const std::map<std::string, std::string> files = FilesBelow(folder);

    WriteFile(go, "");
    saidByA += a->ReadRest();
    EXPECT_EQ(a->Wait(), 1) << saidByA;
    EXPECT_NE(saidByA.find(Text("DLG_IFAIL_CODE_DBCHANGED")), std::string::npos) << saidByA;
    EXPECT_TRUE(ReadFile(folder + "/packages") == changed);
    EXPECT_EQ(FilesBelow(folder), files);

    std::tie(code, said) = runs.Run("a", {"--package", "Germany"});
    EXPECT_EQ(code, 0) << said;
    EXPECT_EQ(
        test_support::Query(folder + "/packages",
                            "SELECT version FROM rov_packages WHERE name = 'map-germany' AND status = 4"),
        (std::vector<std::vector<std::string>>{{"2026.12"}}));
    EXPECT_NE(FilesBelow(folder).at("maps/germany.map"), files.at("maps/germany.map"));
    EXPECT_EQ(Disagreements(folder), std::vector<std::string>{});
}

// An install folder of the old layout whose "maps" is a link to a folder elsewhere that holds the
// user's own map: the old installation goes, the user's map stays, and the installation that follows
// succeeds. On a card the link goes as a link; the device never shows it. A removal that stops midway
// says so above the list.
TEST_P(TargetSafetyRunTest, AnOldInstallationGoesWithoutWhatItsLinksPointTo)
{
    WizardRuns runs(OnDevice());
    ASSERT_TRUE(runs.ServerUp());
    const std::string folder = runs.InstallFolder();
    const std::string elsewhere = runs.Dir().File("elsewhere");
    WriteFile(elsewhere + "/mine.map", "the user's own map");
    for (const char* file : {"defs/a.def", "fonts/old.ttf", "voices/old.vce", "Rovenna.exe", "notes.txt"})
        WriteFile(folder + "/" + file, file);
    fs::create_directory_symlink(elsewhere, folder + "/maps");

    auto [code, said] = runs.Run("a", {"--package", "Tarvessa Sans"});
    ASSERT_EQ(code, 0) << said;
    EXPECT_EQ(said.find("demo: message: "), std::string::npos) << said;
    EXPECT_EQ(ReadFile(elsewhere + "/mine.map"), "the user's own map");
    for (const char* gone : {"defs/a.def", "fonts/old.ttf", "voices/old.vce", "Rovenna.exe"})
        EXPECT_FALSE(fs::exists(folder + "/" + gone)) << gone;
    EXPECT_TRUE(fs::exists(folder + "/notes.txt"));
    EXPECT_EQ(fs::is_symlink(folder + "/maps"), OnDevice());
    EXPECT_EQ(Disagreements(folder), std::vector<std::string>{});
}

// A removal of an old installation that stops midway is no success: the page says so above the list and
// where the rest lies, and the installation that follows goes on. (A name that the system's paths
// cannot name stays; the device's file system holds no such name.)
TEST(OldLayoutRunTest, ARemovalThatStopsMidwaySaysSo)
{
    WizardRuns runs(false);
    ASSERT_TRUE(runs.ServerUp());
    const std::string folder = runs.InstallFolder();
    for (const char* file : {"defs/a.def", "fonts/old.ttf", "maps/a\\b", "Rovenna.exe"})
        WriteFile(folder + "/" + file, file);

    const auto [code, said] = runs.Run("a", {"--package", "Tarvessa Sans"});
    ASSERT_EQ(code, 0) << said;
    EXPECT_NE(said.find("demo: message: " + Text("DLG_TI_OLDLAYOUT_LEFT") + "\n" + folder), std::string::npos)
        << said;
    EXPECT_FALSE(fs::exists(folder + "/fonts/old.ttf"));
    EXPECT_TRUE(fs::exists(folder + "/defs/a.def"));
    EXPECT_EQ(Disagreements(folder), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Targets, TargetSafetyRunTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Device" : "Card"; });

// A work folder the wizard cannot use is named with what is wrong with it, in the user's language;
// only a work folder another wizard holds is said to be another wizard's.
TEST(WorkFolderRunTest, AnUnusableWorkFolderSaysWhatIsWrong)
{
    WizardRuns runs(true);
    ASSERT_TRUE(runs.ServerUp());
    const std::string file = runs.Dir().File("a-file");
    WriteFile(file, "not a folder");
    runs.UseWorkFolder("a", file);
    auto [code, said] = runs.Run("a", {"--package", "Germany"});
    EXPECT_EQ(code, 1) << said;
    EXPECT_NE(said.find(Text("MB_TEXT_WORKDIR_NOTFOLDER") + "\n\n" + file), std::string::npos) << said;
    EXPECT_EQ(said.find(Text("MB_TEXT_ALREADYRUNNING")), std::string::npos) << said;

    const std::string held = runs.Dir().File("work-b");
    platform::FileLock other;
    ASSERT_TRUE(other.TryLock(held + "/wizard.lock"));
    std::tie(code, said) = runs.Run("b", {"--package", "Germany"});
    EXPECT_EQ(code, 1) << said;
    EXPECT_NE(said.find(Text("MB_TEXT_ALREADYRUNNING")), std::string::npos) << said;
    other.Release();

    // A read-only file system of the driver's own stands where the work folder is.
    const std::string readOnly = runs.Dir().File("work-ro");
    fs::create_directories(readOnly);
    runs.UseWorkFolder("a", readOnly);
    const PrivateMount mount{readOnly, "size=1m", true};
    std::tie(code, said) = runs.Run("a", {"--package", "Germany"}, &mount);
    if (code == ChildProcess::kNoPrivateMount && said.find("no-private-mount") != std::string::npos)
        GTEST_SKIP() << "no file system of its own can be mounted for a program here";
    EXPECT_EQ(code, 1) << said;
    EXPECT_NE(said.find(Text("MB_TEXT_WORKDIR_READONLY") + "\n\n" + readOnly), std::string::npos) << said;
    EXPECT_EQ(said.find(Text("MB_TEXT_ALREADYRUNNING")), std::string::npos) << said;
}

// A work folder that the wizard cannot lock for a cause other than another wizard, a file in its place
// or a folder it may not write: its file system is full, or the lock's name leads nowhere (a link to
// itself). The message says that the folder cannot be used, and names it.
TEST(WorkFolderRunTest, AWorkFolderUnusableOtherwiseSaysSoAndNamesIt)
{
    WizardRuns runs(false);
    ASSERT_TRUE(runs.ServerUp());
    const std::string looped = runs.Dir().File("work-looped");
    runs.UseWorkFolder("a", looped);
    fs::create_symlink("wizard.lock", looped + "/wizard.lock");
    auto [code, said] = runs.Run("a", {"--package", "Germany"});
    EXPECT_EQ(code, 1) << said;
    EXPECT_NE(said.find(Text("MB_TEXT_WORKDIR_UNUSABLE") + "\n\n" + looped), std::string::npos) << said;
    EXPECT_EQ(said.find(Text("MB_TEXT_WORKDIR_READONLY")), std::string::npos) << said;

    // A file system without room for one more file.
    const std::string full = runs.Dir().File("work-full");
    fs::create_directories(full);
    runs.UseWorkFolder("a", full);
    const PrivateMount mount{full, "size=64k,nr_inodes=1"};
    std::tie(code, said) = runs.Run("a", {"--package", "Germany"}, &mount);
    if (code == ChildProcess::kNoPrivateMount && said.find("no-private-mount") != std::string::npos)
        GTEST_SKIP() << "no file system of its own can be mounted for a program here";
    EXPECT_EQ(code, 1) << said;
    EXPECT_NE(said.find(Text("MB_TEXT_WORKDIR_UNUSABLE") + "\n\n" + full), std::string::npos) << said;
}

// A work folder whose file system is too small: whatever runs short of room there, the wizard says that
// it is the work folder, names it, and ends instead of waiting. Without room for the package database,
// or for a change of it, the page says that the folder cannot be used; without room for the list of
// packages (a catalogue padded to half a megabyte), that the list could not be stored there; without
// room for the downloads, seen before they start or when one fills the folder (the catalogue
// understates the sizes), the installation fails for want of space in the work folder. Sizes in small
// steps meet each of these stages: every one of them names the folder.
TEST(WorkFolderRunTest, AWorkFolderShortOfSpaceIsNamed)
{
    WizardRuns runs(false);
    ASSERT_TRUE(runs.ServerUp());
    const std::string work = runs.Dir().File("work-small");
    runs.UseWorkFolder("a", work);
    const std::string catalogue = runs.Dir().File("repo/updates.xml");
    const std::string trueSizes = ReadFile(catalogue);
    const std::string understated =
        std::regex_replace(trueSizes, std::regex("<size>[0-9]+</size>"), "<size>1</size>");
    ASSERT_NE(understated, trueSizes);
    std::string padded = trueSizes;
    padded.insert(padded.rfind("</updates>"), "<!--" + std::string(512 * 1024, '-') + "-->\n");

    const std::string unusable =
        "the catalogue was not synchronised: " + TextWithPath("DLG_TI_WORKDIR_UNUSABLE", work);
    const std::string listShort =
        "the catalogue was not synchronised: " + TextWithPath("DLG_TI_SYNCERR_WORKFULL", work);
    const std::string installShort =
        Text("DLG_IFAIL_REASON") + " " + TextWithPath("DLG_IFAIL_CODE_WORKFULL", work) + " (21)";
    // Runs the wizard over a work folder of that size; what it said, or nothing when no private file
    // system can be mounted here.
    const auto run = [&](const std::string& size, const std::string& served) -> std::optional<std::string>
    {
        WriteFile(catalogue, served);
        const PrivateMount mount{work, "size=" + size, false, {{WizardRuns::kSettingsName, runs.Settings()}}};
        const auto [code, said] = runs.Run("a", {"--package", "Germany"}, &mount);
        if (code == ChildProcess::kNoPrivateMount && said.find("no-private-mount") != std::string::npos)
            return std::nullopt;
        EXPECT_EQ(code, 1) << said;
        return said;
    };

    const struct
    {
        const char* what;
        const char* size;
        const std::string& served;
        const std::string& said;
        bool namesAFile;
    } cases[] = {
        {"no room for the database", "8k", trueSizes, unusable, false},
        {"no room for the list", "256k", padded, listShort, false},
        {"no room for the downloads", "1m", trueSizes, installShort, false},
        {"a download fills the folder", "1m", understated, installShort, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> said = run(c.size, c.served);
        if (!said)
            GTEST_SKIP() << "no file system of its own can be mounted for a program here";
        EXPECT_NE(said->find(c.said), std::string::npos) << *said;
        EXPECT_EQ(said->find(Text("DLG_IFAIL_FILE")) != std::string::npos, c.namesAFile) << *said;
    }
    for (int kib = 48; kib <= 100; kib += 4)
    {
        SCOPED_TRACE(std::to_string(kib) + " KiB");
        const std::string said = run(std::to_string(kib) + "k", trueSizes).value_or("");
        EXPECT_TRUE(said.find(unusable) != std::string::npos || said.find(listShort) != std::string::npos ||
                    said.find(installShort) != std::string::npos)
            << said;
    }
    WriteFile(catalogue, trueSizes);
}

} // namespace
