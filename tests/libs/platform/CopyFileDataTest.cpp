/*
 * Tests CopyFileData, which copies up to a given number of bytes from one platform file handle to
 * another and reports how many it copied. Each parameter case writes a patterned source file,
 * copies it in 1 MiB steps until a step comes up short, and compares the byte count and the
 * contents. A last test checks failure on invalid handles.
 */
#include "libs/platform/FileIo.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
    {
        // 131 is odd, so any 256 bytes in a row all differ, and the i/4096 term shifts the pattern
        // every 4096 bytes: byte 0 is 0 but byte 4096 is 1, so a block written at the wrong offset
        // shows up.
        bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    }
    return bytes;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CopyCase
{
    const char* name;
    size_t size;
    bool otherFileSystem; // the destination on /dev/shm, where the kernel may refuse to copy across
};

class CopyFileDataTest : public testing::TestWithParam<CopyCase>
{
};

// Copies in 1 MiB steps, as the card copy does, and checks the bytes and the step counts.
TEST_P(CopyFileDataTest, CopiesEveryByteInChunks)
{
    const CopyCase& c = GetParam();
    // The process id in the file names keeps parallel runs from sharing files.
    const std::string tag = std::to_string(::getpid()) + "-" + c.name;
    const std::string source = (std::filesystem::temp_directory_path() / ("tv-copy-src-" + tag)).string();
    const std::string target = c.otherFileSystem && std::filesystem::is_directory("/dev/shm")
                                   ? "/dev/shm/tv-copy-dst-" + tag
                                   : source + ".copy";
    const std::string bytes = Pattern(c.size);
    std::ofstream(source, std::ios::binary) << bytes;

    const platform::FileHandle in = platform::CreateFile(source, platform::GENERIC_READ, platform::OPEN_EXISTING);
    const platform::FileHandle out = platform::CreateFile(target, platform::GENERIC_WRITE, platform::CREATE_ALWAYS);
    ASSERT_NE(in, platform::INVALID_HANDLE_VALUE);
    ASSERT_NE(out, platform::INVALID_HANDLE_VALUE);
    constexpr std::uint64_t kChunk = 1 << 20;
    std::uint64_t total = 0;
    for (;;)
    {
        std::uint64_t copied = 0;
        ASSERT_TRUE(platform::CopyFileData(in, out, kChunk, &copied));
        total += copied;
        // A short step ends the copy: a 1 MiB file takes one full step and then a step of 0, while
        // 3 MiB plus 7 takes three full steps and then 7.
        if (copied < kChunk)
        {
            break;
        }
        EXPECT_EQ(copied, kChunk);
    }
    platform::CloseHandle(in);
    platform::CloseHandle(out);
    EXPECT_EQ(total, c.size);
    EXPECT_EQ(ReadAll(target), bytes);
    std::filesystem::remove(source);
    std::filesystem::remove(target);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CopyFileDataTest,
                         testing::Values(CopyCase{"empty", 0, false}, CopyCase{"byte", 1, false},
                                         CopyCase{"chunk", 1 << 20, false},
                                         CopyCase{"chunks_and_tail", 3 * (1 << 20) + 7, false},
                                         CopyCase{"across_file_systems", 3 * (1 << 20) + 7, true}),
                         [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST(CopyFileData, AClosedHandleFails)
{
    std::uint64_t copied = 99;
    EXPECT_FALSE(platform::CopyFileData(platform::INVALID_HANDLE_VALUE, platform::INVALID_HANDLE_VALUE, 10, &copied));
    // A failed call still resets the count to 0.
    EXPECT_EQ(copied, 0u);
}

} // namespace
