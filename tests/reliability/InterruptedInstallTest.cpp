#include "ReliabilityRig.h"
#include "ReliabilityTestSupport.h"

#include "support/LoopbackHttpServer.h"
#include "tools/rovenna_wizard/tasks/RapiPackageTransactionFactory.h"
#include "tools/rovenna_wizard/tasks/SDPackageTransactionFactory.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The install road in a child process (the driver program) that is killed at chosen points: in the
// middle of a file, after a file was copied but before it was recorded, between two files, and
// before and during the copy of the package database to the target; an upgrade is also killed while
// it downloads, while it removes the old version, while it copies the new one and while it copies
// the database. The next start finds sound databases that call nothing installed that is not on the
// target whole, and a rerun completes. The driver also runs with a full work folder and a full card.

namespace reliability
{
namespace
{

constexpr int kLineWaitMs = 120000;
// Room for the journal of a run of a few packages.
constexpr std::uint64_t kJournalRoom = 1024;

// A driver process with its marker pipe and, in lockstep, its answer pipe.
class Driver
{
public:
    Driver(const std::vector<std::string>& arguments, bool lockstep)
    {
        int markers[2];
        int answers[2] = {-1, -1};
        EXPECT_EQ(::pipe2(markers, O_CLOEXEC), 0);
        if (lockstep)
        {
            EXPECT_EQ(::pipe2(answers, O_CLOEXEC), 0);
        }
        std::vector<std::string> all = {RELIABILITY_DRIVER};
        all.insert(all.end(), arguments.begin(), arguments.end());
        all.insert(all.end(), {"--marker-fd", std::to_string(markers[1])});
        if (lockstep)
        {
            all.insert(all.end(), {"--ack-fd", std::to_string(answers[0])});
        }
        std::vector<char*> argv;
        for (std::string& argument : all)
        {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);

        m_pid = ::fork();
        if (m_pid == 0)
        {
            // Only calls that are safe between fork and exec.
            ::fcntl(markers[1], F_SETFD, 0);
            if (lockstep)
            {
                ::fcntl(answers[0], F_SETFD, 0);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(markers[1]);
        m_markers = markers[0];
        if (lockstep)
        {
            ::close(answers[0]);
            m_answers = answers[1];
        }
    }

    ~Driver()
    {
        if (m_pid > 0)
        {
            Kill();
        }
        ::close(m_markers);
        if (m_answers >= 0)
        {
            ::close(m_answers);
        }
    }

    // The next marker line; empty at the end of the output or after the (generous) wait.
    std::string Next()
    {
        for (;;)
        {
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos)
            {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            pollfd waiting{m_markers, POLLIN, 0};
            if (::poll(&waiting, 1, kLineWaitMs) <= 0)
            {
                return {};
            }
            char chunk[256];
            const ssize_t count = ::read(m_markers, chunk, sizeof chunk);
            if (count <= 0)
            {
                return {};
            }
            m_buffer.append(chunk, static_cast<size_t>(count));
        }
    }

    void Answer()
    {
        if (m_answers >= 0)
        {
            const char go = 'g';
            EXPECT_EQ(::write(m_answers, &go, 1), 1);
        }
    }

    // Answers every marker until `wanted` comes; false when the output ends first. Every marker seen
    // is collected.
    bool RunUntil(const std::string& wanted)
    {
        for (std::string line = Next(); !line.empty(); line = Next())
        {
            m_seen.push_back(line);
            if (line == wanted)
            {
                return true;
            }
            Answer();
        }
        return false;
    }

    void Kill()
    {
        // kill(-1) would end every process this user may signal.
        if (m_pid <= 0)
        {
            return;
        }
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    // The exit code once the driver has ended by itself.
    int Wait()
    {
        // A driver in lockstep waits for an answer after its last marker too: the closed pipe lets
        // it go.
        if (m_answers >= 0)
        {
            ::close(m_answers);
            m_answers = -1;
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::vector<std::string>& Seen() const { return m_seen; }
    bool Saw(const std::string& line) const
    {
        return std::find(m_seen.begin(), m_seen.end(), line) != m_seen.end();
    }

private:
    pid_t m_pid = -1;
    int m_markers = -1;
    int m_answers = -1;
    std::string m_buffer;
    std::vector<std::string> m_seen;
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
    {
        text += line + " | ";
    }
    return text;
}

class DrivenInstallTest : public ::testing::Test
{
protected:
    DrivenInstallTest() { m_server.SetBody("/f/app.bin", m_app.files[0].body); }

    // The packages' files are served under the prefix.
    void Serve(const std::vector<ServedPackage>& packages, const std::string& prefix = "/f/")
    {
        for (const ServedPackage& package : packages)
        {
            for (const ServedFile& file : package.files)
            {
                m_server.SetBody(prefix + file.name, file.body);
            }
        }
        m_server.SetRoute("/updates.xml",
                          {200,
                           CatalogueXml(packages, [&](const ServedPackage&, const ServedFile& file)
                                        { return m_server.Url(prefix + file.name); }),
                           "text/xml"});
    }

    std::vector<std::string> Arguments(bool device, const std::string& steps) const
    {
        return {"--root",   m_temp.Path(),
                "--target", device ? "device" : "card",
                "--url",    m_server.Url("/updates.xml"),
                "--steps",  steps};
    }

    std::string TargetFolder(bool device) const
    {
        return m_temp.Path() +
               (device ? "/device/Storage Card/Corvanta Tarvessa" : "/card/Corvanta Tarvessa");
    }

    // The target's database is sound and says what is on the target.
    void ExpectTargetTruthful(bool device)
    {
        EXPECT_EQ(test_support::TargetDisagreements(TargetFolder(device), device),
                  std::vector<std::string>{});
    }

    // The target holds exactly the packages' files, each whole, and its database calls exactly those
    // packages installed; no copy cut off midway is left behind.
    void ExpectInstalled(bool device, const std::vector<const ServedPackage*>& packages)
    {
        std::vector<std::vector<std::string>> installed;
        for (const ServedPackage* package : packages)
        {
            installed.push_back({package->name, package->version});
            for (const ServedFile& file : package->files)
            {
                const std::string relative = file.folder.empty() ? file.name : file.folder + "/" + file.name;
                EXPECT_TRUE(ReadBytes(TargetFolder(device) + "/" + relative) == file.body) << relative;
            }
        }
        EXPECT_EQ(Query(TargetFolder(device) + "/packages",
                        "SELECT name, version FROM rov_packages WHERE status = 4 ORDER BY name"),
                  installed);
        ExpectTargetTruthful(device);
        EXPECT_EQ(test_support::TargetLeftovers(TargetFolder(device)), std::vector<std::string>{});
    }

    TempFolder m_temp;
    test_support::LoopbackHttpServer m_server;
    const ServedPackage m_app{"app", "1.0", "application", {{"", "app.bin", Pattern(20000, 1)}}};
    const ServedPackage m_maps{
        "maps",
        "1.0",
        "map",
        {{"maps", "a.bin", Pattern(4u << 20, 2)}, {"maps", "b.bin", Pattern(600000, 3)}}};
};

// A point at which the install is killed.
struct KillPoint
{
    std::string name;
    bool device;
    // The marker at which the driver is killed.
    std::string marker;
    std::vector<std::string> extra;
    // How the run's journal on the target is damaged after the kill: "cut" at the end of a line, or
    // overwritten with "garbage"; empty: left as it is.
    std::string journal = {};
    // A file of the user's lies where this package file goes before the run.
    std::string usersFile = {};
};

class KillTest : public DrivenInstallTest, public ::testing::WithParamInterface<KillPoint>
{
};

TEST_P(KillTest, NextStartFindsTrueDatabases)
{
    const KillPoint& point = GetParam();
    const bool device = point.device;

    // A first install, so that the target holds a database and a package.
    Serve({m_app});
    {
        Driver first(Arguments(device, "sync,prepare,process"), false);
        EXPECT_TRUE(first.RunUntil("exit"));
        EXPECT_TRUE(first.Saw("process 0")) << Joined(first.Seen());
        EXPECT_EQ(first.Wait(), 0);
    }

    // The second install is killed at the point.
    Serve({m_app, m_maps});
    const std::string usersFile = TargetFolder(device) + "/" + point.usersFile;
    const std::string usersBytes = "the user's own copy of a map";
    if (!point.usersFile.empty())
    {
        std::filesystem::create_directories(std::filesystem::path(usersFile).parent_path());
        std::ofstream(usersFile, std::ios::binary) << usersBytes;
    }
    {
        std::vector<std::string> arguments = Arguments(device, "sync,prepare,process");
        arguments.insert(arguments.end(), point.extra.begin(), point.extra.end());
        Driver killed(arguments, true);
        ASSERT_TRUE(killed.RunUntil(point.marker)) << Joined(killed.Seen());
        killed.Kill();
    }
    const auto limited = std::find(point.extra.begin(), point.extra.end(), "--limit-file");
    if (point.name.find("MidFile") != std::string::npos && limited != point.extra.end())
    {
        // The kill came in the middle of the file indeed, which lies under a name of its own.
        const std::string file = *std::next(limited);
        EXPECT_FALSE(std::filesystem::exists(TargetFolder(device) + "/" + file));
        const std::vector<std::string> left = test_support::TargetLeftovers(TargetFolder(device));
        const auto partial =
            std::find_if(left.begin(), left.end(),
                         [&file](const std::string& name)
                         { return name.rfind(file + ".", 0) == 0 && name.ends_with("~part"); });
        ASSERT_NE(partial, left.end());
        const auto served =
            std::find_if(m_maps.files.begin(), m_maps.files.end(),
                         [&file](const ServedFile& f) { return f.folder + "/" + f.name == file; });
        ASSERT_NE(served, m_maps.files.end());
        EXPECT_LT(std::filesystem::file_size(TargetFolder(device) + "/" + *partial), served->body.size());
    }
    ExpectTargetTruthful(device);

    // The next start: the database the service opens is sound and truthful; then the rerun.
    Driver next(Arguments(device, "sync,prepare,process"), true);
    ASSERT_TRUE(next.RunUntil("ready")) << Joined(next.Seen());
    const std::string work = m_temp.Path() + "/work/packages";
    EXPECT_EQ(IntegrityCheck(work), "ok");
    EXPECT_EQ(InstalledButNotWhole(work, TargetFolder(device)), std::vector<std::string>{});
    // The user's file is back in its place; the installation that follows replaces it.
    if (!point.usersFile.empty())
    {
        EXPECT_EQ(ReadBytes(usersFile), usersBytes);
    }
    next.Answer();
    EXPECT_TRUE(next.RunUntil("exit"));
    EXPECT_TRUE(next.Saw("process 0")) << Joined(next.Seen());
    EXPECT_EQ(next.Wait(), 0);

    ExpectInstalled(device, {&m_app, &m_maps});
    EXPECT_EQ(
        FilesOutside(m_temp.Path(), {"work", "download", "config", "program", device ? "device" : "card"}),
        std::vector<std::string>{});
}

std::vector<KillPoint> KillPoints()
{
    std::vector<KillPoint> points;
    for (const bool device : {false, true})
    {
        const std::string on = device ? "OnDevice" : "OnCard";
        points.push_back(
            {"MidFile" + on, device, "limit", {"--limit-file", "maps/a.bin", "--limit-bytes", "1048576"}});
        points.push_back({"MidFileOverAFileOfTheUsers" + on,
                          device,
                          "limit",
                          {"--limit-file", "maps/b.bin", "--limit-bytes", "300000"},
                          "",
                          "maps/a.bin"});
        points.push_back({"FileCopiedNotRecorded" + on, device, "install-end maps/a.bin", {}});
        points.push_back({"BetweenFiles" + on, device, "install-begin maps/b.bin", {}});
        // The database goes to the target before the first file (it learns of the packages to come)
        // and after the last.
        points.push_back(
            {"MidFirstDatabaseCopy" + on, device, "limit", {"--limit-db", "8192", "--limit-db-copy", "1"}});
        points.push_back({"BeforeLastDatabaseCopy" + on, device, "db-copy-begin 2", {}});
        points.push_back(
            {"MidLastDatabaseCopy" + on, device, "limit", {"--limit-db", "8192", "--limit-db-copy", "2"}});
    }
    return points;
}

INSTANTIATE_TEST_SUITE_P(Points, KillTest, ::testing::ValuesIn(KillPoints()),
                         [](const ::testing::TestParamInfo<KillPoint>& info) { return info.param.name; });

// An upgrade of both packages, whose files keep their places: the old version is kept aside until the
// new one is in place.
class UpgradeTest : public DrivenInstallTest
{
protected:
    void InstallFirstVersion(bool device)
    {
        Serve({m_app, m_maps});
        Driver first(Arguments(device, "sync,prepare,process"), false);
        EXPECT_TRUE(first.RunUntil("exit"));
        EXPECT_TRUE(first.Saw("process 0")) << Joined(first.Seen());
        EXPECT_EQ(first.Wait(), 0);
        Serve({m_app2, m_maps2}, "/v2/");
    }

    const ServedPackage m_app2{"app", "2.0", "application", {{"", "app.bin", Pattern(30000, 11)}}};
    const ServedPackage m_maps2{
        "maps",
        "2.0",
        "map",
        {{"maps", "a.bin", Pattern(4u << 20, 12)}, {"maps", "b.bin", Pattern(700000, 13)}}};
};

class UpgradeKillTest : public UpgradeTest, public ::testing::WithParamInterface<KillPoint>
{
};

// The marker of the point at which the driver is killed while it downloads.
constexpr const char* kWhileDownloading = "downloading";

TEST_P(UpgradeKillTest, StaysTrueAndReruns)
{
    const KillPoint& point = GetParam();
    const bool device = point.device;
    InstallFirstVersion(device);
    std::vector<std::string> arguments = Arguments(device, "sync,prepare,process");
    arguments.insert(arguments.end(), point.extra.begin(), point.extra.end());
    if (point.marker == kWhileDownloading)
    {
        // The new map stalls halfway through its first file.
        test_support::LoopbackHttpServer::Route stalling;
        stalling.body = m_maps2.files[0].body;
        stalling.fault = test_support::LoopbackHttpServer::Fault::StallMidBody;
        stalling.faultOffset = 1u << 20;
        m_server.SetRoute("/v2/a.bin", stalling);
        Driver killed(arguments, false);
        ASSERT_TRUE(m_server.WaitForStalls(1));
        killed.Kill();
        m_server.ReleaseStalls();
        Serve({m_app2, m_maps2}, "/v2/");

        // A download cut off never costs the installed version.
        ExpectInstalled(device, {&m_app, &m_maps});
    }
    else
    {
        Driver killed(arguments, true);
        ASSERT_TRUE(killed.RunUntil(point.marker)) << Joined(killed.Seen());
        killed.Kill();
    }
    ExpectTargetTruthful(device);
    if (!point.journal.empty())
    {
        const std::string journal = TargetFolder(device) + "/packages-aside";
        const std::string text = ReadBytes(journal);
        ASSERT_FALSE(text.empty());
        std::ofstream(journal, std::ios::binary | std::ios::trunc)
            << (point.journal == "cut" ? text.substr(0, text.rfind('\n', text.size() - 2) + 1)
                                       : std::string("\x01\x02 this is no journal\n"));
    }

    // The next start alone gives each package back a whole, recorded version, old or new, and leaves
    // nothing of the killed run behind.
    {
        Driver start(Arguments(device, ""), false);
        EXPECT_TRUE(start.RunUntil("exit")) << Joined(start.Seen());
        EXPECT_EQ(start.Wait(), 0);
    }
    EXPECT_EQ(Query(TargetFolder(device) + "/packages",
                    "SELECT name FROM rov_packages WHERE status = 4 ORDER BY name"),
              (std::vector<std::vector<std::string>>{{"app"}, {"maps"}}));
    ExpectTargetTruthful(device);
    EXPECT_EQ(test_support::TargetLeftovers(TargetFolder(device)), std::vector<std::string>{});

    Driver next(Arguments(device, "sync,prepare,process"), false);
    EXPECT_TRUE(next.RunUntil("exit"));
    EXPECT_TRUE(next.Saw("process 0")) << Joined(next.Seen());
    EXPECT_EQ(next.Wait(), 0);
    ExpectInstalled(device, {&m_app2, &m_maps2});
    // The program was downloaded and checked before the kill at the latest: it is not fetched again.
    EXPECT_EQ(m_server.GetHitCount("/v2/app.bin"), 1u);
}

std::vector<KillPoint> UpgradeKillPoints()
{
    std::vector<KillPoint> points;
    for (const bool device : {false, true})
    {
        const std::string on = device ? "OnDevice" : "OnCard";
        points.push_back({"Download" + on, device, kWhileDownloading, {}});
        points.push_back({"Removal" + on, device, "uninstall-begin maps/b.bin", {}});
        points.push_back(
            {"MidFile" + on, device, "limit", {"--limit-file", "maps/a.bin", "--limit-bytes", "1048576"}});
        // The journal is damaged after the kill: the run's names still tell what is the wizard's.
        for (const char* damage : {"cut", "garbage"})
        {
            points.push_back(
                {std::string("MidFile") + (damage[0] == 'c' ? "CutJournal" : "GarbledJournal") + on,
                 device,
                 "limit",
                 {"--limit-file", "maps/a.bin", "--limit-bytes", "1048576"},
                 damage});
        }
        points.push_back(
            {"MidFirstDatabaseCopy" + on, device, "limit", {"--limit-db", "8192", "--limit-db-copy", "1"}});
        points.push_back(
            {"MidLastDatabaseCopy" + on, device, "limit", {"--limit-db", "8192", "--limit-db-copy", "2"}});
    }
    return points;
}

INSTANTIATE_TEST_SUITE_P(Points, UpgradeKillTest, ::testing::ValuesIn(UpgradeKillPoints()),
                         [](const ::testing::TestParamInfo<KillPoint>& info) { return info.param.name; });

class UpgradeFailureTest : public UpgradeTest, public ::testing::WithParamInterface<bool>
{
protected:
    ServiceRig& StartRig()
    {
        RigOptions options;
        options.root = m_temp.Path();
        options.device = GetParam();
        options.catalogueUrl = m_server.Url("/updates.xml");
        m_rig = std::make_unique<ServiceRig>(options);
        EXPECT_TRUE(m_rig->Start());
        EXPECT_EQ(m_rig->Synchronize(), 0);
        return *m_rig;
    }

    std::unique_ptr<ServiceRig> m_rig;
};

TEST_P(UpgradeFailureTest, FailedDownloadKeepsTheOldVersion)
{
    InstallFirstVersion(GetParam());
    m_server.SetRoute("/v2/b.bin", {404, "missing", "text/plain"});
    ServiceRig& rig = StartRig();
    EXPECT_EQ(rig.Prepare(rig.InstallChoice()), 6);
    // A process asked for now finds nothing to do.
    EXPECT_EQ(rig.Process(), 0);
    ExpectInstalled(GetParam(), {&m_app, &m_maps});
    EXPECT_EQ(Query(rig.WorkDatabase(),
                    "SELECT name, version FROM rov_packages WHERE operation <> 1 OR status IN "
                    "(2, 3)"),
              std::vector<std::vector<std::string>>{});
}

TEST_P(UpgradeFailureTest, DatabaseThatCannotReachTheTargetFails)
{
    const bool device = GetParam();
    InstallFirstVersion(device);
    ServiceRig& rig = StartRig();
    // The database's new copy cannot be written on the target: a folder holds its name.
    const std::string blocker = rig.TargetFolder() + "/packages.new";
    std::filesystem::create_directories(blocker);

    // An upgrade that cannot record its removals on the target removes nothing.
    ASSERT_EQ(rig.Prepare(rig.InstallChoice()), 0);
    EXPECT_EQ(rig.Process(), 20); // input or output failed
    ExpectInstalled(device, {&m_app, &m_maps});
    std::filesystem::remove_all(blocker);
    ASSERT_EQ(rig.Prepare(rig.InstallChoice()), 0);
    EXPECT_EQ(rig.Process(), 0);
    ExpectInstalled(device, {&m_app2, &m_maps2});

    // An install that cannot record the new package on the target installs nothing either.
    const ServedPackage extra{"extra", "1.0", "map", {{"maps", "extra.bin", Pattern(50000, 14)}}};
    Serve({m_app2, m_maps2, extra}, "/v2/");
    ASSERT_EQ(rig.Synchronize(), 0);
    std::filesystem::create_directories(blocker);
    ASSERT_EQ(rig.Prepare(rig.InstallChoice()), 0);
    EXPECT_EQ(rig.Process(), 20);
    ExpectInstalled(device, {&m_app2, &m_maps2});
    std::filesystem::remove_all(blocker);
}

// Once the run is on record on the target, a folder takes the name of the database's new copy: the
// database cannot follow the files at the end.
template <class Base> class BlockedAtTheEnd : public Base
{
public:
    using Base::Base;

    using TargetPoint = updaterlib::PackageTransactionFactory::TargetPoint;

    updaterlib::TaskError _OnTargetPoint(updaterlib::PackageTransaction& transaction,
                                         TargetPoint point) override
    {
        const updaterlib::TaskError error = Base::_OnTargetPoint(transaction, point);
        if (point == TargetPoint::BeforeChanges)
            std::filesystem::create_directories(blocker);
        return error;
    }

    std::string blocker;
};

// A new package whose every file is copied, but not the database at the end: a failure, and the
// target's database claims nothing of it while the run stays on record there. Once the target takes
// it, the database follows, and the run is settled.
TEST_P(UpgradeFailureTest, TheDatabaseFollowsFilesItCouldNotReachAtTheEnd)
{
    const bool device = GetParam();
    InstallFirstVersion(device);
    const ServedPackage extra{"extra", "1.0", "map", {{"maps", "extra.bin", Pattern(50000, 14)}}};
    Serve({m_app, m_maps, extra});
    RigOptions options;
    options.root = m_temp.Path();
    options.device = device;
    options.catalogueUrl = m_server.Url("/updates.xml");
    ServiceRig rig(options);
    const std::string blocker = rig.TargetFolder() + "/packages.new";
    rig.SetFactoryMaker(
        [&blocker](const RigOptions& rigOptions, const std::string& work,
                   const std::string& installPath) -> std::shared_ptr<WizardPackageTransactionFactory>
        {
            if (!rigOptions.device)
            {
                auto factory =
                    std::make_shared<BlockedAtTheEnd<SDPackageTransactionFactory>>(work, installPath);
                factory->blocker = blocker;
                return factory;
            }
            auto factory =
                std::make_shared<BlockedAtTheEnd<RapiPackageTransactionFactory>>(work, installPath, nullptr);
            factory->SetConnectTimeout(10000);
            factory->blocker = blocker;
            return factory;
        });
    ASSERT_TRUE(rig.Start());
    ASSERT_EQ(rig.Synchronize(), 0);
    ASSERT_EQ(rig.Prepare(rig.InstallChoice()), 0);
    EXPECT_EQ(rig.Process(), 20);
    EXPECT_TRUE(rig.Factory().IsTargetDatabaseStale());
    ExpectTargetTruthful(device);
    EXPECT_EQ(Query(rig.TargetDatabase(), "SELECT name FROM rov_packages WHERE status = 4 ORDER BY name"),
              (std::vector<std::vector<std::string>>{{"app"}, {"maps"}}));
    EXPECT_EQ(test_support::TargetLeftovers(TargetFolder(device)),
              std::vector<std::string>{"packages-aside"});

    std::filesystem::remove_all(blocker);
    EXPECT_TRUE(rig.Factory().CopyDBfromTmp());
    EXPECT_FALSE(rig.Factory().IsTargetDatabaseStale());
    ExpectInstalled(device, {&m_app, &extra, &m_maps});
}

INSTANTIATE_TEST_SUITE_P(Targets, UpgradeFailureTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Device" : "Card"; });

// The driver reports codes; a folder mounted for it vanishes with it, so it reports that folder's
// state itself.
std::string ReportOf(const Driver& driver, const std::string& name)
{
    const std::string prefix = "report " + name + " ";
    for (const std::string& line : driver.Seen())
    {
        if (line.compare(0, prefix.size(), prefix) == 0)
        {
            return line.substr(prefix.size());
        }
    }
    return "none";
}

TEST_F(DrivenInstallTest, FullWorkFolderEndsThePreparationAndClaimsNothing)
{
    Serve({m_app, m_maps});
    std::vector<std::string> arguments = Arguments(false, "sync,prepare,report,process,report");
    arguments.insert(arguments.end(), {"--tmpfs", "work=2m"});
    Driver driver(arguments, false);
    driver.RunUntil("exit");
    if (driver.Saw("no-tmpfs"))
    {
        GTEST_SKIP() << "no small file system can be mounted here";
    }
    EXPECT_TRUE(driver.Saw("sync 0")) << Joined(driver.Seen());
    // The download fills the folder: not enough free space, as for a folder that is full from the
    // start. The part that cannot be finished goes, which gives the database in the same folder its
    // room back: it stores the state, and the service takes the next request (with nothing prepared,
    // nothing to do).
    EXPECT_TRUE(driver.Saw("prepare 21")) << Joined(driver.Seen());
    EXPECT_TRUE(driver.Saw("process 0")) << Joined(driver.Seen());
    EXPECT_EQ(ReportOf(driver, "work-integrity"), "ok");
    EXPECT_EQ(ReportOf(driver, "work-not-whole"), "0");
    EXPECT_EQ(ReportOf(driver, "work-downloads"), "app.bin~") << Joined(driver.Seen());
    EXPECT_EQ(driver.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(TargetFolder(false) + "/maps/a.bin"));
    ExpectTargetTruthful(false);
}

TEST_F(DrivenInstallTest, FullCardEndsShortOfSpaceAndClaimsNothing)
{
    Serve({m_app, m_maps});
    std::vector<std::string> arguments = Arguments(false, "sync,prepare,process,report");
    arguments.insert(arguments.end(), {"--tmpfs", "card=3m"});
    Driver driver(arguments, false);
    driver.RunUntil("exit");
    if (driver.Saw("no-tmpfs"))
    {
        GTEST_SKIP() << "no small file system can be mounted here";
    }
    EXPECT_TRUE(driver.Saw("prepare 0")) << Joined(driver.Seen());
    EXPECT_TRUE(driver.Saw("process 21")) << Joined(driver.Seen()); // not enough free space
    EXPECT_EQ(ReportOf(driver, "work-integrity"), "ok");
    EXPECT_EQ(ReportOf(driver, "work-not-whole"), "0");
    EXPECT_EQ(driver.Wait(), 0);
}

// A device card with room for exactly the package files, the run's journal and the package database
// with its new copy beside it: the installation succeeds (the new copy takes the old one's place by a
// rename, not by a second copy), and the next start finds the database there and keeps it.
TEST_F(DrivenInstallTest, DeviceCardWithRoomForTheFilesAndTheDatabasesNewCopySucceeds)
{
    Serve({m_app, m_maps});
    const auto optionsIn = [&](const std::string& folder, const std::string& cards)
    {
        RigOptions options;
        options.root = m_temp.Path() + "/" + folder;
        std::filesystem::create_directories(options.root);
        options.device = true;
        options.catalogueUrl = m_server.Url("/updates.xml");
        options.cards = cards;
        return options;
    };
    // What the installation leaves on a card with room to spare, and the database's size.
    uint64_t needed = 0;
    uint64_t database = 0;
    {
        ServiceRig rig(optionsIn("roomy", "Storage Card=268435456"));
        ASSERT_TRUE(rig.Start());
        ASSERT_EQ(rig.Synchronize(), 0);
        ASSERT_EQ(rig.Prepare(rig.InstallChoice()), 0);
        ASSERT_EQ(rig.Process(), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(rig.TargetFolder()))
        {
            if (entry.is_regular_file())
                needed += entry.file_size();
        }
        database = std::filesystem::file_size(rig.TargetDatabase());
    }

    // The journal of the run lies on the card meanwhile: a few hundred bytes.
    ServiceRig rig(optionsIn("exact", "Storage Card=" + std::to_string(needed + database + kJournalRoom)));
    ASSERT_TRUE(rig.Start());
    ASSERT_EQ(rig.Synchronize(), 0);
    ASSERT_EQ(rig.Prepare(rig.InstallChoice()), 0);
    EXPECT_EQ(rig.Process(), 0);
    EXPECT_FALSE(rig.Factory().IsTargetDatabaseStale());
    EXPECT_FALSE(std::filesystem::exists(rig.TargetDatabase() + ".new"));
    EXPECT_EQ(IntegrityCheck(rig.TargetDatabase()), "ok");
    EXPECT_EQ(Query(rig.TargetDatabase(), "SELECT name, status FROM rov_packages ORDER BY name"),
              (std::vector<std::vector<std::string>>{{"app", "4"}, {"maps", "4"}}));

    // The next start: the device's database comes back as it is.
    const std::string onTarget = ReadBytes(rig.TargetDatabase());
    rig.Stop();
    ASSERT_TRUE(rig.Factory().Connect());
    EXPECT_TRUE(rig.Factory().CopyDBtoTmp());
    EXPECT_TRUE(ReadBytes(rig.TargetDatabase()) == onTarget);
    EXPECT_TRUE(ReadBytes(rig.WorkDatabase()) == onTarget);
}

// The simulated device's card is too small for the package: the install fails short of space, the
// target's database stays true, and with room on the card a rerun completes.
TEST_F(DrivenInstallTest, SmallDeviceCardIsShortOfSpaceAndARerunWithRoomCompletes)
{
    Serve({m_app, m_maps});
    RigOptions options;
    options.root = m_temp.Path();
    options.device = true;
    options.catalogueUrl = m_server.Url("/updates.xml");
    options.cards = "Storage Card=3000000";
    ServiceRig rig(options);
    ASSERT_TRUE(rig.Start());
    ASSERT_EQ(rig.Synchronize(), 0);
    ASSERT_EQ(rig.Prepare(rig.InstallChoice()), 0);
    EXPECT_EQ(rig.Process(), 21);
    EXPECT_EQ(InstalledButNotWhole(rig.WorkDatabase(), rig.TargetFolder()), std::vector<std::string>{});
    ExpectTargetTruthful(true);

    ::setenv("TARVESSA_DEVICE_CARDS", "Storage Card=268435456", 1);
    ASSERT_TRUE(rig.Factory().Connect());
    EXPECT_FALSE(rig.Factory().IsTargetDatabaseStale());
    ExpectTargetTruthful(true);
    EXPECT_EQ(rig.Process(), 0);
    EXPECT_EQ(ReadBytes(rig.TargetFolder() + "/maps/a.bin"), m_maps.files[0].body);
    EXPECT_EQ(Query(rig.TargetDatabase(), "SELECT name, status FROM rov_packages ORDER BY name"),
              (std::vector<std::vector<std::string>>{{"app", "4"}, {"maps", "4"}}));
    ExpectTargetTruthful(true);
}

} // namespace
} // namespace reliability
