// The process step of an install, eight 128 MiB package files already downloaded and checked, onto a
// card folder (the wizard's file copy) and onto the simulated device (the 64 KiB chunk path of the
// device connection), each beside `cp` of the same files to a folder. Ours and cp run alternately,
// round by round, after one unrecorded round of each, so both read sources in the same page-cache
// state; before each run the data the previous one wrote goes to the disk (sync), so no run is
// slowed by another's write-back. The wizard's card copy flushes each file to its medium before it
// counts as installed, so cp onto the card is followed by sync -d of the files it wrote; the device
// path does not flush (the device's remote file calls have no flush), nor does cp beside it. After every round each installed file is compared byte for byte with cp's copy of it,
// and the benchmark fails when one differs. Prints the minimum and median of both and their ratio.
#include "../support/SameResult.h"
#include "libs/common/thread/ThreadManager.h"
#include "tools/rovenna_wizard/device/RapiTable.h"
#include "tools/rovenna_wizard/tasks/RapiPackageTransactionFactory.h"
#include "tools/rovenna_wizard/tasks/SDPackageTransactionFactory.h"
#include "tools/rovenna_wizard/tasks/WizardPackageFileTask.h"
#include "updaterlib/PackageTask.h"
#include "updaterlib/PackageTransaction.h"
#include "updaterlib/PackageTransactionHost.h"
#include "updaterlib/ServiceEvents.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace
{

constexpr int kFileCount = 8;
constexpr size_t kFileSize = size_t{128} << 20;
constexpr double kTotalMiB = kFileCount * 128.0;

// The service's part for file tasks run directly: the copies only report progress.
class BenchHost : public updaterlib::PackageTransactionHost
{
public:
    explicit BenchHost(std::string work) : m_work(std::move(work)) {}
    common::thread::Thread* GetServiceThread() override { return nullptr; }
    updaterlib::PackageDatabase* GetPackageDb() override { return nullptr; }
    common::network::http::HttpDownloadManager* GetDownloadManager() override { return nullptr; }
    std::string GetWorkFolder() const override { return m_work; }
    common::thread::ThreadManager* GetThreadManager() override { return nullptr; }
    void NotifyProgress(updaterlib::PackageTransaction*) override {}
    void PublishStepProgress(updaterlib::ProgressEvent* event) override { delete event; }

private:
    std::string m_work;
};

struct Setup
{
    std::string folder;
    std::string work;
    std::string card;
    std::string deviceRoot;
    std::string cpTarget;
    std::vector<std::string> downloads; // the checked downloads, "<name>~"
};

Setup* g_setup = nullptr;
tv::bench::Interleaved g_card;
tv::bench::Interleaved g_device;

void WriteFile(const std::string& path, uint64_t seed)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    std::vector<uint64_t> chunk((size_t{1} << 20) / sizeof(uint64_t));
    uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
    for (size_t written = 0; written < kFileSize; written += chunk.size() * sizeof(uint64_t))
    {
        for (uint64_t& word : chunk)
        {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            word = x;
        }
        const auto bytes = static_cast<ssize_t>(chunk.size() * sizeof(uint64_t));
        if (::write(fd, chunk.data(), static_cast<size_t>(bytes)) != bytes)
        {
            ::close(fd);
            throw std::runtime_error("cannot write " + path);
        }
    }
    ::close(fd);
}

Setup MakeSetup()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/wizinstall-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    Setup setup;
    setup.folder = pattern;
    setup.work = setup.folder + "/work";
    setup.card = setup.folder + "/card/Corvanta Tarvessa";
    setup.deviceRoot = setup.folder + "/device";
    setup.cpTarget = setup.folder + "/cp";
    for (const std::string& path : {setup.work + "/maps", setup.card, setup.deviceRoot, setup.cpTarget})
        std::filesystem::create_directories(path);
    for (int i = 0; i < kFileCount; ++i)
    {
        const std::string download = setup.work + "/maps/part" + std::to_string(i) + ".bin~";
        WriteFile(download, static_cast<uint64_t>(i));
        setup.downloads.push_back(download);
    }
    return setup;
}

// Empties a destination between rounds (outside the measured time).
void Clear(const std::string& folder)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
}

// The downloads are waiting again, as before an install (an install keeps them under their final name).
void RestoreDownloads()
{
    for (const std::string& download : g_setup->downloads)
    {
        const std::string installed = download.substr(0, download.size() - 1);
        if (std::filesystem::exists(installed))
            std::filesystem::rename(installed, download);
    }
}

