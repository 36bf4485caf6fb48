/*
 * Runs whole package transactions against a loopback HTTP server and a TestHost that holds the
 * package database and the install folder. The fixture inserts package and file rows with raw SQL,
 * serves bodies under chosen paths, and each test drives a TransactionRun: Start, then wait for
 * the end, abort, or drop the run. Tests check the listener's result and error, server hit counts,
 * package states and file modes read back from the database, and the files on disk;
 * ExpectTruthfulFiles cross-checks every file row against the folder after a run.
 */
#include "TransactionTestSupport.h"

#include "libs/platform/Waitable.h"
#include "updaterlib/LocalPackageFileTask.h"
#include "updaterlib/PackageFileTask.h"
#include "updaterlib/StatusCodes.h"

#include <gtest/gtest.h>

namespace transactiontest
{
namespace
{

using test_support::LoopbackHttpServer;
using updaterlib::PackageTransaction;
using updaterlib::StatusCodeFromTaskError;

constexpr int32_t kPrepare = PackageTransaction::kModePrepare;
constexpr int32_t kProcess = PackageTransaction::kModeProcess;
// Long enough never to pass while a test waits.
constexpr int32_t kNeverMs = 600000;

// Rebuilds the bytes the server produces for a generated body, so the test can compute their
// digest; for example Generated(200000) matches a route with generatedSize 200000.
std::string Generated(uint64_t size)
{
    std::string bytes(size, '\0');
    for (uint64_t i = 0; i < size; ++i)
        bytes[i] = LoopbackHttpServer::GeneratedByte(i);
    return bytes;
}

LoopbackHttpServer::Route MakeRoute(int status, const std::string& body,
                                    LoopbackHttpServer::Fault fault = LoopbackHttpServer::Fault::None)
{
    LoopbackHttpServer::Route route;
    route.status = status;
    route.body = body;
    route.fault = fault;
    return route;
}

class TransactionTest : public ::testing::Test
{
protected:
    // Each package gets the name "pkg<id>", version '1' and type 3; only status, operation and
    // size vary.
    void AddPackage(int id, int status, int operation, uint64_t size)
    {
        m_host.Exec("INSERT INTO rov_packages (id, name, version, type, status, operation, size) VALUES (" +
                    std::to_string(id) + ", 'pkg" + std::to_string(id) + "', '1', 3, " +
                    std::to_string(status) + ", " + std::to_string(operation) + ", " + std::to_string(size) +
                    ")");
    }
    // Values are joined into the SQL text between quotes as given.
    void AddFile(int id, int package, const std::string& path, const std::string& dir, const std::string& md5,
                 const std::string& url, int mode)
    {
        m_host.Exec("INSERT INTO rov_package_files (id, pkgid, file_path, md5, target_dir, source_path, "
                    "mode) VALUES (" +
                    std::to_string(id) + ", " + std::to_string(package) + ", '" + path + "', '" + md5 +
                    "', '" + dir + "', '" + url + "', " + std::to_string(mode) + ")");
    }
    // Serves the body and registers the file for it.
    void AddServedFile(int id, int package, const std::string& path, const std::string& dir,
                       const std::string& body)
    {
        // The body is served under "/<path>" and the row gets its MD5 and URL with mode 1, so the
        // file starts as not present.
        m_server.SetBody("/" + path, body);
        AddFile(id, package, path, dir, Md5Hex(body), m_server.Url("/" + path), 1);
    }
    // Joins folder, optional directory and path: Final("maps", "a1.map~") is
    // "<folder>/maps/a1.map~", and Final("", "b1.voc") is "<folder>/b1.voc".
    std::string Final(const std::string& dir, const std::string& path) const
    {
        return m_host.Folder().Path() + "/" + (dir.empty() ? "" : dir + "/") + path;
    }
    // Every file row tells the truth: installed rows lie at their final place, checked ones wait
    // under "~", and rows that are not present have nothing on disk.
    void ExpectTruthfulFiles()
    {
        // group_concat returns all rows as one string "id:mode:dir:path|...", split below first on
        // '|' and then on ':'; a directory or path containing either character would be split
        // wrongly.
        const std::string sql =
            "SELECT group_concat(id || ':' || mode || ':' || target_dir || ':' || file_path, '|') "
            "FROM rov_package_files";
        std::stringstream rows(m_host.Value(sql));
        std::string row;
        while (std::getline(rows, row, '|'))
        {
            SCOPED_TRACE(row);
            std::stringstream fields(row);
            std::string id, mode, dir, path;
            std::getline(fields, id, ':');
            std::getline(fields, mode, ':');
            std::getline(fields, dir, ':');
            std::getline(fields, path, ':');
            const std::string final = Final(dir, path);
            if (mode == "5")
            {
                EXPECT_TRUE(FileExists(final) && !FileExists(final + "~"));
            }
            else if (mode == "4")
            {
                EXPECT_TRUE(FileExists(final + "~") && !FileExists(final));
            }
            else if (mode == "1")
            {
                // For mode 1 only the absence of a "~" copy is checked; a final file is not looked
                // at.
                EXPECT_FALSE(FileExists(final + "~"));
            }
        }
    }

