// Archives written by our writer and read back through the section streams.
#include "libs/data/map/ArchiveReadBuffer.h"
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "support/MapLikeBytes.h"
#include "support/MapStorage.h"
#include "support/TempFolder.h"
#include "tools/map_writer/MapArchiveWriter.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace
{

using data::map::ArchiveReadBuffer;
using data::map::MapItem;
using data::map::SectionTag;
using test_support::MapLikeBytes;
using test_support::MapStorage;
using tools::map_writer::MapArchiveWriter;
using tools::map_writer::SectionLayout;
using tv::test::TempFolder;

// Seeks, then reads up to count bytes and trims the string to what was actually returned, so a
// read at the end gives "". A refused seek gives a marker that no real read can produce.
std::string ReadAt(ArchiveReadBuffer& buffer, std::int64_t position, std::size_t count)
{
    if (buffer.pubseekpos(position) != std::streampos(position))
    {
        return "<seek failed>";
    }
    std::string bytes(count, '\0');
    bytes.resize(static_cast<std::size_t>(buffer.sgetn(bytes.data(), static_cast<std::streamsize>(count))));
    return bytes;
}

// With these sizes, GRAF has 74 chunks with a last one of 992 bytes (300000 - 73 * 4096). ARNM has
// 13 chunks with a last one of 3392 bytes (200000 - 12 * 16384).
struct Sections
{
    std::string raw = MapLikeBytes(300000, 1);
    std::string packed = MapLikeBytes(200000, 2);
    std::string whole = MapLikeBytes(50000, 3);

    // EXPECT rather than ASSERT, so the path is returned even when writing fails; the caller's
    // Open then fails in its place.
    std::string Write(const TempFolder& folder, const char* name = "map.vel") const
    {
        MapArchiveWriter writer;
        writer.SetAreaCode("DEU");
        writer.SetNumberItem(MapItem::FormatVersion, 9);
        writer.AddSection("GRAF", raw, SectionLayout::Raw(4096));
        writer.AddSection("ARNM", packed, SectionLayout::Lzma(16384));
        writer.AddSection("TREE", whole, SectionLayout::Whole());
        const std::string path = folder.File(name);
        std::string error;
        EXPECT_TRUE(writer.Write(path, &error)) << error;
        return path;
    }
};

TEST(MapArchiveRoundTrip, SectionsReadBackWholeAndAcrossChunkBoundaries)
{
    TempFolder folder;
    const Sections sections;
    const std::string path = sections.Write(folder);
    // Each archive is read once with storage.Get(true) and once with storage.Get(false), named in
    // the trace as mapped and read into the cache.
    for (bool mapped : {true, false})
    {
        SCOPED_TRACE(mapped ? "mapped" : "read into the cache");
        MapStorage storage;
        MapArchive archive;
        ASSERT_TRUE(archive.Open(path, storage.Get(mapped)));
        struct Case
        {
            const char* tag;
            const std::string& bytes;
            bool whole;
        };
        for (const Case& c : {Case{"GRAF", sections.raw, false}, Case{"ARNM", sections.packed, false},
                              Case{"TREE", sections.whole, true}})
        {
            SCOPED_TRACE(c.tag);
            ArchiveReadBuffer buffer(&archive, SectionTag(c.tag));
            ASSERT_EQ(buffer.GetArchive(), &archive);
            EXPECT_EQ(buffer.GetSection().whole, c.whole);
            // Sequential reads through std::istream, in pieces that straddle chunk ends.
            std::istream in(&buffer);
            std::string all;
            char piece[1000];
            // A read that comes up short still appends its gcount bytes, and the loop stops only
            // when nothing more arrives. Pieces such as 4000..5000 cross a 4096-byte chunk end.
            while (in.read(piece, sizeof piece) || in.gcount() > 0)
            {
                all.append(piece, static_cast<std::size_t>(in.gcount()));
            }
            EXPECT_TRUE(all == c.bytes) << all.size() << " of " << c.bytes.size() << " bytes";
            // Seeks from each end and across boundaries.
            EXPECT_EQ(buffer.pubseekoff(-10, std::ios_base::end), std::streampos(c.bytes.size() - 10));
            // Fifty bytes are asked from 10 before the end, but only those 10 come back.
            EXPECT_EQ(ReadAt(buffer, static_cast<std::int64_t>(c.bytes.size()) - 10, 50),
                      c.bytes.substr(c.bytes.size() - 10));
            // Bytes 4090..4110 cross GRAF's first chunk end at 4096.
            EXPECT_EQ(ReadAt(buffer, 4090, 20), c.bytes.substr(4090, 20));
            // Bytes 16380..16390 cross ARNM's first chunk end at 16384.
            EXPECT_EQ(ReadAt(buffer, 16380, 10), c.bytes.substr(16380, 10));
            EXPECT_EQ(ReadAt(buffer, 0, 3), c.bytes.substr(0, 3));
            EXPECT_EQ(buffer.pubseekoff(0, std::ios_base::end), std::streampos(c.bytes.size()))
                << "the end itself";
            EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
            // The end itself is a valid position, but one byte past it and any negative position
            // give -1.
            EXPECT_EQ(buffer.pubseekpos(c.bytes.size() + 1), std::streampos(-1));
            EXPECT_EQ(buffer.pubseekpos(-1), std::streampos(-1));
        }
    }
}

TEST(MapArchiveRoundTrip, ItemsAndMapKey)
{
    TempFolder folder;
    MapArchiveWriter writer;
    writer.SetAreaCode("AUT");
    writer.SetNumberItem(MapItem::Supplier, 4);
    writer.SetItem(MapItem::Name, "Wien");
    writer.SetNumberItem(MapItem::FormatVersion, 9);
    writer.SetShortItem(MapItem::ReferenceCountWidth, 0x1234);
    writer.SetByteItem(MapItem::ClassLimit9, 7);
    writer.SetNumberItem(MapItem::ClassValue13, 0x312);
    writer.SetNumberItem(MapItem::RoadAttributeFlag, 1);
    writer.SetBounds({100, 200, 300, 400});
    ASSERT_TRUE(writer.Write(folder.File("m.vel")));

    MapStorage storage;
    MapArchive archive;
    ASSERT_TRUE(archive.Open(folder.File("m.vel"), storage.Get()));
    EXPECT_EQ(archive.GetState(), MapArchive::kStateOpen);
    // The area code is packed low byte first: 0x41 0x55 0x54 are 'A' 'U' 'T'.
    EXPECT_EQ(archive.GetCountryCode(), 0x545541u);
    EXPECT_TRUE(archive.IsNewerFormat());
    EXPECT_TRUE(archive.GetRoadAttributeFlag());
    EXPECT_EQ(archive.GetShortItem(MapItem::ReferenceCountWidth), 0x1234);
    EXPECT_EQ(archive.GetClassLimit(9), 7);
    // Class limit 1 was never set, so it reads as 0.
    EXPECT_EQ(archive.GetClassLimit(1), 0);
    EXPECT_EQ(archive.GetClassValue(13), 0x312u);
    EXPECT_FALSE(archive.IsAddOn());
    EXPECT_EQ(archive.GetBounds(), (velmarlib::geomath::BoundingBox{100, 200, 300, 400}));
    std::ostringstream key;
    archive.GetMapKey(key);
    // The expected key holds the area code and the Name item.
    EXPECT_EQ(key.str(), "OS_AUT_Wien");
    EXPECT_FALSE(archive.HasCountry(data::map::PackAreaCode("DEU"))) << "no AIIC section";
}

TEST(MapArchiveRoundTrip, MapsAreFoundByCountry)
{
    TempFolder folder;
    struct MapSpec
    {
        const char* area;
        const char* addOn;
        std::string countries; // AIIC bytes
    };
    const MapSpec specs[] = {
        {"DEU", "x", ""}, // an add-on: skipped
        {"AUT", "",
         std::string("\x02\x00"
                     "CHE"
                     "\x00\x07"
                     "DEUz",
                     11)}, // lists DEU (fourth byte ignored)
        {"DEU", "", ""},
    };
    MapStorage storage;
    // The archives are held by pointer, so the addresses handed to list stay fixed while the
    // vector grows.
    std::vector<std::unique_ptr<MapArchive>> maps;
    data::map::MapList list;
    for (std::size_t i = 0; i < std::size(specs); ++i)
    {
        MapArchiveWriter writer;
        writer.SetAreaCode(specs[i].area);
        writer.SetItem(MapItem::AddOnMarker, specs[i].addOn);
        if (!specs[i].countries.empty())
        {
            writer.AddSection("AIIC", specs[i].countries, SectionLayout::Whole());
        }
        const std::string path = folder.File("m" + std::to_string(i));
        ASSERT_TRUE(writer.Write(path));
        maps.push_back(std::make_unique<MapArchive>());
        ASSERT_TRUE(maps.back()->Open(path, storage.Get()));
        // Add returns indexes in order, and each map's number equals its index in the list.
        EXPECT_EQ(list.Add(maps.back().get()), i);
        EXPECT_EQ(maps.back()->GetMapNumber(), static_cast<std::int32_t>(i));
    }
    EXPECT_TRUE(maps[1]->HasCountry(data::map::PackAreaCode("CHE")));
    // DEU is found at map 1 through its AIIC section, ahead of map 2, whose own area is DEU; map 0
    // is an add-on and is passed over.
    EXPECT_EQ(MapArchive::FindMapWithCountry(list, data::map::PackAreaCode("DEU")), 1u);
    // AUT matches map 1 by its own area code. FRA matches nothing, so the list size, 3, comes
    // back.
    EXPECT_EQ(MapArchive::FindMapWithCountry(list, data::map::PackAreaCode("AUT")), 1u);
    EXPECT_EQ(MapArchive::FindMapWithCountry(list, data::map::PackAreaCode("FRA")), list.Size());
    maps[1]->Close();
    EXPECT_EQ(MapArchive::FindMapWithCountry(list, data::map::PackAreaCode("DEU")), 2u)
        << "a closed map is skipped";
}

TEST(MapArchiveRoundTrip, SmallCacheEvictsAndReadsAgain)
{
    TempFolder folder;
    const Sections sections;
    const std::string path = sections.Write(folder);
    // Room for two 16 KiB chunks only: every third chunk evicts one that is read again later.
    MapStorage storage(1u << 20, 2 * 16384);
    MapArchive archive;
    ASSERT_TRUE(archive.Open(path, storage.Get()));
    ArchiveReadBuffer buffer(&archive, SectionTag("ARNM"));
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i)
    {
        // Starts end at least 100 bytes before the section end, so every read returns its full 100
        // bytes, often across two chunks.
        const std::size_t at = random() % (sections.packed.size() - 100);
        ASSERT_EQ(ReadAt(buffer, static_cast<std::int64_t>(at), 100), sections.packed.substr(at, 100)) << at;
        // The two cached chunks plus the one the buffer still holds set the 3 * 16384 bound.
        EXPECT_LE(storage.cacheList.GetTotalSize(), 3u * 16384) << "the held block may exceed the limit";
    }
    EXPECT_LE(archive.GetBlockCache()->GetCount(), 3u);
}

