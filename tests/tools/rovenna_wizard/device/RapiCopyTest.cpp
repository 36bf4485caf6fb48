#include "WizardDeviceFixture.h"

#include "tools/rovenna_wizard/device/DeviceIdentity.h"
#include "tools/rovenna_wizard/device/RapiTable.h"

#include "libs/platform/Rapi.h"
#include "libs/platform/WindowsError.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace wizard_test
{
namespace
{

namespace rapi = platform::rapi;

struct ProgressCall
{
    std::u16string name;
    std::uint64_t chunk;
    std::uint64_t done;
    std::uint64_t total;
};

struct ProgressLog
{
    std::vector<ProgressCall> calls;
    size_t stopAfter = SIZE_MAX; // calls allowed before the callback cancels
};

bool RecordProgress(const char16_t* name, std::uint64_t chunk, std::uint64_t done, std::uint64_t total,
                    std::uint64_t reserved, void* context)
{
    auto* log = static_cast<ProgressLog*>(context);
    EXPECT_EQ(reserved, 0u);
    log->calls.push_back({name, chunk, done, total});
    return log->calls.size() < log->stopAfter;
}

class WizardCopyTest : public WizardDeviceFixture
{
protected:
    std::uint32_t DeviceAttributes(const std::string& path)
    {
        return RapiTable::Api().CeGetFileAttributes(std::u16string(path.begin(), path.end()).c_str());
    }
};

TEST_F(WizardCopyTest, CopyToDeviceCreatesFoldersAndReportsEveryChunk)
{
    ConnectDevice();
    const std::string bytes = Pattern(150000); // three chunks: 65536, 65536, 18928
    WriteFile(PcPath("map.fpak"), bytes);
    ProgressLog log;
    EXPECT_EQ(m_connector.CopyFileToDevice(PcPath("map.fpak"), "/A/B/map.fpak", RecordProgress, &log),
              RapiConnector::kCopied);
    EXPECT_EQ(ReadFile(HostPath("A/B/map.fpak")), bytes);
    ASSERT_EQ(log.calls.size(), 3u);
    const std::uint64_t chunks[] = {65536, 65536, 18928};
    std::uint64_t done = 0;
    for (size_t i = 0; i < 3; ++i)
    {
        done += chunks[i];
        EXPECT_EQ(log.calls[i].name, u"\\A\\B");
        EXPECT_EQ(log.calls[i].chunk, chunks[i]);
        EXPECT_EQ(log.calls[i].done, done);
        EXPECT_EQ(log.calls[i].total, bytes.size());
    }
}

TEST_F(WizardCopyTest, CopiesEndReadOnlyExceptTheSettingsFileAndCanBeReplaced)
{
    ConnectDevice();
    const struct
    {
        const char* source;
        const char* destination;
        std::uint32_t attributes;
    } cases[] = {
        {"skin.dat", "\\App\\skin.dat", rapi::FILE_ATTRIBUTE_READONLY},
        {"cvars.bin~", "\\App\\cvars.bin", rapi::FILE_ATTRIBUTE_NORMAL},
        {"cvars.bin", "\\App\\cvars.bin", rapi::FILE_ATTRIBUTE_NORMAL},
    };
    for (const auto& c : cases)
    {
        for (const std::string content : {"first", "second version"})
        {
            WriteFile(PcPath(c.source), content);
            ASSERT_EQ(m_connector.CopyFileToDevice(PcPath(c.source), c.destination, nullptr, nullptr),
                      RapiConnector::kCopied)
                << c.source;
            EXPECT_EQ(DeviceAttributes(c.destination), c.attributes) << c.source;
            std::string relative = std::string(c.destination + 1);
            std::replace(relative.begin(), relative.end(), '\\', '/');
            EXPECT_EQ(ReadFile(HostPath(relative)), content) << c.source;
        }
    }
}

// Every call is a round trip to the device, and a name that is not there costs the device a look
// through its whole folder. In the usual case a small file costs its create, one write, the close
// and its read-only mark, and putting it in place of a free name costs the rename alone.
TEST_F(WizardCopyTest, TheUsualCopyAndRenameTakeNoCallMore)
{
    ConnectDevice();
    ASSERT_TRUE(std::filesystem::create_directory(HostPath("App")));
    WriteFile(PcPath("a.bin"), "abc");
    // The call after the first five since the connection finds the device gone.
    ::setenv("TARVESSA_DEVICE_DISCONNECT_AFTER_CALLS", "5", 1);
    EXPECT_EQ(m_connector.CopyFileToDevice(PcPath("a.bin"), "\\App\\a.bin~part", nullptr, nullptr),
              RapiConnector::kCopied);
    EXPECT_TRUE(m_connector.ReplaceFile("\\App\\a.bin~part", "\\App\\a.bin"));
    EXPECT_EQ(ReadFile(HostPath("App/a.bin")), "abc");
    EXPECT_EQ(m_connector.GetFileAttributes("\\App\\a.bin"), rapi::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(RapiTable::Api().CeGetLastError(), platform::ERROR_DEVICE_NOT_CONNECTED);
}

// What the usual case leaves out is done when it is needed: a read-only file in the way of a rename
// or of a write is cleared and replaced. A rename whose source is missing, a folder in the way and
// a write that may only make a new file leave what is there as it was.
TEST_F(WizardCopyTest, FilesInTheWayAreReplacedOnlyWhenTheyMayBe)
{
    ConnectDevice();
    WriteFile(PcPath("old.bin"), "old");
    WriteFile(PcPath("new.bin"), "new");
    ASSERT_EQ(m_connector.CopyFileToDevice(PcPath("old.bin"), "\\App\\file.bin", nullptr, nullptr),
              RapiConnector::kCopied);
    ASSERT_EQ(m_connector.CopyFileToDevice(PcPath("new.bin"), "\\App\\file.bin~part", nullptr, nullptr),
              RapiConnector::kCopied);
    EXPECT_TRUE(m_connector.ReplaceFile("\\App\\file.bin~part", "\\App\\file.bin"));
    EXPECT_EQ(ReadFile(HostPath("App/file.bin")), "new");
    EXPECT_FALSE(Exists(HostPath("App/file.bin~part")));
    EXPECT_EQ(DeviceAttributes("\\App\\file.bin"), rapi::FILE_ATTRIBUTE_READONLY);

    EXPECT_FALSE(m_connector.ReplaceFile("\\App\\gone.bin", "\\App\\file.bin"));
    EXPECT_EQ(RapiTable::Api().CeGetLastError(), platform::ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(std::filesystem::create_directory(HostPath("App/Folder")));
    EXPECT_FALSE(m_connector.ReplaceFile("\\App\\file.bin", "\\App\\Folder"));
    EXPECT_TRUE(Exists(HostPath("App/Folder")));
    EXPECT_EQ(ReadFile(HostPath("App/file.bin")), "new");

    EXPECT_FALSE(m_connector.WriteFile("\\App\\file.bin", "only new", 8, true));
    EXPECT_EQ(ReadFile(HostPath("App/file.bin")), "new");
    EXPECT_EQ(DeviceAttributes("\\App\\file.bin"), rapi::FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(m_connector.WriteFile("\\App\\file.bin", "newer", 5));
    EXPECT_EQ(ReadFile(HostPath("App/file.bin")), "newer");
}

TEST_F(WizardCopyTest, FailedOrCancelledCopyToDeviceLeavesNoPartialFile)
{
    const std::string bytes = Pattern(200000);
    WriteFile(PcPath("big.bin"), bytes);

    RapiConnector disconnected;
    EXPECT_EQ(disconnected.CopyFileToDevice(PcPath("big.bin"), "\\big.bin", nullptr, nullptr),
              RapiConnector::kNotConnected);

    ConnectDevice();
    EXPECT_EQ(m_connector.CopyFileToDevice(PcPath("missing.bin"), "\\big.bin", nullptr, nullptr),
              RapiConnector::kSourceUnreadable);
    ASSERT_TRUE(std::filesystem::create_directory(HostPath("Folder")));
    EXPECT_EQ(m_connector.CopyFileToDevice(PcPath("big.bin"), "\\Folder", nullptr, nullptr),
              RapiConnector::kCreateFailed);

    ProgressLog cancelAfterOne;
    cancelAfterOne.stopAfter = 1;
    EXPECT_EQ(m_connector.CopyFileToDevice(PcPath("big.bin"), "\\big.bin", RecordProgress, &cancelAfterOne),
              RapiConnector::kCancelled);
    EXPECT_EQ(cancelAfterOne.calls.size(), 1u);
    EXPECT_FALSE(Exists(HostPath("big.bin")));

    // The card holds 100,000 bytes: the second chunk's write fails.
    EXPECT_EQ(m_connector.CopyFileToDevice(PcPath("big.bin"), "\\Storage Card\\big.bin", nullptr, nullptr),
              RapiConnector::kWriteFailed);
    EXPECT_FALSE(Exists(HostPath("Storage Card/big.bin")));

    ::setenv("TARVESSA_DEVICE_FULL_AFTER_BYTES", "70000", 1);
    EXPECT_EQ(m_connector.CopyFileToDevice(PcPath("big.bin"), "\\big.bin", nullptr, nullptr),
              RapiConnector::kWriteFailed);
    EXPECT_FALSE(Exists(HostPath("big.bin")));
}

TEST_F(WizardCopyTest, CopyFromDeviceRoundTripsAndReportsTheDevicePath)
{
    ConnectDevice();
    const std::string bytes = Pattern(131072); // exactly two chunks
    WriteFile(PcPath("packages"), bytes);
    ASSERT_EQ(m_connector.CopyFileToDevice(PcPath("packages"), "\\App\\packages", nullptr, nullptr),
              RapiConnector::kCopied);
    ProgressLog log;
    ASSERT_TRUE(m_connector.CopyFileFromDevice(PcPath("copy"), "\\App\\packages", RecordProgress, &log));
    EXPECT_EQ(ReadFile(PcPath("copy")), bytes);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].name, u"\\App\\packages");
    EXPECT_EQ(log.calls[1].done, bytes.size());
    EXPECT_EQ(log.calls[1].total, bytes.size());

    WriteFile(PcPath("empty"), "");
    ASSERT_EQ(m_connector.CopyFileToDevice(PcPath("empty"), "\\empty", nullptr, nullptr), RapiConnector::kCopied);
    EXPECT_TRUE(m_connector.CopyFileFromDevice(PcPath("empty copy"), "\\empty", nullptr, nullptr));
    EXPECT_TRUE(Exists(PcPath("empty copy")));
}

TEST_F(WizardCopyTest, FailedCopyFromDeviceKeepsOrRemovesThePcFileAsItShould)
{
    const std::string bytes = Pattern(200000);
    WriteFile(HostPath("data.bin"), bytes);
    WriteFile(PcPath("existing"), "keep me");

    RapiConnector disconnected;
    EXPECT_FALSE(disconnected.CopyFileFromDevice(PcPath("existing"), "\\data.bin", nullptr, nullptr));
    ConnectDevice();
    // A missing device file leaves the PC file untouched.
    EXPECT_FALSE(m_connector.CopyFileFromDevice(PcPath("existing"), "\\missing.bin", nullptr, nullptr));
    EXPECT_EQ(ReadFile(PcPath("existing")), "keep me");

    ProgressLog cancel;
    cancel.stopAfter = 1;
    EXPECT_FALSE(m_connector.CopyFileFromDevice(PcPath("cancelled"), "\\data.bin", RecordProgress, &cancel));
    EXPECT_FALSE(Exists(PcPath("cancelled")));

    // A read that fails half way is a failure, and the partial copy goes.
    ::setenv("TARVESSA_DEVICE_DISCONNECT_AFTER_BYTES", "100000", 1);
    ConnectDevice();
    EXPECT_FALSE(m_connector.CopyFileFromDevice(PcPath("cut"), "\\data.bin", nullptr, nullptr));
    EXPECT_FALSE(Exists(PcPath("cut")));
}

TEST_F(WizardCopyTest, ListingLeavesOutEveryFolder)
{
    ConnectDevice();
    std::filesystem::create_directories(HostPath("Fav/Sub"));
    std::filesystem::create_directories(HostPath("Fav/Locked"));
    std::filesystem::create_directories(HostPath("OnlyFolders/One"));
    WriteFile(HostPath("Fav/b.db"), "b");
    WriteFile(HostPath("Fav/a.db"), "a");
    WriteFile(PcPath("ro.db"), "r");
    ASSERT_EQ(m_connector.CopyFileToDevice(PcPath("ro.db"), "\\Fav\\ro.db", nullptr, nullptr), RapiConnector::kCopied);
    // A read-only folder carries attributes 17, still a folder.
    ASSERT_NE(RapiTable::Api().CeSetFileAttributes(u"\\Fav\\Locked", rapi::FILE_ATTRIBUTE_READONLY), 0);
    ASSERT_EQ(DeviceAttributes("\\Fav\\Locked"), rapi::FILE_ATTRIBUTE_DIRECTORY | rapi::FILE_ATTRIBUTE_READONLY);

    std::vector<std::string> names = m_connector.ListDirectory("\\Fav");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.db", "b.db", "ro.db"}));
    EXPECT_EQ(m_connector.ListDirectory("/Fav/"), m_connector.ListDirectory("\\Fav"));
    EXPECT_TRUE(m_connector.ListDirectory("\\OnlyFolders").empty());
    EXPECT_TRUE(m_connector.ListDirectory("\\Nowhere").empty());
    EXPECT_TRUE(RapiConnector().ListDirectory("\\Fav").empty());
}

// The device's identity is drawn once and kept on the device: every later look finds the same one,
// a file that holds no identity gives way to a new one, and only new files are made where asked.
TEST_F(WizardCopyTest, TheDeviceKeepsTheIdentityItWasGiven)
{
    ConnectDevice();
    const std::optional<std::string> identity = DeviceIdentity::Get(m_connector);
    ASSERT_TRUE(identity.has_value());
    EXPECT_TRUE(DeviceIdentity::IsIdentity(*identity)) << *identity;
    EXPECT_EQ(ReadFile(HostPath("rov_device.id")), *identity);
    EXPECT_EQ(DeviceIdentity::Get(m_connector), identity);
    EXPECT_FALSE(m_connector.WriteFile(DeviceIdentity::kFile, "x", 1, true));
    EXPECT_EQ(m_connector.ReadFile(DeviceIdentity::kFile, 32), identity);
    EXPECT_EQ(m_connector.ReadFile(DeviceIdentity::kFile, 31), std::nullopt);

    WriteFile(HostPath("rov_device.id"), "cut off");
    const std::optional<std::string> renewed = DeviceIdentity::Get(m_connector);
    ASSERT_TRUE(renewed.has_value());
    EXPECT_TRUE(DeviceIdentity::IsIdentity(*renewed));
    EXPECT_NE(*renewed, *identity);
    EXPECT_EQ(ReadFile(HostPath("rov_device.id")), *renewed);
    EXPECT_FALSE(DeviceIdentity::Get(RapiConnector()).has_value());
}

} // namespace
} // namespace wizard_test