    LoopbackHttpServer m_server;
    TestHost m_host;
    updaterlib::PackageTransactionFactory m_factory;
};

TEST_F(TransactionTest, PreparesThenInstallsSeveralPackagesIntoTheFolder)
{
    const std::string a1 = "first file of the map package";
    // Much larger than the other files, so its download and check take many steps.
    const std::string a2 = Generated(3 * 65535 + 100);
    const std::string b1 = "voice";
    // Each package's size is the sum of its files' sizes.
    AddPackage(1, 1, 4, a1.size() + a2.size());
    AddPackage(2, 1, 4, b1.size());
    AddServedFile(10, 1, "a1.map", "maps", a1);
    AddServedFile(11, 1, "a2.idx", "maps/index", a2);
    AddServedFile(20, 2, "b1.voc", "", b1);

    {
        TransactionRun run(m_host, m_factory, kPrepare, m_host.Load({1, 2}), kNeverMs);
        ASSERT_NE(run.get(), nullptr);
        run.Start();
        ASSERT_TRUE(run.WaitForEnd());
        EXPECT_EQ(run.Listener().Result(), PackageTransaction::kResultSuccess);
        EXPECT_EQ(run.Listener().Error(), updaterlib::TaskError::Success());
    }
    EXPECT_EQ(ReadFile(Final("maps", "a1.map~")), a1);
    EXPECT_EQ(ReadFile(Final("maps/index", "a2.idx~")), a2);
    EXPECT_EQ(ReadFile(Final("", "b1.voc~")), b1);
    // After preparation each package is in state 3/4, each file in mode 4, and the bytes wait
    // under "~".
    EXPECT_EQ(m_host.PackageState(1), "3/4");
    EXPECT_EQ(m_host.PackageState(2), "3/4");
    for (int file : {10, 11, 20})
        EXPECT_EQ(m_host.FileMode(file), "4");
    ExpectTruthfulFiles();

    // The preparation's progress runs up to twice the total size, the last report complete.
    const std::vector<ProgressRecord> progress = m_host.Progress();
    ASSERT_FALSE(progress.empty());
    const uint64_t total = a1.size() + a2.size() + b1.size();
    for (const ProgressRecord& record : progress)
    {
        // Progress counts every byte twice, once downloaded and once checked, so the total is
        // 2*(a1+a2+b1).
        EXPECT_EQ(record.third, 2 * total);
        EXPECT_LE(record.first, record.third);
    }
    EXPECT_EQ(progress.back().kind, updaterlib::kProgressCheck);
    EXPECT_EQ(progress.back().first, 2 * total);

    {
        // The second run reloads the packages from the database, so it sees the state that
        // preparation stored.
        TransactionRun run(m_host, m_factory, kProcess, m_host.Load({1, 2}), kNeverMs);
        run.Start();
        ASSERT_TRUE(run.WaitForEnd());
        EXPECT_EQ(run.Listener().Result(), PackageTransaction::kResultSuccess);
    }
    EXPECT_EQ(ReadFile(Final("maps", "a1.map")), a1);
    EXPECT_EQ(ReadFile(Final("maps/index", "a2.idx")), a2);
    EXPECT_EQ(ReadFile(Final("", "b1.voc")), b1);
    EXPECT_EQ(m_host.PackageState(1), "4/1");
    EXPECT_EQ(m_host.PackageState(2), "4/1");
    for (int file : {10, 11, 20})
        EXPECT_EQ(m_host.FileMode(file), "5");
    ExpectTruthfulFiles();
    // Installing fetched nothing more; progress counted the three files.
    EXPECT_EQ(m_server.GetHitCount("/a2.idx"), 1u);
    ASSERT_FALSE(m_host.InstallProgress().empty());
    // Install progress counts files: three files across the two packages.
    EXPECT_EQ(m_host.InstallProgress().back(), 3u);
}

TEST_F(TransactionTest, FailedFilesAreRetriedAsTheirFailureAsks)
{
    struct Case
    {
        const char* name;
        LoopbackHttpServer::Route route;
        const char* md5;      // null: the body's digest
        const char* filePath; // null: "f.bin"
        bool noUrl;
        int32_t retryBaseMs;
        size_t hits;
        int32_t category;
        int32_t code;
        int32_t statusCode;
    };
    const std::string body = "the package file's bytes";
    // hits is the number of server requests: 2 means one retry, while the 503 case is never
    // retried and the cases without a URL or with an escaping path never reach the server. A
    // failed digest check gives category 3 with code 1027 whatever the cause.
    const Case cases[] = {
        {"wrong body", MakeRoute(200, body, LoopbackHttpServer::Fault::WrongBody), nullptr, nullptr, false, 1,
         2, 3, 1027, 19},
        {"malformed digest", MakeRoute(200, body), "ABC", nullptr, false, 1, 2, 3, 1027, 19},
        {"not found", MakeRoute(404, "missing"), nullptr, nullptr, false, 1, 2, 1, 404, 6},
        // A 416 is retried at once, never after the (here endless) pause.
        {"range not satisfiable", MakeRoute(416, ""), nullptr, nullptr, false, kNeverMs, 2, 1, 416, 6},
        {"server error", MakeRoute(503, "busy"), nullptr, nullptr, false, 1, 1, 1, 503, 6},
        {"no url", MakeRoute(200, body), nullptr, nullptr, true, 1, 0, 2, 0, 6},
        {"path leaves the folder", MakeRoute(200, body), nullptr, "../escape.bin", false, 1, 0, 4, 123, 20},
    };
    // Each case uses its own id for package, file and route, all in one database and one server.
    int id = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string urlPath = "/case" + std::to_string(id);
        m_server.SetRoute(urlPath, c.route);
        AddPackage(id, 1, 4, body.size());
        AddFile(id, id, c.filePath != nullptr ? c.filePath : "f" + std::to_string(id) + ".bin", "",
                c.md5 != nullptr ? c.md5 : Md5Hex(body), c.noUrl ? "" : m_server.Url(urlPath), 1);
        // Captures warnings from the two logging channels while the run lasts.
        threadtest::CaptureSink log("PackageTask;PackageTransaction", common::debug::LevelWarning);
        {
            TransactionRun run(m_host, m_factory, kPrepare, m_host.Load({id}), c.retryBaseMs);
            run.Start();
            ASSERT_TRUE(run.WaitForEnd());
            EXPECT_EQ(run.Listener().Result(), PackageTransaction::kResultTaskFailed);
            EXPECT_EQ(run.Listener().Error().category, c.category);
            EXPECT_EQ(run.Listener().Error().code, c.code);
            EXPECT_EQ(StatusCodeFromTaskError(run.Listener().Error()), c.statusCode);
            // The listener hears of the end exactly once, retries included.
            EXPECT_EQ(run.Listener().Count(), 1);
        }
        EXPECT_EQ(m_server.GetHitCount(urlPath), c.hits);
        // The "will be retried" warning appears only when a second request was made; the final "no
        // retry." warning appears in every case.
        EXPECT_EQ(log.Has(common::debug::LevelWarning, "but will be retried"), c.hits > 1);
        EXPECT_TRUE(log.Has(common::debug::LevelWarning, "no retry."));
        // A failed preparation leaves the package in state 2/4.
        EXPECT_EQ(m_host.PackageState(id), "2/4");
        // The escaping path wrote nothing outside the folder.
        EXPECT_FALSE(FileExists(m_host.Folder().Path() + "/../escape.bin~"));
        if (c.category == 3)
        {
            // A file that failed its check is deleted and recorded as not present.
            EXPECT_EQ(m_host.FileMode(id), "1");
            EXPECT_FALSE(FileExists(Final("", "f" + std::to_string(id) + ".bin~")));
        }
        ++id;
    }
}

TEST_F(TransactionTest, AbortDuringADownloadEndsCancelledWithATruthfulDatabase)
{
    // The server stops sending after 70000 of the 200000 bytes and holds the connection until
    // ReleaseStalls.
    LoopbackHttpServer::Route stalling;
    stalling.generatedSize = 200000;
    stalling.fault = LoopbackHttpServer::Fault::StallMidBody;
    stalling.faultOffset = 70000;
    m_server.SetRoute("/big", stalling);
    AddPackage(1, 1, 4, 200000);
    AddFile(1, 1, "big.bin", "data", Md5Hex(Generated(200000)), m_server.Url("/big"), 1);

    TransactionRun run(m_host, m_factory, kPrepare, m_host.Load({1}), kNeverMs);
    run.Start();
    ASSERT_TRUE(m_server.WaitForStalls(1));
    // Abort is requested while the download is stalled; the stall is released afterwards so the
    // server side can finish.
    EXPECT_TRUE(run.Abort());
    m_server.ReleaseStalls();
    ASSERT_TRUE(run.WaitForEnd());
    EXPECT_EQ(run.Listener().Result(), PackageTransaction::kResultAborted);
    EXPECT_EQ(StatusCodeFromTaskError(run.Listener().Error()), updaterlib::kStatusCancelled);
    // The cancelled preparation puts the package back to 1/1, marks the file not present and
    // deletes its partial "~" copy.
    EXPECT_EQ(m_host.PackageState(1), "1/1");
    EXPECT_EQ(m_host.FileMode(1), "1");
    EXPECT_FALSE(FileExists(Final("data", "big.bin~")));
    // A second abort after the end does nothing.
    EXPECT_FALSE(run.Abort());
    EXPECT_EQ(run.Listener().Count(), 1);
}

TEST_F(TransactionTest, DeletingARunningTransactionDropsItsDownload)
{
    LoopbackHttpServer::Route stalling;
    stalling.generatedSize = 100000;
    stalling.fault = LoopbackHttpServer::Fault::StallMidBody;
    stalling.faultOffset = 1000;
    m_server.SetRoute("/slow", stalling);
    AddPackage(1, 1, 4, 100000);
    // The digest is left empty; this download is never meant to finish.
    AddFile(1, 1, "slow.bin", "", "", m_server.Url("/slow"), 1);
    {
        TransactionRun run(m_host, m_factory, kPrepare, m_host.Load({1}), kNeverMs);
        run.Start();
        ASSERT_TRUE(m_server.WaitForStalls(1));
    }
    m_server.ReleaseStalls();
    // The service goes on with the next transaction; the dropped download reports to nobody.
    m_server.SetBody("/next", "next");
    AddPackage(2, 1, 4, 4);
    AddFile(2, 2, "next.bin", "", Md5Hex("next"), m_server.Url("/next"), 1);
    // A fresh transaction after the dropped one must still complete on the same service.
    TransactionRun next(m_host, m_factory, kPrepare, m_host.Load({2}), kNeverMs);
    next.Start();
    ASSERT_TRUE(next.WaitForEnd());
    EXPECT_EQ(next.Listener().Result(), PackageTransaction::kResultSuccess);
    EXPECT_EQ(ReadFile(Final("", "next.bin~")), "next");
}

TEST_F(TransactionTest, AbortDuringARetryPauseStopsTheTimerAndEndsAtOnce)
{
    m_server.SetRoute("/gone", MakeRoute(404, "no"));
    AddPackage(1, 1, 4, 10);
    AddFile(1, 1, "gone.bin", "", "", m_server.Url("/gone"), 1);

    // A 404 schedules a retry after the endless pause.
    TransactionRun run(m_host, m_factory, kPrepare, m_host.Load({1}), kNeverMs);
    run.Start();
    // Waits until the retry is actually pending before aborting.
    ASSERT_TRUE(threadtest::WaitUntil([&] { return run.PendingRetries() == 1; }));
    run.Abort();
    ASSERT_TRUE(run.WaitForEnd());
    EXPECT_EQ(run.Listener().Result(), PackageTransaction::kResultAborted);
    EXPECT_EQ(run.Listener().Error(), updaterlib::TaskError::Cancelled());
    // Abort cancels the pending retry instead of waiting for it, so the server saw only the first
    // request.
    EXPECT_EQ(run.PendingRetries(), 0u);
    EXPECT_EQ(m_server.GetHitCount("/gone"), 1u);
    EXPECT_EQ(m_host.PackageState(1), "1/1");
    EXPECT_EQ(m_host.FileMode(1), "1");
    EXPECT_FALSE(FileExists(Final("", "gone.bin~")));
}

// A local file task whose install waits at a gate, so that a test can abort in the middle.
class GatedFileTask : public updaterlib::LocalPackageFileTask
{
public:
    GatedFileTask(updaterlib::PackageTask* owner, const updaterlib::PackageFile& file,
                  platform::WaitableEvent* entered, platform::WaitableEvent* release)
        : LocalPackageFileTask(owner, file), m_entered(entered), m_release(release)
    {
    }
    // Signals that the install has begun, then waits for the release for at most kPatienceMs; the
    // wait's result is ignored, so the install goes on even if the test never releases it.
    updaterlib::TaskError InstallImpl() override
    {
        m_entered->Set();
        m_release->Wait(static_cast<int32_t>(threadtest::kPatienceMs));
        return LocalPackageFileTask::InstallImpl();
    }

private:
    platform::WaitableEvent* m_entered;
    platform::WaitableEvent* m_release;
};

// Gates only the file whose path matches; every other file task comes from the base factory.
class GatedFactory : public updaterlib::PackageTransactionFactory
{
public:
    explicit GatedFactory(std::string gatedPath) : m_gatedPath(std::move(gatedPath)) {}
    std::unique_ptr<updaterlib::PackageFileTask>
    _CreatePackageFileTask(updaterlib::PackageTask* task, const updaterlib::PackageFile& file) override
    {
        if (file.filePath == m_gatedPath)
            return std::make_unique<GatedFileTask>(task, file, &entered, &release);
        return PackageTransactionFactory::_CreatePackageFileTask(task, file);
    }
    // Public so the test can wait on entered and set release.
    platform::WaitableEvent entered{true};
    platform::WaitableEvent release{true};

private:
    std::string m_gatedPath;
};

TEST_F(TransactionTest, AbortWhileInstallingKeepsFinishedPackagesAndTheirStatus)
{
    // Two prepared packages: their checked files wait under "~".
    AddPackage(1, 3, 4, 2);
    AddPackage(2, 3, 4, 4);
    const struct
    {
        int id, package;
        const char* path;
    } files[] = {{1, 1, "x1"}, {2, 2, "y1"}, {3, 2, "y2"}};
    for (const auto& file : files)
    {
        AddFile(file.id, file.package, file.path, "", "", "http://127.0.0.1:1/unused", 4);
        // Writes each file's path as the content of its "~" copy.
        std::ofstream(Final("", std::string(file.path) + "~")) << file.path;
    }
    GatedFactory factory("y1");
    TransactionRun run(m_host, factory, kProcess, m_host.Load({1, 2}), kNeverMs);
    run.Start();
    // The abort below is requested while y1's install is held at the gate.
    ASSERT_TRUE(factory.entered.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));
    EXPECT_TRUE(run.Abort());
    // Releasing lets the gated install run to completion after the abort.
    factory.release.Set();
    ASSERT_TRUE(run.WaitForEnd());
    EXPECT_EQ(run.Listener().Result(), PackageTransaction::kResultAborted);
    EXPECT_EQ(run.Listener().Error().category, updaterlib::kTaskErrorCancelled);

