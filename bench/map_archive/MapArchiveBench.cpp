// Reads through the section streams of a written map archive of about 256 MiB (a raw section of
// 224 MiB and an LZMA section of 64 MiB, both in 64 KiB chunks of map-like bytes), beside pread of
// the same bytes from a file (page cache: the archive for the raw section, a plain copy of the LZMA
// section's bytes for that one) and liblzma's own decode of the same chunks, interleaved round by
// round with the order swapped every round. Both sides copy every read into a buffer of their own, and
// after every round the two buffers are compared: the run fails loudly when they differ. "Large"
// caches hold both sections; "small" ones 8 MiB. Prints min and median of both sides and the ratio of
// the medians per benchmark.
#include "../support/Interleaved.h"
#include "libs/common/file/VelFile.h"
#include "libs/common/ui/CacheList.h"
#include "libs/data/map/ArchiveReadBuffer.h"
#include "libs/data/map/CacheAllocator.h"
#include "libs/data/map/MapArchive.h"
#include "support/MapLikeBytes.h"
#include "tools/map_writer/MapArchiveWriter.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <lzma.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

constexpr std::uint32_t kChunk = 64 * 1024;
constexpr std::uint32_t kRead = 4096;
constexpr std::size_t kRawSize = std::size_t{224} << 20;
constexpr std::size_t kPackedSize = std::size_t{64} << 20;
constexpr int kRandomReads = 20000;
constexpr int kLzmaRandomReads = 2000;
// Rounds of the benchmarks whose rounds take well under a second; the two that decode LZMA chunks
// through the small cache take seconds a round on each side and run fewer.
constexpr int kRounds = 21;
constexpr int kSlowRounds = 7;

struct Span
{
    std::uint32_t fileOffset, start, length, packedLength;
};

// The archive, its two storages and what the baselines need: where the raw bytes lie in the file and
// the packed chunks of the LZMA section.
struct Fixture
{
    std::string path;
    int fd = -1;
    std::string plainPath; // the LZMA section's bytes as a plain file
    int plainFd = -1;
    std::uint64_t rawFileOffset = 0; // raw chunks are stored one after the other
    std::vector<Span> packedSpans;
    std::vector<std::string> packedChunks;
    std::vector<std::uint32_t> randomRaw; // positions of the random reads
    std::vector<std::uint32_t> randomPacked;

    common::util::CacheList largeList;
    data::map::CacheAllocator largePool{320u << 20, nullptr, &largeList};
    common::util::CacheList smallList;
    data::map::CacheAllocator smallPool{12u << 20, nullptr, &smallList};
    MapArchive large;
    MapArchive small;

    Fixture()
    {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/map_archive_bench_" + std::to_string(getpid()) +
               ".vel";
        std::fprintf(stderr, "writing %s...\n", path.c_str());
        tools::map_writer::MapArchiveWriter writer;
        writer.AddSection("GRAF", test_support::MapLikeBytes(kRawSize, 1),
                          tools::map_writer::SectionLayout::Raw(kChunk));
        const std::string plain = test_support::MapLikeBytes(kPackedSize, 2);
        writer.AddSection("ARNM", plain, tools::map_writer::SectionLayout::Lzma(kChunk, 6));
        std::string error;
        if (!writer.Write(path, &error))
            throw std::runtime_error(error);
        fd = open(path.c_str(), O_RDONLY);
        plainPath = path + ".arnm";
        plainFd = open(plainPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || plainFd < 0 || write(plainFd, plain.data(), kPackedSize) != kPackedSize)
            throw std::runtime_error("cannot write " + plainPath);
        ReadTables();
        if (!large.Open(path, {&largePool, &largeList, 300u << 20, true}) ||
            !small.Open(path, {&smallPool, &smallList, 8u << 20, true}))
            throw std::runtime_error("cannot open the archive");
        std::mt19937 random(42);
        for (int i = 0; i < kRandomReads; ++i)
        {
            randomRaw.push_back(static_cast<std::uint32_t>(random() % (kRawSize - kRead)));
            randomPacked.push_back(static_cast<std::uint32_t>(random() % (kPackedSize - kRead)));
        }
    }

    ~Fixture()
    {
        large.Close();
        small.Close();
        close(fd);
        close(plainFd);
        unlink(path.c_str());
        unlink(plainPath.c_str());
    }

    void ReadTables()
    {
        common::file::VelFile container;
        container.Open(path);
        for (unsigned i = 0; i < container.GetLoadedCount(); ++i)
        {
            common::file::BlokInfo info;
            container.GetBlok(i, &info);
            const std::uint64_t data = info.offset + 12 + info.headerLength;
            std::vector<Span> spans(info.values[0] / 16);
            pread(fd, spans.data(), info.values[0], static_cast<off_t>(data));
            if (info.values[2] == data::map::kTagGraf)
                rawFileOffset = spans.front().fileOffset;
            else if (info.values[2] == data::map::kTagArnm)
                packedSpans = spans;
        }
        std::size_t packedTotal = 0;
        for (const Span& span : packedSpans)
        {
            std::string chunk(span.packedLength, '\0');
            pread(fd, chunk.data(), chunk.size(), span.fileOffset);
            packedTotal += chunk.size();
            packedChunks.push_back(std::move(chunk));
        }
        std::fprintf(stderr, "LZMA section: %zu MiB in %zu chunks, %.1f MiB packed\n", kPackedSize >> 20,
                     packedChunks.size(), static_cast<double>(packedTotal) / (1 << 20));
    }
};