void Run(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " failed");
}

// cp of the downloads into target; with flush, then sync -d of every file cp wrote.
void RunCp(const std::string& target, bool flush)
{
    std::vector<std::string> arguments = {"cp"};
    arguments.insert(arguments.end(), g_setup->downloads.begin(), g_setup->downloads.end());
    arguments.push_back(target);
    Run(arguments);
    if (!flush)
        return;
    std::vector<std::string> sync = {"sync", "-d"};
    for (const std::string& download : g_setup->downloads)
        sync.push_back(target + "/" + std::filesystem::path(download).filename().string());
    Run(sync);
}

// Installs every file through file tasks of the factory, as the install jobs of a process step do.
void Install(WizardPackageTransactionFactory& factory)
{
    BenchHost host(g_setup->work);
    updaterlib::PackageTransaction transaction(&host, updaterlib::PackageTransaction::kModeProcess);
    updaterlib::Package package("bench", "1", 3, false);
    package.operation = 4;
    updaterlib::PackageTask owner(package, &transaction);
    std::vector<std::unique_ptr<updaterlib::PackageFileTask>> tasks;
    for (int i = 0; i < kFileCount; ++i)
    {
        updaterlib::PackageFile file;
        file.targetDir = "maps";
        file.filePath = "part" + std::to_string(i) + ".bin";
        file.mode = updaterlib::kFileModeVerified;
        file.id = i;
        tasks.push_back(factory._CreatePackageFileTask(&owner, file));
    }
    for (const auto& task : tasks)
    {
        if (task->InstallImpl().IsError())
            throw std::runtime_error("the install of " + task->GetTaskName() + " failed");
    }
}

// Each file the install put below `installed` holds the bytes cp copied.
void CheckInstalled(const std::string& installed)
{
    for (int i = 0; i < kFileCount; ++i)
    {
        const std::string name = "part" + std::to_string(i) + ".bin";
        tv::bench::ExpectSameFile(installed + "/maps/" + name, g_setup->cpTarget + "/" + name + "~");
    }
}

// cp of the same files to a folder of the same file system, from the same sources; flushed to the
// disk when the side it is compared with flushes.
double TimedCp(bool flush)
{
    Clear(g_setup->cpTarget);
    RestoreDownloads();
    ::sync();
    return tv::bench::Interleaved::Time([flush] { RunCp(g_setup->cpTarget, flush); });
}

void BM_CardInstall(benchmark::State& state)
{
    SDPackageTransactionFactory factory(g_setup->work, g_setup->card);
    const auto ours = [&]
    {
        Clear(g_setup->card);
        RestoreDownloads();
        ::sync();
        return tv::bench::Interleaved::Time([&] { Install(factory); });
    };
    tv::bench::RunChecked(state, g_card, ours, [] { return TimedCp(true); },
                          [] { CheckInstalled(g_setup->card); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileCount * kFileSize));
}

void BM_DeviceInstall(benchmark::State& state)
{
    ::setenv("TARVESSA_DEVICE_ROOT", g_setup->deviceRoot.c_str(), 1);
    RapiTable::SetLibraryFolder(WIZARD_BENCH_LIBRARY_DIR);
    RapiPackageTransactionFactory factory(g_setup->work, "\\Corvanta Tarvessa", nullptr);
    factory.SetConnectTimeout(10000);
    if (!factory.Connect())
        throw std::runtime_error("the simulated device does not answer");
    const auto ours = [&]
    {
        Clear(g_setup->deviceRoot);
        RestoreDownloads();
        ::sync();
        return tv::bench::Interleaved::Time([&] { Install(factory); });
    };
    tv::bench::RunChecked(state, g_device, ours, [] { return TimedCp(false); },
                          [] { CheckInstalled(g_setup->deviceRoot + "/Corvanta Tarvessa"); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileCount * kFileSize));
}

BENCHMARK(BM_CardInstall)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceInstall)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    int result = 0;
    try
    {
        Setup setup = MakeSetup();
        g_setup = &setup;
        benchmark::RunSpecifiedBenchmarks();
        g_setup = nullptr;
        std::filesystem::remove_all(setup.folder);
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        result = 1;
    }
    benchmark::Shutdown();
    if (result == 0)
    {
        g_card.Print("card folder, 1 GiB", "cp + sync -d", "ms", 1e3, 1.2);
        g_device.Print("simulated device, 1 GiB", "cp", "ms", 1e3, 1.5);
    }
    return result;
}
