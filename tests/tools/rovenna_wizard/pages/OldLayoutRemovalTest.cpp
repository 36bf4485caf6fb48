#include "tools/rovenna_wizard/pages/OldLayoutRemoval.h"
#include "libs/platform/Rapi.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"
#include "tools/rovenna_wizard/device/RapiTable.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace pages_test
{
namespace
{

namespace fs = std::filesystem;

// An install folder of the old layout beside files that are not part of it.
void WriteOldLayout(const fs::path& folder)
{
    for (const char* file : {"defs/a.def", "maps/old.map", "history/h.txt", "Rovenna.exe", "notes.txt"})
    {
        fs::create_directories((folder / file).parent_path());
        std::ofstream(folder / file) << file;
    }
}

class OldLayoutRemovalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tv-oldlayout-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto& entry : fs::recursive_directory_iterator(m_root, ignored))
        {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(m_root, ignored);
        ::unsetenv("TARVESSA_DEVICE_ROOT");
    }

    fs::path m_root;
};

// On the device the old layout's files go over the device connection, read-only ones too; the
// emptied folders stay but no longer count as an old installation. Other files stay.
TEST_F(OldLayoutRemovalTest, DeviceFilesGoOverTheConnection)
{
    RapiTable::SetLibraryFolder(TV_BINARY_DIR "/bin");
    ASSERT_TRUE(RapiConnector::LoadRapi());
    const fs::path device = m_root / "device";
    WriteOldLayout(device / "Corvanta Tarvessa");
    ::setenv("TARVESSA_DEVICE_ROOT", device.c_str(), 1);
    RapiConnector connector;
    ASSERT_TRUE(connector.Connect());
    ASSERT_TRUE(connector.SetFileAttributes("\\Corvanta Tarvessa\\maps\\old.map",
                                            platform::rapi::FILE_ATTRIBUTE_READONLY));

    EXPECT_EQ(OldLayoutRemoval::RemoveOnDevice(connector, "\\Corvanta Tarvessa\\", false),
              OldLayoutRemoval::Outcome::Removed);
    for (const char* gone : {"defs/a.def", "maps/old.map", "history/h.txt", "Rovenna.exe"})
    {
        EXPECT_FALSE(fs::exists(device / "Corvanta Tarvessa" / gone)) << gone;
    }
    EXPECT_TRUE(fs::exists(device / "Corvanta Tarvessa/notes.txt"));
    EXPECT_TRUE(fs::is_directory(device / "Corvanta Tarvessa/defs"));

    // A later synchronisation finds no old installation: new files in its folders stay.
    std::ofstream(device / "Corvanta Tarvessa/maps/new.map") << "new";
    EXPECT_EQ(OldLayoutRemoval::RemoveOnDevice(connector, "\\Corvanta Tarvessa\\", false),
              OldLayoutRemoval::Outcome::None);
    EXPECT_TRUE(fs::exists(device / "Corvanta Tarvessa/maps/new.map"));
    if (RapiTable::Api().CeRapiUninit != nullptr)
    {
        RapiTable::Api().CeRapiUninit();
    }
}

// On a card the folders of the old layout go; a folder without "defs" is left alone.
TEST_F(OldLayoutRemovalTest, CardFoldersGoOnlyForTheOldLayout)
{
    const fs::path current = m_root / "current";
    fs::create_directories(current / "maps");
    std::ofstream(current / "maps/x.map") << "x";
    EXPECT_EQ(OldLayoutRemoval::RemoveOnCard(current.string() + "/", false), OldLayoutRemoval::Outcome::None);
    EXPECT_TRUE(fs::exists(current / "maps/x.map"));

    const fs::path old = m_root / "old";
    WriteOldLayout(old);
    EXPECT_EQ(OldLayoutRemoval::RemoveOnCard(old.string() + "/", false), OldLayoutRemoval::Outcome::Removed);
    EXPECT_FALSE(fs::exists(old / "defs"));
    EXPECT_FALSE(fs::exists(old / "maps"));
    EXPECT_FALSE(fs::exists(old / "Rovenna.exe"));
    EXPECT_TRUE(fs::exists(old / "notes.txt"));
}

// A folder "defs" in a current installation (it holds the package database, or its new copy, or the
// target's database claims files there) removes nothing, on a card and on the device.
TEST_F(OldLayoutRemovalTest, ACurrentInstallationIsNeverTakenForAnOldOne)
{
    RapiTable::SetLibraryFolder(TV_BINARY_DIR "/bin");
    ASSERT_TRUE(RapiConnector::LoadRapi());
    fs::create_directories(m_root / "device");
    ::setenv("TARVESSA_DEVICE_ROOT", (m_root / "device").c_str(), 1);
    RapiConnector connector;
    ASSERT_TRUE(connector.Connect());
    struct Case
    {
        const char* what;
        const char* database; // a file of that name in the install folder, or none
        bool claims;
    };
    const Case cases[] = {
        {"with its package database", "packages", false},
        {"with the new copy of its database", "packages.new", false},
        {"with files the database claims", nullptr, true},
    };
    for (const Case& c : cases)
    {
        for (const bool device : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (device ? " on the device" : " on a card"));
            const fs::path folder = device ? m_root / "device/Corvanta Tarvessa" : m_root / "card";
            fs::remove_all(folder);
            WriteOldLayout(folder);
            if (c.database != nullptr)
            {
                std::ofstream(folder / c.database) << "database";
            }
            const OldLayoutRemoval::Outcome outcome =
                device ? OldLayoutRemoval::RemoveOnDevice(connector, "\\Corvanta Tarvessa\\", c.claims)
                       : OldLayoutRemoval::RemoveOnCard(folder.string() + "/", c.claims);
            EXPECT_EQ(outcome, OldLayoutRemoval::Outcome::Current);
            for (const char* kept :
                 {"defs/a.def", "maps/old.map", "history/h.txt", "Rovenna.exe", "notes.txt"})
            {
                EXPECT_TRUE(fs::exists(folder / kept)) << kept;
            }
        }
    }
    if (RapiTable::Api().CeRapiUninit != nullptr)
    {
        RapiTable::Api().CeRapiUninit();
    }
}

} // namespace
} // namespace pages_test
