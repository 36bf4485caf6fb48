/*
 * Tests the installer's file copy. The bytes must arrive exactly, and the progress callback is
 * called once per chunk read with running totals. Destination folders are created from slash or
 * backslash paths, and read-only targets are overwritten. A copy onto the same file is detected
 * without writing. A failure, or a callback that returns false, leaves no destination behind.
 * Recorder, passed as the callback context, records every call and stops the copy once its count
 * reaches allowed.
 */
#include "tools/rovenna_wizard/common/CopyFile.h"

#include "libs/platform/FileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <vector>

namespace wizard_test
{
namespace
{

namespace fs = std::filesystem;
using tv::test::ReadFile;
using tv::test::TempFolder;
using tv::test::WriteFile;

// One callback call: the destination's folder, the bytes of this chunk, the running total, the
// file size and the extra value.
struct Call
{
    std::string folder;
    std::uint64_t chunk;
    std::uint64_t copied;
    std::uint64_t total;
    double extra;
};

struct Recorder
{
    std::vector<Call> calls;
    // The number of calls after which the callback answers false; SIZE_MAX never stops the copy.
    size_t allowed = SIZE_MAX;
};

bool Record(const char* folder, std::uint64_t chunk, std::uint64_t copied, std::uint64_t total, double extra,
            void* context)
{
    auto* recorder = static_cast<Recorder*>(context);
    recorder->calls.push_back({folder, chunk, copied, total, extra});
    // With allowed = 1, the first call already returns false, since a size of 1 is not below 1.
    return recorder->calls.size() < recorder->allowed;
}

std::string Bytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
    {
        // Byte i is the low byte of i*31 + i/4093, e.g. byte 1 is 31 and byte 4093 is 164.
        bytes[i] = static_cast<char>(i * 31 + i / 4093);
    }
    return bytes;
}

TEST(CopyFileTest, ReportsOneCallPerChunkRead)
{
    constexpr std::uint64_t MiB = InstCommon::kCopyChunkBytes;
    // A size that is a whole multiple of the chunk ends with an extra call of 0 for the empty read
    // that ends the copy. An empty file gets only that call.
    const struct
    {
        std::uint64_t size;
        std::vector<std::uint64_t> chunks;
    } cases[] = {
        {0, {0}},
        {10, {10}},
        {MiB, {MiB, 0}},
        {MiB + 5, {MiB, 5}},
        {2 * MiB, {MiB, MiB, 0}},
    };
    TempFolder temp;
    for (const auto& c : cases)
    {
        const std::string source = temp.File("src" + std::to_string(c.size));
        // The destination sits two folders deep, so each case also checks folder creation.
        const std::string destination = temp.File("a/b/dst" + std::to_string(c.size));
        const std::string bytes = Bytes(c.size);
        WriteFile(source, bytes);
        Recorder recorder;
        ASSERT_TRUE(InstCommon::CopyFileW(source, destination, Record, &recorder)) << c.size;
        EXPECT_EQ(ReadFile(destination), bytes);
        ASSERT_EQ(recorder.calls.size(), c.chunks.size()) << c.size;
        std::uint64_t copied = 0;
        for (size_t i = 0; i < c.chunks.size(); ++i)
        {
            copied += c.chunks[i];
            EXPECT_EQ(recorder.calls[i].chunk, c.chunks[i]);
            EXPECT_EQ(recorder.calls[i].copied, copied);
            EXPECT_EQ(recorder.calls[i].total, c.size);
            EXPECT_EQ(recorder.calls[i].extra, 0.0);
            // The folder passed is the destination's folder, without a trailing separator.
            EXPECT_EQ(recorder.calls[i].folder, temp.File("a/b"));
        }
    }
}

TEST(CopyFileTest, CreatesFoldersAndOverwritesReadOnlyFiles)
{
    TempFolder temp;
    temp.Write("src", "new");
    temp.Write("dst", "old content");
    ::chmod(temp.File("dst").c_str(), 0444);
    // A null callback and context are allowed.
    EXPECT_TRUE(InstCommon::CopyFileW(temp.File("src"), temp.File("dst"), nullptr, nullptr));
    EXPECT_EQ(ReadFile(temp.File("dst")), "new");
    // The copy clears the read-only attribute before writing (root could write without it).
    EXPECT_EQ(platform::GetFileAttributes(temp.File("dst")) & platform::FILE_ATTRIBUTE_READONLY, 0u);
    // Backslashes separate folders too.
    EXPECT_TRUE(InstCommon::CopyFileW(temp.File("src"), temp.Path() + "\\x\\y\\z.bin", nullptr, nullptr));
    // The backslash path lands in nested folders x/y.
    EXPECT_EQ(ReadFile(temp.File("x/y/z.bin")), "new");
}

TEST(CopyFileTest, CopyOntoItselfWritesNothing)
{
    TempFolder temp;
    const std::string bytes = Bytes(5000);
    temp.Write("same", bytes);
    fs::create_symlink(temp.File("same"), temp.File("link"));
    // Three names for one file: plain, with a doubled slash, and through a symlink. Each is
    // treated as the same file.
    for (const std::string& destination : {temp.File("same"), temp.Path() + "//same", temp.File("link")})
    {
        Recorder recorder;
        EXPECT_TRUE(InstCommon::CopyFileW(temp.File("same"), destination, Record, &recorder)) << destination;
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].chunk, 5000u);
        EXPECT_EQ(recorder.calls[0].copied, 5000u);
        // In a self-copy the single call carries the file size as chunk, copied and extra; normal
        // copies pass extra as 0.
        EXPECT_EQ(recorder.calls[0].extra, 5000.0);
        EXPECT_EQ(ReadFile(temp.File("same")), bytes);
    }
    Recorder refuses;
    refuses.allowed = 1;
    // Refusing that single call makes the copy report failure, yet the file stays intact.
    EXPECT_FALSE(InstCommon::CopyFileW(temp.File("same"), temp.File("same"), Record, &refuses));
    EXPECT_EQ(ReadFile(temp.File("same")), bytes);
}

