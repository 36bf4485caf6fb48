#include "TempFolder.h"

#include "tools/rovenna_wizard/common/CopyFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <vector>

namespace wizard_test
{
namespace
{

namespace fs = std::filesystem;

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
    size_t allowed = SIZE_MAX;
};

bool Record(const char* folder, std::uint64_t chunk, std::uint64_t copied, std::uint64_t total, double extra,
            void* context)
{
    auto* recorder = static_cast<Recorder*>(context);
    recorder->calls.push_back({folder, chunk, copied, total, extra});
    return recorder->calls.size() < recorder->allowed;
}

std::string Bytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
    {
        bytes[i] = static_cast<char>(i * 31 + i / 4093);
    }
    return bytes;
}

TEST(CopyFileTest, ReportsOneCallPerChunkRead)
{
    constexpr std::uint64_t MiB = InstCommon::kCopyChunkBytes;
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
        const std::string source = temp / ("src" + std::to_string(c.size));
        const std::string destination = temp / ("a/b/dst" + std::to_string(c.size));
        const std::string bytes = Bytes(c.size);
        TempFolder::Write(source, bytes);
        Recorder recorder;
        ASSERT_TRUE(InstCommon::CopyFileW(source, destination, Record, &recorder)) << c.size;
        EXPECT_EQ(TempFolder::Read(destination), bytes);
        ASSERT_EQ(recorder.calls.size(), c.chunks.size()) << c.size;
        std::uint64_t copied = 0;
        for (size_t i = 0; i < c.chunks.size(); ++i)
        {
            copied += c.chunks[i];
            EXPECT_EQ(recorder.calls[i].chunk, c.chunks[i]);
            EXPECT_EQ(recorder.calls[i].copied, copied);
            EXPECT_EQ(recorder.calls[i].total, c.size);
            EXPECT_EQ(recorder.calls[i].extra, 0.0);
            EXPECT_EQ(recorder.calls[i].folder, temp / "a/b");
        }
    }
}

TEST(CopyFileTest, CreatesFoldersAndOverwritesReadOnlyFiles)
{
    TempFolder temp;
    TempFolder::Write(temp / "src", "new");
    TempFolder::Write(temp / "dst", "old content");
    ::chmod((temp / "dst").c_str(), 0444);
    EXPECT_TRUE(InstCommon::CopyFileW(temp / "src", temp / "dst", nullptr, nullptr));
    EXPECT_EQ(TempFolder::Read(temp / "dst"), "new");
    // Backslashes separate folders too.
    EXPECT_TRUE(InstCommon::CopyFileW(temp / "src", temp.Path() + "\\x\\y\\z.bin", nullptr, nullptr));
    EXPECT_EQ(TempFolder::Read(temp / "x/y/z.bin"), "new");
}

TEST(CopyFileTest, CopyOntoItselfWritesNothing)
{
    TempFolder temp;
    const std::string bytes = Bytes(5000);
    TempFolder::Write(temp / "same", bytes);
    fs::create_symlink(temp / "same", temp / "link");
    for (const std::string& destination : {temp / "same", temp.Path() + "//same", temp / "link"})
    {
        Recorder recorder;
        EXPECT_TRUE(InstCommon::CopyFileW(temp / "same", destination, Record, &recorder)) << destination;
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].chunk, 5000u);
        EXPECT_EQ(recorder.calls[0].copied, 5000u);
        EXPECT_EQ(recorder.calls[0].extra, 5000.0);
        EXPECT_EQ(TempFolder::Read(temp / "same"), bytes);
    }
    Recorder refuses;
    refuses.allowed = 1;
    EXPECT_FALSE(InstCommon::CopyFileW(temp / "same", temp / "same", Record, &refuses));
    EXPECT_EQ(TempFolder::Read(temp / "same"), bytes);
}

TEST(CopyFileTest, FailuresLeaveNoPartialDestination)
{
    TempFolder temp;
    TempFolder::Write(temp / "big", Bytes(3 * InstCommon::kCopyChunkBytes));
    Recorder stopFirst;
    stopFirst.allowed = 1;
    EXPECT_FALSE(InstCommon::CopyFileW(temp / "big", temp / "out/big", Record, &stopFirst));
    EXPECT_EQ(stopFirst.calls.size(), 1u);
    EXPECT_FALSE(fs::exists(temp / "out/big"));

    fs::create_directory(temp / "folder");
    EXPECT_FALSE(InstCommon::CopyFileW(temp / "folder", temp / "copy", nullptr, nullptr));
    EXPECT_FALSE(InstCommon::CopyFileW(temp / "missing", temp / "copy", nullptr, nullptr));
    EXPECT_FALSE(fs::exists(temp / "copy"));
    // A file where a folder of the destination should be.
    TempFolder::Write(temp / "blocker", "x");
    EXPECT_FALSE(InstCommon::CopyFileW(temp / "big", temp / "blocker/inner/file", nullptr, nullptr));
    // The destination is a folder.
    EXPECT_FALSE(InstCommon::CopyFileW(temp / "big", temp / "folder", nullptr, nullptr));
    EXPECT_TRUE(fs::is_directory(temp / "folder"));
}

} // namespace
} // namespace wizard_test