    // The finished package stays installed; the interrupted one is prepared again: the file that the
    // running job still installed is taken back to its checked download, and its other file is still
    // checked.
    EXPECT_EQ(m_host.PackageState(1), "4/1");
    // Package 1 finished before the abort and stays 4/1; package 2 goes to 3/1, its y1 taken back
    // from the final name to the "~" copy and mode 4.
    EXPECT_EQ(m_host.PackageState(2), "3/1");
    EXPECT_EQ(m_host.FileMode(1), "5");
    EXPECT_EQ(m_host.FileMode(2), "4");
    EXPECT_EQ(m_host.FileMode(3), "4");
    EXPECT_FALSE(FileExists(Final("", "y1")));
    EXPECT_TRUE(FileExists(Final("", "y1~")));
    ExpectTruthfulFiles();
}

TEST_F(TransactionTest, RemovesInstalledPackages)
{
    AddPackage(1, 4, 2, 3);
    // The second row is in mode 1 and has no file on disk; removal must not fail on it.
    AddFile(1, 1, "old.map", "maps", "", "", 5);
    AddFile(2, 1, "never.map", "maps", "", "", 1);
    // Final("maps", "") is "<folder>/maps/", so the directory exists before the file is written.
    std::filesystem::create_directories(Final("maps", ""));
    std::ofstream(Final("maps", "old.map")) << "old";

    TransactionRun run(m_host, m_factory, kProcess, m_host.Load({1}), kNeverMs);
    run.Start();
    ASSERT_TRUE(run.WaitForEnd());
    EXPECT_EQ(run.Listener().Result(), PackageTransaction::kResultSuccess);
    EXPECT_FALSE(FileExists(Final("maps", "old.map")));
    // After removal the package is 1/1 and its installed file is marked not present.
    EXPECT_EQ(m_host.PackageState(1), "1/1");
    EXPECT_EQ(m_host.FileMode(1), "1");
    ASSERT_FALSE(m_host.InstallProgress().empty());
    // The last install progress report is 1.
    EXPECT_EQ(m_host.InstallProgress().back(), 1u);
}

TEST_F(TransactionTest, NothingToRunPublishesNothing)
{
    // A prepared package is skipped by a preparation; a transaction without tasks does not start.
    AddPackage(1, 3, 4, 1);
    AddFile(1, 1, "ready", "", "", m_server.Url("/ready"), 4);
    {
        // The package is already prepared, so preparation has no task for it and the server is
        // never asked.
        TransactionRun run(m_host, m_factory, kPrepare, m_host.Load({1}), kNeverMs);
        run.Start();
        ASSERT_TRUE(run.WaitForEnd());
        EXPECT_EQ(run.Listener().Result(), PackageTransaction::kResultSuccess);
        EXPECT_EQ(m_server.GetHitCount("/ready"), 0u);
    }
    TransactionRun empty(m_host, m_factory, kPrepare, {}, kNeverMs);
    // With no packages there is nothing to run, so Start returns false.
    EXPECT_FALSE(empty.Start());
    // Running an empty function on the service thread lets anything queued before it go first, so
    // a stray end notice would show up in Count.
    m_host.RunOn([] {});
    EXPECT_EQ(empty.Listener().Count(), 0);
}

} // namespace
} // namespace transactiontest
