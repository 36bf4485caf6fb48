/*
 * Tests the `InstCommon` helpers against a host folder: trailing separators, the choice of work
 * directory, registry values read from an ini file under `XDG_CONFIG_HOME`, and the order in which
 * app-folder candidates are tried. It also covers folder listing and deletion that clear read-only
 * flags and never go through a link, and removable drives read from `TARVESSA_DRIVES`. Several
 * tests set the shared `Target()` or environment variables.
 */
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/device/DeviceAgent.h"

#include "libs/platform/Drives.h"
#include "libs/platform/FileSystem.h"
#include "libs/platform/Registry.h"
#include "libs/platform/WindowsError.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace wizard_test
{
namespace
{

namespace fs = std::filesystem;
using tv::test::TempFolder;

TEST(InstCommonTest, TrailingSeparatorRules)
{
    const struct
    {
        const char* path;
        bool slashWhenEmpty;
        char separator;
        const char* result;
    } cases[] = {
        {"", false, '/', ""},         {"", true, '/', "/"},           {"", true, '\\', "\\"},
        {"a", false, '/', "a/"},      {"a/", true, '\\', "a/"},       {"a\\", false, '/', "a\\"},
        {"\\Storage Card", true, '\\', "\\Storage Card\\"},
    };
    // An empty path gets a separator only when `slashWhenEmpty` is set. A path that already ends
    // in either `'/'` or `'\\'` is returned unchanged whatever separator is asked for: "a/" with
    // `'\\'` stays "a/".
    for (const auto& c : cases)
    {
        EXPECT_EQ(InstCommon::AddTrailingSlash(c.path, c.slashWhenEmpty, c.separator), c.result) << c.path;
    }
    EXPECT_EQ(InstCommon::GetRegistryKey(), "Software\\Corvanta\\TarvessaWizard");
}

TEST(InstCommonTest, WorkDirectoryIsTheRegistryFolderOrInstDataBesideTheProgram)
{
    TempFolder temp;
    fs::create_directory(temp.File("chosen"));
    const std::string module = temp.File("program");
    fs::create_directory(module);
    // An unset or empty value, or a folder that does not exist, all fall back to `module +
    // "/inst_data/"`. An existing folder is used as given, with a trailing slash added if it has
    // none.
    const struct
    {
        std::optional<std::string> tempDir;
        std::string result;
    } cases[] = {
        {std::nullopt, module + "/inst_data/"},
        {std::string(), module + "/inst_data/"},
        {temp.File("missing"), module + "/inst_data/"},
        {temp.File("chosen"), temp.File("chosen/")},
        {temp.File("chosen/"), temp.File("chosen/")},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(InstCommon::BuildWorkDir(c.tempDir, module), c.result) << c.tempDir.value_or("(none)");
        // Every result must exist afterwards, so the `inst_data` fallback is created by
        // `BuildWorkDir`, while the missing folder is not.
        EXPECT_TRUE(fs::is_directory(c.result));
    }
    EXPECT_FALSE(fs::exists(temp.File("missing")));
}

TEST(InstCommonTest, RegistryValuesComeFromTheUsersIniFile)
{
    TempFolder temp;
    // `RegistryKeyFile` places the key's file under `XDG_CONFIG_HOME`, so the variable is pointed
    // at the temp folder and restored at the end.
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", temp.Path().c_str(), 1);
    const std::string key = InstCommon::GetRegistryKey();
    // "Software\\Corvanta\\TarvessaWizard" maps to "Corvanta/TarvessaWizard.ini" under the config
    // folder.
    EXPECT_EQ(platform::RegistryKeyFile(key), temp.File("Corvanta/TarvessaWizard.ini"));
    EXPECT_FALSE(platform::ReadRegistryString(key, "TempDir")); // no file

    // Only the [Settings] section is read, so [Other]'s TempDir is ignored. Names match without
    // regard to case ("language" answers "Language"), spaces around '=' are trimmed, CRLF endings
    // work and inner spaces in a value are kept.
    temp.Write("Corvanta/TarvessaWizard.ini",
               "; user settings\n[Other]\nTempDir=/wrong\n[Settings]\r\nlanguage = 1031\r\n"
               "TempDir=/tmp/work dir\r\nEmpty=\n");
    EXPECT_EQ(platform::ReadRegistryString(key, "Language"), "1031");
    EXPECT_EQ(platform::ReadRegistryString(key, "TempDir"), "/tmp/work dir");
    // An empty value is returned as an empty string, while a missing name returns no value at all.
    EXPECT_EQ(platform::ReadRegistryString(key, "Empty"), "");
    EXPECT_FALSE(platform::ReadRegistryString(key, "Missing"));
    // A key outside "Software", or one containing "..", maps to no file.
    EXPECT_EQ(platform::RegistryKeyFile("Hardware\\X"), "");
    EXPECT_EQ(platform::RegistryKeyFile("Software\\..\\x"), "");
    if (saved)
    {
        ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    }
    else
    {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

TEST(InstCommonTest, AppFolderIsTheFirstCandidateFoundOnTheDrive)
{
    TempFolder temp;
    InstCommon::Target().deviceMode = false;
    InstCommon::Target().drive = LogicalDrive(temp.Path(), "card", 0, 0);
    const struct
    {
        const char* create;
        const char* appDir;
    } steps[] = {
        {nullptr, "Corvanta Tarvessa/"},
        {"ZavIro/ZavIro", "ZavIro/ZavIro/"},
        {"Program Files/Velmar Software/Rovenna", "Program Files/Velmar Software/Rovenna/"},
        {"Corvanta Tarvessa", "Corvanta Tarvessa/"},
    };
    // This creates a ZavIro folder without ZavIro/ZavIro inside, so a partial candidate path must
    // not count in the first step.
    temp.Write("ZavIro/plain/file", "x");
    // Each step adds one folder. The results give the order: "Corvanta Tarvessa" first, then the
    // Program Files path, then ZavIro/ZavIro; "Corvanta Tarvessa" is also the default when none
    // exists.
    for (const auto& step : steps)
    {
        if (step.create != nullptr)
        {
            fs::create_directories(temp.File(step.create));
        }
        EXPECT_EQ(InstCommon::GetAppDir(), step.appDir);
        EXPECT_EQ(InstCommon::GetInstallPath(), temp.Path() + "/" + step.appDir);
    }
    // A file of a candidate's name is no install folder.
    fs::remove_all(temp.File("Corvanta Tarvessa"));
    temp.Write("Corvanta Tarvessa", "file");
    EXPECT_EQ(InstCommon::GetAppDir(), "Program Files/Velmar Software/Rovenna/");
}

TEST(InstCommonTest, FolderHelpersTouchOnlyPlainFiles)
{
    TempFolder temp;
    fs::create_directories(temp.File("fav/sub"));
    temp.Write("fav/sub/inner.db", "i");
    temp.Write("fav/b.db", "b");
    temp.Write("fav/a.db", "a");
    temp.Write("fav/readonly.db", "r");
    ::chmod(temp.File("fav/readonly.db").c_str(), 0444);
    // A second name of the read-only file outlives the deletion and shows what was done to it.
    ASSERT_EQ(::link(temp.File("fav/readonly.db").c_str(), temp.File("kept.db").c_str()), 0);

    // With `true`, only the plain files directly in the folder are returned, as sorted bare names,
    // and sub/inner.db is left out; with `false`, full paths are returned. A trailing slash on the
    // folder is accepted, and a missing folder gives an empty list.
    EXPECT_EQ(InstCommon::ListFilesRecursive(temp.File("fav"), "*", true),
              (std::vector<std::string>{"a.db", "b.db", "readonly.db"}));
    EXPECT_EQ(InstCommon::ListFilesRecursive(temp.File("fav/"), "b*", false),
              (std::vector<std::string>{temp.File("fav/b.db")}));
    EXPECT_TRUE(InstCommon::ListFilesRecursive(temp.File("missing"), "*", true).empty());

    // Succeeds after removing the plain files, but leaves the subfolder and its file in place; a
    // missing folder returns false.
    EXPECT_TRUE(InstCommon::DeleteDirectoryRecursive(temp.File("fav")));
    EXPECT_TRUE(InstCommon::ListFilesRecursive(temp.File("fav"), "*", true).empty());
    // Read-only files are made deletable first, as the target's file system needs (root could delete
    // them anyway).
    EXPECT_EQ(platform::GetFileAttributes(temp.File("kept.db")) & platform::FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(fs::exists(temp.File("fav/sub/inner.db")));
    EXPECT_FALSE(InstCommon::DeleteDirectoryRecursive(temp.File("missing")));
}

// A link is never followed by a deletion: a folder that is a link keeps what it points to, a link in a
// folder goes as a link and what it points to keeps its content and its read-only attribute.
TEST(InstCommonTest, FolderHelpersNeverDeleteThroughALink)
{
    TempFolder temp;
    temp.Write("elsewhere/mine.db", "the user's");
    temp.Write("elsewhere/ro.db", "read-only");
    ::chmod(temp.File("elsewhere/ro.db").c_str(), 0444);
    fs::create_directories(temp.File("local"));
    fs::create_symlink(temp.File("elsewhere/ro.db"), temp.File("local/ro.db"));
    fs::create_symlink(temp.File("elsewhere"), temp.File("linked"));
    fs::create_directories(temp.File("install"));
    fs::create_symlink(temp.File("elsewhere"), temp.File("install/favorites"));

    // A folder that is itself a link is refused outright.
    EXPECT_FALSE(InstCommon::DeleteDirectoryRecursive(temp.File("linked")));
    // Deleting a file through a linked folder fails and sets `ERROR_STOPPED_ON_SYMLINK`.
    EXPECT_FALSE(InstCommon::DeleteFileIn(temp.File("install/favorites/"), "mine.db"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_STOPPED_ON_SYMLINK);
    // The link inside "local" is removed as a link, and the checks below show that its target
    // keeps its content and its read-only flag.
    EXPECT_TRUE(InstCommon::DeleteDirectoryRecursive(temp.File("local")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.File("local/ro.db"))));

    EXPECT_EQ(tv::test::ReadFile(temp.File("elsewhere/mine.db")), "the user's");
    EXPECT_EQ(tv::test::ReadFile(temp.File("elsewhere/ro.db")), "read-only");
    EXPECT_NE(platform::GetFileAttributes(temp.File("elsewhere/ro.db")) & platform::FILE_ATTRIBUTE_READONLY,
              0u);
    EXPECT_TRUE(fs::is_symlink(temp.File("linked")));
}

TEST(InstCommonTest, RemovableDrivesFromTheEnvironmentAndTheirSpace)
{
    TempFolder temp;
    fs::create_directories(temp.File("card"));
    ::setenv("TARVESSA_DRIVES", (temp.File("card:") + temp.Path() + "/stick/:" + temp.File("card/")).c_str(),
             1);
    const std::vector<platform::RemovableDrive> drives = platform::GetRemovableDrives();
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].root, temp.File("card/"));
    EXPECT_EQ(drives[0].label, "card");
    EXPECT_EQ(drives[1].root, temp.File("stick/"));
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
    EXPECT_TRUE(platform::GetDriveSpace(drives[0].root, freeBytes, totalBytes));
    EXPECT_GT(totalBytes, 0u);
    EXPECT_LE(freeBytes, totalBytes);
    EXPECT_FALSE(platform::GetDriveSpace(drives[1].root, freeBytes, totalBytes));

    // The chosen drive's space is refreshed; a drive that is gone changes nothing.
    InstCommon::Target().deviceMode = false;
    InstCommon::Target().drive = LogicalDrive(temp.File("card"), "card", 1, 2);
    // Fails the test if a prompt is used, which shows that a host-drive refresh never asks about a
    // device connection.
    struct NoPrompt : DeviceConnectionPrompt
    {
        void ShowWaitCursor(bool) override { ADD_FAILURE(); }
        bool AskRetry() override { ADD_FAILURE(); return false; }
    } prompt;
    DeviceAgent agent;
    InstCommon::EnumerateStorages(agent, prompt);
    EXPECT_EQ(InstCommon::Target().drive.m_totalBytes, totalBytes);
    // A drive that no longer exists keeps its old figures, so its total stays 2.
    InstCommon::Target().drive = LogicalDrive(temp.File("gone"), "gone", 1, 2);
    InstCommon::EnumerateStorages(agent, prompt);
    EXPECT_EQ(InstCommon::Target().drive.m_totalBytes, 2u);

    ::setenv("TARVESSA_DRIVES", "", 1);
    // An empty variable yields no drives.
    EXPECT_TRUE(platform::GetRemovableDrives().empty());
    ::unsetenv("TARVESSA_DRIVES");
}

} // namespace
} // namespace wizard_test