Fixture* g_fixture = nullptr;

// What one side read, in the order read; both sides of a benchmark fill one of these each round.
using Destination = std::vector<char>;

// Reads kRead bytes at each position (or the first total bytes in order) through the archive's
// section stream into out.
void ReadThrough(MapArchive& archive, const char* tag, const std::vector<std::uint32_t>* positions,
                 std::size_t total, Destination& out)
{
    data::map::ArchiveReadBuffer buffer(&archive, data::map::SectionTag(tag));
    char* to = out.data();
    if (positions == nullptr)
    {
        for (std::size_t done = 0; done < total; done += kRead, to += kRead)
            if (buffer.sgetn(to, kRead) != kRead)
                throw std::runtime_error("short read");
        return;
    }
    for (std::uint32_t at : *positions)
    {
        buffer.pubseekpos(at);
        if (buffer.sgetn(to, kRead) != kRead)
            throw std::runtime_error("short read");
        to += kRead;
    }
}

// The same with pread from the file holding the section's bytes from fileOffset on.
void Pread(int fd, std::uint64_t fileOffset, const std::vector<std::uint32_t>* positions, std::size_t total,
           Destination& out)
{
    char* to = out.data();
    if (positions == nullptr)
    {
        for (std::size_t done = 0; done < total; done += kRead, to += kRead)
            if (pread(fd, to, kRead, static_cast<off_t>(fileOffset + done)) != kRead)
                throw std::runtime_error("short pread");
        return;
    }
    for (std::uint32_t at : *positions)
    {
        if (pread(fd, to, kRead, static_cast<off_t>(fileOffset + at)) != kRead)
            throw std::runtime_error("short pread");
        to += kRead;
    }
}

void PreadRaw(const std::vector<std::uint32_t>* positions, std::size_t total, Destination& out)
{
    Pread(g_fixture->fd, g_fixture->rawFileOffset, positions, total, out);
}

void PreadPlain(const std::vector<std::uint32_t>* positions, std::size_t total, Destination& out)
{
    Pread(g_fixture->plainFd, 0, positions, total, out);
}

// liblzma alone: the chunk's properties and stream, decoded to its known size.
void DecodeChunk(std::size_t index, std::uint8_t* out)
{
    const std::string& packed = g_fixture->packedChunks[index];
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const std::uint8_t*>(packed.data()), 5);
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(*options, kChunk);
    std::size_t in = 0, outPosition = 0;
    const lzma_ret result =
        lzma_raw_buffer_decode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(packed.data()) + 5,
                               &in, packed.size() - 5, out, &outPosition, kChunk);
    std::free(options);
    if (result != LZMA_OK || outPosition != kChunk)
        throw std::runtime_error("liblzma failed");
}

// Every chunk in order, decoded straight into out.
void DecodeAll(Destination& out)
{
    for (std::size_t i = 0; i < g_fixture->packedChunks.size(); ++i)
        DecodeChunk(i, reinterpret_cast<std::uint8_t*>(out.data()) + i * kChunk);
}

// For each position the chunk it starts in (and the next when the read runs into it) decoded, and the
// kRead bytes there copied into out.
void DecodeForPositions(const std::vector<std::uint32_t>& positions, Destination& out)
{
    std::vector<std::uint8_t> chunks(2 * kChunk);
    char* to = out.data();
    for (std::uint32_t at : positions)
    {
        const std::size_t first = at / kChunk;
        const std::size_t offset = at % kChunk;
        DecodeChunk(first, chunks.data());
        if (offset + kRead > kChunk)
            DecodeChunk(first + 1, chunks.data() + kChunk);
        std::memcpy(to, chunks.data() + offset, kRead);
        to += kRead;
    }
}

struct Figures
{
    const char* what;
    const char* baseline;
    tv::bench::Interleaved rounds;
};

std::vector<Figures*> g_figures; // in the order run, for the summary

// Rounds of ours and the baseline, each reading bytes bytes into its own destination (allocated and
// touched before the rounds), compared after every round.
template <typename Ours, typename Baseline>
void RunRounds(benchmark::State& state, Figures& figures, std::size_t bytes, Ours ours, Baseline baseline)
{
    Destination mine(bytes, 1), theirs(bytes, 2);
    const auto check = [&]
    {
        const auto at = std::mismatch(mine.begin(), mine.end(), theirs.begin());
        if (at.first != mine.end())
            throw std::runtime_error(std::string(figures.what) + ": ours and " + figures.baseline +
                                     " read different bytes, first at byte " +
                                     std::to_string(at.first - mine.begin()));
    };
    for (auto _ : state)
    {
        figures.rounds.Round(
            state, [&] { ours(mine); }, [&] { baseline(theirs); });
        check();
        std::fill(mine.begin(), mine.end(), 1);
        std::fill(theirs.begin(), theirs.end(), 2);
    }
    figures.rounds.Report(state);
    if (std::find(g_figures.begin(), g_figures.end(), &figures) == g_figures.end())
        g_figures.push_back(&figures);
}

