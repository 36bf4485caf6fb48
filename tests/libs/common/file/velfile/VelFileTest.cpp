/*
 * Tests VelFile, a container made of a header followed by blocks. Each block has a kind, a total
 * size, a kind-header length, the kind header and then the data. The tests read two fixtures and
 * files built byte by byte with U32, Block and ShortHeader. They look blocks up by kind and key,
 * by name and by three keys, write and append blocks, and read them back. They also check that a
 * malformed header refuses the whole file, while a malformed block only becomes unreachable.
 * FindSpan is tested on its own on a table of 16-byte records.
 */
#include "libs/common/file/VelFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace common::file
{
namespace
{

using tv::test::ReadFile;
using tv::test::TempFolder;
using tv::test::WriteFile;

// The folder holding the fixture containers, short_header.vel and long_header.vel.
const std::string kData = std::string(TV_TEST_DATA_DIR) + "/velfile/";

// Encodes v little-endian: byte i is v shifted right by 8*i, so U32(16) gives the bytes 10 00 00
// 00.
std::string U32(std::uint32_t v)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
    {
        out[i] = static_cast<char>(v >> (8 * i));
    }
    return out;
}

// The size field counts the 12-byte prefix plus the kind header plus the data. For example,
// Block(0x500, U32(1), "ok") has size 12 + 4 + 2 = 18.
std::string Block(std::uint32_t kind, const std::string& kindHeader, const std::string& data)
{
    return U32(kind) + U32(static_cast<std::uint32_t>(12 + kindHeader.size() + data.size())) +
           U32(static_cast<std::uint32_t>(kindHeader.size())) + kindHeader + data;
}

// A 16-byte short header: tag "VELi", the header size 16, the value 4 in the field that the
// refusal cases compare with the header size, and then the block count.
std::string ShortHeader(std::uint32_t count)
{
    return "VELi" + U32(16) + U32(4) + U32(count);
}

std::string ReadData(VelFile& file, unsigned index)
{
    BlokInfo info;
    EXPECT_TRUE(file.GetBlok(index, &info));
    file.SeekBlok(index);
    std::string data(info.size - 12 - info.headerLength, '\0');
    std::uint64_t got = 0;
    EXPECT_TRUE(file.Read(data.data(), data.size(), &got));
    EXPECT_EQ(got, data.size());
    return data;
}

TEST(VelFileTest, OpensBothHeaderForms)
{
    struct Case
    {
        const char* file;
        std::uint32_t tag;
        bool shortHeader;
        std::uint64_t firstOffset;
        std::uint32_t value32;
        std::uint64_t value64;
    };
    // The first block starts right after the header: 16 bytes in the short form, and 28 in the
    // long form, which adds the 4-byte value32 and the 8-byte value64.
    const Case cases[] = {
        {"short_header.vel", VelFile::kTagM, true, 16, 0, 0},
        {"long_header.vel", VelFile::kTagF, false, 28, 0x11223344u, 0x0102030405060708ull},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        VelFile file;
        ASSERT_TRUE(file.Open(kData + c.file));
        EXPECT_EQ(file.GetTag(), c.tag);
        EXPECT_EQ(file.GetBlokCount(), 3u);
        EXPECT_EQ(file.GetLoadedCount(), 3u) << "the index is filled on open";
        BlokInfo named;
        EXPECT_TRUE(file.FindBlok("abc", &named)) << "found in the index before any scan";
        EXPECT_EQ(file.IsShortHeader(), c.shortHeader);
        EXPECT_EQ(file.GetHeaderValue32(), c.value32);
        EXPECT_EQ(file.GetHeaderValue64(), c.value64);

        BlokInfo first;
        ASSERT_TRUE(file.GetBlok(0, &first));
        EXPECT_EQ(first.offset, c.firstOffset);
        EXPECT_EQ(first.headerLength, 8u) << "4 + a 3-byte name + NUL";
        EXPECT_STREQ(first.name, "abc");
        EXPECT_TRUE(file.LoadIndex());
        EXPECT_EQ(file.GetLoadedCount(), 3u);
        EXPECT_TRUE(file.Close());
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST(VelFileTest, LooksUpBlocksByKindKeyAndName)
{
    VelFile file;
    ASSERT_TRUE(file.Open(kData + "short_header.vel"));
    const std::uint32_t seven = 7;
    const std::uint32_t eight = 8;
    const std::uint32_t graf = 0x46415247;
    struct Case
    {
        int kind;
        const void* key;
        bool found;
        unsigned index;
    };
    // A nullptr key matches any block of the given kind. A key must match the block's name or
    // value exactly, so "ab" misses "abc". Kinds 0x500 and 0x600 find nothing in this file.
    const Case cases[] = {
        {0x100, "abc", true, 0},   {0x100, "ab", false, 0},  {0x100, nullptr, true, 0},
        {0x300, &seven, true, 1},  {0x300, &eight, false, 0}, {0x400, &graf, true, 2},
        {0x400, &seven, false, 0}, {0x500, nullptr, false, 0}, {0x600, nullptr, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind);
        // 99 is never a valid index here, so a found result must overwrite it.
        unsigned index = 99;
        EXPECT_EQ(file.FindBlok(c.kind, c.key, &index), c.found);
        if (c.found)
        {
            EXPECT_EQ(index, c.index);
        }
    }
    unsigned index = 99;
    // Block 1 matches 7, 2, 3 but not 7, 2, 4, so every one of the three keys has to match.
    EXPECT_TRUE(file.FindBlokByKeys(7, 2, 3, &index));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(file.FindBlokByKeys(7, 2, 4, &index));

    std::uint64_t offset = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    ASSERT_TRUE(file.GetBlokInfo(2, &offset, &first, &second));
    // This offset points at block 2's data, not at the block's start. The short header is 16,
    // blocks 0 and 1 are 24 and 34, and block 2's prefix and kind header are 12 each, giving 98.
    // Adding the data length of 5 for "GRAF!" gives 103, the fixture's size.
    EXPECT_EQ(offset, 16u + 24 + 34 + 12 + 12);
    EXPECT_EQ(first, 5u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(ReadData(file, 0), "DATA");
    EXPECT_EQ(ReadData(file, 2), "GRAF!");

    // An index beyond the blocks: no result and the position stays.
    const std::uint64_t before = file.Tell();
    EXPECT_EQ(file.SeekBlok(3), 0u);
    EXPECT_EQ(file.Tell(), before);
    // Every output is set to 1, so the check below proves that a failed GetBlokInfo clears all
    // three to zero.
    offset = first = second = 1;
    EXPECT_FALSE(file.GetBlokInfo(3, &offset, &first, &second));
    EXPECT_EQ(offset + first + second, 0u);

    // Once the file is marked unusable, lookups fail even for blocks that were found above.
    file.SetUnusable(true);
    EXPECT_FALSE(file.FindBlok(0x100, nullptr, &index));
    EXPECT_FALSE(file.GetBlokInfo(0, &offset));
}

TEST(VelFileTest, FlaggedBlocksMatchNoLookupAndTheIndexFindsTheFirstNamedBlock)
{
    VelFile file;
    ASSERT_TRUE(file.Open(kData + "long_header.vel"));
    unsigned index = 99;
    ASSERT_TRUE(file.FindBlok(0x100, "abc", &index));
    EXPECT_EQ(index, 2u) << "block 0 has the flag and the same name";
    EXPECT_TRUE(file.FindBlok(0x600, nullptr, &index));
    EXPECT_EQ(index, 1u);
    // SeekBlok returns the block's values[0]. The written blocks below return 77 and 3 in the same
    // way.
    EXPECT_EQ(file.SeekBlok(1), 11u);

    BlokInfo info;
    ASSERT_TRUE(file.FindBlok("abc", &info));
    // The name lookup returns block 0 even though it is flagged, and that block reads back with
    // kind 0x1ff rather than 0x100.
    EXPECT_EQ(info.kind, 0x1ffu);
    EXPECT_EQ(info.values[0], 3u);
    EXPECT_FALSE(file.FindBlok("abd", &info));
}

TEST(VelFileTest, WrittenContainerReadsBack)
{
    TempFolder dir;
    const std::string path = dir.File("built.vel");
    {
        VelFile file;
        // Create takes the header values for value32 and value64, and both read back after
        // reopening.
        ASSERT_TRUE(file.Create(path, VelFile::kTagS, 42, 0x1234567890ull));
        BlokInfo named;
        named.kind = VelFile::kKindNamed;
        named.values[0] = 5;
        std::strcpy(named.name, "icon.api");
        BlokInfo keyed;
        keyed.kind = 0x302;
        // Five values for the keyed block; FindBlokByKeys below finds it by 100, 200, 300 and
        // misses with 301.
        const std::uint32_t keys[5] = {1, 100, 200, 300, 5};
        std::memcpy(keyed.values, keys, sizeof keys);
        BlokInfo single;
        single.kind = VelFile::kKindSingle;
        single.values[0] = 77;
        unsigned index = 99;
        ASSERT_TRUE(file.AppendBlok(named, "hello", 5, &index));
        EXPECT_EQ(index, 0u);
        ASSERT_TRUE(file.AppendBlok(keyed, "record", 6, &index));
        // A block with no data: nullptr and a length of 0.
        ASSERT_TRUE(file.AppendBlok(single, nullptr, 0, &index));
        EXPECT_EQ(index, 2u);
        BlokInfo tooLong;
        tooLong.kind = VelFile::kKindNamed;
        // An 80-byte name is over the 79-byte limit that reading also enforces (see the
        // corrupt-block cases), so AppendBlok refuses it.
        std::memset(tooLong.name, 'n', 80);
        EXPECT_FALSE(file.AppendBlok(tooLong, "x", 1));
        EXPECT_TRUE(file.Close());
    }
    VelFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.GetTag(), VelFile::kTagS);
    EXPECT_EQ(file.GetBlokCount(), 3u);
    EXPECT_EQ(file.GetHeaderValue32(), 42u);
    EXPECT_EQ(file.GetHeaderValue64(), 0x1234567890ull);
    ASSERT_TRUE(file.LoadIndex());

    BlokInfo info;
    ASSERT_TRUE(file.FindBlok("icon.api", &info));
    EXPECT_EQ(info.headerLength, 16u) << "4 + 8 + 1 rounded up";
    // The first block follows the 28-byte long header that Create wrote.
    EXPECT_EQ(info.offset, 28u);
    ASSERT_TRUE(file.FindBlokByKeys(100, 200, 300, &info));
    EXPECT_EQ(info.values[4], 5u);
    EXPECT_FALSE(file.FindBlokByKeys(100, 200, 301, &info));
    EXPECT_EQ(ReadData(file, 0), "hello");
    EXPECT_EQ(ReadData(file, 1), "record");
    EXPECT_EQ(file.SeekBlok(2), 77u);
}

TEST(VelFileTest, AddingToAShortHeaderFileKeepsItsFirstBlock)
{
    TempFolder dir;
    const std::string path = dir.File("short.vel");
    // The fixture is copied so that appending never changes it; the missing-file test checks that
    // it is still 103 bytes.
    std::filesystem::copy_file(kData + "short_header.vel", path);
    {
        VelFile file;
        ASSERT_TRUE(file.Open(path, File::kModeUpdate));
        EXPECT_FALSE(file.SetHeaderValues(1, 2)) << "the short header has no room for them";
        BlokInfo pair;
        pair.kind = VelFile::kKindPair;
        pair.values[0] = 3;
        pair.values[1] = 4;
        ASSERT_TRUE(file.AppendBlok(pair, "tail", 4));
        EXPECT_TRUE(file.Close());
    }
    VelFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_TRUE(file.IsShortHeader());
    EXPECT_EQ(file.GetBlokCount(), 4u);
    EXPECT_EQ(ReadData(file, 0), "DATA");
    EXPECT_EQ(ReadData(file, 3), "tail");
    // The appended pair block returns its values[0], which is 3.
    EXPECT_EQ(file.SeekBlok(3), 3u);
}

TEST(VelFileTest, FailedHeaderWriteClosesTheFile)
{
    TempFolder dir;
    VelFile file;
    ASSERT_TRUE(file.Create(dir.File("c.vel"), VelFile::kTagF));
    ASSERT_TRUE(file.SetHeaderValues(1, 2));
    // Marking the file unusable makes the header write during Close fail. Close still closes the
    // file and records kErrorBlock.
    file.SetUnusable(true);
    EXPECT_FALSE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetBlokError(), VelFile::kErrorBlock);
}

TEST(VelFileTest, RefusesContainersThatAreNotContainers)
{
    // A valid 0x100 block with an 8-byte kind header: a value 0, the name "a" and three NUL bytes.
    // Its size is 12 + 8 = 20.
    const std::string named = Block(0x100, U32(0) + "a" + std::string(3, '\0'), "");
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // The header cases are: an empty file; 8 bytes where the header size claims 28; an unknown tag
    // letter; a header size that disagrees with L; and counts that the file's length cannot hold.
    // The last case has 16 + 20 = 36 bytes, which is room for only one block.
    const Case cases[] = {
        {"empty file", ""},
        {"truncated header", "VELf" + U32(28)},
        {"unknown tag", "VELx" + U32(16) + U32(4) + U32(0)},
        {"header size disagrees with L", "VELf" + U32(16) + U32(16) + U32(0) + std::string(12, '\0')},
        {"count larger than the file can hold", ShortHeader(0xFFFFFFFFu) + named},
        {"count of two with room for one", ShortHeader(2) + named},
    };
    TempFolder dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("bad.vel");
        WriteFile(path, c.bytes);
        VelFile file;
        EXPECT_FALSE(file.Open(path));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.GetBlokCount(), 0u);
    }
}

