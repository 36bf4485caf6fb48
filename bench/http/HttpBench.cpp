// Downloads a large generated file from a loopback server through the download manager and the
// libcurl transport into a file, and the same URL with the curl command-line tool, in the same run.
// Prints the ratio of the wall times and the peak memory of each way.
//
// TV_BENCH_HTTP_MIB sets the file size in MiB (1024 by default).

#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/network/http/HttpDownloadManager.h"
#include "libs/common/network/http/HttpEvent.h"
#include "libs/common/network/http/HttpRequest.h"
#include "support/LoopbackHttpServer.h"
#include "tools/rovenna_wizard/http/HttpFactoryWizard.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

extern char** environ;

namespace
{

using common::network::http::HttpDownloadManager;
using common::network::http::HttpEvent;

uint64_t FileSize()
{
    const char* mib = std::getenv("TV_BENCH_HTTP_MIB");
    return (mib != nullptr ? std::strtoull(mib, nullptr, 10) : 1024) * 1024 * 1024;
}

struct Shared
{
    test_support::LoopbackHttpServer server;
    std::string folder;
    std::string url;
    double bestTransport = 0;
    double bestCurl = 0;
    long peakTransportKiB = 0;
    long peakCurlKiB = 0;
    long baseKiB = 0;

    Shared()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "tv-bench-http-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr)
            std::abort();
        folder = templ;
        test_support::LoopbackHttpServer::Route route;
        route.generatedSize = FileSize();
        server.SetRoute("/big", route);
        url = server.Url("/big");
    }
    ~Shared()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Shared& State()
{
    static Shared shared;
    return shared;
}

long StatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
    }
    return -1;
}

// Resets the process's peak resident size to its current size.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void Record(double& best, double seconds)
{
    best = best == 0 ? seconds : std::min(best, seconds);
}

class EndListener : public common::eventloop::ListenerBase
{
public:
    void OnFinished(HttpEvent* event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status = event->GetStatus();
        m_changed.notify_all();
    }
    int Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_status != 0; });
        return m_status;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_status = 0;
};

void BM_DownloadManager(benchmark::State& state)
{
    Shared& shared = State();
    const std::string path = shared.folder + "/transport.bin";
    for (auto _ : state)
    {
        shared.baseKiB = StatusKiB("VmRSS:");
        ResetPeak();
        const auto start = std::chrono::steady_clock::now();
        {
            std::shared_ptr<HttpDownloadManager> manager = HttpDownloadManager::Create();
            manager->SetHttpFactory(std::make_unique<HttpFactoryWizard>());
            EndListener listener;
            manager->GetFinishedSignal().Connect(&listener, &EndListener::OnFinished);
            auto file = std::make_shared<std::ofstream>(path, std::ios::binary | std::ios::trunc);
            auto request = manager->CreateRequest(file);
            request->SetUrl(shared.url.c_str());
            manager->AddTask(std::move(request));
            const int status = listener.Wait();
            HttpDownloadManager::Destroy(std::move(manager));
            if (status != 200)
                state.SkipWithError("download failed");
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        Record(shared.bestTransport, seconds);
        shared.peakTransportKiB = std::max(shared.peakTransportKiB, StatusKiB("VmHWM:") - shared.baseKiB);
        if (std::filesystem::file_size(path) != FileSize())
            state.SkipWithError("wrong file size");
        std::filesystem::remove(path);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize()));
}

void BM_CurlCommand(benchmark::State& state)
{
    Shared& shared = State();
    const std::string path = shared.folder + "/curl.bin";
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const char* argv[] = {"curl", "-s", "-o", path.c_str(), shared.url.c_str(), nullptr};
        pid_t child = 0;
        if (posix_spawnp(&child, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        {
            state.SkipWithError("cannot run curl");
            break;
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        Record(shared.bestCurl, seconds);
        shared.peakCurlKiB = std::max(shared.peakCurlKiB, usage.ru_maxrss);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::filesystem::file_size(path) != FileSize())
            state.SkipWithError("curl failed");
        std::filesystem::remove(path);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize()));
}

// Rounds alternate the two ways, so that both meet the same load of a shared machine.
constexpr int kRounds = 5;

} // namespace

int main(int argc, char** argv)
{
    for (int round = 1; round <= kRounds; ++round)
    {
        std::string suffix = "/round:";
        suffix += std::to_string(round);
        benchmark::RegisterBenchmark(("CurlCommand" + suffix).c_str(), BM_CurlCommand)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("DownloadManager" + suffix).c_str(), BM_DownloadManager)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Shared& shared = State();
    if (shared.bestTransport > 0 && shared.bestCurl > 0)
    {
        std::printf("file size: %llu MiB\n", static_cast<unsigned long long>(FileSize() >> 20));
        std::printf("best wall time: manager+transport %.3f s, curl command %.3f s, ratio %.3f\n",
                    shared.bestTransport, shared.bestCurl, shared.bestTransport / shared.bestCurl);
        std::printf("peak memory: manager+transport +%ld KiB over the process's resident size (server "
                    "included), curl command %ld KiB\n",
                    shared.peakTransportKiB, shared.peakCurlKiB);
    }
    return 0;
}