// Reads the whole section through the large cache once, so that every chunk is cached; what was read
// is dropped before the rounds.
void FillLargeCache(const char* tag, std::size_t size)
{
    Destination read(size);
    ReadThrough(g_fixture->large, tag, nullptr, size, read);
}

void BM_RawSequentialLargeCache(benchmark::State& state)
{
    static Figures figures{"raw section read in order, large cache", "pread", {}};
    FillLargeCache("GRAF", kRawSize);
    RunRounds(
        state, figures, kRawSize,
        [](Destination& out) { ReadThrough(g_fixture->large, "GRAF", nullptr, kRawSize, out); },
        [](Destination& out) { PreadRaw(nullptr, kRawSize, out); });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRawSize));
}

void BM_RawRandomLargeCache(benchmark::State& state)
{
    static Figures figures{"raw section, 20000 random reads, large cache", "pread", {}};
    FillLargeCache("GRAF", kRawSize);
    RunRounds(
        state, figures, std::size_t{kRandomReads} * kRead,
        [](Destination& out) { ReadThrough(g_fixture->large, "GRAF", &g_fixture->randomRaw, 0, out); },
        [](Destination& out) { PreadRaw(&g_fixture->randomRaw, 0, out); });
    state.SetItemsProcessed(state.iterations() * kRandomReads);
}

void BM_RawRandomSmallCache(benchmark::State& state)
{
    static Figures figures{"raw section, 20000 random reads, small cache", "pread", {}};
    RunRounds(
        state, figures, std::size_t{kRandomReads} * kRead,
        [](Destination& out) { ReadThrough(g_fixture->small, "GRAF", &g_fixture->randomRaw, 0, out); },
        [](Destination& out) { PreadRaw(&g_fixture->randomRaw, 0, out); });
    state.SetItemsProcessed(state.iterations() * kRandomReads);
}

void BM_LzmaRandomLargeCache(benchmark::State& state)
{
    static Figures figures{"LZMA section, 20000 random reads, large cache (decoded chunks cached)",
                           "pread of the plain bytes",
                           {}};
    FillLargeCache("ARNM", kPackedSize);
    RunRounds(
        state, figures, std::size_t{kRandomReads} * kRead,
        [](Destination& out) { ReadThrough(g_fixture->large, "ARNM", &g_fixture->randomPacked, 0, out); },
        [](Destination& out) { PreadPlain(&g_fixture->randomPacked, 0, out); });
    state.SetItemsProcessed(state.iterations() * kRandomReads);
}

void BM_LzmaSequentialSmallCache(benchmark::State& state)
{
    static Figures figures{"LZMA section read in order, small cache", "liblzma", {}};
    RunRounds(
        state, figures, kPackedSize,
        [](Destination& out) { ReadThrough(g_fixture->small, "ARNM", nullptr, kPackedSize, out); },
        DecodeAll);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackedSize));
}

void BM_LzmaRandomSmallCache(benchmark::State& state)
{
    static Figures figures{"LZMA section, 2000 random reads, small cache", "liblzma per read", {}};
    static const std::vector<std::uint32_t> positions(g_fixture->randomPacked.begin(),
                                                      g_fixture->randomPacked.begin() + kLzmaRandomReads);
    RunRounds(
        state, figures, std::size_t{kLzmaRandomReads} * kRead,
        [](Destination& out) { ReadThrough(g_fixture->small, "ARNM", &positions, 0, out); },
        [](Destination& out) { DecodeForPositions(positions, out); });
    state.SetItemsProcessed(state.iterations() * kLzmaRandomReads);
}

BENCHMARK(BM_RawSequentialLargeCache)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRandomLargeCache)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRandomSmallCache)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzmaRandomLargeCache)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzmaSequentialSmallCache)
    ->Iterations(kSlowRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzmaRandomSmallCache)->Iterations(kSlowRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    g_fixture = &fixture;
    {
        // The files in the page cache for both sides.
        Destination warm(kRawSize);
        PreadRaw(nullptr, kRawSize, warm);
        PreadPlain(nullptr, kPackedSize, warm);
    }
    if (!tv::bench::RunBenchmarks())
        return 1;
    benchmark::Shutdown();
    std::printf(
        "\nBoth sides copy every read into their own buffer; the buffers were compared equal after every "
        "round.\n");
    for (const Figures* figures : g_figures)
        figures->rounds.Print(figures->what, figures->baseline);
    return 0;
}
