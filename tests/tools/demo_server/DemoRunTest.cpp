#include "ChildProcess.h"
#include "support/TempFolder.h"
#include "tools/demo_server/DemoRepository.h"
#include "tools/rovenna_wizard/common/LocaleManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

// The headless demo as the demo script runs it: the demo server over a generated repository, and the
// page driver walking the real wizard from the choice of the target to the success page, onto the
// storage card of the simulated device; and the same road onto a card folder that takes the package
// files but not the package database.

namespace
{

using demo_server_test::ChildProcess;
using demo_server_test::DemoServerProcess;
using demo_server_test::PrivateMount;
using tv::test::ReadFile;
using tv::test::TempFolder;
using tv::test::WriteFile;

TEST(DemoRunTest, DriverInstallsTheChosenPackagesWithTheServedBytes)
{
    TempFolder dir;
    for (const char* folder : {"device", "card", "config/Corvanta", "work", "screens"})
        std::filesystem::create_directories(dir.File(folder));
    DemoServerProcess server(dir.File("repo"), dir.File("requests.log"));
    ASSERT_FALSE(server.Url().empty()) << "banner: " << server.Banner();
    WriteFile(dir.File("config/Corvanta/TarvessaWizard.ini"),
              "[Settings]\nTempDir=" + dir.File("work") + "\nLanguage=1033\n");
    WriteFile(dir.File("work/Tarvessa.ini"), "[Updater]\nPackagesUrl=" + server.Url() + "/updates.xml\n");

    const ChildProcess::Environment environment = {{"XDG_CONFIG_HOME", dir.File("config")},
                                                   {"TARVESSA_DEVICE_ROOT", dir.File("device")},
                                                   {"TARVESSA_DEVICE_CARDS", "Storage Card=268435456"},
                                                   {"TARVESSA_DRIVES", dir.File("card")}};
    ChildProcess driver(
        "demo_driver",
        {"--screenshots", dir.File("screens"), "--package", "Germany", "--package", "Deutsch (Anna)"},
        environment);
    ASSERT_TRUE(driver.Started());
    const std::string output = driver.ReadRest();
    ASSERT_EQ(driver.Wait(), 0) << output;
    EXPECT_NE(output.find("demo: SUCCESS"), std::string::npos) << output;

    // The required packages, the preselected skin and the two chosen ones are on the card with the
    // bytes the server holds; nothing else is.
    const std::set<std::string> chosen = {"map-germany", "voice-de-anna"};
    const std::string installFolder = dir.File("device/Storage Card/Corvanta Tarvessa");
    for (const tools::demo_server::DemoPackage& package : tools::demo_server::MakeDemoCatalogue().packages)
    {
        const bool installed = package.required || package.type == "skin" || chosen.count(package.name) != 0;
        for (const tools::demo_server::DemoFile& file : package.files)
        {
            const std::string path =
                installFolder + "/" + (file.targetDir.empty() ? "" : file.targetDir + "/") + file.path;
            SCOPED_TRACE(path);
            ASSERT_EQ(std::filesystem::exists(path), installed);
            if (installed)
            {
                EXPECT_TRUE(ReadFile(path) == tools::demo_server::MakeFileContent(file));
            }
        }
    }
    EXPECT_TRUE(std::filesystem::exists(installFolder + "/packages"));
    for (const char* picture : {"01-target-type.png", "02-storage.png", "07-success.png"})
        EXPECT_TRUE(std::filesystem::exists(dir.File("screens") + "/" + picture)) << picture;
    const auto hasPicture = [](const std::string& folder, const std::string& name)
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
        {
            const std::string file = entry.path().filename().string();
            if (file.size() > name.size() && file.compare(file.size() - name.size(), name.size(), name) == 0)
                return true;
        }
        return false;
    };
    // No favourites on this target: nothing to export.
    for (const char* picture : {"-uninstall.png", "-favourites.png", "-install-again.png"})
        EXPECT_TRUE(hasPicture(dir.File("screens"), picture)) << picture;

    // A tour in German over the same target installs nothing and shows its pages in German: the
    // uninstall view says what removing the map would free.
    WriteFile(dir.File("config/Corvanta/TarvessaWizard.ini"),
              "[Settings]\nTempDir=" + dir.File("work") + "\nLanguage=1031\n");
    const std::string installed = ReadFile(installFolder + "/packages");
    ChildProcess tour("demo_driver",
                      {"--tour", "--screenshots", dir.File("screens-de"), "--package", "Germany"},
                      environment);
    ASSERT_TRUE(tour.Started());
    const std::string toured = tour.ReadRest();
    ASSERT_EQ(tour.Wait(), 0) << toured;
    EXPECT_NE(toured.find("demo: SUCCESS: the pages were shown"), std::string::npos) << toured;
    EXPECT_NE(toured.find("uninstall view: Ausgewählt: "), std::string::npos) << toured;
    EXPECT_NE(toured.find(", Frei werdender Platz: "), std::string::npos) << toured;
    for (const char* picture : {"-catalogue.png", "-uninstall.png", "-favourites.png", "-install-again.png"})
        EXPECT_TRUE(hasPicture(dir.File("screens-de"), picture)) << picture;
    EXPECT_TRUE(ReadFile(installFolder + "/packages") == installed);
}

