// Written archives with single fields made hostile: every size, count and offset taken from the file
// is checked before use, so each one gives a refusal or end-of-file, never a bad read.
#include "libs/common/file/VelFile.h"
#include "libs/data/map/ArchiveReadBuffer.h"
#include "libs/data/map/MapArchive.h"
#include "support/MapLikeBytes.h"
#include "support/MapStorage.h"
#include "support/TempFolder.h"
#include "tools/map_writer/MapArchiveWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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

// Chunk size shared by both chunked sections; each section holds 4 * kChunk bytes, so four chunks,
// which is exactly what Probe and Expected walk.
constexpr std::uint32_t kChunk = 4096;

// Reads four bytes at `at` as a little-endian value, lowest byte first; for example, bytes 10 00
// 01 00 give 0x00010010. There is no bounds check, so at + 3 must lie inside bytes.
std::uint32_t GetU32(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// Inverse of GetU32: writes the low byte first and overwrites in place. The string must already
// hold at + 4 bytes, since nothing grows it.
void PutU32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
}

// Where the pieces of the written archive lie.
struct Layout
{
    // Every field is an absolute byte position in the written file, and a field left at 0 means
    // SetUp met no block of that kind.
    std::size_t itemHeader = 0;  // the Name item's kind header
    std::size_t wholeHeader = 0; // the whole-section table's kind header
    std::size_t packedTable = 0; // ARNM's chunk table (LZMA chunks)
    std::size_t rawTable = 0;    // GRAF's chunk table (raw chunks)
    std::size_t rawHeader = 0;   // GRAF's kind header
};

// Each test starts from the same freshly written valid archive and patches only a copy of its
// bytes, so one case never sees another's damage.
struct HostileArchive : ::testing::Test
{
    // The exact bytes the GRAF and ARNM sections are built from, kept so reads can be compared
    // against them.
    const std::string raw = MapLikeBytes(4 * kChunk, 1);
    const std::string packed = MapLikeBytes(4 * kChunk, 2);
    TempFolder folder;
    std::string original;
    Layout layout;

    // Writes one Name item and three sections (raw, LZMA-chunked, whole), keeps the file's bytes,
    // then walks the container's blocks to record where each patchable header and chunk table
    // lies.
    void SetUp() override
    {
        MapArchiveWriter writer;
        writer.SetItem(MapItem::Name, "hostile");
        writer.AddSection("GRAF", raw, SectionLayout::Raw(kChunk));
        writer.AddSection("ARNM", packed, SectionLayout::Lzma(kChunk));
        writer.AddSection("TREE", "whole", SectionLayout::Whole());
        ASSERT_TRUE(writer.Write(folder.File("good.vel")));
        original = tv::test::ReadFile(folder.File("good.vel"));
        common::file::VelFile container;
        ASSERT_TRUE(container.Open(folder.File("good.vel")));
        for (unsigned i = 0; i < container.GetLoadedCount(); ++i)
        {
            common::file::BlokInfo info;
            ASSERT_TRUE(container.GetBlok(i, &info));
            // The code takes the kind header to start 12 bytes past the block's offset, and the
            // block's data to follow headerLength bytes later.
            const std::size_t header = info.offset + 12;
            const std::size_t data = header + info.headerLength;
            // Tests run in this order: Name first, then a kind whose upper bits mask to 0x600
            // (0x6AB & 0xFFFFFF00 gives 0x600), then the section tag in values[2].
            if (std::string(info.name) == "Name")
                layout.itemHeader = header;
            else if ((info.kind & 0xFFFFFF00u) == 0x600)
                layout.wholeHeader = header;
            else if (info.values[2] == data::map::kTagArnm)
                layout.packedTable = data;
            else if (info.values[2] == data::map::kTagGraf)
                layout.rawTable = data, layout.rawHeader = header;
        }
    }

    // Copies the original so every patch starts from unpatched bytes. Every call writes the same
    // "bad.vel", so each case must open its file before the next call replaces it.
    std::string Patched(const std::function<void(std::string&)>& patch)
    {
        std::string bytes = original;
        patch(bytes);
        return folder.Write("bad.vel", bytes);
    }

    // Table entries are 16 bytes long, so entry `span` begins at table + 16 * span and its first
    // word is read as the chunk's file offset. The cases below patch +4 as the start within the
    // section, +8 as the decoded length and +12 as the stored length.
    std::size_t ChunkOffset(std::size_t table, int span) const { return GetU32(original, table + 16 * span); }