// A buffer that keeps its recent blocks reads the same bytes as one that does not, whole sections,
// chunks and mapped or cached bytes alike, jumping back and forth between chunks; the blocks it keeps
// are given back when it forgets them or the archive closes.
TEST(MapArchiveRoundTrip, KeptRecentBlocksReadAsTheSection)
{
    TempFolder folder;
    const Sections sections;
    const std::string path = sections.Write(folder);
    for (bool mapped : {true, false})
    {
        SCOPED_TRACE(mapped ? "mapped" : "read into the cache");
        // The limit of four 16 KiB chunks leaves room for the three blocks kept below plus the
        // exposed one.
        MapStorage storage(1u << 20, 4 * 16384);
        auto archive = std::make_unique<MapArchive>();
        ASSERT_TRUE(archive->Open(path, storage.Get(mapped)));
        struct Case
        {
            const char* tag;
            const std::string& bytes;
        };
        for (const Case& c : {Case{"GRAF", sections.raw}, Case{"ARNM", sections.packed}, Case{"TREE", sections.whole}})
        {
            SCOPED_TRACE(c.tag);
            ArchiveReadBuffer buffer(archive.get(), SectionTag(c.tag));
            buffer.KeepRecentBlocks(3);
            std::mt19937 random(11);
            for (int i = 0; i < 300; ++i)
            {
                // Mostly within a few chunks, now and then anywhere.
                const std::size_t span = i % 7 == 0 ? c.bytes.size() : std::min<std::size_t>(c.bytes.size(), 60000);
                // at stays at most size - 2. A count reaching past the end is trimmed by ReadAt
                // and substr alike.
                const std::size_t at = random() % (span - 1);
                const std::size_t count = 1 + random() % 40;
                ASSERT_EQ(ReadAt(buffer, static_cast<std::int64_t>(at), count), c.bytes.substr(at, count)) << at;
            }
            // Setting 0 gives up the kept blocks. Only for cached chunked sections is the exposed
            // block then checked to be held once.
            buffer.KeepRecentBlocks(0);
            if (!mapped && c.tag != std::string("TREE"))
            {
                ASSERT_NE(buffer.GetBlock().GetEntry(), nullptr);
                EXPECT_EQ(buffer.GetBlock().GetEntry()->useCount.load(), 1) << "only the exposed block is held";
            }
            EXPECT_EQ(ReadAt(buffer, static_cast<std::int64_t>(c.bytes.size()), 1), "") << "the end itself";
            EXPECT_EQ(buffer.pubseekpos(c.bytes.size() + 1), std::streampos(-1));
        }
        ArchiveReadBuffer kept(archive.get(), SectionTag("ARNM"));
        kept.KeepRecentBlocks(4);
        // These land in ARNM chunks 0, 1, 2 and 3, then chunk 1 again, so four kept blocks cover
        // the last read.
        for (std::int64_t at : {1000, 20000, 40000, 60000, 20010})
        {
            EXPECT_EQ(ReadAt(kept, at, 5), sections.packed.substr(static_cast<std::size_t>(at), 5));
        }
        // Destroying the archive while kept still holds blocks must detach the buffer, empty the
        // cache list and give every 4096-byte page back to the pool.
        archive.reset();
        EXPECT_EQ(kept.GetArchive(), nullptr);
        EXPECT_EQ(kept.sgetc(), std::char_traits<char>::eof());
        EXPECT_EQ(kept.pubseekpos(20000), std::streampos(-1)) << "nothing kept outlives the archive";
        EXPECT_EQ(storage.cacheList.GetCount(), 0u);
        EXPECT_EQ(storage.allocator.GetFreePages(), storage.allocator.GetPoolSize() / 4096);
    }
}

