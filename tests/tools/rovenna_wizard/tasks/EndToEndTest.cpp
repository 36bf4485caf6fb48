/*
 * Runs the update service end to end against a loopback HTTP server, onto either a simulated
 * device or a card folder, as chosen by the test parameter. The fixture points the settings at the
 * served catalogue and builds a transaction factory for the target. It connects the factory and
 * fetches the target's database before it starts the service. Reports gathers the service's
 * signals under one mutex, so the test thread can wait for a task's code once the service is idle
 * again. Each test serves packages, synchronises, reads package ids from the work database, then
 * prepares and processes them, and checks the target's files, attributes and database.
 * DeviceFaultTest cuts copies with switches of the simulator, and DownloadFailureTest makes the
 * server fail routes on purpose.
 */
#include "TasksTestSupport.h"

#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/network/http/HttpDownloadManager.h"
#include "libs/common/network/http/HttpStatus.h"
#include "libs/common/thread/ThreadManager.h"
#include "libs/platform/Rapi.h"
#include "support/FixedLanguage.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackSocket.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"
#include "tools/rovenna_wizard/http/HttpFactoryWizard.h"
#include "tools/rovenna_wizard/tasks/RapiPackageTransactionFactory.h"
#include "tools/rovenna_wizard/tasks/SDPackageTransactionFactory.h"
#include "updaterlib/ServiceEvents.h"
#include "updaterlib/UpdaterService.h"
#include "velmarlib/core/Settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The whole road of a package without a window: the update service synchronises with a loopback
// update server, prepares (downloads and checks) and processes (installs and removes) through the
// wizard's factory onto the simulated device or a card folder, and the target's package database
// follows the files on the target, also when the device fills up or goes away in the middle of a copy.

namespace wiztasks_test
{
namespace
{

using updaterlib::UpdaterService;

// Upper bound of every wait in Reports; a wait that runs out fails the expectation instead of
// hanging the test.
constexpr auto kWait = std::chrono::seconds(120);

using test_support::ServedFile;
using test_support::ServedPackage;

using test_support::FixedLanguage;

// What the service reports; its signals have no thread, so the listeners run on the service's threads.
class Reports : public common::eventloop::ListenerBase
{
public:
    // The listener methods run on whatever thread publishes, which is why every member below is
    // read and written under m_mutex.
    explicit Reports(UpdaterService& service)
    {
        service.GetTaskDoneSignal().Connect(this, &Reports::OnDone);
        service.GetProgressSignal().Connect(this, &Reports::OnProgress);
        service.GetStateChangedSignal().Connect(this, &Reports::OnState);
    }
    // Disconnecting here keeps signals from reaching a destroyed listener; the fixture also stops
    // the service before it resets this object.
    ~Reports() override { DisconnectAll(); }

    // Every done report, of any kind, overwrites the last failed file, so LastFailedFile reflects
    // the latest task only.
    void OnDone(updaterlib::TaskDoneEvent* event)
    {
        std::lock_guard lock(m_mutex);
        // Reports are kept in arrival order; NextCode consumes them from m_taken onwards.
        m_done.emplace_back(event->kind, event->code);
        m_lastFailedFile = event->failedFile;
        m_changed.notify_all();
    }
    // Runs (on the publishing thread) at the first install progress after it is set.
    void OnFirstInstallProgress(std::function<void()> action)
    {
        std::lock_guard lock(m_mutex);
        m_onInstallProgress = std::move(action);
    }

    // The action is moved out under the lock and run after the lock is released, so an action that
    // calls into the service (such as Cancel) does not hold m_mutex. The exchange empties the
    // slot, so the action runs at most once.
    void OnProgress(updaterlib::ProgressEvent* event)
    {
        std::function<void()> action;
        {
            std::lock_guard lock(m_mutex);
            if (event->kind == updaterlib::kProgressInstall)
            {
                // first is the bytes done and third the total, as the end-to-end test compares
                // them.
                m_lastInstall = {event->first, event->third};
                action = std::exchange(m_onInstallProgress, {});
            }
            if (event->kind == updaterlib::kProgressRetryPending)
            {
                // A retry pause is stored as a FailedFile: the event's text as the path, second
                // and third in the error record, fourth as the transport detail.
                m_retries.push_back(
                    {event->text.c_str(),
                     {static_cast<int32_t>(event->second), 1, static_cast<int32_t>(event->third)},
                     static_cast<int32_t>(event->fourth)});
            }
        }
        if (action)
        {
            action();
        }
    }
    void OnState(updaterlib::StateChangedEvent* event)
    {
        std::lock_guard lock(m_mutex);
        m_state = event->newState;
        m_changed.notify_all();
    }