    // What one section reads at each chunk's start; "" for end-of-file.
    static std::vector<std::string> Probe(MapArchive& archive, const char* tag)
    {
        // One buffer serves all four probes, so a chunk loaded by an earlier probe stays in play
        // for the later ones.
        ArchiveReadBuffer buffer(&archive, SectionTag(tag));
        std::vector<std::string> seen;
        for (std::uint32_t at = 0; at < 4 * kChunk; at += kChunk)
        {
            std::string bytes(8, '\0');
            // A seek that lands anywhere but the asked position counts as not placed and records
            // "". A short read keeps only the bytes actually returned.
            const bool placed = buffer.pubseekpos(at) == std::streampos(at);
            bytes.resize(placed ? static_cast<std::size_t>(buffer.sgetn(bytes.data(), 8)) : 0);
            seen.push_back(bytes);
        }
        return seen;
    }

    // The expected view of Probe: the first 8 bytes of each chunk, with chunk `bad` replaced by
    // "". A bad of -1 expects every chunk to read.
    std::vector<std::string> Expected(const std::string& bytes, int bad) const
    {
        std::vector<std::string> seen;
        for (int i = 0; i < 4; ++i)
        {
            seen.push_back(i == bad ? "" : bytes.substr(static_cast<std::size_t>(i) * kChunk, 8));
        }
        return seen;
    }
};

