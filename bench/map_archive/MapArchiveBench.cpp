// Reads through the section streams of a written map archive of about 256 MiB (a raw section of
// 224 MiB and an LZMA section of 64 MiB, both in 64 KiB chunks of map-like bytes), beside pread of
// the same bytes from the file (page cache) and liblzma's own decode of the same chunks, interleaved
// round by round. "Large" caches hold both sections; "small" ones 8 MiB.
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
        writer.AddSection("ARNM", test_support::MapLikeBytes(kPackedSize, 2),
                          tools::map_writer::SectionLayout::Lzma(kChunk, 6));
        std::string error;
        if (!writer.Write(path, &error))
            throw std::runtime_error(error);
        fd = open(path.c_str(), O_RDONLY);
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
        unlink(path.c_str());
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

void ReadThrough(MapArchive& archive, const char* tag, const std::vector<std::uint32_t>* positions,
                 std::size_t total)
{
    data::map::ArchiveReadBuffer buffer(&archive, data::map::SectionTag(tag));
    char bytes[kRead];
    if (positions == nullptr)
    {
        for (std::size_t done = 0; done < total; done += kRead)
        {
            if (buffer.sgetn(bytes, kRead) != kRead)
                throw std::runtime_error("short read");
            benchmark::DoNotOptimize(bytes);
        }
        return;
    }
    for (std::uint32_t at : *positions)
    {
        buffer.pubseekpos(at);
        if (buffer.sgetn(bytes, kRead) != kRead)
            throw std::runtime_error("short read");
        benchmark::DoNotOptimize(bytes);
    }
}

void PreadRaw(const std::vector<std::uint32_t>* positions, std::size_t total)
{
    char bytes[kRead];
    if (positions == nullptr)
    {
        for (std::size_t done = 0; done < total; done += kRead)
            if (pread(g_fixture->fd, bytes, kRead, static_cast<off_t>(g_fixture->rawFileOffset + done)) !=
                kRead)
                throw std::runtime_error("short pread");
        return;
    }
    for (std::uint32_t at : *positions)
    {
        if (pread(g_fixture->fd, bytes, kRead, static_cast<off_t>(g_fixture->rawFileOffset + at)) != kRead)
            throw std::runtime_error("short pread");
        benchmark::DoNotOptimize(bytes);
    }
}

// liblzma alone: the chunk's properties and stream, decoded to its known size.
void DecodeChunk(std::size_t index, std::vector<std::uint8_t>& out)
{
    const std::string& packed = g_fixture->packedChunks[index];
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const std::uint8_t*>(packed.data()), 5);
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(*options, kChunk);
    std::size_t in = 0, outPosition = 0;
    if (lzma_raw_buffer_decode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(packed.data()) + 5,
                               &in, packed.size() - 5, out.data(), &outPosition, kChunk) != LZMA_OK)
        throw std::runtime_error("liblzma failed");
    std::free(options);
    benchmark::DoNotOptimize(out.data());
}

void DecodeAll()
{
    std::vector<std::uint8_t> out(kChunk);
    for (std::size_t i = 0; i < g_fixture->packedChunks.size(); ++i)
        DecodeChunk(i, out);
}

void DecodeForPositions(const std::vector<std::uint32_t>& positions)
{
    std::vector<std::uint8_t> out(kChunk);
    for (std::uint32_t at : positions)
        DecodeChunk(at / kChunk, out);
}

void BM_RawSequentialLargeCache(benchmark::State& state)
{
    tv::bench::Interleaved figures;
    ReadThrough(g_fixture->large, "GRAF", nullptr, kRawSize); // warm: every chunk cached
    for (auto _ : state)
        figures.Round(
            state, [] { ReadThrough(g_fixture->large, "GRAF", nullptr, kRawSize); },
            [] { PreadRaw(nullptr, kRawSize); });
    figures.Report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRawSize));
}

void BM_RawRandomLargeCache(benchmark::State& state)
{
    tv::bench::Interleaved figures;
    ReadThrough(g_fixture->large, "GRAF", nullptr, kRawSize);
    for (auto _ : state)
        figures.Round(
            state, [] { ReadThrough(g_fixture->large, "GRAF", &g_fixture->randomRaw, 0); },
            [] { PreadRaw(&g_fixture->randomRaw, 0); });
    figures.Report(state);
    state.SetItemsProcessed(state.iterations() * kRandomReads);
}

void BM_RawRandomSmallCache(benchmark::State& state)
{
    tv::bench::Interleaved figures;
    for (auto _ : state)
        figures.Round(
            state, [] { ReadThrough(g_fixture->small, "GRAF", &g_fixture->randomRaw, 0); },
            [] { PreadRaw(&g_fixture->randomRaw, 0); });
    figures.Report(state);
    state.SetItemsProcessed(state.iterations() * kRandomReads);
}

void BM_LzmaRandomLargeCache(benchmark::State& state)
{
    tv::bench::Interleaved figures;
    ReadThrough(g_fixture->large, "ARNM", nullptr, kPackedSize);
    for (auto _ : state)
        figures.Round(
            state, [] { ReadThrough(g_fixture->large, "ARNM", &g_fixture->randomPacked, 0); },
            [] { PreadRaw(&g_fixture->randomPacked, 0); });
    figures.Report(state);
    state.SetItemsProcessed(state.iterations() * kRandomReads);
}

void BM_LzmaSequentialSmallCache(benchmark::State& state)
{
    tv::bench::Interleaved figures;
    for (auto _ : state)
        figures.Round(
            state, [] { ReadThrough(g_fixture->small, "ARNM", nullptr, kPackedSize); }, DecodeAll);
    figures.Report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackedSize));
}

void BM_LzmaRandomSmallCache(benchmark::State& state)
{
    tv::bench::Interleaved figures;
    const std::vector<std::uint32_t> positions(g_fixture->randomPacked.begin(),
                                               g_fixture->randomPacked.begin() + 2000);
    for (auto _ : state)
        figures.Round(
            state, [&] { ReadThrough(g_fixture->small, "ARNM", &positions, 0); },
            [&] { DecodeForPositions(positions); });
    figures.Report(state);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(positions.size()));
}

BENCHMARK(BM_RawSequentialLargeCache)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRandomLargeCache)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRandomSmallCache)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzmaRandomLargeCache)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzmaSequentialSmallCache)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzmaRandomSmallCache)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    g_fixture = &fixture;
    PreadRaw(nullptr, kRawSize); // the file in the page cache for both sides
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