TEST(CopyFileTest, FailuresLeaveNoPartialDestination)
{
    TempFolder temp;
    temp.Write("big", Bytes(3 * InstCommon::kCopyChunkBytes));
    Recorder stopFirst;
    stopFirst.allowed = 1;
    // The callback stops the three-chunk copy after its first chunk, and the partly written
    // out/big is gone.
    EXPECT_FALSE(InstCommon::CopyFileW(temp.File("big"), temp.File("out/big"), Record, &stopFirst));
    EXPECT_EQ(stopFirst.calls.size(), 1u);
    EXPECT_FALSE(fs::exists(temp.File("out/big")));

    fs::create_directory(temp.File("folder"));
    // Copying from a folder or a missing file fails without creating the destination.
    EXPECT_FALSE(InstCommon::CopyFileW(temp.File("folder"), temp.File("copy"), nullptr, nullptr));
    EXPECT_FALSE(InstCommon::CopyFileW(temp.File("missing"), temp.File("copy"), nullptr, nullptr));
    EXPECT_FALSE(fs::exists(temp.File("copy")));
    // A file where a folder of the destination should be.
    temp.Write("blocker", "x");
    // The plain file "blocker" stands where a folder of the path must be created.
    EXPECT_FALSE(InstCommon::CopyFileW(temp.File("big"), temp.File("blocker/inner/file"), nullptr, nullptr));
    // The destination is a folder.
    EXPECT_FALSE(InstCommon::CopyFileW(temp.File("big"), temp.File("folder"), nullptr, nullptr));
    EXPECT_TRUE(fs::is_directory(temp.File("folder")));
}

} // namespace
} // namespace wizard_test
