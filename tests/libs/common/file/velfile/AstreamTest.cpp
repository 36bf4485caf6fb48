/*
 * Tests Astream, a byte queue kept in blocks, through its calls and by setting its members
 * directly to attach sources and destinations. Writes append to 4096-byte blocks and reads take
 * bytes from the front, giving blocks back as they empty. With a source file attached Write fails,
 * and with destination memory attached Read fails. Failures leave an error code in m_error.
 */
#include "libs/common/file/Astream.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace common::file::legacy
{
namespace
{

using tv::test::ReadFile;
using tv::test::TempFolder;
using tv::test::WriteFile;

std::string Pattern(std::size_t n)
{
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
    {
        // The i / 251 term shifts the 26-letter cycle every 251 bytes, so the text does not simply
        // repeat every 26 bytes. Bytes 0, 1 and 26 are 'a', 'h' and 'a', while byte 251 is 'q'
        // where plain repetition would give 'p'.
        text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    }
    return text;
}

// Read takes the buffer size in n and returns the number of bytes read in it; the string is cut to
// that number.
std::string ReadAll(Astream& stream, std::uint64_t ask)
{
    std::string out(ask, '\0');
    std::uint64_t n = ask;
    EXPECT_TRUE(stream.Read(out.data(), n));
    out.resize(n);
    return out;
}

TEST(AstreamTest, StartsWithOneEmptyBlock)
{
    Astream stream;
    // A new stream starts with one block of 4096 bytes, no bytes held and no error.
    EXPECT_EQ(stream.m_count, 1);
    EXPECT_EQ(stream.m_blockSize, 4096);
    EXPECT_EQ(stream.m_byteCount, 0u);
    EXPECT_EQ(stream.m_error, 0);
    EXPECT_EQ(ReadAll(stream, 10), "") << "reading an empty stream succeeds with 0 bytes";
}

TEST(AstreamTest, WritesAcrossBlocksAndReadsInPieces)
{
    // Sizes around the block size, read back in pieces of several sizes.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{5000},
                             std::size_t{3 * 4096 + 17}})
    {
        for (std::uint64_t piece : {std::uint64_t{1000}, std::uint64_t{4096}, std::uint64_t{10000}})
        {
            SCOPED_TRACE(testing::Message() << size << " bytes in pieces of " << piece);
            Astream stream;
            const std::string text = Pattern(size);
            ASSERT_TRUE(stream.Write(text.data(), text.size()));
            EXPECT_EQ(stream.m_byteCount, size);
            std::string back;
            // Reading in pieces until one comes back empty checks that no bytes are lost or
            // repeated at block edges.
            for (std::string got = ReadAll(stream, piece); !got.empty(); got = ReadAll(stream, piece))
            {
                back += got;
            }
            EXPECT_EQ(back, text);
            EXPECT_EQ(stream.m_byteCount, 0u);
            EXPECT_LE(stream.m_count, 1) << "consumed blocks are freed";
        }
    }
}

TEST(AstreamTest, ReadingMoreThanHeldTakesWhatThereIs)
{
    Astream stream;
    const std::string text = Pattern(5000);
    ASSERT_TRUE(stream.Write(text.data(), text.size()));
    EXPECT_EQ(ReadAll(stream, 10000), text);
    EXPECT_EQ(stream.m_byteCount, 0u);
    ASSERT_TRUE(stream.Write("again", 5)) << "the stream takes writes after being emptied";
    EXPECT_EQ(ReadAll(stream, 100), "again");
}

