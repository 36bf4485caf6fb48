// An upgrade of a package of many small files on the simulated device's storage card beside the
// fresh install of the same new version. 600 files of 2 to 40 KB in one folder are served from a
// loopback server and installed by the update service with the wizard's device factory (the road of
// the install page, without windows). Ours is the upgrade from version 1 to version 2: the old files
// are kept aside under names of the run while the new ones are copied in, then deleted. The baseline
// is a fresh install of version 2 onto an empty card. Rounds alternate the two (order swapped each round);
// after each round both cards must hold the same files with the same bytes.
//
// The measured time is the copy phase: from the first file's copy to the last one's, as the file
// tasks see it. Also printed: the set-aside and delete phases of the upgrade, and the copy of a fresh
// install into a folder that already holds 600 other read-only files beside the same fresh install
// into an empty one. The folder an upgrade copies into holds as many names (the old files kept
// aside), so this second pair tells what the folder's size costs from what the upgrade's own work
// costs. Each round of the first pair installs 1,800 files, of the second 1,800 too: the whole run
// takes a few minutes. No display is needed.
#include "../support/SameResult.h"
#include "reliability/ReliabilityRig.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"
#include "tools/rovenna_wizard/tasks/RapiPackageFileTask.h"
#include "tools/rovenna_wizard/tasks/RapiPackageTransactionFactory.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using reliability::RigOptions;
using reliability::ServiceRig;
using test_support::ServedFile;
using test_support::ServedPackage;

constexpr int kFileCount = 600;
constexpr const char* kFolder = "maps";

// The first begin and the last end of one kind of file step, on the steady clock.
class PhaseClock
{
public:
    void Add(std::chrono::steady_clock::time_point begin, std::chrono::steady_clock::time_point end)
    {
        std::lock_guard lock(m_mutex);
        m_first = std::min(m_first, begin);
        m_last = std::max(m_last, end);
    }
    double Seconds() const
    {
        return m_last < m_first ? 0 : std::chrono::duration<double>(m_last - m_first).count();
    }
    void Reset()
    {
        m_first = std::chrono::steady_clock::time_point::max();
        m_last = std::chrono::steady_clock::time_point::min();
    }

private:
    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_first = std::chrono::steady_clock::time_point::max();
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::time_point::min();
};

struct Phases
{
    PhaseClock setAside;
    PhaseClock copy;
    PhaseClock dropAside;

    void Reset()
    {
        setAside.Reset();
        copy.Reset();
        dropAside.Reset();
    }
};

template <typename Step> updaterlib::TaskError Timed(PhaseClock& clock, Step&& step)
{
    const auto begin = std::chrono::steady_clock::now();
    const updaterlib::TaskError result = step();
    clock.Add(begin, std::chrono::steady_clock::now());
    return result;
}

class TimedTask : public RapiPackageFileTask
{
public:
    TimedTask(Phases& phases, updaterlib::PackageTask* owner, const updaterlib::PackageFile& file,
              std::string workDir, std::string installPath, std::shared_ptr<RapiConnector> connector,
              std::shared_ptr<TargetChangeLog> changes)
        : RapiPackageFileTask(owner, file, std::move(workDir), std::move(installPath), std::move(connector),
                              std::move(changes)),
          m_phases(phases)
    {
    }

    updaterlib::TaskError InstallImpl() override
    {
        return Timed(m_phases.copy, [this] { return RapiPackageFileTask::InstallImpl(); });
    }
    updaterlib::TaskError SetAsideImpl() override
    {
        return Timed(m_phases.setAside, [this] { return RapiPackageFileTask::SetAsideImpl(); });
    }
    updaterlib::TaskError DropAsideImpl() override
    {
        return Timed(m_phases.dropAside, [this] { return RapiPackageFileTask::DropAsideImpl(); });
    }

private:
    Phases& m_phases;
};

class TimedFactory : public RapiPackageTransactionFactory
{
public:
    TimedFactory(Phases& phases, std::string workDir, std::string installPath)
        : RapiPackageTransactionFactory(std::move(workDir), std::move(installPath), nullptr), m_phases(phases)
    {
        SetConnectTimeout(10000);
    }

