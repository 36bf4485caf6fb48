// MD5 of a 512 MiB file (already in the page cache) through our digest and through the system's
// md5sum, run by run alternately. md5sum's time includes its process start (about a millisecond,
// well under 1 % of a run). Prints the minimum and median of both and their ratio.
#include "../support/SameResult.h"
#include "libs/system/Md5.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

// The process environment, handed to posix_spawnp so that md5sum runs with the same variables as
// the benchmark.
extern char** environ;

namespace
{

// 512 << 20 is 536,870,912 bytes. It is a whole multiple of the 1 MiB chunk the constructor
// writes, so the write loop ends exactly at this size.
constexpr size_t kFileSize = size_t{512} << 20;
constexpr size_t kReadBlock = 65535; // the block size the MD5 job reads with

// A temporary file of pseudo-random bytes, removed when the object goes.
class TempFile
{
public:
    TempFile()
    {
        const char* dir = std::getenv("TMPDIR");
        // Uses TMPDIR only when it is set and not empty, otherwise /tmp. mkstemp rewrites the six
        // X's of the buffer in place, which is why m_path.data() is passed: m_path then holds the
        // real name that the destructor unlinks.
        m_path = std::string(dir && *dir ? dir : "/tmp") + "/md5bench-XXXXXX";
        const int fd = mkstemp(m_path.data());
        if (fd < 0)
            throw std::runtime_error("cannot create " + m_path);
        // Refilled and written 512 times to reach kFileSize.
        std::vector<uint8_t> chunk(size_t{1} << 20);
        // Any nonzero seed works for the xorshift below, because a zero state would stay zero.
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (size_t written = 0; written < kFileSize; written += chunk.size())
        {
            // Each 13/7/17 xorshift step gives 8 bytes, stored lowest byte first whatever the host
            // byte order, so the file content is the same on every machine. 1 MiB is a multiple of
            // 8, so i + k stays inside the chunk.
            for (size_t i = 0; i < chunk.size(); i += 8)
            {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                for (size_t k = 0; k < 8; ++k)
                    chunk[i + k] = static_cast<uint8_t>(x >> (8 * k));
            }
            // A short write counts as a failure. The half-written file is removed here because the
            // destructor does not run when the constructor throws.
            if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
            {
                close(fd);
                unlink(m_path.c_str());
                throw std::runtime_error("cannot write " + m_path);
            }
        }
        close(fd);
    }
    ~TempFile() { unlink(m_path.c_str()); }
    // Copying is deleted so that only one object ever unlinks the path.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Points at main's stack object, which lives until every benchmark has run.
TempFile* g_file = nullptr;
tv::bench::Interleaved g_figures;
// Each timed side stores its digest here, and the check after the round compares the two.
std::string g_ourDigest;
std::string g_md5sumDigest;

// Feeds the file to MD5Update one read at a time. With 65535-byte reads, 536,870,912 bytes take
// 8192 full blocks (536,862,720 bytes) and a last read of 8192 bytes. The loop ends when read
// returns 0 at end of file, or -1.
std::string OurDigest(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    std::vector<uint8_t> buffer(kReadBlock);
    velmarlib::core::Md5Context context;
    velmarlib::core::MD5Init(context);
    for (;;)
    {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        velmarlib::core::MD5Update(context, buffer.data(), static_cast<size_t>(n));
    }
    close(fd);
    // The context must be finalized before it can be turned into hex.
    velmarlib::core::MD5Final(context);
    return velmarlib::core::MD5DigestToHex(context);
}

// Runs "md5sum path" as a child process and returns the digest it prints.
std::string Md5sumDigest(const std::string& path)
{
    // Index 0 is the read end, which the parent keeps. Index 1 is the write end, which becomes the
    // child's stdout.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // The child closes its copy of the read end, so the only reader left is the parent.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string program = "md5sum";
    std::string argument = path;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // The p variant looks md5sum up on PATH.
    const int rc = posix_spawnp(&pid, "md5sum", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that read sees end of file once the child exits. If it
    // stayed open, the loop below would never end.
    close(pipeFds[1]);
    std::string output;
    if (rc == 0)
    {
        char chunk[256];
        ssize_t n;
        while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0)
            output.append(chunk, static_cast<size_t>(n));
        int status = 0;
        // Reaps the child so that it does not linger after exiting.
        waitpid(pid, &status, 0);
    }
    close(pipeFds[0]);
    // md5sum prints the 32 hex digits first and then the file name, so anything shorter than 32
    // bytes holds no digest.
    if (rc != 0 || output.size() < 32)
        throw std::runtime_error("md5sum did not run");
    return output.substr(0, 32);
}

void BM_Md5OursAndMd5sum(benchmark::State& state)
{
    // Both sides return the seconds measured by Interleaved::Time around their digest. The third
    // lambda compares the digests that the two sides stored.
    tv::bench::RunChecked(
        state, g_figures,
        [] { return tv::bench::Interleaved::Time([] { g_ourDigest = OurDigest(g_file->Path()); }); },
        [] { return tv::bench::Interleaved::Time([] { g_md5sumDigest = Md5sumDigest(g_file->Path()); }); },
        [] {
            tv::bench::ExpectSame(g_ourDigest == g_md5sumDigest,
                                  "digest " + g_ourDigest + ", md5sum " + g_md5sumDigest);
        });
    // For example, 15 iterations give 15 × 536,870,912 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

BENCHMARK(BM_Md5OursAndMd5sum)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The 512 MiB file is written here, after flag parsing and before any timed run.
    TempFile file;
    g_file = &file;
    const bool ran = tv::bench::RunBenchmarks();
    benchmark::Shutdown();
    if (!ran)
        return 1;
    g_figures.Print("md5 of 512 MiB", "md5sum");
    if (!g_figures.Ours().empty())
    {
        // 536,870,912 / 1,048,576 = 512. A median of 1.0 s then prints 512 MiB/s.
        const double mib = static_cast<double>(kFileSize) / (1 << 20);
        std::printf("median throughput: ours %.0f MiB/s, md5sum %.0f MiB/s; digests of every round %s\n",
                    mib / tv::bench::Interleaved::Median(g_figures.Ours()),
                    mib / tv::bench::Interleaved::Median(g_figures.Baseline()),
                    "agree");
    }
    return 0;
}