TEST(AstreamTest, RefusesWhatTheAttachedEndsForbid)
{
    TempFolder dir;
    WriteFile(dir.File("f"), "file");
    File file;
    ASSERT_TRUE(file.privOpen(File::kModeRead, dir.File("f")));
    Astream stream;
    ASSERT_TRUE(stream.Write("held", 4));

    // With a source file attached, Write fails with kErrorState and leaves the four held bytes,
    // and a second ReadFromFile is refused.
    stream.m_sourceFile = &file;
    EXPECT_FALSE(stream.Write("more", 4));
    EXPECT_EQ(stream.m_error, Astream::kErrorState);
    EXPECT_EQ(stream.m_byteCount, 4u);
    EXPECT_FALSE(stream.ReadFromFile(&file, 0)) << "a second source";
    stream.m_sourceFile = nullptr;

    std::uint8_t memory[8] = {};
    stream.m_destMemory = memory;
    char buffer[8] = {};
    std::uint64_t n = 4;
    // m_error is cleared first so the test sees that Read itself sets kErrorState; the refused
    // read also reports zero bytes.
    stream.m_error = 0;
    EXPECT_FALSE(stream.Read(buffer, n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(stream.m_error, Astream::kErrorState);
    Astream other;
    EXPECT_FALSE(stream.CopyTo(4, &other));
    stream.m_destMemory = nullptr;
    // Copying to no stream, or to the stream itself, fails.
    EXPECT_FALSE(stream.CopyTo(4, nullptr));
    EXPECT_FALSE(stream.CopyTo(4, &stream));

    File closed;
    EXPECT_FALSE(stream.ReadFromFile(&closed, 0));
    EXPECT_FALSE(stream.ReadFromFile(nullptr, 0));
    EXPECT_EQ(ReadAll(stream, 10), "held") << "nothing refused changed the stream";
}

TEST(AstreamTest, ReadsFromAFile)
{
    TempFolder dir;
    const std::string text = Pattern(9000);
    WriteFile(dir.File("data"), text);
    struct Case
    {
        const char* name;
        std::int64_t position;
        std::uint64_t count;
        bool ok;
        std::string expected;
    };
    // Count 0 reads from the current position to the end of the file. Asking for 2000 bytes at
    // 8000 gets the 1000 that are there and reports kErrorSource, but keeps the bytes it read.
    const Case cases[] = {
        {"the rest of the file", 100, 0, true, text.substr(100)},
        {"a count", 10, 5000, true, text.substr(10, 5000)},
        {"at the end with count 0", 9000, 0, true, ""},
        {"beyond the end", 8000, 2000, false, text.substr(8000)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        File file;
        ASSERT_TRUE(file.privOpen(File::kModeRead, dir.File("data")));
        ASSERT_GE(file.Seek(c.position, 0), 0);
        Astream stream;
        EXPECT_EQ(stream.ReadFromFile(&file, c.count), c.ok);
        EXPECT_EQ(stream.m_error, c.ok ? 0 : Astream::kErrorSource);
        // Success or not, the source is detached after each file read.
        EXPECT_EQ(stream.m_sourceFile, nullptr);
        EXPECT_EQ(stream.m_byteCount, c.expected.size());
        EXPECT_EQ(ReadAll(stream, 20000), c.expected);
    }
}

TEST(AstreamTest, LoadsAnnouncedSourceBytesAsTheyAreRead)
{
    const std::string text = Pattern(10000);
    {
        Astream stream;
        // Setting m_sourceMemory and m_byteCount announces bytes still to be loaded. Read pulls
        // them in as it goes, and the pointer is dropped once all 10000 bytes are loaded.
        stream.Reset();
        stream.m_sourceMemory = reinterpret_cast<const std::uint8_t*>(text.data());
        stream.m_byteCount = text.size();
        EXPECT_EQ(ReadAll(stream, 5000), text.substr(0, 5000));
        EXPECT_NE(stream.m_sourceMemory, nullptr) << "still loading";
        EXPECT_EQ(ReadAll(stream, 6000), text.substr(5000));
        EXPECT_EQ(stream.m_sourceMemory, nullptr) << "detached once its last bytes are loaded";
    }
    TempFolder dir;
    WriteFile(dir.File("short"), text.substr(0, 6000));
    File file;
    ASSERT_TRUE(file.privOpen(File::kModeRead, dir.File("short")));
    Astream stream;
    stream.m_sourceFile = &file;
    // Traced: the file's first 4096-byte block loads and is handed over. The next block would need
    // 4096 more bytes, but only 1904 remain, so Read stops with kErrorSource and n counts only the
    // first block.
    stream.m_byteCount = text.size(); // announces more than the file holds
    std::string buffer(10000, '\0');
    std::uint64_t n = buffer.size();
    EXPECT_FALSE(stream.Read(buffer.data(), n));
    EXPECT_EQ(stream.m_error, Astream::kErrorSource);
    EXPECT_EQ(n, 4096u) << "the first block arrived and was taken";
    EXPECT_EQ(buffer.substr(0, 4096), text.substr(0, 4096));
}

TEST(AstreamTest, CopiesToAnotherStream)
{
    const std::string text = Pattern(7000);
    Astream from;
    Astream to;
    ASSERT_TRUE(from.Write(text.data(), text.size()));
    ASSERT_TRUE(to.Write("head:", 5));
    // The 6000 bytes are appended after the five already in the target, which leaves 1000 in the
    // source.
    ASSERT_TRUE(from.CopyTo(6000, &to));
    EXPECT_EQ(from.m_byteCount, 1000u);
    EXPECT_EQ(ReadAll(to, 10000), "head:" + text.substr(0, 6000));

    // A refused write keeps the bytes in the source stream.
    TempFolder dir;
    WriteFile(dir.File("f"), "f");
    File file;
    ASSERT_TRUE(file.privOpen(File::kModeRead, dir.File("f")));
    to.m_sourceFile = &file;
    // A target with a source file attached refuses the write. The error is recorded on the copying
    // stream, and its 1000 bytes stay where they are.
    EXPECT_FALSE(from.CopyTo(1000, &to));
    EXPECT_EQ(from.m_error, Astream::kErrorState);
    EXPECT_EQ(from.m_byteCount, 1000u);
    to.m_sourceFile = nullptr;
    // A count beyond what is held copies everything that remains.
    ASSERT_TRUE(from.CopyTo(99999, &to));
    EXPECT_EQ(ReadAll(to, 10000), text.substr(6000));
}

TEST(AstreamTest, FlushesToMemoryAndFiles)
{
    const std::string text = Pattern(9000);
    Astream stream;
    // Flush with neither memory nor a file attached fails with kErrorNoDestination.
    EXPECT_FALSE(stream.Flush());
    EXPECT_EQ(stream.m_error, Astream::kErrorNoDestination);

    ASSERT_TRUE(stream.Write(text.data(), text.size()));
    std::vector<std::uint8_t> memory(text.size() + 1, 0);
    stream.m_destMemory = memory.data();
    ASSERT_TRUE(stream.Flush());
    // Flushing to memory moves m_destMemory past the bytes written, here 9000.
    EXPECT_EQ(stream.m_destMemory, memory.data() + text.size());
    EXPECT_EQ(std::string(memory.begin(), memory.end() - 1), text);
    EXPECT_EQ(stream.m_byteCount, 0u);
    // A stream holding nothing flushes successfully.
    EXPECT_TRUE(stream.Flush()) << "nothing held";
    stream.m_destMemory = nullptr;

    TempFolder dir;
    File out;
    ASSERT_TRUE(out.privOpen(File::kModeCreate, dir.File("out")));
    ASSERT_TRUE(stream.Write(text.data(), text.size()));
    stream.m_destFile = &out;
    ASSERT_TRUE(stream.Flush());
    out.Close();
    EXPECT_EQ(ReadFile(dir.File("out")), text);

    // A failed write keeps the bytes.
    ASSERT_TRUE(stream.Write("kept", 4));
    // Flushing to the closed file fails, and the four bytes stay held.
    EXPECT_FALSE(stream.Flush()) << "the destination file is closed";
    EXPECT_EQ(stream.m_byteCount, 4u);
}

} // namespace
} // namespace common::file::legacy
