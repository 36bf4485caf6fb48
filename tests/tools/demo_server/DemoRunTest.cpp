#include "ChildProcess.h"
#include "support/TempFolder.h"
#include "tools/demo_server/DemoRepository.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

// The headless demo as the demo script runs it: the demo server over a generated repository, and the
// page driver walking the real wizard from the choice of the target to the success page, onto the
// storage card of the simulated device.

namespace
{

using demo_server_test::ChildProcess;
using demo_server_test::DemoServerProcess;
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

    ChildProcess driver(
        "demo_driver",
        {"--screenshots", dir.File("screens"), "--package", "Germany", "--package", "Deutsch (Anna)"},
        {{"XDG_CONFIG_HOME", dir.File("config")},
         {"TARVESSA_DEVICE_ROOT", dir.File("device")},
         {"TARVESSA_DEVICE_CARDS", "Storage Card=268435456"},
         {"TARVESSA_DRIVES", dir.File("card")}});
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
}

} // namespace
