#include "TasksTestSupport.h"

#include "libs/platform/Rapi.h"
#include "libs/platform/Tick.h"
#include "libs/platform/WindowsError.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"
#include "tools/rovenna_wizard/tasks/RapiPackageTransactionFactory.h"
#include "tools/rovenna_wizard/tasks/SDPackageTransactionFactory.h"
#include "tools/rovenna_wizard/tasks/TargetJournal.h"
#include "tools/rovenna_wizard/tasks/WizardPackageFileTask.h"
#include "updaterlib/PackageTask.h"
#include "updaterlib/PackageTransaction.h"
#include "updaterlib/PackageTransactionHost.h"
#include "updaterlib/ServiceEvents.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

namespace wiztasks_test
{
namespace
{

using updaterlib::PackageFile;
using updaterlib::TaskError;

// The service's part for tasks called directly: no thread, no database; counts progress notices.
class FakeHost : public updaterlib::PackageTransactionHost
{
public:
    explicit FakeHost(std::string workFolder) : m_workFolder(std::move(workFolder)) {}

    common::thread::Thread* GetServiceThread() override { return nullptr; }
    updaterlib::PackageDatabase* GetPackageDb() override { return nullptr; }
    common::network::http::HttpDownloadManager* GetDownloadManager() override { return nullptr; }
    std::string GetWorkFolder() const override { return m_workFolder; }
    common::thread::ThreadManager* GetThreadManager() override { return nullptr; }
    void NotifyProgress(updaterlib::PackageTransaction*) override { ++notices; }
    void PublishStepProgress(updaterlib::ProgressEvent* event) override { delete event; }

