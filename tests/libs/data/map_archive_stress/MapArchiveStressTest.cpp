// Eight threads read random ranges of several sections of two archives that share one small page
// pool and one cache list: blocks are loaded, shared, evicted on insertion and evicted again when the
// pool runs dry, all at once.
#include "libs/data/map/ArchiveReadBuffer.h"
#include "libs/data/map/MapArchive.h"
#include "support/MapLikeBytes.h"
#include "support/MapStorage.h"
#include "support/TempFolder.h"
#include "tools/map_writer/MapArchiveWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace
{

using data::map::ArchiveReadBuffer;
using data::map::SectionTag;
using test_support::MapLikeBytes;
using tools::map_writer::MapArchiveWriter;
using tools::map_writer::SectionLayout;

TEST(MapArchiveStress, EightThreadsThroughATinyCache)
{
    tv::test::TempFolder folder;
    const std::string raw = MapLikeBytes(128 * 1024, 1);
    const std::string packed = MapLikeBytes(128 * 1024, 2);
    const std::string whole = MapLikeBytes(16 * 1024, 3);
    MapArchiveWriter writer;
    writer.AddSection("GRAF", raw, SectionLayout::Raw(4096));
    writer.AddSection("ARNM", packed, SectionLayout::Lzma(4096));
    writer.AddSection("TREE", whole, SectionLayout::Whole());
    ASSERT_TRUE(writer.Write(folder.File("map.vel")));

    // The insertion limit equals the pool, so both eviction paths run: trimming after an insertion,
    // and shrinking when a load finds the pool full of cached blocks.
    test_support::MapStorage storage(640 * 1024, 640 * 1024);
    MapArchive mapped;
    MapArchive copied; // reads whole sections and chunk tables from a cached copy of the file
    ASSERT_TRUE(mapped.Open(folder.File("map.vel"), storage.Get(true)));
    ASSERT_TRUE(copied.Open(folder.File("map.vel"), storage.Get(false)));

    struct Section
    {
        const char* tag;
        const std::string* bytes;
    };
    const Section sections[] = {{"GRAF", &raw}, {"ARNM", &packed}, {"TREE", &whole}};
    std::atomic<int> mismatches{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                std::mt19937 random(t + 1);
                MapArchive* archives[] = {&mapped, &copied};
                std::vector<std::unique_ptr<ArchiveReadBuffer>> buffers;
                for (MapArchive* archive : archives)
                {
                    for (const Section& section : sections)
                    {
                        buffers.push_back(
                            std::make_unique<ArchiveReadBuffer>(archive, SectionTag(section.tag)));
                    }
                }
                std::string bytes(6000, '\0');
                for (int i = 0; i < 1500; ++i)
                {
                    const std::size_t which = random() % buffers.size();
                    const std::string& expected = *sections[which % 3].bytes;
                    const std::size_t at = random() % expected.size();
                    const std::size_t count =
                        std::min<std::size_t>(1 + random() % bytes.size(), expected.size() - at);
                    ArchiveReadBuffer& buffer = *buffers[which];
                    if (buffer.pubseekpos(static_cast<std::streamoff>(at)) !=
                            std::streampos(static_cast<std::streamoff>(at)) ||
                        buffer.sgetn(bytes.data(), static_cast<std::streamsize>(count)) !=
                            static_cast<std::streamsize>(count) ||
                        bytes.compare(0, count, expected, at, count) != 0)
                    {
                        ++mismatches;
                    }
                    ++reads;
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(reads.load(), 8 * 1500);
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_LE(storage.cacheList.GetTotalSize(), 640u * 1024);
}

} // namespace
