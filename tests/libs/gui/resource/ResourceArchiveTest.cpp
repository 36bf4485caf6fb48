/*
 * Checks that ResourceArchive reads containers, both from ResourceArchiveWriter output and from
 * bytes assembled by hand, with OpenArchive's flag choosing between the mapped and the streamed
 * mode. Keyed records are found with SeekEntry on three keys and then read field by field, where a
 * read past the entry's end yields 0; named entries come out through LoadBitmap and LoadSound. The
 * damaged containers are built by overwriting one 32-bit field of a good file, and each case
 * checks which entries stay reachable and what the "VelFile" log captured.
 */
#include "libs/gui/resource/ResourceArchive.h"

#include "libs/common/util/LittleEndian.h"
#include "libs/graphics/Bitmap.h"
#include "libs/system/Asound.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "tools/map_writer/ResourceArchiveWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

namespace
{

using common::file::VelFile;
using gui::ResourceArchive;

// Four little-endian bytes; for example 0x01020304 becomes 04 03 02 01.
std::string Le32(std::uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// A record whose mask byte is `mask`: with bit 0x1 an id field follows the mask and the binding flags,
// and the type code sits at offset 10, else at offset 6.
std::string Record(std::uint8_t mask, std::uint8_t type)
{
    // The mask byte followed by five zero bytes, which puts the type at offset 6 when no id is
    // appended.
    std::string bytes = {char(mask), 0, 0, 0, 0, 0};
    if (mask & 1)
        bytes += Le32(0xAABBCCDD);
    bytes.push_back(char(type));
    return bytes + "tail";
}

// Frame 0 opaque, frame 1 with a transparent corner.
void TwoFrames(graphics::Bitmap& bitmap)
{
    // Two 5 × 3 frames make 30 pixels; index 15 is the first pixel of frame 1, which gets alpha 0.
    ASSERT_TRUE(bitmap.Create(5, 3, 2));
    ASSERT_TRUE(bitmap.CreateAlpha(16));
    for (int q = 0; q < 30; ++q)
        bitmap.pixels[q] = static_cast<std::uint16_t>(q * 997);
    bitmap.alpha[15] = 0;
    bitmap.delays[0] = 120;
}

// The bool parameter is OpenArchive's mode: true for mapped, false for streamed.
class ResourceArchiveTest : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        tools::map_writer::ResourceArchiveWriter writer;
        // "generic" and its terminating nul, then 0x01020304, then three single bytes 05 06 07,
        // which SeeksRecordsByAllThreeKeys reads in that order.
        writer.AddRecord(0x1234, -1, -1,
                         "generic" + std::string(1, '\0') + Le32(0x01020304) + "\x05\x06\x07");
        writer.AddRecord(0x1234, 2, -1, "set two");
        writer.AddRecord(0x10, -1, -1, Record(0x03, 31));
        writer.AddRecord(0x11, -1, -1, Record(0x02, 17));
        writer.AddRecord(0x12, -1, -1, Record(0x01, 9));
        // A 2000-character string, then a 32-bit value of 77 that is still readable after the
        // string is cut short.
        writer.AddRecord(0x13, -1, -1, std::string(2000, 'x') + '\0' + Le32(77));
        graphics::Bitmap bitmap;
        TwoFrames(bitmap);
        ASSERT_TRUE(writer.AddBitmap("icon.api", bitmap));
        writer.AddNamed("beep.wav", "RIFF" + std::string("sound bytes"));
        // A zero-length sound entry, which LoadSound must refuse.
        writer.AddNamed("empty.wav", "");
        path = folder.File("gui.vel");
        ASSERT_TRUE(writer.Write(path, VelFile::kTagI));
        ASSERT_TRUE(archive.OpenArchive(path, GetParam()));
    }

    tv::test::TempFolder folder;
    std::string path;
    ResourceArchive archive;
};

TEST_P(ResourceArchiveTest, SeeksRecordsByAllThreeKeys)
{
    ASSERT_TRUE(archive.SeekEntry(0x1234, 2, -1));
    EXPECT_EQ(archive.ReadString(), "set two");
    ASSERT_TRUE(archive.SeekEntry(0x1234, -1, -1));
    EXPECT_EQ(archive.ReadString(), "generic");
    EXPECT_EQ(archive.ReadU32(), 0x01020304u);
    // Three bytes left: a 32-bit read yields 0 and takes nothing.
    EXPECT_EQ(archive.ReadU32(), 0u);
    // 05 06 read little-endian gives 0x0605.
    EXPECT_EQ(archive.ReadU16(), 0x0605);
    EXPECT_EQ(archive.ReadU8(), 7);
    EXPECT_EQ(archive.ReadU8(), 0); // past the entry
    // No record has second key 3, and none has third key 0.
    EXPECT_FALSE(archive.SeekEntry(0x1234, 3, -1));
    EXPECT_FALSE(archive.SeekEntry(0x1234, -1, 0));
    // After a failed seek no entry is selected, so reads yield 0.
    EXPECT_EQ(archive.ReadU8(), 0);
}

