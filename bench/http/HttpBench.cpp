// Downloads a large generated file from a loopback server (in this process) through the download
// manager and the libcurl transport into a file, and the same URL with the curl command-line tool,
// alternately run by run (the order swaps every round). Both are timed to the same end: the file
// written whole and closed. Ours runs from the manager's creation to the file's close; curl from its
// start to its exit (the transfer time it reports itself, %{time_total}, is printed beside). After
// every round both files are compared byte for byte, and the benchmark fails when they differ.
// Memory is compared rise with rise:
// ours is this process's peak over its size before the download, less what the server's side adds
// (this process's rise while curl downloads); curl's is its peak over the peak of a curl that fetches
// one byte.
//
// TV_BENCH_HTTP_MIB sets the file size in MiB (1024 by default).
#include "../support/SameResult.h"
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
#include <stdexcept>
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
    std::string tinyUrl;
    tv::bench::Interleaved figures;
    std::vector<double> curlTransfer; // as curl reports it, without its start and exit
    int compared = 0;
    long oursRiseKiB = 0;   // this process while ours runs (server included)
    long serverRiseKiB = 0; // this process while curl runs: the server's part
    long curlPeakKiB = 0;
    long curlStartKiB = 0;

    Shared()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "tv-bench-http-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr)
            std::abort();
        folder = templ;
        test_support::LoopbackHttpServer::Route route;
        route.generatedSize = FileSize();
        server.SetRoute("/big", route);
        route.generatedSize = 1;
        server.SetRoute("/tiny", route);
        url = server.Url("/big");
        tinyUrl = server.Url("/tiny");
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

std::string OursPath(const Shared& shared)
{
    return shared.folder + "/transport.bin";
}

std::string CurlPath(const Shared& shared)
{
    return shared.folder + "/curl.bin";
}

// One download through the manager and the transport; the seconds from the manager's creation to
// the file's close.
double DownloadManagerRun(Shared& shared)
{
    const std::string path = OursPath(shared);
    const long before = StatusKiB("VmRSS:");
    ResetPeak();
    const auto start = std::chrono::steady_clock::now();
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
    file->close();
    const bool written = !file->fail();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    shared.oursRiseKiB = std::max(shared.oursRiseKiB, StatusKiB("VmHWM:") - before);
    if (status != 200 || !written || std::filesystem::file_size(path) != FileSize())
        throw std::runtime_error("the download failed");
    return seconds;
}

struct CurlResult
{
    double transferSeconds = 0; // as curl reports it
    double wallSeconds = 0;     // from outside, its process start included
    long peakKiB = 0;
};

CurlResult RunCurl(const std::string& url, const std::string& path)
{
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {"curl", "-s", "-o", path.c_str(), "-w", "%{time_total}", url.c_str(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int rc = posix_spawnp(&child, "curl", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char chunk[64];
    ssize_t n = 0;
    while (rc == 0 && (n = ::read(out[0], chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(n));
    ::close(out[0]);
    if (rc != 0)
        throw std::runtime_error("cannot run curl");
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    CurlResult result;
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.transferSeconds = std::strtod(text.c_str(), nullptr);
    result.peakKiB = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || result.transferSeconds <= 0)
        throw std::runtime_error("curl failed");
    return result;
}

double CurlRun(Shared& shared)
{
    const std::string path = CurlPath(shared);
    const long before = StatusKiB("VmRSS:");
    ResetPeak();
    const CurlResult result = RunCurl(shared.url, path);
    shared.serverRiseKiB = std::max(shared.serverRiseKiB, StatusKiB("VmHWM:") - before);
    shared.curlPeakKiB = std::max(shared.curlPeakKiB, result.peakKiB);
    shared.curlTransfer.push_back(result.transferSeconds);
    if (std::filesystem::file_size(path) != FileSize())
        throw std::runtime_error("curl wrote the wrong size");
    return result.wallSeconds;
}

// Both files of a round hold the same bytes; then they go.
void CompareAndRemove(Shared& shared)
{
    tv::bench::ExpectSameFile(OursPath(shared), CurlPath(shared));
    std::filesystem::remove(OursPath(shared));
    std::filesystem::remove(CurlPath(shared));
    ++shared.compared;
}

void BM_DownloadManagerAndCurl(benchmark::State& state)
{
    Shared& shared = State();
    shared.curlStartKiB = RunCurl(shared.tinyUrl, shared.folder + "/tiny.bin").peakKiB;
    tv::bench::RunChecked(
        state, shared.figures, [&] { return DownloadManagerRun(shared); }, [&] { return CurlRun(shared); },
        [&] { CompareAndRemove(shared); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize()));
}

BENCHMARK(BM_DownloadManagerAndCurl)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!tv::bench::RunBenchmarks())
        return 1;
    benchmark::Shutdown();
    const Shared& shared = State();
    std::printf("file size: %llu MiB\n", static_cast<unsigned long long>(FileSize() >> 20));
    shared.figures.Print("download to a closed file", "curl", "s", 1);
    std::printf("curl's own transfer time (without its start and exit): min %.3f s, median %.3f s\n",
                tv::bench::Interleaved::Min(shared.curlTransfer),
                tv::bench::Interleaved::Median(shared.curlTransfer));
    std::printf("files compared byte for byte: %d rounds, all equal\n", shared.compared);
    std::printf("memory rise: manager+transport %ld KiB (this process rose %ld KiB, of which the server's "
                "part %ld KiB), curl %ld KiB (peak %ld KiB, a one-byte fetch %ld KiB)\n",
                shared.oursRiseKiB - shared.serverRiseKiB, shared.oursRiseKiB, shared.serverRiseKiB,
                shared.curlPeakKiB - shared.curlStartKiB, shared.curlPeakKiB, shared.curlStartKiB);
    return 0;
}
