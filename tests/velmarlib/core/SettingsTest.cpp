/*
 * Tests how Settings chooses its file, creates it and guards it across threads. Settings is given
 * base, download, user and config folders, plus an optional defaults callback. It prefers the
 * executable's own ".ini" file in the config folder and falls back to Tarvessa.ini; when neither
 * exists, it builds the own file from the defaults on first use. Defaults counts its calls through
 * a shared atomic, so the copy held by Settings reports to the test. Further cases check what the
 * created file holds, the in-memory fallback when the folder is missing, the derived paths and a
 * single load under concurrent first use.
 */
#include "velmarlib/core/Settings.h"

#include "libs/common/file/FileOperations.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using tv::test::ReadFile;
using tv::test::TempFolder;
using tv::test::WriteFile;
using velmarlib::core::Settings;

std::string OwnFileName()
{
    std::string name;
    common::file::GetExecutableName(name);
    return name + ".ini";
}

// The defaults of a new settings file, counting how often they are asked for.
struct Defaults
{
    void operator()(common::file::Ini& ini) const
    {
        // The counter is shared through a pointer, so every copy of Defaults counts into the same
        // total.
        ++*calls;
        ini.Add("LOG", "File.Error", "ALL");
    }
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
};

std::unique_ptr<Settings> MakeSettings(const TempFolder& folder, const Defaults& defaults)
{
    const std::string dir = folder.Path();
    return std::make_unique<Settings>(dir + "/base", dir + "/downloads", dir + "/user", dir, defaults);
}

TEST(SettingsFileTest, ChoosesAndCreatesTheFile)
{
    const std::string own = OwnFileName();
    struct Case
    {
        const char* what;
        bool ownPresent;
        bool productPresent;
        std::string chosen;
        const char* value; // of LOG/File.Error
        int defaultsCalls;
    } cases[] = {
        {"neither: the own file is created from the defaults", false, false, own, "ALL", 1},
        {"only the product's file: it is read", false, true, "Tarvessa.ini", "product", 0},
        {"both: the own file wins", true, true, own, "own", 0},
        {"only the own file", true, false, own, "own", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        if (c.ownPresent)
        {
            WriteFile(folder.File(own), "[LOG]\nFile.Error=own\n");
        }
        if (c.productPresent)
        {
            WriteFile(folder.File("Tarvessa.ini"), "[log]\nfile.error=product\n");
        }
        Defaults defaults;
        auto settings = MakeSettings(folder, defaults);
        EXPECT_EQ(settings->GetFilePath(), folder.File(c.chosen));
        if (!c.ownPresent && !c.productPresent)
        {
            // The own file is only written on first access, not by the constructor.
            EXPECT_FALSE(fs::exists(settings->GetFilePath())) << "nothing is written before the first use";
        }

        const auto value = settings->GetValue("LOG", "File.Error", "none");
        EXPECT_EQ(value.value, c.value);
        EXPECT_TRUE(value.found);
        EXPECT_EQ(*defaults.calls, c.defaultsCalls);
        // The own file exists afterwards in every case except the one where only the product file
        // is present.
        EXPECT_EQ(fs::exists(folder.File(own)), c.ownPresent || !c.productPresent);
    }
}

TEST(SettingsFileTest, NewFileHoldsTheDefaultsAndRunTimeValuesAreNotWritten)
{
    TempFolder folder;
    Defaults defaults;
    {
        auto settings = MakeSettings(folder, defaults);
        // The value is readable in this instance, but the file written afterwards holds only the
        // defaults, with CRLF line ends and tabs around the equals sign.
        EXPECT_TRUE(settings->SetValue("Updater", "PackagesUrl", "http://127.0.0.1/"));
        EXPECT_EQ(settings->GetValue("updater", "packagesurl", "").value, "http://127.0.0.1/");
    }
    const std::string path = folder.File(OwnFileName());
    EXPECT_EQ(ReadFile(path), "\r\n[LOG]\r\nFile.Error\t\t=\tALL\r\n");

    // A later run reads the file as it was left, and writes no defaults into an existing file.
    auto again = MakeSettings(folder, defaults);
    EXPECT_FALSE(again->GetValue("Updater", "PackagesUrl", "").found);
    EXPECT_EQ(again->GetValue("log", "file.error", "").value, "ALL");
    // Still 1: reading an existing file calls the defaults no more.
    EXPECT_EQ(*defaults.calls, 1);
}

TEST(SettingsFileTest, UnwritableFolderServesTheDefaultsFromMemory)
{
    TempFolder folder;
    Defaults defaults;
    const std::string missing = folder.File("no-such-folder");
    // Every folder points at a folder that does not exist, yet the defaults are still served from
    // memory with found true; other keys return the caller's fallback.
    Settings settings(missing, missing, missing, missing, defaults);
    const auto value = settings.GetValue("LOG", "File.Error", "");
    EXPECT_EQ(value.value, "ALL");
    EXPECT_TRUE(value.found);
    EXPECT_FALSE(settings.GetValue("LOG", "Other", "dflt").found);
    EXPECT_EQ(settings.GetValue("LOG", "Other", "dflt").value, "dflt");
}

TEST(SettingsFileTest, WithoutDefaultsAMissingFileStaysMissing)
{
    TempFolder folder;
    Settings settings(folder.Path(), folder.Path(), folder.Path(), folder.Path());
    EXPECT_FALSE(settings.GetValue("LOG", "File.Error", "").found);
    // With no defaults callback, a first read creates no file.
    EXPECT_FALSE(fs::exists(settings.GetFilePath()));
}

TEST(SettingsFileTest, FoldersAndDerivedPaths)
{
    TempFolder folder;
    auto settings = MakeSettings(folder, Defaults{});
    const std::string dir = folder.Path();
    EXPECT_EQ(settings->GetBasePath(), dir + "/base");
    EXPECT_EQ(settings->GetDownloadBasePath(), dir + "/downloads");
    EXPECT_EQ(settings->GetUserDataPath(), dir + "/user");
    EXPECT_EQ(settings->GetConfigPath(), dir);
    // The mandatory, updates and Favorites paths are subfolders of the base, download and user
    // folders.
    EXPECT_EQ(settings->GetMandatoryPath(), dir + "/base/mandatory");
    EXPECT_EQ(settings->GetUpdatesPath(), dir + "/downloads/updates");
    EXPECT_EQ(settings->GetFavoritesPath(), dir + "/user/Favorites");
}

TEST(SettingsThreadTest, FirstUseFromManyThreadsLoadsOnceAndValuesStayWhole)
{
    TempFolder folder;
    Defaults defaults;
    auto settings = MakeSettings(folder, defaults);
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                const std::string key = "k" + std::to_string(t);
                for (int i = 0; i < kRounds; ++i)
                {
                    // The length cycles from 1 to 50 and the letter is unique to each thread, so
                    // thread 1 in round 52 writes "bbb". A read of another length or letter counts
                    // as a mismatch.
                    const std::string value(static_cast<std::size_t>(i % 50 + 1), static_cast<char>('a' + t));
                    settings->SetValue("Threads", key, value);
                    settings->SetInt("Shared", "Counter", i);
                    if (settings->GetValue("threads", key, "").value != value)
                    {
                        ++mismatches;
                    }
                    settings->GetInt("Shared", "Counter", -1);
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(mismatches, 0);
    // One call shows that the first concurrent use loaded the file only once.
    EXPECT_EQ(*defaults.calls, 1);
}

} // namespace