TEST_P(ResourceArchiveTest, PeeksTheWidgetTypeWithoutMoving)
{
    for (const auto& [ident, type] : {std::pair{0x10, 31}, {0x11, 17}, {0x12, 0}})
    {
        ASSERT_TRUE(archive.SeekEntry(ident, -1, -1));
        // Only records whose mask has bit 0x2 report their type; the record with mask 0x01 peeks
        // as 0 even though its type byte is present.
        EXPECT_EQ(archive.PeekWidgetType(), type) << ident;
        EXPECT_EQ(archive.PeekWidgetType(), type) << ident;
        // The first byte read is the mask, which shows that both peeks left the position at the
        // start of the record.
        EXPECT_EQ(archive.ReadU8(), ident == 0x10 ? 3 : ident == 0x11 ? 2 : 1);
    }
}

TEST_P(ResourceArchiveTest, StringsKeepTheirFirst1022Bytes)
{
    ASSERT_TRUE(archive.SeekEntry(0x13, -1, -1));
    EXPECT_EQ(archive.ReadString(), std::string(1022, 'x'));
    // The read skips the rest of the long string, up to and past its nul, so the next field is
    // still aligned.
    EXPECT_EQ(archive.ReadU32(), 77u);
}

TEST_P(ResourceArchiveTest, LoadsBitmapsAndSounds)
{
    graphics::Bitmap expected, bitmap;
    TwoFrames(expected);
    ASSERT_TRUE(archive.LoadBitmap(bitmap, "icon.api"));
    ASSERT_EQ(bitmap.frameCount, 2u);
    // All 30 pixels of both frames must match.
    EXPECT_TRUE(std::equal(expected.pixels.get(), expected.pixels.get() + 30, bitmap.pixels.get()));
    ASSERT_TRUE(bitmap.alpha);
    EXPECT_EQ(bitmap.alpha[15], 0);
    EXPECT_EQ(bitmap.delays[0], 120u);
    EXPECT_FALSE(archive.LoadBitmap(bitmap, "missing.api"));

    Asound sound;
    ASSERT_TRUE(archive.LoadSound(sound, "beep.wav"));
    EXPECT_EQ(sound.header, 0x46464952u);
    EXPECT_TRUE(sound.isWav);
    // The byte count excludes the four "RIFF" bytes, leaving the 11 bytes of "sound bytes".
    std::string rest(sound.m_byteCount, '\0');
    std::uint64_t n = rest.size();
    sound.Read(rest.data(), n);
    EXPECT_EQ(rest, "sound bytes");
    Asound empty;
    EXPECT_FALSE(archive.LoadSound(empty, "empty.wav"));
    EXPECT_FALSE(archive.LoadSound(empty, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Modes, ResourceArchiveTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info)
                         { return info.param ? "Mapped" : "Streamed"; });

// Assembled byte by byte: a short header for two blocks, a keyed record and a named entry.
TEST(ResourceArchiveBytes, ReadsAHandAssembledArchive)
{
    // The header holds the tag, the header size of 16 and, at offset 12, a block count of 2.
    std::string bytes = Le32(VelFile::kTagS) + Le32(16) + Le32(4) + Le32(2);
    const std::string record("\x02\x00\x00\x00\x00\x00\x2A", 7);
    // A block holds its kind, its total size (12 + 20 + 7 = 39) and its kind-header length (20).
    // The kind header holds the entry length 7, the key 0x99, two 0xFFFFFFFF fields that
    // SeekEntry(0x99, -1, -1) matches as -1, and a zero. Then come the 7 bytes of the record: mask
    // 0x02 and type 0x2A at offset 6.
    bytes += Le32(0x300) + Le32(12 + 20 + 7) + Le32(20) + Le32(7) + Le32(0x99) + Le32(0xFFFFFFFF) +
             Le32(0xFFFFFFFF) + Le32(0) + record;
    // A named block: a 12-byte kind header holding the length 5 and the name padded to 8 bytes,
    // then "RIFF!", which leaves 1 byte after the sound header.
    bytes += Le32(0x100) + Le32(12 + 12 + 5) + Le32(12) + Le32(5) + std::string("a.wav\0\0\0", 8) + "RIFF!";
    tv::test::TempFolder folder;
    const std::string path = folder.Write("hand.vel", bytes);
    for (bool mapped : {true, false})
    {
        ResourceArchive archive;
        ASSERT_TRUE(archive.OpenArchive(path, mapped));
        ASSERT_TRUE(archive.SeekEntry(0x99, -1, -1)) << mapped;
        EXPECT_EQ(archive.PeekWidgetType(), 0x2A) << mapped;
        EXPECT_EQ(archive.Remaining(), 7u) << mapped;
        Asound sound;
        ASSERT_TRUE(archive.LoadSound(sound, "a.wav")) << mapped;
        EXPECT_EQ(sound.m_byteCount, 1u);
    }
}

TEST(ResourceArchiveBytes, EntriesLargerThanTheirBlocksAreRefused)
{
    tv::test::TempFolder folder;
    tools::map_writer::ResourceArchiveWriter writer;
    writer.AddRecord(1, -1, -1, "abcd");
    writer.AddNamed("b.api", "API");
    const std::string path = folder.File("bad.vel");
    ASSERT_TRUE(writer.Write(path, VelFile::kTagI));
    // Make both entries claim more data than their blocks hold.
    std::string bytes = tv::test::ReadFile(path);
    // Each needle finds an entry's length field: the record's length 4 comes just before its id 1,
    // and the named entry's length 3 just before its name. Each length is then replaced by 4000.
    for (const std::string& needle : {Le32(4) + Le32(1), Le32(3) + "b.api"})
    {
        const std::size_t at = bytes.find(needle);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, 4, Le32(4000));
    }
    tv::test::WriteFile(path, bytes);
    for (bool mapped : {true, false})
    {
        auto* log = new test_support::LogCapture("VelFile", 1);
        ResourceArchive archive;
        ASSERT_TRUE(archive.OpenArchive(path, mapped));
        EXPECT_FALSE(archive.SeekEntry(1, -1, -1));
        EXPECT_EQ(archive.ReadU8(), 0);
        graphics::Bitmap bitmap;
        EXPECT_FALSE(archive.LoadBitmap(bitmap, "b.api"));
        // Each refused entry logs exactly one line, so two lines are expected per mode.
        EXPECT_EQ(log->Take().size(), 2u) << mapped;
        delete log;
    }
    // A file cut inside its blocks opens with the blocks before the cut only.
    tv::test::WriteFile(path, bytes.substr(0, bytes.size() - 2));
    ResourceArchive cut;
    if (cut.OpenArchive(path, true))
    {
        graphics::Bitmap bitmap;
        EXPECT_FALSE(cut.LoadBitmap(bitmap, "b.api"));
    }
}