    // The code of the next report of the kind, once the service is idle again.
    int32_t NextCode(int32_t kind)
    {
        // Returns the code of the first unconsumed report of the kind and advances m_taken past
        // it, so a later call never returns the same report again. If nothing arrives within
        // kWait, the code stays -100 and the expectation fails.
        std::unique_lock lock(m_mutex);
        int32_t code = -100;
        const bool reported = m_changed.wait_for(lock, kWait,
                                                 [&]
                                                 {
                                                     for (size_t i = m_taken; i < m_done.size(); ++i)
                                                     {
                                                         if (m_done[i].first == kind)
                                                         {
                                                             code = m_done[i].second;
                                                             m_taken = i + 1;
                                                             return m_state == UpdaterService::kStateIdle;
                                                         }
                                                     }
                                                     return false;
                                                 });
        EXPECT_TRUE(reported) << "no report of kind " << kind;
        return code;
    }
    // Used right after Start, before any task is issued.
    bool WaitIdle()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return m_state == UpdaterService::kStateIdle; });
    }
    std::pair<uint64_t, uint64_t> LastInstallProgress()
    {
        std::lock_guard lock(m_mutex);
        return m_lastInstall;
    }
    // The file that the latest report named as failed.
    updaterlib::FailedFile LastFailedFile()
    {
        std::lock_guard lock(m_mutex);
        return m_lastFailedFile;
    }
    // The retries announced so far (file, error record, transport detail), taken.
    std::vector<updaterlib::FailedFile> TakeRetries()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_retries, {});
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<int32_t, int32_t>> m_done;
    size_t m_taken = 0;
    // The state starts as constructed, so WaitIdle blocks until the service publishes its move to
    // idle.
    int32_t m_state = UpdaterService::kStateConstructed;
    std::pair<uint64_t, uint64_t> m_lastInstall{0, 0};
    std::function<void()> m_onInstallProgress;
    updaterlib::FailedFile m_lastFailedFile;
    std::vector<updaterlib::FailedFile> m_retries;
};

// The parameter is true for the simulated device and false for the card folder; TargetName turns
// it into the test name's suffix.
class EndToEndTest : public ::testing::TestWithParam<bool>
{
protected:
    static bool OnDevice() { return GetParam(); }

    // Transfers that receive nothing end after the limits' low-speed time.
    static HttpTransferLimits DefaultLimits()
    {
        HttpTransferLimits limits;
        limits.connectTimeoutMs = 20000;
        return limits;
    }

    // m_temp and m_work are declared before m_settings, so they are built first and the settings
    // can already use their paths.
    explicit EndToEndTest(const HttpTransferLimits& limits = DefaultLimits())
        : m_settings(Ref(m_temp.Path()), Ref(m_temp.File("download/")), Ref(m_temp.File("user")),
                     Ref(m_temp.File("config")))
    {
        std::filesystem::create_directories(m_temp.File("config"));
        std::filesystem::create_directories(m_work);
        // The program folder's package.dat is expected to reach the target alongside the database.
        WriteFile(m_temp.File("program/package.dat"), "package list");
        const std::string url = m_server.Url("/updates.xml");
        // Synchronisation reads its catalogue from this URL on the loopback server.
        m_settings.SetValue(Ref("Updater"), Ref("PackagesUrl"), Ref(url));

        if (OnDevice())
        {
            m_device =
                std::make_unique<SimulatedDeviceEnvironment>(m_temp.File("device"), "Storage Card=268435456");
            // The factory addresses the device with backslash paths, while m_target is the host
            // folder behind them. This lets the tests read the installed files straight from disk.
            auto factory = std::make_shared<RapiPackageTransactionFactory>(
                m_work, "\\Storage Card\\Corvanta Tarvessa", nullptr);
            factory->SetConnectTimeout(10000);
            m_factory = factory;
            m_target = m_temp.File("device/Storage Card/Corvanta Tarvessa");
        }
        else
        {
            m_target = m_temp.File("card/Corvanta Tarvessa");
            m_factory = std::make_shared<SDPackageTransactionFactory>(m_work, m_target);
        }
        m_factory->SetProgramFolder(m_temp.File("program"));
        // A 10 ms base keeps the pauses between retries short enough for the tests.
        m_factory->SetRetryDelayBaseMs(10);

        // As the install page does: the target first, then its database, then the service.
        EXPECT_TRUE(m_factory->Connect());
        // The order matters: the target is connected before its database is fetched, and both
        // happen before the service starts.
        EXPECT_FALSE(m_factory->CopyDBtoTmp()); // a fresh target has none
        // The limits reach the transfers through the wizard's HTTP factory; this is how
        // DownloadFailureTest's one-second stall takes effect.
        m_downloads->SetHttpFactory(std::make_unique<HttpFactoryWizard>(limits));
        m_service = std::make_unique<UpdaterService>(&m_settings, m_work, "wince", m_downloads, &m_language,
                                                     "WIN32", "9.8.7");
        m_service->SetTransactionFactory(m_factory);
        // Free space always reports 2^40 bytes, so the service's space check never stops a test;
        // device faults come from the simulator's switches instead.
        m_service->SetFreeSpaceQuery([](const std::string&) { return uint64_t(1) << 40; });
        m_reports = std::make_unique<Reports>(*m_service);
        EXPECT_TRUE(m_service->Start());
        // Tests begin only once the service is idle.
        EXPECT_TRUE(m_reports->WaitIdle());
    }