    std::atomic<int> notices{0};

private:
    std::string m_workFolder;
};

PackageFile MakeFile(const std::string& folder, const std::string& name, int32_t mode)
{
    PackageFile file;
    file.targetDir = folder;
    file.filePath = name;
    file.mode = mode;
    file.id = 1;
    return file;
}

TEST(WizardPackageFileTaskPaths, JoinsWithOneSeparatorBetweenParts)
{
    struct Case
    {
        const char* base;
        const char* folder;
        const char* name;
        char separator;
        const char* expected;
    };
    const Case cases[] = {
        {"\\SD\\Corvanta Tarvessa\\", "maps", "x.bin", '\\', "\\SD\\Corvanta Tarvessa\\maps\\x.bin"},
        {"\\SD\\Corvanta Tarvessa\\", "", "x.bin", '\\', "\\SD\\Corvanta Tarvessa\\x.bin"},
        {"/card/Corvanta Tarvessa/", "maps/", "x.bin", '/', "/card/Corvanta Tarvessa/maps/x.bin"},
        {"/work", "maps", "x.bin", '/', "/work/maps/x.bin"},
        {"/work/", "", "packages", '/', "/work/packages"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(WizardPackageFileTask::JoinPath(c.base, c.folder, c.name, c.separator), c.expected)
            << c.expected;
    }
}

// One file task of a package being installed, made by a factory, called directly.
class TaskFixture : public ::testing::Test
{
protected:
    TaskFixture()
        : m_host(m_temp.File("work/")), m_transaction(&m_host, updaterlib::PackageTransaction::kModeProcess)
    {
        std::filesystem::create_directories(m_temp.File("work"));
        updaterlib::Package package("map-test", "1", 3, false);
        package.operation = 4;
        m_task = std::make_unique<updaterlib::PackageTask>(package, &m_transaction);
    }

    std::unique_ptr<WizardPackageFileTask> Make(WizardPackageTransactionFactory& factory,
                                                const PackageFile& file)
    {
        auto task = factory._CreatePackageFileTask(m_task.get(), file);
        return std::unique_ptr<WizardPackageFileTask>(static_cast<WizardPackageFileTask*>(task.release()));
    }
    std::string Work(const std::string& relative) const { return m_temp.File("work/" + relative); }

    TempFolder m_temp;
    FakeHost m_host;
    updaterlib::PackageTransaction m_transaction;
    std::unique_ptr<updaterlib::PackageTask> m_task;
};

class CardTaskTest : public TaskFixture
{
protected:
    std::string Card(const std::string& relative) const
    {
        return m_temp.File("card/Corvanta Tarvessa/" + relative);
    }

    SDPackageTransactionFactory m_factory{m_temp.File("work/"), m_temp.File("card/Corvanta Tarvessa")};
};

TEST_F(CardTaskTest, InstallsTheCheckedDownloadAndRemovesItAgain)
{
    const std::string body = Pattern(3 * 1048576 + 17, 1);
    WriteFile(Work("maps/x.bin~"), body);
    auto task = Make(m_factory, MakeFile("maps", "x.bin", updaterlib::kFileModeVerified));

    EXPECT_EQ(task->InstallImpl(), TaskError::Success());
    EXPECT_EQ(ReadFile(Card("maps/x.bin")), body);
    // The download becomes the work folder's copy of the installed file.
    EXPECT_FALSE(Exists(Work("maps/x.bin~")));
    EXPECT_EQ(ReadFile(Work("maps/x.bin")), body);
    EXPECT_EQ(task->GetInstallProgress(), body.size());
    EXPECT_EQ(task->GetRemoveProgress(), 0u);

    EXPECT_EQ(task->UninstallImpl(), TaskError::Success());
    EXPECT_FALSE(Exists(Card("maps/x.bin")));
    // A file that is gone already counts as removed.
    EXPECT_EQ(task->UninstallImpl(), TaskError::Success());
}

// A folder of the install folder that is a link is never passed through by a removal: the package's
// file behind it stays (the removal fails, so the database goes on knowing it), and a piece of a copy
// there is not cleaned up.
TEST_F(CardTaskTest, RemovalsNeverPassThroughALinkedFolder)
{
    WriteFile(m_temp.File("elsewhere/x.bin"), "the user's own");
    WriteFile(m_temp.File("elsewhere/x.bin~part"), "the user's too");
    std::filesystem::create_directories(Card(""));
    std::filesystem::create_directory_symlink(m_temp.File("elsewhere"), Card("maps"));
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(Card("packages").c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle,
                           "CREATE TABLE rov_package_files (target_dir TEXT, file_path TEXT);"
                           "INSERT INTO rov_package_files VALUES ('maps', 'x.bin');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(handle);

    EXPECT_TRUE(m_factory.CopyDBtoTmp());
    auto task = Make(m_factory, MakeFile("maps", "x.bin", updaterlib::kFileModeInstalled));
    EXPECT_EQ(task->UninstallImpl(),
              TaskError::Make(updaterlib::kTaskErrorIo,
                              static_cast<std::int32_t>(platform::ERROR_STOPPED_ON_SYMLINK)));
    EXPECT_EQ(ReadFile(m_temp.File("elsewhere/x.bin")), "the user's own");
    EXPECT_EQ(ReadFile(m_temp.File("elsewhere/x.bin~part")), "the user's too");
}

TEST_F(CardTaskTest, RefusesFilesThatAreNotReadyAndLeavesEverythingInPlace)
{
    WriteFile(Work("maps/x.bin~"), "downloaded");
    WriteFile(Card("maps/x.bin"), "installed before");
    const TaskError other = TaskError::Make(updaterlib::kTaskErrorOther, 0);

    // Downloaded but not checked.
    EXPECT_EQ(Make(m_factory, MakeFile("maps", "x.bin", updaterlib::kFileModeDownloaded))->InstallImpl(),
              other);
    // Checked, but the download is missing.
    EXPECT_EQ(Make(m_factory, MakeFile("maps", "y.bin", updaterlib::kFileModeVerified))->InstallImpl(),
              other);
    // A path that would leave the install folder.
    EXPECT_EQ(Make(m_factory, MakeFile("..", "x.bin", updaterlib::kFileModeVerified))->InstallImpl().category,
              updaterlib::kTaskErrorIo);

    EXPECT_EQ(ReadFile(Work("maps/x.bin~")), "downloaded");
    EXPECT_EQ(ReadFile(Card("maps/x.bin")), "installed before");
    EXPECT_FALSE(Exists(Work("maps/x.bin")));
}

TEST_F(CardTaskTest, AFailedCopyKeepsTheDownloadForTheNextRun)
{
    WriteFile(Work("x.bin~"), "checked");
    // A folder in the way of the file makes the copy fail.
    std::filesystem::create_directories(Card("x.bin"));
    auto task = Make(m_factory, MakeFile("", "x.bin", updaterlib::kFileModeVerified));
    const TaskError error = task->InstallImpl();
    EXPECT_EQ(error.category, updaterlib::kTaskErrorIo);
    EXPECT_NE(error.code, 0);
    EXPECT_EQ(ReadFile(Work("x.bin~")), "checked");

    std::filesystem::remove(Card("x.bin"));
    EXPECT_EQ(task->InstallImpl(), TaskError::Success());
    EXPECT_EQ(ReadFile(Card("x.bin")), "checked");
}

TEST_F(CardTaskTest, AFileRecordedAsInstalledIsCopiedAgainOnlyWhenMissing)
{
    WriteFile(Work("x.bin"), "kept copy");
    auto task = Make(m_factory, MakeFile("", "x.bin", updaterlib::kFileModeInstalled));
    EXPECT_EQ(task->InstallImpl(), TaskError::Success());
    EXPECT_EQ(ReadFile(Card("x.bin")), "kept copy");

    WriteFile(Card("x.bin"), "on the card");
    EXPECT_EQ(task->InstallImpl(), TaskError::Success());
    EXPECT_EQ(ReadFile(Card("x.bin")), "on the card");
}

std::atomic<uint32_t> g_tick{0};

uint32_t TestTick()
{
    return g_tick.load();
}

TEST_F(CardTaskTest, ProgressReachesTheServiceAtMostEvery150Ms)
{
    auto task = Make(m_factory, MakeFile("", "x.bin", updaterlib::kFileModeVerified));
    platform::SetTickFunctionForTesting(&TestTick);
    // 100 chunks, 10 ms apart: notices at 1000, 1160, 1320, ... ms.
    for (uint32_t i = 0; i < 100; ++i)
    {
        g_tick = 1000 + 10 * i;
        EXPECT_TRUE(task->OnCopyProgress(4096));
    }
    // Across the wrap of the clock the interval still counts.
    g_tick = 0xFFFFFFF0u;
    task->OnCopyProgress(1);
    g_tick = 0x00000010u;
    task->OnCopyProgress(1);
    g_tick = 0x000000B0u;
    task->OnCopyProgress(1);
    platform::SetTickFunctionForTesting(nullptr);

    EXPECT_EQ(m_host.notices.load(), 7 + 1 + 1);
    EXPECT_EQ(task->GetInstallProgress(), 100u * 4096 + 3);
}

class DeviceTaskTest : public TaskFixture
{
protected:
    DeviceTaskTest() : m_device(m_temp.File("device"), "Storage Card=67108864")
    {
        m_factory.SetConnectTimeout(10000);
        EXPECT_TRUE(m_factory.Connect());
    }
    std::string Device(const std::string& relative) const
    {
        return m_temp.File("device/Storage Card/Corvanta Tarvessa/" + relative);
    }

    // The attributes the device keeps for a file of the install folder.
    std::uint32_t Attributes(const std::string& relative) const
    {
        return m_factory.GetConnector()->GetFileAttributes("\\Storage Card\\Corvanta Tarvessa\\" + relative);
    }

    SimulatedDeviceEnvironment m_device;
    RapiPackageTransactionFactory m_factory{m_temp.File("work/"), "\\Storage Card\\Corvanta Tarvessa",
                                            nullptr};
};

TEST_F(DeviceTaskTest, InstallsReadOnlyExceptTheSettingsFileAndRemoves)
{
    const std::string body = Pattern(200000, 2);
    WriteFile(Work("maps/x.bin~"), body);
    WriteFile(Work("cvars.bin~"), "settings");
    auto map = Make(m_factory, MakeFile("maps", "x.bin", updaterlib::kFileModeVerified));
    auto settings = Make(m_factory, MakeFile("", "cvars.bin", updaterlib::kFileModeVerified));

    EXPECT_EQ(map->InstallImpl(), TaskError::Success());
    EXPECT_EQ(settings->InstallImpl(), TaskError::Success());
    EXPECT_EQ(ReadFile(Device("maps/x.bin")), body);
    EXPECT_EQ(Attributes("maps\\x.bin"), platform::rapi::FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(ReadFile(Device("cvars.bin")), "settings");
    EXPECT_EQ(Attributes("cvars.bin"), platform::rapi::FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(map->GetInstallProgress(), body.size());

    // Removal takes the path the install took, read-only or not.
    EXPECT_EQ(map->UninstallImpl(), TaskError::Success());
    EXPECT_FALSE(Exists(Device("maps/x.bin")));
    EXPECT_EQ(map->UninstallImpl(), TaskError::Success());
}

TEST_F(DeviceTaskTest, DeviceFailuresCarryTheDevicesErrorCode)
{
    WriteFile(Work("x.bin~"), Pattern(300000, 3));
    WriteFile(Device("old.bin"), "old");
    auto task = Make(m_factory, MakeFile("", "x.bin", updaterlib::kFileModeVerified));
    auto old = Make(m_factory, MakeFile("", "old.bin", updaterlib::kFileModeInstalled));

    SimulatedDeviceEnvironment::SetSwitch("TARVESSA_DEVICE_FULL_AFTER_BYTES", "100000");
    EXPECT_EQ(task->InstallImpl(), TaskError::Make(updaterlib::kTaskErrorIo, platform::ERROR_DISK_FULL));
    EXPECT_FALSE(Exists(Device("x.bin")));
    EXPECT_TRUE(Exists(Work("x.bin~")));

    SimulatedDeviceEnvironment::ClearSwitches();
    SimulatedDeviceEnvironment::SetSwitch("TARVESSA_DEVICE_DISCONNECT_AFTER_CALLS", "0");
    const TaskError lost = TaskError::Make(updaterlib::kTaskErrorIo, platform::ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(old->UninstallImpl(), lost);
    EXPECT_EQ(task->InstallImpl(), lost);
    EXPECT_TRUE(Exists(Device("old.bin")));
}

// The package database between the target and the work folder, on both kinds of target.
class DatabaseCopyTest : public TaskFixture, public ::testing::WithParamInterface<bool>
{
protected:
    DatabaseCopyTest()
    {
        std::filesystem::create_directories(m_temp.File("program"));
        if (Device())
        {
            m_device = std::make_unique<SimulatedDeviceEnvironment>(m_temp.File("device"));
            auto factory = std::make_unique<RapiPackageTransactionFactory>(m_temp.File("work/"),
                                                                           "\\Corvanta Tarvessa", nullptr);
            factory->SetConnectTimeout(10000);
            m_factory = std::move(factory);
            m_target = m_temp.File("device/Corvanta Tarvessa/");
        }
        else
        {
            m_target = m_temp.File("card/Corvanta Tarvessa/");
            m_factory = std::make_unique<SDPackageTransactionFactory>(m_temp.File("work/"), m_target);
        }
        m_factory->SetProgramFolder(m_temp.File("program"));
        EXPECT_TRUE(m_factory->Connect());
    }
    static bool Device() { return GetParam(); }

    // The target refuses copies of the database: a lost connection, or a folder in its way on the card.
    void RefuseCopies()
    {
        if (Device())
        {
            SimulatedDeviceEnvironment::SetSwitch("TARVESSA_DEVICE_DISCONNECT_AFTER_CALLS", "0");
        }
        else
        {
            std::filesystem::remove(m_target + "packages");
            std::filesystem::create_directories(m_target + "packages");
        }
    }
    // The device answers again (once connected anew); the card's folder is gone.
    void TakeCopiesAgain()
    {
        if (Device())
        {
            SimulatedDeviceEnvironment::ClearSwitches();
        }
        else
        {
            std::filesystem::remove(m_target + "packages");
        }
    }

    std::unique_ptr<SimulatedDeviceEnvironment> m_device;
    std::unique_ptr<WizardPackageTransactionFactory> m_factory;
    std::string m_target;
};

TEST_P(DatabaseCopyTest, FetchesTheTargetsDatabaseReplacingAnOldOne)
{
    WriteFile(m_target + "packages", "target database");
    WriteFile(Work("packages"), "old work database");
    EXPECT_TRUE(m_factory->CopyDBtoTmp());
    EXPECT_EQ(ReadFile(Work("packages")), "target database");

    // A target without a database leaves none in the work folder either.
    std::filesystem::remove(m_target + "packages");
    EXPECT_FALSE(m_factory->CopyDBtoTmp());
    EXPECT_FALSE(Exists(Work("packages")));
}

TEST_P(DatabaseCopyTest, CopiesPackageDatIfThereAndTheDatabaseAnyway)
{
    WriteFile(Work("packages"), "work database");
    EXPECT_TRUE(m_factory->CopyDBfromTmp());
    EXPECT_EQ(ReadFile(m_target + "packages"), "work database");
    EXPECT_FALSE(Exists(m_target + "package.dat"));

    WriteFile(m_temp.File("program/package.dat"), "package list");
    WriteFile(Work("packages"), "newer database");
    EXPECT_TRUE(m_factory->CopyDBfromTmp());
    EXPECT_EQ(ReadFile(m_target + "package.dat"), "package list");
    EXPECT_EQ(ReadFile(m_target + "packages"), "newer database");

    // A "package.dat" that cannot be copied (a folder) does not hold the database back.
    std::filesystem::remove(m_temp.File("program/package.dat"));
    std::filesystem::create_directories(m_temp.File("program/package.dat"));
    WriteFile(Work("packages"), "newest database");
    EXPECT_TRUE(m_factory->CopyDBfromTmp());
    EXPECT_EQ(ReadFile(m_target + "packages"), "newest database");
    EXPECT_FALSE(m_factory->IsTargetDatabaseStale());
}

TEST_P(DatabaseCopyTest, FailedCopyBackKeepsTheNewerWorkDatabase)
{
    WriteFile(m_target + "packages", "target database");
    WriteFile(Work("packages"), "work database");
    RefuseCopies();
    EXPECT_FALSE(m_factory->CopyDBfromTmp());
    EXPECT_TRUE(m_factory->IsTargetDatabaseStale());

    TakeCopiesAgain();
    if (Device())
    {
        EXPECT_TRUE(m_factory->Connect());
    }
    else
    {
        WriteFile(m_target + "packages", "target database");
        EXPECT_TRUE(m_factory->CopyDBtoTmp());
    }
    EXPECT_FALSE(m_factory->IsTargetDatabaseStale());
    EXPECT_EQ(ReadFile(m_target + "packages"), "work database");
    EXPECT_EQ(ReadFile(Work("packages")), "work database");
}

// What an upgrade killed midway leaves: the application's new version was copied to a place that was
// free, the map's new version was copied over one of the three places of the old one, whose files are
// partly kept aside, and copies of both lie cut off. The target's database calls neither new version
// installed and the map's old one released, as the run left it.
class InterruptedRunTest : public DatabaseCopyTest
{
protected:
    InterruptedRunTest()
    {
        std::filesystem::create_directories(m_target);
        sqlite3* handle = nullptr;
        EXPECT_EQ(sqlite3_open((m_target + "packages").c_str(), &handle), SQLITE_OK);
        std::string sql =
            "CREATE TABLE rov_packages (id INTEGER PRIMARY KEY, name TEXT, version TEXT, status INTEGER, "
            "operation INTEGER);"
            "CREATE TABLE rov_package_files (id INTEGER PRIMARY KEY, pkgid INTEGER, file_path TEXT, md5 "
            "TEXT, "
            "target_dir TEXT, mode INTEGER);"
            "INSERT INTO rov_packages VALUES (1, 'app', '2.0', 1, 1), (2, 'maps', '1.0', 1, 1), "
            "(3, 'maps', '2.0', 1, 1);";
        for (const auto& [id, folder, name, body] : kFiles)
        {
            sql += "INSERT INTO rov_package_files (pkgid, file_path, md5, target_dir, mode) VALUES (" +
                   std::to_string(id) + ", '" + name + "', '" + test_support::Md5Hex(body) + "', '" + folder +
                   "', 1);";
        }
        EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);

        WriteFile(m_target + "app.bin", "app 2");
        WriteFile(m_target + "app.bin." + kToken + "~part", "app 2, cut");
        WriteFile(m_target + "maps/a.bin", "a 2");
        WriteFile(m_target + "maps/a.bin." + kToken + "~old", "a 1");
        WriteFile(m_target + "maps/b.bin." + kToken + "~old", "b 1");
        WriteFile(m_target + "maps/b.bin." + kToken + "~part", "b 2, cut");
        WriteFile(m_target + "maps/c.bin", "c 1");
        // The user's own files, some named like the wizard's.
        for (const char* name : {"notes~part", "maps/a.bin~part", "maps/a.bin~old", "maps/mine.bin",
                                 "app.bin~old", "maps/x.bin.0123456789abcdef~part"})
        {
            WriteFile(m_target + name, std::string("the user's ") + name);
        }
    }

    // The journal of the run.
    static std::string Journal()
    {
        return TargetJournal::Write({{kToken,
                                      {{1, "app", "2.0", {{"", "app.bin"}}}, {3, "maps", "2.0", {}}},
                                      {{2, "maps", "1.0", {}}}}});
    }

    void ExpectTheUsersFilesAsTheyWere()
    {
        for (const char* name : {"notes~part", "maps/a.bin~part", "maps/a.bin~old", "maps/mine.bin",
                                 "app.bin~old", "maps/x.bin.0123456789abcdef~part"})
        {
            EXPECT_EQ(ReadFile(m_target + name), std::string("the user's ") + name);
        }
    }

    // The old map is whole in its places, recorded as installed in both databases.
    void ExpectTheOldMapBack()
    {
        EXPECT_EQ(ReadFile(m_target + "maps/a.bin"), "a 1");
        EXPECT_EQ(ReadFile(m_target + "maps/b.bin"), "b 1");
        EXPECT_EQ(ReadFile(m_target + "maps/c.bin"), "c 1");
        for (const std::string& database : {m_target + "packages", Work("packages")})
        {
            EXPECT_EQ(test_support::Query(database, "SELECT id FROM rov_packages WHERE status = 4"),
                      std::vector<std::vector<std::string>>{{"2"}});
            EXPECT_EQ(test_support::Query(database,
                                          "SELECT COUNT(*) FROM rov_package_files WHERE pkgid = 2 AND "
                                          "mode = 5"),
                      std::vector<std::vector<std::string>>{{"3"}});
        }
        for (const std::string name : {"app.bin", "maps/a.bin", "maps/b.bin"})
        {
            EXPECT_FALSE(Exists(m_target + name + "." + kToken + "~part")) << name;
            EXPECT_FALSE(Exists(m_target + name + "." + kToken + "~old")) << name;
        }
    }

    static constexpr const char* kToken = "5e1f0c0ffee0d00d";
    struct ServedFile
    {
        int package;
        const char* folder;
        const char* name;
        const char* body;
    };
    static constexpr ServedFile kFiles[] = {
        {1, "", "app.bin", "app 2"}, {2, "maps", "a.bin", "a 1"}, {2, "maps", "b.bin", "b 1"},
        {2, "maps", "c.bin", "c 1"}, {3, "maps", "a.bin", "a 2"}, {3, "maps", "b.bin", "b 2"},
        {3, "maps", "c.bin", "c 2"},
    };
};

TEST_P(InterruptedRunTest, TheNextStartSettlesWhatTheJournalAndTheDatabaseConfirm)
{
    WriteFile(m_target + "packages-aside", Journal());
    EXPECT_TRUE(m_factory->CopyDBtoTmp());
    ExpectTheOldMapBack();
    // The application's copy came from the run, into a place that was free.
    EXPECT_FALSE(Exists(m_target + "app.bin"));
    EXPECT_FALSE(Exists(m_target + "packages-aside"));
    ExpectTheUsersFilesAsTheyWere();
}

// A journal that names places the database does not give the package, or packages the database does
// not know, touches none of them.
TEST_P(InterruptedRunTest, AJournalEntryTheDatabaseDoesNotConfirmTouchesNothing)
{
    WriteFile(m_target + "notes.txt", "the user's notes");
    WriteFile(m_target + "notes.txt." + std::string(kToken) + "~old", "the user's other notes");
    WriteFile(m_target + "packages-aside",
              TargetJournal::Write({{kToken,
                                     {{1, "app", "2.0", {{"", "notes.txt"}}}, {7, "stranger", "1", {}}},
                                     {{2, "maps", "9.9", {}}}}}));
    EXPECT_TRUE(m_factory->CopyDBtoTmp());
    EXPECT_EQ(ReadFile(m_target + "notes.txt"), "the user's notes");
    EXPECT_EQ(ReadFile(m_target + "notes.txt." + std::string(kToken) + "~old"), "the user's other notes");
    // The map's old version is not the one the journal names: it stays as it was.
    EXPECT_EQ(ReadFile(m_target + "maps/a.bin"), "a 2");
    EXPECT_TRUE(Exists(m_target + "maps/b.bin." + std::string(kToken) + "~old"));
    ExpectTheUsersFilesAsTheyWere();
}

// A journal cut off at a line's end, or overwritten with garbage: the run's names still tell what is
// the wizard's, and what they hold tells whose it is. The old map comes back whole and recorded, the
// cut copies go; the application's copy, which only the journal could show to be the run's, stays.
TEST_P(InterruptedRunTest, ADamagedJournalCostsNeitherTheOldVersionNorTheSpace)
{
    const std::string whole = Journal();
    const std::string damaged[] = {whole.substr(0, whole.find("R\t")), "\x7f garbage \n\t\\"};
    WriteFile(m_target + "packages-aside", damaged[GetParam() ? 0 : 1]);
    EXPECT_TRUE(m_factory->CopyDBtoTmp());
    ExpectTheOldMapBack();
    EXPECT_EQ(ReadFile(m_target + "app.bin"), "app 2");
    EXPECT_FALSE(Exists(m_target + "app.bin." + std::string(kToken) + "~part"));
    EXPECT_FALSE(Exists(m_target + "packages-aside"));
    ExpectTheUsersFilesAsTheyWere();
}

INSTANTIATE_TEST_SUITE_P(Targets, InterruptedRunTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Device" : "Card"; });

// A small but real package database holding one marker row and `padding` bytes more.
void WriteDatabase(const std::string& path, const std::string& marker, size_t padding = 0)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::remove(path);
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &handle), SQLITE_OK);
    const std::string sql = "CREATE TABLE marker (text TEXT, padding BLOB); INSERT INTO marker VALUES ('" +
                            marker + "', zeroblob(" + std::to_string(padding) + "));";
    ASSERT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
}

std::string MarkerOf(const std::string& path)
{
    const auto rows = test_support::Query(path, "SELECT text FROM marker");
    return rows.size() == 1 ? rows[0][0] : "none";
}

// The bytes of the regular files below a folder, as the simulated device counts them.
std::uint64_t BytesBelow(const std::string& folder)
{
    std::uint64_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
        {
            bytes += entry.file_size();
        }
    }
    return bytes;
}

// A replacement of the target's database that was cut off: a whole new copy beside the old database
// (or in place of a missing one) is the target's database, used and put in place even on a target
// without a free byte; a torn one is dropped and the database before it stays.
TEST_P(DatabaseCopyTest, AnInterruptedReplacementIsFinishedOrDroppedNeverBoth)
{
    struct Case
    {
        const char* what;
        bool oldDatabase; // "packages" holds the old database
        bool wholeNew;    // "packages.new" is whole (else cut in half)
        const char* expected;
    };
    const Case cases[] = {
        {"whole new copy beside the old database", true, true, "new"},
        {"whole new copy in place of a missing database", false, true, "new"},
        {"torn new copy beside the old database", true, false, "old"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_target);
        if (c.oldDatabase)
        {
            WriteDatabase(m_target + "packages", "old", 20000);
        }
        WriteDatabase(m_target + "packages.new", "new", 60000);
        if (!c.wholeNew)
        {
            std::filesystem::resize_file(m_target + "packages.new",
                                         std::filesystem::file_size(m_target + "packages.new") / 2);
        }
        // Not a byte free on the device.
        if (Device())
        {
            SimulatedDeviceEnvironment::SetSwitch("TARVESSA_DEVICE_ROOT_CAPACITY",
                                                  std::to_string(BytesBelow(m_temp.File("device"))));
        }
        EXPECT_TRUE(m_factory->CopyDBtoTmp());
        EXPECT_EQ(MarkerOf(Work("packages")), c.expected);
        EXPECT_EQ(MarkerOf(m_target + "packages"), c.expected);
        EXPECT_FALSE(Exists(m_target + "packages.new"));
        SimulatedDeviceEnvironment::ClearSwitches();
    }
}

// A target with room for one more copy of the database: the new copy takes the old one's place
// without a second copy, and the space an installation reserves for the database is that one copy.
TEST_P(DatabaseCopyTest, ReplacingTheDatabaseNeedsRoomForOneCopy)
{
    WriteDatabase(m_target + "packages", "old", 1000);
    WriteDatabase(Work("packages"), "new", 200000);
    const std::uint64_t newBytes = std::filesystem::file_size(Work("packages"));
    EXPECT_EQ(m_factory->GetDatabaseBytes(), newBytes);
    if (Device())
    {
        SimulatedDeviceEnvironment::SetSwitch("TARVESSA_DEVICE_ROOT_CAPACITY",
                                              std::to_string(BytesBelow(m_temp.File("device")) + newBytes));
    }
    EXPECT_TRUE(m_factory->CopyDBfromTmp());
    EXPECT_FALSE(m_factory->IsTargetDatabaseStale());
    EXPECT_EQ(MarkerOf(m_target + "packages"), "new");
    EXPECT_FALSE(Exists(m_target + "packages.new"));

    // Where only the new copy holds the database, it stays until a whole copy has taken its place.
    SimulatedDeviceEnvironment::ClearSwitches();
    if (Device())
    {
        // Deleted the device's way, which lets go of its read-only mark.
        const auto connector = dynamic_cast<RapiPackageTransactionFactory&>(*m_factory).GetConnector();
        ASSERT_TRUE(
            connector->ReplaceFile("\\Corvanta Tarvessa\\packages", "\\Corvanta Tarvessa\\packages.new"));
    }
    else
    {
        std::filesystem::rename(m_target + "packages", m_target + "packages.new");
    }
    WriteDatabase(Work("packages"), "newer", 200000);
    EXPECT_TRUE(m_factory->CopyDBfromTmp());
    EXPECT_EQ(MarkerOf(m_target + "packages"), "newer");
    EXPECT_FALSE(Exists(m_target + "packages.new"));
}

// The database goes to the target only while the target holds what this run fetched or last wrote.
// One that another program changed meanwhile (to the same size), removed, made where there was none,
// or left as a whole new copy beside it stays as it is, nothing is kept as newer, and the next fetch
// takes it; a torn copy left beside it does not count.
TEST_P(DatabaseCopyTest, TheDatabaseIsNeverWrittenOverOneAnotherProgramChanged)
{
    const std::string database = m_target + "packages";
    const std::string fresh = m_target + "packages.new";
    struct Case
    {
        const char* what;
        bool hadOne; // the target had a database ("ours") when it was fetched
        std::function<void()> change;
        const char* fetchedAfter; // the marker of the database the next fetch takes; null: written
    };
    const Case cases[] = {
        {"nothing changed", true, [] {}, nullptr},
        {"changed in place", true,
         [&]
         {
             const std::uintmax_t size = std::filesystem::file_size(database);
             EXPECT_TRUE(test_support::Change(database, "UPDATE marker SET text = 'oth!'"));
             EXPECT_EQ(std::filesystem::file_size(database), size);
         },
         "oth!"},
        // Nothing is lost by a write where no database is left.
        {"removed", true, [&] { std::filesystem::remove(database); }, nullptr},
        {"made where there was none", false, [&] { WriteDatabase(database, "theirs"); }, "theirs"},
        {"a whole new copy beside it", true, [&] { WriteDatabase(fresh, "theirs", 30000); }, "theirs"},
        {"a torn new copy beside it", true,
         [&]
         {
             WriteDatabase(fresh, "theirs", 30000);
             std::filesystem::resize_file(fresh, std::filesystem::file_size(fresh) / 2);
         },
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_target);
        std::filesystem::create_directories(m_target);
        if (c.hadOne)
        {
            WriteDatabase(database, "ours", 1000);
        }
        EXPECT_EQ(m_factory->CopyDBtoTmp(), c.hadOne);
        c.change();
        const std::string left = ReadFile(database);
        WriteDatabase(Work("packages"), "newer", 1000);

        EXPECT_EQ(m_factory->CopyDBfromTmp(), c.fetchedAfter == nullptr);
        EXPECT_EQ(m_factory->IsTargetDatabaseChanged(), c.fetchedAfter != nullptr);
        EXPECT_FALSE(m_factory->IsTargetDatabaseStale());
        if (c.fetchedAfter == nullptr)
        {
            EXPECT_EQ(MarkerOf(database), "newer");
            continue;
        }
        EXPECT_TRUE(ReadFile(database) == left);
        m_factory->CopyDBtoTmp();
        EXPECT_FALSE(m_factory->IsTargetDatabaseChanged());
        EXPECT_EQ(MarkerOf(Work("packages")), c.fetchedAfter);
        WriteDatabase(Work("packages"), "after");
        EXPECT_TRUE(m_factory->CopyDBfromTmp());
        EXPECT_EQ(MarkerOf(database), "after");
    }
}

// A copy of the database that failed leaves the work folder's database as the newer one, to be copied
// once the target is back; should another program have changed the target's database meanwhile, that
// one is the newer: it is fetched, never written over.
TEST_P(DatabaseCopyTest, AFailedCopyIsNotMadeUpForOverADatabaseAnotherProgramChanged)
{
    WriteDatabase(m_target + "packages", "ours", 1000);
    EXPECT_TRUE(m_factory->CopyDBtoTmp());
    WriteDatabase(Work("packages"), "newer", 1000);
    RefuseCopies();
    EXPECT_FALSE(m_factory->CopyDBfromTmp());
    EXPECT_TRUE(m_factory->IsTargetDatabaseStale());

    TakeCopiesAgain();
    WriteDatabase(m_target + "packages", "theirs", 1000);
    EXPECT_TRUE(m_factory->Connect());
    EXPECT_TRUE(m_factory->CopyDBtoTmp());
    EXPECT_FALSE(m_factory->IsTargetDatabaseStale());
    EXPECT_EQ(MarkerOf(m_target + "packages"), "theirs");
    EXPECT_EQ(MarkerOf(Work("packages")), "theirs");
}

INSTANTIATE_TEST_SUITE_P(Targets, DatabaseCopyTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Device" : "Card"; });

} // namespace
} // namespace wiztasks_test