std::uint32_t Le32At(const std::string& bytes, std::size_t at)
{
    // Reads the little-endian 32-bit value at a byte offset of a container image.
    return common::util::LoadLe32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at);
}

// The offsets of the blocks of a container as written: they follow the header, one after the other.
std::vector<std::size_t> BlockOffsets(const std::string& bytes)
{
    std::vector<std::size_t> offsets;
    std::size_t at = VelFile::kLongHeaderSize;
    // The block count sits at offset 12 of the header, and each block's size at 4 bytes into the
    // block.
    for (std::uint32_t i = 0; i < Le32At(bytes, 12); ++i)
    {
        offsets.push_back(at);
        at += Le32At(bytes, at + 4);
    }
    return offsets;
}

void Patch(std::string& bytes, std::size_t at, std::uint32_t value)
{
    bytes.replace(at, 4, Le32(value));
}

// Archives from our writer with a wrong block count in the header, or blocks whose size or kind header
// reaches past the end of the file: the archive is refused, or the blocks before the bad one stay
// usable, with an error naming the file, the block and the fault; nothing is read past the end.
TEST(ResourceArchiveBytes, HostileCountsAndOffsetsGiveClearErrors)
{
    tv::test::TempFolder folder;
    tools::map_writer::ResourceArchiveWriter writer;
    writer.AddRecord(1, -1, -1, std::string("abc\0", 4));
    writer.AddNamed("b.wav", "RIFFxyz");
    writer.AddRecord(3, -1, -1, std::string("def\0", 4));
    const std::string path = folder.File("hostile.vel");
    ASSERT_TRUE(writer.Write(path, VelFile::kTagI));
    const std::string good = tv::test::ReadFile(path);
    const std::vector<std::size_t> at = BlockOffsets(good);
    ASSERT_EQ(at.size(), 3u);
    const auto size = static_cast<std::uint32_t>(good.size());
    // A block's size as written in the unmodified file.
    const auto blockSize = [&](std::size_t block) { return Le32At(good, at[block] + 4); };
    // The error about one block: its number, where it starts, the file and the fault.
    const auto bad = [&](std::size_t block, std::size_t offset, const char* fault)
    {
        return "Block " + std::to_string(block) + " at offset " + std::to_string(offset) + " of \"" + path +
               "\" is unusable: " + fault;
    };
    const char* const beyond = "its header lies beyond the end of the file";
    const char* const badSize = "its size is out of range";
    // From the start of block 1 to the end of the file plus one byte: block 1 then claims a single
    // byte more than the file has left.
    const std::uint32_t pastEnd = size - static_cast<std::uint32_t>(at[1]) + 1;
    // With block 1 covering blocks 1 and 2, block 1 ends at the end of the file, while the count
    // of 3 still expects a block to start there.
    const std::uint32_t toEnd = blockSize(1) + blockSize(2);
    const std::string longKindHeader = bad(2, at[2], "its kind header length is out of range");
    const std::string shortKindHeader = bad(0, at[0], "its kind header is too short for its kind");

    // Each case writes one 32-bit value into the good archive.
    struct Case
    {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
        bool opens;
        // Whether record 1, "b.wav" and record 3 can be found, in that order; entries left out
        // default to false.
        bool found[3];     // record 1, "b.wav", record 3
        std::string error; // in every line logged; nothing is logged when empty
    };
    const Case cases[] = {
        {"a count no file can hold", 12, 0xFFFFFFFF, false, {}, "claims 4294967295 blocks in"},
        {"a count one beyond the blocks", 12, 4, true, {true, true, true}, bad(3, size, beyond)},
        {"a count one short of the blocks", 12, 2, true, {true, true, false}, ""},
        {"a count of zero", 12, 0, true, {}, ""},
        {"a header block of the wrong size", 4, 20, false, {}, "is not a block container"},
        {"the first block running past the end", at[0] + 4, size, true, {}, bad(0, at[0], badSize)},
        {"a middle block one byte past the end", at[1] + 4, pastEnd, true, {true}, bad(1, at[1], badSize)},
        {"a block smaller than its own headers", at[1] + 4, 12, true, {true}, bad(1, at[1], badSize)},
        // Block 1 swallows block 2: the next block would start at the end of the file.
        {"a block reaching to the end", at[1] + 4, toEnd, true, {true, true}, bad(2, size, beyond)},
        {"a kind header longer than the file", at[2] + 8, 0x7FFFFFF0, true, {true, true}, longKindHeader},
        {"a keyed block with a short kind header", at[0] + 8, 8, true, {}, shortKindHeader},
    };
    for (const Case& c : cases)
    {
        std::string bytes = good;
        Patch(bytes, c.offset, c.value);
        tv::test::WriteFile(path, bytes);
        for (bool mapped : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (mapped ? ", mapped" : ", streamed"));
            auto log = std::make_unique<test_support::LogCapture>("VelFile", 1);
            // With an expected error, every captured line must contain it; with none, nothing may
            // be logged.
            const auto expectLogged = [&]
            {
                const std::vector<std::string> logged = log->Take();
                EXPECT_EQ(logged.empty(), c.error.empty());
                for (const std::string& line : logged)
                    EXPECT_NE(line.find(c.error), std::string::npos) << line;
            };
            ResourceArchive archive;
            ASSERT_EQ(archive.OpenArchive(path, mapped), c.opens);
            if (!c.opens)
            {
                expectLogged();
                continue;
            }
            const bool first = archive.SeekEntry(1, -1, -1);
            EXPECT_EQ(first, c.found[0]);
            if (first)
            {
                EXPECT_EQ(archive.ReadString(), "abc");
            }
            Asound sound;
            EXPECT_EQ(archive.LoadSound(sound, "b.wav"), c.found[1]);
            const bool third = archive.SeekEntry(3, -1, -1);
            EXPECT_EQ(third, c.found[2]);
            if (third)
            {
                EXPECT_EQ(archive.ReadString(), "def");
            }
            // No record with id 2 was ever written, so this seek fails in every case.
            EXPECT_FALSE(archive.SeekEntry(2, -1, -1));
            expectLogged();
        }
    }
}

} // namespace