    std::unique_ptr<updaterlib::PackageFileTask>
    _CreatePackageFileTask(updaterlib::PackageTask* task, const updaterlib::PackageFile& file) override
    {
        return std::make_unique<TimedTask>(m_phases, task, file, m_workDir, GetInstallPath(), GetConnector(),
                                           m_changes);
    }

private:
    Phases& m_phases;
};

// The i-th file's name: of the package ("tile") or another one in the same folder ("other").
std::string FileName(const char* kind, int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%04d.dat", kind, i);
    return name;
}

ServedPackage MakePackage(const std::string& version, unsigned seed)
{
    ServedPackage package{"tiles", version, "map", {}};
    for (int i = 0; i < kFileCount; ++i)
    {
        const size_t size = 2048 + (static_cast<size_t>(i) * 7919) % 38000;
        package.files.push_back(
            {kFolder, FileName("tile", i), test_support::Pattern(size, seed + static_cast<unsigned>(i))});
    }
    return package;
}

// Serves both versions, each with its catalogue.
class Repository
{
public:
    Repository()
    {
        Serve(m_v1, "v1");
        Serve(m_v2, "v2");
    }
    std::string Catalogue(const std::string& version) const { return m_server.Url("/" + version + ".xml"); }

private:
    void Serve(const ServedPackage& package, const std::string& version)
    {
        for (const ServedFile& file : package.files)
            m_server.SetBody("/" + version + "/" + file.name, file.body);
        m_server.SetRoute(
            "/" + version + ".xml",
            {200,
             reliability::CatalogueXml({package}, [&](const ServedPackage&, const ServedFile& file)
                                       { return m_server.Url("/" + version + "/" + file.name); }),
             "text/xml"});
    }

    const ServedPackage m_v1 = MakePackage("1.0", 1000);
    const ServedPackage m_v2 = MakePackage("2.0", 5000);
    test_support::LoopbackHttpServer m_server;
};

Repository* g_repository = nullptr;

// Runs sync, prepare and process of the catalogue's packages onto the device below root; fails loudly
// when a step does not succeed.
void Install(const std::string& root, const char* version, Phases& phases)
{
    RigOptions options;
    options.root = root;
    options.device = true;
    options.catalogueUrl = g_repository->Catalogue(version);
    options.limits.connectTimeoutMs = 20000;
    ServiceRig rig(options);
    rig.SetFactoryMaker([&phases](const RigOptions&, const std::string& work, const std::string& installPath)
                        { return std::make_shared<TimedFactory>(phases, work, installPath); });
    if (!rig.Start())
        throw std::runtime_error("the service does not start over the simulated device");
    if (rig.Synchronize() != 0 || rig.Prepare(rig.InstallChoice()) != 0 || rig.Process() != 0)
        throw std::runtime_error(std::string("the install of version ") + version + " failed");
    rig.Stop();
}

std::string InstallFolder(const std::string& root)
{
    return root + "/device/Storage Card/Corvanta Tarvessa";
}

// Before a run: nothing left of the last one, and its written data on the disk.
void Clear(const std::string& root)
{
    fs::remove_all(root);
    fs::create_directories(root);
    ::sync();
}

struct Run
{
    std::string root;
    Phases phases{};
};

// 600 read-only files of other names in the folder the package goes to, written through the device.
void PlaceOtherFiles(const std::string& root)
{
    const std::string source = root + "/other.bin";
    tv::test::WriteFile(source, test_support::Pattern(4096, 7));
    if (!reliability::UseSimulatedDevice(root + "/device", "Storage Card=268435456"))
        throw std::runtime_error("the simulated device does not load");
    RapiConnector connector;
    connector.SetConnectTimeout(10000);
    if (!connector.Connect())
        throw std::runtime_error("the simulated device does not answer");
    for (int i = 0; i < kFileCount; ++i)
    {
        const std::string target =
            std::string(ServiceRig::kDeviceInstallPath) + "\\" + kFolder + "\\" + FileName("other", i);
        if (connector.CopyFileToDevice(source, target, nullptr, nullptr) != RapiConnector::kCopied)
            throw std::runtime_error("cannot place the other files");
    }
}