TEST(MapArchiveRoundTrip, ReadersShareOneCachedBlock)
{
    TempFolder folder;
    const Sections sections;
    const std::string path = sections.Write(folder);
    MapStorage storage;
    MapArchive archive;
    ASSERT_TRUE(archive.Open(path, storage.Get()));
    ArchiveReadBuffer first(&archive, SectionTag("ARNM"));
    ArchiveReadBuffer second(&archive, SectionTag("ARNM"));
    // 20000 and 30000 both lie in ARNM chunk 1 (16384..32767), so both buffers hold one cache
    // entry and its use count is 2.
    EXPECT_EQ(ReadAt(first, 20000, 4), sections.packed.substr(20000, 4));
    EXPECT_EQ(ReadAt(second, 30000, 4), sections.packed.substr(30000, 4));
    ASSERT_NE(first.GetBlock().GetEntry(), nullptr);
    EXPECT_EQ(first.GetBlock().GetEntry(), second.GetBlock().GetEntry());
    EXPECT_EQ(first.GetBlock().GetEntry()->useCount.load(), 2);
    const std::uint32_t freePages = storage.allocator.GetFreePages();
    // 40000 is in chunk 2 (32768..49151): second moves on, the count falls to 1, and the new chunk
    // takes 16384 / 4096 = 4 pages.
    EXPECT_EQ(ReadAt(second, 40000, 4), sections.packed.substr(40000, 4));
    EXPECT_EQ(first.GetBlock().GetEntry()->useCount.load(), 1);
    EXPECT_EQ(storage.allocator.GetFreePages(), freePages - 4) << "the next chunk took 16 KiB";

    // Open on the same section changes nothing; another section re-targets the buffer.
    EXPECT_TRUE(first.Open(&archive, SectionTag("ARNM")));
    EXPECT_EQ(first.GetBlock().GetEntry()->useCount.load(), 1);
    // Re-targeting to the whole TREE section leaves no chunk block held.
    EXPECT_TRUE(first.Open(&archive, SectionTag("TREE")));
    EXPECT_TRUE(first.GetBlock().IsEmpty());
    // An unknown tag fails and detaches the buffer, which then reads end-of-file.
    EXPECT_FALSE(first.Open(&archive, SectionTag("NONE")));
    EXPECT_EQ(first.GetArchive(), nullptr);
    EXPECT_EQ(first.sgetc(), std::char_traits<char>::eof());
    // With no archive OpenSection returns null; with one it returns a buffer placed at the
    // section's first byte.
    EXPECT_EQ(MapArchive::OpenSection("TREE", nullptr), nullptr);
    EXPECT_EQ(MapArchive::OpenSection("TREE", &archive)->sgetc(),
              static_cast<unsigned char>(sections.whole[0]));
}

TEST(MapArchiveRoundTrip, ClosingTheArchiveDetachesItsBuffers)
{
    TempFolder folder;
    const std::string path = Sections().Write(folder);
    MapStorage storage;
    auto archive = std::make_unique<MapArchive>();
    ASSERT_TRUE(archive->Open(path, storage.Get()));
    ArchiveReadBuffer buffer(archive.get(), SectionTag("GRAF"));
    // Reading one byte loads a GRAF block, so closing the archive has something to release.
    EXPECT_NE(buffer.sgetc(), std::char_traits<char>::eof());
    archive.reset();
    EXPECT_EQ(buffer.GetArchive(), nullptr);
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
    // After the archive is gone, no cached block remains and the pool has all its pages free
    // again.
    EXPECT_EQ(storage.cacheList.GetCount(), 0u);
    EXPECT_EQ(storage.allocator.GetFreePages(), storage.allocator.GetPoolSize() / 4096);
}

} // namespace