    // The service is stopped first so that no thread publishes while Reports goes away. The
    // download manager is destroyed last, after the service that uses it.
    ~EndToEndTest() override
    {
        m_service->Stop();
        m_reports.reset();
        m_service.reset();
        common::network::http::HttpDownloadManager::Destroy(std::move(m_downloads));
    }

    static common::string::BasicStringRef Ref(const std::string& text)
    {
        return common::string::BasicStringRef(text.data(), text.size());
    }

    // Packages of type "map" go into the maps category; every other type goes into application.
    void Serve(const std::vector<ServedPackage>& packages)
    {
        test_support::ServeCatalogue(
            m_server, {{"application", "app", "Application"}, {"maps", "map", "Maps"}}, packages,
            [](const ServedPackage& package)
            { return std::string(package.type == "map" ? "maps" : "application"); });
    }

    // Each helper starts a task and returns the code of its done report, where 0 is success in
    // every assertion below.
    int32_t Synchronize()
    {
        m_service->StartSynchronization();
        return m_reports->NextCode(updaterlib::kTaskDoneSynchronization);
    }
    // Each pair is a package id and an operation: the tests use 4 to install and 2 to remove.
    int32_t Prepare(const std::vector<std::pair<int32_t, int32_t>>& choice)
    {
        m_service->PreparePackages(choice);
        return m_reports->NextCode(updaterlib::kTaskDonePrepare);
    }
    int32_t Process()
    {
        m_service->StartProcessPackages();
        return m_reports->NextCode(updaterlib::kTaskDoneProcess);
    }

    // Looks up the id in the work folder's database filled by synchronisation; exactly one row is
    // expected, otherwise -1 is returned.
    int32_t PackageId(const std::string& name, const std::string& version)
    {
        const auto rows = Query(m_work + "/packages", "SELECT id FROM rov_packages WHERE name = '" + name +
                                                          "' AND version = '" + version + "'");
        EXPECT_EQ(rows.size(), 1u) << name << " " << version;
        return rows.empty() ? -1 : std::stoi(rows[0][0]);
    }
    // The status of a package in the target's own database.
    std::string TargetStatus(const std::string& name, const std::string& version)
    {
        // Yields "none" when the package has no row; "4" is the status the tests read as
        // installed.
        const auto rows = Query(TargetFile("packages"), "SELECT status FROM rov_packages WHERE name = '" +
                                                            name + "' AND version = '" + version + "'");
        return rows.empty() ? "none" : rows[0][0];
    }
    std::string TargetFile(const std::string& relative) const { return m_target + "/" + relative; }
    void ExpectDatabaseMatchesTarget()
    {
        // An empty list means every package the target's database records agrees with the files
        // under the install folder.
        EXPECT_EQ(DatabaseMismatches(TargetFile("packages"), m_target), std::vector<std::string>{});
    }
    std::uint32_t DeviceAttributes(const std::string& relative)
    {
        // This cast only holds in device runs; it is called only under OnDevice.
        auto* factory = static_cast<RapiPackageTransactionFactory*>(m_factory.get());
        return factory->GetConnector()->GetFileAttributes("\\Storage Card\\Corvanta Tarvessa\\" + relative);
    }