// Each case breaks one header field or the file itself, and Open must both return false and leave
// the archive in a state other than open.
TEST_F(HostileArchive, OpenRefusesItemsAndTablesBeyondTheirBlocks)
{
    struct Case
    {
        const char* name;
        std::function<void(std::string&)> patch;
    };
    const Case cases[] = {
        {"item longer than its block", [&](std::string& b) { PutU32(b, layout.itemHeader, 100000); }},
        {"whole-section table of 12 bytes", [&](std::string& b) { PutU32(b, layout.wholeHeader, 12); }},
        {"whole-section table beyond its block",
         [&](std::string& b) { PutU32(b, layout.wholeHeader, 0x10000000); }},
        {"another container tag", [&](std::string& b) { b.replace(0, 4, "VELf"); }},
        {"truncated file", [&](std::string& b) { b.resize(100); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MapStorage storage;
        MapArchive archive;
        // A fresh storage and archive per case, so a failed open leaves nothing behind for the
        // next case.
        EXPECT_FALSE(archive.Open(Patched(c.patch), storage.Get()));
        EXPECT_NE(archive.GetState(), MapArchive::kStateOpen);
    }
}

// A section length of 0x7FFFFFF0 does not fail the whole Open; only GRAF is treated as absent, so
// the buffer stays detached and reads end-of-file at once.
TEST_F(HostileArchive, SectionLongerThanItsBlockIsMissing)
{
    MapStorage storage;
    MapArchive archive;
    ASSERT_TRUE(archive.Open(Patched([&](std::string& b) { PutU32(b, layout.rawHeader, 0x7FFFFFF0); }),
                             storage.Get()));
    ArchiveReadBuffer buffer(&archive, SectionTag("GRAF"));
    EXPECT_EQ(buffer.GetArchive(), nullptr);
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
}

TEST_F(HostileArchive, BadChunksReadAsEndOfFile)
{
    // File offset of ARNM chunk 1, where its LZMA properties start: 1 properties byte, then a
    // 4-byte dictionary size, with the stream itself from +5.
    const std::size_t packedChunk = ChunkOffset(layout.packedTable, 1);
    struct Case
    {
        const char* name;
        bool inPacked; // which section the patch hits; its chunk 1 goes bad
        std::function<void(std::string&)> patch;
        // Only a sorted table lets the test also demand that chunk 0 still reads correctly.
        bool sorted = true; // false: the table is no longer sorted and the search cannot be trusted
    };
    const Case cases[] = {
        {"chunk beyond the file", false,
         [&](std::string& b) { PutU32(b, layout.rawTable + 16, 0x7FFFFFF0); }},
        {"chunk reaching past the file", false,
         [&](std::string& b) { PutU32(b, layout.rawTable + 16, static_cast<std::uint32_t>(b.size() - 10)); }},
        {"negative chunk start", false,
         [&](std::string& b) { PutU32(b, layout.rawTable + 16 + 4, 0xFFFFF000u); }, false},
        {"packed bytes cut short", true,
         [&](std::string& b)
         { PutU32(b, layout.packedTable + 16 + 12, GetU32(b, layout.packedTable + 28) - 1); }},
        // Without an end marker only the input running out shows a stream too short for its length.
        {"decodes to fewer bytes than its length", true,
         [&](std::string& b) { PutU32(b, layout.packedTable + 16 + 8, 2 * kChunk); }},
        {"decodes to more bytes than its length", true,
         [&](std::string& b) { PutU32(b, layout.packedTable + 16 + 8, kChunk - 1); }},
        {"impossible LZMA properties", true,
         [&](std::string& b) { b[packedChunk] = static_cast<char>(0xFF); }},
        {"packed length below the properties", true,
         [&](std::string& b) { PutU32(b, layout.packedTable + 28, 3); }},
        {"garbage stream", true,
         [&](std::string& b) { b.replace(packedChunk + 5, 16, std::string(16, '\xA5')); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MapStorage storage;
        MapArchive archive;
        ASSERT_TRUE(archive.Open(Patched(c.patch), storage.Get()));
        // Snapshot taken after Open and before any chunk load; probing may take pages for good
        // chunks but must never end with more free pages than this.
        const std::uint32_t freePages = storage.allocator.GetFreePages();
        const std::string& bytes = c.inPacked ? packed : raw;
        const auto seen = Probe(archive, c.inPacked ? "ARNM" : "GRAF");
        // A bad length changes where the chunks after it start: only the bad chunk is compared then.
        EXPECT_EQ(seen[1], "");
        if (c.sorted)
        {
            EXPECT_EQ(seen[0], bytes.substr(0, 8)) << "the chunk before it still reads";
        }
        EXPECT_LE(storage.allocator.GetFreePages(), freePages);
        // Each chunk that read successfully leaves exactly one cached block, and failed loads
        // leave none. For example, three non-empty probes must leave a count of 3.
        EXPECT_EQ(archive.GetBlockCache()->GetCount(),
                  static_cast<std::size_t>(
                      std::count_if(seen.begin(), seen.end(), [](auto& s) { return !s.empty(); })))
            << "failed loads leave nothing cached";
    }
}

// Patches chunk 1's dictionary-size field, the four bytes after its properties byte, to
// 0xFFFFFFFF. All four chunks must still read correctly, so Expected is called with -1.
TEST_F(HostileArchive, HugeDictionaryIsNotAllocated)
{
    // A dictionary of 4 GiB in the properties: the decoder is limited to the chunk's own size.
    MapStorage storage;
    MapArchive archive;
    const std::size_t chunk = ChunkOffset(layout.packedTable, 1);
    ASSERT_TRUE(
        archive.Open(Patched([&](std::string& b) { PutU32(b, chunk + 1, 0xFFFFFFFFu); }), storage.Get()));
    EXPECT_EQ(Probe(archive, "ARNM"), Expected(packed, -1));
}

TEST_F(HostileArchive, SpansNamingOneChunkWithDifferentLengths)
{
    // The last span claims chunk 1's bytes with twice the length; once chunk 1 is cached under that
    // offset, a position in the second half of the last span must not read past the cached bytes.
    MapStorage storage;
    MapArchive archive;
    ASSERT_TRUE(archive.Open(Patched(
                                 [&](std::string& b)
                                 {
                                     // Entry 3 (table + 48) is pointed at chunk 1's file offset
                                     // and its length set to 2 * kChunk, so two spans name the
                                     // same bytes with different lengths.
                                     PutU32(b, layout.rawTable + 48, GetU32(b, layout.rawTable + 16));
                                     PutU32(b, layout.rawTable + 48 + 8, 2 * kChunk);
                                 }),
                             storage.Get()));
    ArchiveReadBuffer buffer(&archive, SectionTag("GRAF"));
    // Loads chunk 1 under its own kChunk length, so it is cached before span 3 reuses the same
    // offset.
    EXPECT_EQ(buffer.pubseekpos(kChunk), std::streampos(kChunk));
    // 3 * kChunk + kChunk + 10 = 16394 lies past the 16384-byte section, so the seek is refused
    // whatever length span 3 claims.
    EXPECT_EQ(buffer.pubseekpos(3 * kChunk + kChunk + 10), std::streampos(-1));
    // Offset 10 inside span 3 maps onto chunk 1's bytes, so the read must return raw[kChunk + 10].
    EXPECT_EQ(buffer.pubseekpos(3 * kChunk + 10), std::streampos(3 * kChunk + 10));
    EXPECT_EQ(buffer.sgetc(), static_cast<unsigned char>(raw[kChunk + 10]));
}

} // namespace