// The upgrade side: version 1 installed first (not measured), then the upgrade to version 2.
double Upgrade(Run& run)
{
    Clear(run.root);
    Phases first;
    Install(run.root, "v1", first);
    ::sync();
    run.phases.Reset();
    Install(run.root, "v2", run.phases);
    return run.phases.copy.Seconds();
}

double FreshInstall(Run& run, bool otherFiles)
{
    Clear(run.root);
    if (otherFiles)
        PlaceOtherFiles(run.root);
    ::sync();
    run.phases.Reset();
    Install(run.root, "v2", run.phases);
    return run.phases.copy.Seconds();
}

// Both installs hold the new version whole in the package's folder, and nothing else there but the
// files named in `others`.
void CheckSame(const Run& ours, const Run& baseline, const std::vector<std::string>& others = {})
{
    const std::string mine = InstallFolder(ours.root) + "/" + kFolder;
    const std::string theirs = InstallFolder(baseline.root) + "/" + kFolder;
    const size_t files = tv::bench::ExpectSameTree(mine, theirs, others);
    tv::bench::ExpectSame(files == kFileCount,
                          std::to_string(files) + " files installed, not " + std::to_string(kFileCount));
}

tv::bench::Interleaved g_copy;
tv::bench::Interleaved g_crowded;
std::vector<double> g_setAside;
std::vector<double> g_dropAside;

void BM_UpgradeCopy(benchmark::State& state)
{
    tv::test::TempFolder temp("device-upgrade");
    Run ours{temp.Path() + "/upgrade"};
    Run baseline{temp.Path() + "/fresh"};
    const auto upgrade = [&]
    {
        const double seconds = Upgrade(ours);
        g_setAside.push_back(ours.phases.setAside.Seconds());
        g_dropAside.push_back(ours.phases.dropAside.Seconds());
        return seconds;
    };
    const auto check = [&]
    {
        CheckSame(ours, baseline);
        tv::bench::ExpectSame(ours.phases.setAside.Seconds() > 0, "the upgrade kept no old file aside");
    };
    tv::bench::RunChecked(
        state, g_copy, upgrade, [&] { return FreshInstall(baseline, false); }, check);
    // The unrecorded first round is not a figure.
    g_setAside.erase(g_setAside.begin());
    g_dropAside.erase(g_dropAside.begin());
}

void BM_FreshCopyIntoCrowdedFolder(benchmark::State& state)
{
    tv::test::TempFolder temp("device-crowded");
    Run ours{temp.Path() + "/crowded"};
    Run baseline{temp.Path() + "/fresh"};
    std::vector<std::string> others;
    for (int i = 0; i < kFileCount; ++i)
        others.push_back(FileName("other", i));
    tv::bench::RunChecked(
        state, g_crowded, [&] { return FreshInstall(ours, true); },
        [&] { return FreshInstall(baseline, false); }, [&] { CheckSame(ours, baseline, others); });
}

BENCHMARK(BM_UpgradeCopy)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshCopyIntoCrowdedFolder)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void PrintPhase(const char* what, const std::vector<double>& seconds)
{
    if (!seconds.empty())
        std::printf("%s (%zu runs): min %.1f ms, median %.1f ms\n", what, seconds.size(),
                    tv::bench::Interleaved::Min(seconds) * 1e3,
                    tv::bench::Interleaved::Median(seconds) * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Repository repository;
    g_repository = &repository;
    const bool ran = tv::bench::RunBenchmarks();
    g_repository = nullptr;
    benchmark::Shutdown();
    if (!ran)
        return 1;
    g_copy.Print("copy phase of 600 small files: upgrade", "fresh install");
    PrintPhase("upgrade, keeping the old files aside", g_setAside);
    PrintPhase("upgrade, deleting the old files", g_dropAside);
    g_crowded.Print("copy phase of 600 small files: into a folder of 600 other files",
                    "into an empty folder");
    return 0;
}