    TempFolder m_temp;
    std::string m_work = m_temp.File("work");
    std::string m_target;
    velmarlib::core::Settings m_settings;
    FixedLanguage m_language;
    common::thread::ThreadManager m_pool;
    test_support::LoopbackHttpServer m_server;
    std::unique_ptr<SimulatedDeviceEnvironment> m_device;
    std::shared_ptr<WizardPackageTransactionFactory> m_factory;
    std::shared_ptr<common::network::http::HttpDownloadManager> m_downloads =
        common::network::http::HttpDownloadManager::Create();
    std::unique_ptr<UpdaterService> m_service;
    std::unique_ptr<Reports> m_reports;
};

TEST_P(EndToEndTest, InstallsUpgradesAndRemovesWithTheDatabaseInStep)
{
    // Three files, one of them below a config folder, so a removal must reach subfolders too.
    const ServedPackage app{"tarvessa",
                            "1.0",
                            "application",
                            {{"", "Tarvessa.exe", Pattern(150000, 1)},
                             {"", "cvars.bin", Pattern(3000, 2)},
                             {"config", "defaults.ini", "[Navigation]\nunits=metric\n"}}};
    const ServedPackage map1{"map-test", "1.0", "map", {{"maps", "x.bin", Pattern(1500000, 3)}}};
    Serve({app, map1});
    ASSERT_EQ(Synchronize(), 0);
    const int32_t appId = PackageId("tarvessa", "1.0");
    const int32_t map1Id = PackageId("map-test", "1.0");
    ASSERT_EQ(Prepare({{appId, 4}, {map1Id, 4}}), 0);
    ASSERT_EQ(Process(), 0);

    for (const ServedPackage* package : {&app, &map1})
    {
        for (const ServedFile& file : package->files)
        {
            // The path is built with '/' for both targets, because TargetFile joins under the host
            // folder.
            const std::string relative = file.folder.empty() ? file.name : file.folder + "/" + file.name;
            EXPECT_EQ(ReadFile(TargetFile(relative)), file.body) << relative;
        }
    }
    if (OnDevice())
    {
        // Installed files become read-only on the device, except the settings file cvars.bin.
        EXPECT_EQ(DeviceAttributes("Tarvessa.exe"), platform::rapi::FILE_ATTRIBUTE_READONLY);
        EXPECT_EQ(DeviceAttributes("maps\\x.bin"), platform::rapi::FILE_ATTRIBUTE_READONLY);
        EXPECT_EQ(DeviceAttributes("cvars.bin"), platform::rapi::FILE_ATTRIBUTE_NORMAL);
    }
    EXPECT_EQ(ReadFile(TargetFile("package.dat")), "package list");
    EXPECT_EQ(TargetStatus("tarvessa", "1.0"), "4");
    EXPECT_EQ(TargetStatus("map-test", "1.0"), "4");
    ExpectDatabaseMatchesTarget();
    // The copied bytes reached the service: the last install progress is complete.
    const auto [done, total] = m_reports->LastInstallProgress();
    uint64_t bytes = 0;
    for (const ServedPackage* package : {&app, &map1})
    {
        for (const ServedFile& file : package->files)
        {
            bytes += file.body.size();
        }
    }
    EXPECT_EQ(total, bytes);
    EXPECT_EQ(done, total);

    // An upgrade replaces the map's file and brings a new one.
    const ServedPackage map2{"map-test",
                             "2.0",
                             "map",
                             {{"maps", "x.bin", Pattern(1200000, 4)}, {"maps", "y.bin", Pattern(5000, 5)}}};
    // The application stays the same while the map moves to 2.0, so only the map's files change.
    Serve({app, map2});
    ASSERT_EQ(Synchronize(), 0);
    const int32_t map2Id = PackageId("map-test", "2.0");
    ASSERT_EQ(Prepare({{map2Id, 4}}), 0);
    ASSERT_EQ(Process(), 0);
    EXPECT_EQ(ReadFile(TargetFile("maps/x.bin")), map2.files[0].body);
    EXPECT_EQ(ReadFile(TargetFile("maps/y.bin")), map2.files[1].body);
    EXPECT_EQ(TargetStatus("map-test", "2.0"), "4");
    // Once the upgrade is done, the old version no longer counts as installed.
    EXPECT_NE(TargetStatus("map-test", "1.0"), "4");
    ExpectDatabaseMatchesTarget();

    // A removal waits for the process.
    ASSERT_EQ(Prepare({{appId, 2}}), 0);
    EXPECT_TRUE(Exists(TargetFile("Tarvessa.exe")));
    EXPECT_EQ(TargetStatus("tarvessa", "1.0"), "4");
    ASSERT_EQ(Process(), 0);
    EXPECT_FALSE(Exists(TargetFile("Tarvessa.exe")));
    EXPECT_FALSE(Exists(TargetFile("config/defaults.ini")));
    EXPECT_NE(TargetStatus("tarvessa", "1.0"), "4");
    EXPECT_EQ(TargetStatus("map-test", "2.0"), "4");
    ExpectDatabaseMatchesTarget();
}