TEST(VelFileTest, CorruptBlocksAreUnreachable)
{
    // The block that must stay readable: kind 0x500, the value 1 and 2 data bytes, for a size of
    // 18.
    const std::string good = Block(0x500, U32(1), "ok");
    struct Case
    {
        const char* name;
        std::string block;
    };
    // Each case breaks one rule: the size is below the 12-byte prefix plus the kind header; the
    // size is zero or runs past the file; L is not a multiple of 4 or is too large; a keyed kind
    // header is too short; or the name has no terminating NUL or is longer than 79 bytes.
    const Case cases[] = {
        {"size below its headers", U32(0x500) + U32(8) + U32(4) + U32(1)},
        {"size zero", U32(0x500) + U32(0) + U32(0) + std::string(12, '\0')},
        {"size beyond the end", U32(0x500) + U32(4000) + U32(4) + U32(1)},
        {"L not a multiple of 4", U32(0x500) + U32(18) + U32(6) + std::string(6, '\0')},
        {"L beyond one header read", U32(0x500) + U32(112) + U32(100) + std::string(100, '\0')},
        {"keyed block with a short kind header", Block(0x300, U32(1) + U32(2), "")},
        {"name without its NUL", Block(0x100, U32(1) + "abcd", "")},
        {"name longer than 79 bytes", Block(0x100, U32(1) + std::string(80, 'n') + std::string(4, '\0'), "")},
    };
    TempFolder dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("bad.vel");
        // The header claims two blocks, so the broken block is always the second one and follows
        // the good one.
        WriteFile(path, ShortHeader(2) + good + c.block + std::string(12, '\0'));
        VelFile file;
        ASSERT_TRUE(file.Open(path));
        // The good block stays reachable: SeekBlok returns its value, 1.
        EXPECT_EQ(file.SeekBlok(0), 1u);
        std::uint64_t offset = 7;
        EXPECT_FALSE(file.GetBlokInfo(1, &offset));
        EXPECT_EQ(offset, 0u);
        EXPECT_EQ(file.GetBlokError(), VelFile::kErrorBlock);
        unsigned index = 0;
        EXPECT_FALSE(file.FindBlok(0x300, nullptr, &index));
        EXPECT_FALSE(file.LoadIndex());
        // LoadIndex fails at the broken block but keeps the one block it loaded before it.
        EXPECT_EQ(file.GetLoadedCount(), 1u);
    }
}