// The run's outcome follows whether the package database reaches the card. Before the first package
// file, the journal of the run and the database (which learns of the packages to come) go there; when
// the database cannot (a folder holds the name its new copy is written under), nothing is installed.
// At the end the database's new copy is written beside the old one; a card's file system with no room
// for it once the package files are there fails the run. Either way the wizard shows its failure page,
// whose reason is the input or output failure or the full target with no package named, and the
// program ends with its failure code. With room for the journal and the database beside its new copy,
// the installation succeeds. The small file systems are the driver's own, mounted where the card
// folder is.
TEST(DemoRunTest, OutcomeFollowsWhetherThePackageDatabaseReachesTheCard)
{
    // What the run installs: the required packages, the preselected skin and the chosen font.
    const tools::demo_server::DemoCatalogue catalogue = tools::demo_server::MakeDemoCatalogue();
    std::vector<tools::demo_server::DemoFile> files;
    std::set<std::string> folders = {""}; // the install folder and the folders below it
    for (const tools::demo_server::DemoPackage& package : catalogue.packages)
    {
        if (!package.required && package.type != "skin" && package.name != "font-sans")
            continue;
        for (const tools::demo_server::DemoFile& file : package.files)
        {
            files.push_back(file);
            for (size_t slash = 0; slash != std::string::npos && !file.targetDir.empty();)
            {
                slash = file.targetDir.find('/', slash + 1);
                folders.insert(file.targetDir.substr(0, slash));
            }
        }
    }
    // A file system's root, the folders and the files.
    const size_t entries = 1 + folders.size() + files.size();

    LocaleManager texts(std::string(TV_BINARY_DIR) + "/bin/locales");
    ASSERT_EQ(texts.SetLanguage(1033), 1033);
    // The failure's first lines, with the reason's text and code.
    const auto failure = [&texts](const char* reason, int code)
    {
        return std::string(texts.TranslateUtf8("DLG_IFAIL_1")) + "\n\n" +
               texts.TranslateUtf8("DLG_IFAIL_REASON") + " " + texts.TranslateUtf8(reason) + " (" +
               std::to_string(code) + ")\n";
    };

    struct Case
    {
        const char* what;
        bool blocked;     // a folder holds the name of the database's new copy
        int spareEntries; // -1: the card folder itself; else a file system of the card's own with room
                          // for this many files besides the packages'
        bool succeeds;
        const char* reason; // the reason of a failure and its code
        int code;
    };
    const Case cases[] = {
        {"a folder holds the database's name", true, -1, false, "DLG_IFAIL_CODE_IO", 20},
        {"no room for the database's new copy", false, 2, false, "DLG_IFAIL_CODE_TARGETFULL", 21},
        {"room for the journal and the database beside its new copy", false, 3, true, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        for (const char* folder : {"device", "card", "config/Corvanta", "work"})
            std::filesystem::create_directories(dir.File(folder));
        const std::string installFolder = dir.File("card/Corvanta Tarvessa");
        if (c.blocked)
            std::filesystem::create_directories(installFolder + "/packages.new");
        DemoServerProcess server(dir.File("repo"), dir.File("requests.log"));
        ASSERT_FALSE(server.Url().empty()) << "banner: " << server.Banner();
        WriteFile(dir.File("config/Corvanta/TarvessaWizard.ini"),
                  "[Settings]\nTempDir=" + dir.File("work") + "\nLanguage=1033\n");
        WriteFile(dir.File("work/Tarvessa.ini"), "[Updater]\nPackagesUrl=" + server.Url() + "/updates.xml\n");

        const bool ownFileSystem = c.spareEntries >= 0;
        const PrivateMount smallCard{
            dir.File("card"), "size=64m,nr_inodes=" + std::to_string(entries + std::max(c.spareEntries, 0))};
        ChildProcess driver("demo_driver", {"--no-pictures", "--card", "--package", "Tarvessa Sans"},
                            {{"XDG_CONFIG_HOME", dir.File("config")},
                             {"TARVESSA_DEVICE_ROOT", dir.File("device")},
                             {"TARVESSA_DRIVES", dir.File("card")}},
                            ownFileSystem ? &smallCard : nullptr);
        ASSERT_TRUE(driver.Started());
        const std::string output = driver.ReadRest();
        const int exitCode = driver.Wait();
        if (exitCode == ChildProcess::kNoPrivateMount && output.find("no-private-mount") != std::string::npos)
            GTEST_SKIP() << "no file system of its own can be mounted for a program here";

        EXPECT_EQ(exitCode, c.succeeds ? 0 : 1) << output;
        EXPECT_EQ(output.find("demo: SUCCESS") != std::string::npos, c.succeeds) << output;
        EXPECT_EQ(output.find("demo: FAILED") != std::string::npos, !c.succeeds) << output;
        if (!c.succeeds)
        {
            EXPECT_NE(output.find("the wizard reports: " + failure(c.reason, c.code)), std::string::npos)
                << output;
        }
        if (ownFileSystem)
            continue; // the card went with the driver's file system
        // Nothing reached the card.
        for (const tools::demo_server::DemoFile& file : files)
        {
            const std::string path =
                installFolder + "/" + (file.targetDir.empty() ? "" : file.targetDir + "/") + file.path;
            EXPECT_FALSE(std::filesystem::exists(path)) << path;
        }
        EXPECT_FALSE(std::filesystem::exists(installFolder + "/packages"));
        EXPECT_FALSE(std::filesystem::exists(installFolder + "/packages-aside"));
    }
}

} // namespace