TEST_P(EndToEndTest, CancelKeepsTheDatabaseTrueAndCanBeRedone)
{
    const ServedPackage first{"map-one", "1.0", "map", {{"maps", "one.bin", Pattern(4000000, 7)}}};
    const ServedPackage second{"map-two", "1.0", "map", {{"maps", "two.bin", Pattern(4000000, 8)}}};
    Serve({first, second});
    ASSERT_EQ(Synchronize(), 0);
    const std::vector<std::pair<int32_t, int32_t>> choice = {{PackageId("map-one", "1.0"), 4},
                                                             {PackageId("map-two", "1.0"), 4}};
    ASSERT_EQ(Prepare(choice), 0);

    // Cancel runs on the publishing thread at the first install progress; two 4000000-byte maps
    // make sure it lands before all copies finish.
    m_reports->OnFirstInstallProgress([this] { m_service->Cancel(); });
    // 22 is the process's code after the cancel.
    EXPECT_EQ(Process(), 22);
    EXPECT_NE(TargetStatus("map-two", "1.0"), "4");
    ExpectDatabaseMatchesTarget();

    // The same choice, prepared again, completes both maps with nothing left over from the
    // cancelled run.
    ASSERT_EQ(Prepare(choice), 0);
    ASSERT_EQ(Process(), 0);
    EXPECT_EQ(ReadFile(TargetFile("maps/one.bin")), first.files[0].body);
    EXPECT_EQ(ReadFile(TargetFile("maps/two.bin")), second.files[0].body);
    ExpectDatabaseMatchesTarget();
}

// The device's faults: it fills up, or the connection drops, in the middle of a copy.
using DeviceFaultTest = EndToEndTest;

TEST_P(DeviceFaultTest, CutCopyKeepsTheDatabaseTrueAndRerunWorks)
{
    // The 600000-byte file is larger than the 200000 bytes after which both switches strike, so
    // every fault hits mid-copy.
    const ServedPackage big{"map-big", "1.0", "map", {{"maps", "big.bin", Pattern(600000, 6)}}};
    Serve({big});
    ASSERT_EQ(Synchronize(), 0);
    const int32_t bigId = PackageId("map-big", "1.0");
    ASSERT_EQ(Prepare({{bigId, 4}}), 0);

    struct Fault
    {
        const char* name;
        const char* value;
        int32_t code;
    };
    // A full device is short of space (21); a lost one failed input or output (20).
    for (const Fault& fault : {Fault{"TARVESSA_DEVICE_FULL_AFTER_BYTES", "200000", 21},
                               Fault{"TARVESSA_DEVICE_DISCONNECT_AFTER_BYTES", "200000", 20}})
    {
        SCOPED_TRACE(fault.name);
        // The byte counts of the switches start with the connection.
        SimulatedDeviceEnvironment::SetSwitch(fault.name, fault.value);
        ASSERT_TRUE(m_factory->Connect());
        EXPECT_EQ(Process(), fault.code);
        // The database could not follow while the device was full or gone.
        EXPECT_TRUE(m_factory->IsTargetDatabaseStale());

        // The device is reconnected without switches; connecting brings the target's database back
        // in step with its files.
        SimulatedDeviceEnvironment::ClearSwitches();
        ASSERT_TRUE(m_factory->Connect());
        EXPECT_FALSE(m_factory->IsTargetDatabaseStale());
        // The cut copy leaves neither the file nor an installed record.
        EXPECT_FALSE(Exists(TargetFile("maps/big.bin")));
        EXPECT_NE(TargetStatus("map-big", "1.0"), "4");
        ExpectDatabaseMatchesTarget();
    }

    // The package prepared before the faults is processed again without a new Prepare.
    EXPECT_EQ(Process(), 0);
    EXPECT_EQ(ReadFile(TargetFile("maps/big.bin")), big.files[0].body);
    EXPECT_EQ(TargetStatus("map-big", "1.0"), "4");
    ExpectDatabaseMatchesTarget();
}