TEST(VelFileTest, ClosedAndMissingFiles)
{
    TempFolder dir;
    VelFile file;
    unsigned index = 0;
    // On a file that was never opened, lookups fail and SeekBlok returns 0.
    EXPECT_FALSE(file.FindBlok(0x100, nullptr, &index));
    EXPECT_EQ(file.SeekBlok(0), 0u);
    EXPECT_FALSE(file.Open(dir.File("missing.vel"), File::kModeUpdate));
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.vel"))) << "opening never creates a container";
    // Create refuses this tag and leaves the file closed.
    EXPECT_FALSE(file.Create(dir.File("x.vel"), 0x12345678));

    BlokInfo named;
    named.kind = VelFile::kKindNamed;
    ASSERT_TRUE(file.Open(kData + "short_header.vel"));
    EXPECT_FALSE(file.AppendBlok(named, "x", 1)) << "opened for reading only";
    EXPECT_TRUE(file.Close());
    // Closing a file opened for reading leaves the fixture unchanged at 103 bytes.
    EXPECT_EQ(ReadFile(kData + "short_header.vel").size(), 103u);
}

TEST(VelFileTest, FindSpanKeepsTheLastStartAtOrBeforeThePosition)
{
    std::string spans;
    // Each 16-byte record holds 0xFFFFFFFF, a start of start + 10 (so 10, 110, 210, 310, 410), 100
    // and 0.
    for (std::int32_t start : {0, 100, 200, 300, 400})
    {
        spans += U32(0xFFFFFFFFu) + U32(static_cast<std::uint32_t>(start + 10)) + U32(100) + U32(0);
    }
    struct Case
    {
        std::int64_t position;
        std::size_t bytes;
        std::size_t expected;
    };
    // FindSpan returns the last whole record whose start is at or before the position, and 0 when
    // none is. Position 109 is below 110 and gives 0, while 110 gives 1. With 31 bytes only one
    // whole record fits, so 250 gives 0. With 32 bytes two records fit and 250 gives 1.
    const Case cases[] = {
        {0, spans.size(), 0},   {9, spans.size(), 0},   {10, spans.size(), 0},  {109, spans.size(), 0},
        {110, spans.size(), 1}, {250, spans.size(), 2}, {410, spans.size(), 4}, {9999, spans.size(), 4},
        {250, 16, 0},           {250, 0, 0},            {250, 31, 0},           {250, 32, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.position << " in " << c.bytes);
        EXPECT_EQ(FindSpan(spans.data(), c.bytes, c.position), c.expected);
    }
}

} // namespace
} // namespace common::file