// A package file that cannot be downloaded is named in the report with its path below the install
// folder and the cause: the server's status, no connection, a transfer that stalled or broke off; a
// failure that is tried again announces the pause first, with the same cause. The real transport
// against a loopback server that fails on purpose.
class DownloadFailureTest : public EndToEndTest
{
protected:
    // A one-second low-speed time ends the stalled case quickly.
    static HttpTransferLimits ShortStall()
    {
        HttpTransferLimits limits = DefaultLimits();
        limits.lowSpeedTimeSeconds = 1;
        return limits;
    }
    DownloadFailureTest() : EndToEndTest(ShortStall()) {}
};

TEST_P(DownloadFailureTest, TheReportNamesTheFileAndTheCause)
{
    namespace http = common::network::http;
    // A bound loopback socket whose URL the refused case redirects to.
    const test_support::LoopbackSocket refusing;
    ASSERT_TRUE(refusing.IsBound());
    struct Case
    {
        const char* what;
        test_support::LoopbackHttpServer::Route route;
        int32_t status; // the file task's code: the HTTP status, or the transport's status
        int32_t detail;
        bool retried;
    };
    // The 503 case is the only one that announces no retry.
    const Case cases[] = {
        {"not found", {404, "no such file", "text/plain"}, 404, http::kDetailNone, true},
        {"server error", {503, "busy", "text/plain"}, 503, http::kDetailNone, false},
        {"refused",
         {302, "", "text/plain", test_support::LoopbackHttpServer::Fault::None, 0, refusing.Url("/gone.bin")},
         http::kStatusTransportFailed + 7,
         http::kDetailCannotConnect,
         true},
        {"stalled",
         {200, Pattern(20000, 9), "application/octet-stream",
          test_support::LoopbackHttpServer::Fault::StallBeforeHeaders},
         http::kStatusTransportFailed + 28,
         http::kDetailStalled,
         true},
        {"cut",
         {200, Pattern(20000, 9), "application/octet-stream",
          test_support::LoopbackHttpServer::Fault::CutMidBody, 5000},
         http::kStatusTransportFailed + 18,
         http::kDetailIncomplete,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case serves a package under its own name, so synchronisation sees a new package
        // each time.
        const ServedPackage map{
            std::string("map-") + c.what, "1.0", "map", {{"maps", "gone.bin", Pattern(20000, 9)}}};
        Serve({map});
        // The route replaces what the server answers for exactly this file's path.
        m_server.SetRoute(test_support::ServedFilePath(map, map.files[0]), c.route);
        ASSERT_EQ(Synchronize(), 0);
        // Drops retry notices from earlier cases, so only this case's retries are counted.
        m_reports->TakeRetries();
        // Prepare ends with code 6 in every case.
        EXPECT_EQ(Prepare({{PackageId(map.name, "1.0"), 4}}), 6);
        // Lets the stalled connection go, so it holds back neither the next case nor the teardown.
        m_server.ReleaseStalls();

        const updaterlib::FailedFile failed = m_reports->LastFailedFile();
        EXPECT_EQ(failed.path, "maps/gone.bin");
        // The error record is the download category paired with the case's HTTP or transport
        // status.
        EXPECT_EQ(failed.error, updaterlib::TaskError::Make(updaterlib::kTaskErrorDownload, c.status));
        EXPECT_EQ(failed.detail, c.detail);
        const std::vector<updaterlib::FailedFile> retries = m_reports->TakeRetries();
        // A retried failure announces its pause exactly once, with the same path, error and detail
        // as the final report.
        ASSERT_EQ(retries.size(), c.retried ? 1u : 0u);
        if (c.retried)
        {
            EXPECT_EQ(retries[0].path, "maps/gone.bin");
            EXPECT_EQ(retries[0].error, failed.error);
            EXPECT_EQ(retries[0].detail, c.detail);
        }
    }
}

std::string TargetName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "Device" : "Card";
}

// The end-to-end tests run on both targets. The fault tests run only on the device, whose
// simulator provides the switches. The download failures run only on the card, since downloading
// does not depend on the target.
INSTANTIATE_TEST_SUITE_P(Targets, EndToEndTest, ::testing::Values(true, false), TargetName);
INSTANTIATE_TEST_SUITE_P(Targets, DeviceFaultTest, ::testing::Values(true), TargetName);
INSTANTIATE_TEST_SUITE_P(Targets, DownloadFailureTest, ::testing::Values(false), TargetName);

} // namespace
} // namespace wiztasks_test
