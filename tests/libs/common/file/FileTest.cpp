/*
 * Exercises File, which wraps one open file together with its path, a numeric open mode, the last
 * error code and a switch for logging errors. Each test works in its own TempFolder and prepares
 * content with the WriteFile and ReadFile helpers. It then opens the file through privOpen and
 * checks the return value, GetLastError and what ends up on disk. Failures of opening, reading,
 * writing, seeking and removing report through return values and platform error codes, not
 * exceptions. Read, Write and Seek need a successful privOpen first, and a moved File keeps
 * working with the same handle.
 */
#include "libs/common/file/File.h"

#include "libs/common/file/FileOperations.h"
#include "libs/platform/WindowsError.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace common::file
{
namespace
{

using tv::test::ReadFile;
using tv::test::TempFolder;
using tv::test::WriteFile;

// Every test gets a fresh TempFolder, so short names such as "f" never meet files left by another
// test.
class FileTest : public ::testing::Test
{
protected:
    TempFolder m_dir;
};

TEST_F(FileTest, OpenModesCreateKeepOrTruncate)
{
    // Each case opens "f" (holding "old" when existing) and writes "n" at the start.
    const struct
    {
        // As the table shows: mode 1 and mode 4 open only an existing file and refuse writes. Mode
        // 2 and mode 5 open or create without truncating, so writing "n" over "old" gives "nld".
        // Mode 3 creates or truncates, leaving just "n". Modes 0 and 6 are refused outright and
        // touch nothing.
        std::uint32_t mode;
        bool existing;
        bool opens;
        bool writable;
        const char* after; // the content afterwards; null when the file does not exist
    } cases[] = {
        {1, true, true, false, "old"},  {1, false, false, false, nullptr},
        {2, true, true, true, "nld"},   {2, false, true, true, "n"},
        {3, true, true, true, "n"},     {3, false, true, true, "n"},
        {4, true, true, false, "old"},  {4, false, false, false, nullptr},
        {5, true, true, true, "nld"},   {5, false, true, true, "n"},
        {0, true, false, false, "old"}, {6, false, false, false, nullptr},
    };
    for (const auto& c : cases)
    {
        const std::string path = m_dir.File("f");
        // The same path serves every case, so the previous case's file is removed first; on the
        // first pass nothing is there to remove.
        RemoveFile(path);
        if (c.existing)
        {
            WriteFile(path, "old");
        }
        File file(path);
        // These cases fail on purpose; turning logging off does not stop the error code from being
        // recorded.
        file.SetLogErrors(false);
        EXPECT_EQ(file.privOpen(c.mode), c.opens) << "mode " << c.mode;
        EXPECT_EQ(file.IsOpen(), c.opens) << "mode " << c.mode;
        // GetMode returns the requested mode even when the open failed, for example 6 after an
        // invalid-mode failure.
        EXPECT_EQ(file.GetMode(), c.mode) << "mode " << c.mode;
        if (c.opens)
        {
            // An empty write succeeds even in the read-only modes 1 and 4, so write permission
            // matters only once bytes are written.
            EXPECT_TRUE(file.Write("x", 0)) << "a write of nothing succeeds, mode " << c.mode;
            EXPECT_EQ(file.Write("n", 1), c.writable) << "mode " << c.mode;
            if (!c.writable)
            {
                EXPECT_EQ(file.GetLastError(), platform::ERROR_ACCESS_DENIED) << "mode " << c.mode;
            }
            file.Close();
        }
        else
        {
            // For modes 1 to 5, failing here means the file was absent, giving
            // ERROR_FILE_NOT_FOUND. For mode 0 or 6 the mode itself is rejected with
            // ERROR_INVALID_PARAMETER, whether or not the file exists.
            const bool knownMode = c.mode >= 1 && c.mode <= 5;
            EXPECT_EQ(file.GetLastError(), knownMode ? platform::ERROR_FILE_NOT_FOUND : platform::ERROR_INVALID_PARAMETER)
                << "mode " << c.mode;
        }
        // A null after doubles as the expectation that no file exists, so a failed open never
        // leaves an empty file behind.
        EXPECT_EQ(Exists(path), c.after != nullptr) << "mode " << c.mode;
        if (c.after != nullptr)
        {
            EXPECT_EQ(ReadFile(path), c.after) << "mode " << c.mode;
        }
    }
}

TEST_F(FileTest, OpenFailuresRecordTheirCode)
{
    ASSERT_TRUE(CreateDir(m_dir.File("folder")));
    // An empty path and one whose first byte is NUL both give kErrorNoPath; the four-byte
    // std::string keeps "abc" after the NUL. A folder is refused with ERROR_ACCESS_DENIED in both
    // the read mode and the create mode. A missing parent folder gives ERROR_PATH_NOT_FOUND, and a
    // 300-character name gives ERROR_FILENAME_EXCED_RANGE.
    const struct
    {
        std::string path;
        std::uint32_t mode;
        std::uint32_t error;
    } cases[] = {
        {"", 1, File::kErrorNoPath},
        {std::string("\0abc", 4), 1, File::kErrorNoPath},
        {m_dir.File("missing"), 1, platform::ERROR_FILE_NOT_FOUND},
        {m_dir.File("nowhere/f"), 3, platform::ERROR_PATH_NOT_FOUND},
        {m_dir.File("folder"), 1, platform::ERROR_ACCESS_DENIED},
        {m_dir.File("folder"), 3, platform::ERROR_ACCESS_DENIED},
        {m_dir.File(std::string(300, 'n')), 3, platform::ERROR_FILENAME_EXCED_RANGE},
    };
    for (const auto& c : cases)
    {
        // A File built without a path takes the one passed to privOpen.
        File file;
        file.SetLogErrors(false);
        EXPECT_FALSE(file.privOpen(c.mode, c.path)) << c.path;
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.GetLastError(), c.error) << c.path;
    }
}

TEST_F(FileTest, AnOpenFileIsNeverReopened)
{
    WriteFile(m_dir.File("first"), "1");
    WriteFile(m_dir.File("second"), "2");
    File file;
    ASSERT_TRUE(file.privOpen(1, m_dir.File("first")));
    // On an already open File, privOpen reports success but changes nothing: mode and path stay
    // those of "first", and mode 3 does not truncate "second".
    EXPECT_TRUE(file.privOpen(3, m_dir.File("second")));
    EXPECT_EQ(file.GetMode(), 1u);
    EXPECT_EQ(std::string(file.GetPath()), m_dir.File("first"));
    EXPECT_EQ(ReadFile(m_dir.File("second")), "2") << "the other file was not truncated";

    // Closed again, the stored path is used.
    file.Close();
    // privOpen without a path reopens the path remembered from the earlier open, here in mode 2.
    ASSERT_TRUE(file.privOpen(2));
    EXPECT_EQ(file.GetMode(), 2u);
    char c = 0;
    // The reopened file reads from its first byte again.
    ASSERT_TRUE(file.ReadChar(c));
    EXPECT_EQ(c, '1');
}

TEST_F(FileTest, BackslashesInThePathAreSeparators)
{
    ASSERT_TRUE(CreateDir(m_dir.File("sub")));
    // The path uses backslashes, yet the data lands in sub/f.txt, so File turns '\\' into '/'
    // before opening.
    File file(m_dir.Path() + "\\sub\\f.txt");
    ASSERT_TRUE(file.privOpen(3));
    ASSERT_TRUE(file.Write("abc", 3));
    file.Close();
    EXPECT_EQ(ReadFile(m_dir.File("sub/f.txt")), "abc");
}

TEST_F(FileTest, ReadAndWriteOnAClosedFileFailWithBadHandle)
{
    File file(m_dir.File("f"));
    file.SetLogErrors(false);
    char buffer[4];
    std::uint64_t count = 77;
    // The failed Read leaves the caller's count at 77 rather than setting it to 0.
    EXPECT_FALSE(file.Read(buffer, sizeof buffer, &count));
    EXPECT_EQ(file.GetLastError(), File::kErrorClosed);
    EXPECT_EQ(count, 77u);
    // With logging back on, Write records the same kErrorClosed code.
    file.SetLogErrors(true);
    EXPECT_FALSE(file.Write(buffer, sizeof buffer));
    EXPECT_EQ(file.GetLastError(), File::kErrorClosed);
    // A failed Seek returns streampos(-1), and a never-opened File reports size 0.
    EXPECT_EQ(file.Seek(0, 0), std::streampos(-1));
    EXPECT_EQ(file.GetSize(), 0u);
    // None of these calls on a closed File creates the file.
    EXPECT_FALSE(Exists(m_dir.File("f")));
}

TEST_F(FileTest, ReadReturnsWhatIsThereAndZeroAtTheEnd)
{
    WriteFile(m_dir.File("f"), "hello");
    File file(m_dir.File("f"));
    ASSERT_TRUE(file.privOpen(1));
    char buffer[16] = {};
    std::uint64_t count = 0;
    // Read succeeds with fewer bytes than asked for: 5 of 16.
    ASSERT_TRUE(file.Read(buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    // At the end, Read still returns true but sets count to 0, so the end shows in the count, not
    // in the return value.
    ASSERT_TRUE(file.Read(buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(file.Read(buffer, sizeof buffer)) << "the count pointer is optional";
}

// kFar is 5 << 30 = 5368709120, past what 32 bits can hold. The origins used are 0 for the start,
// 1 for the current position and 2 for the end.
TEST_F(FileTest, SeekTellAndSizeBeyondFourGigabytes)
{
    // A sparse file: one byte written 5 GiB in takes one block on disk.
    constexpr std::uint64_t kFar = 5ull << 30;
    File file(m_dir.File("sparse"));
    ASSERT_TRUE(file.privOpen(3));
    EXPECT_EQ(file.Seek(static_cast<std::int64_t>(kFar), 0), std::streampos(static_cast<std::streamoff>(kFar)));
    EXPECT_EQ(file.Tell(), kFar);
    ASSERT_TRUE(file.Write("z", 1));
    // The size counts the hole: 5368709120 + 1.
    EXPECT_EQ(file.GetSize(), kFar + 1);
    EXPECT_EQ(file.Seek(0, 2), std::streampos(static_cast<std::streamoff>(kFar + 1)));
    EXPECT_EQ(file.Tell(), kFar + 1);
    // Starting from kFar + 1, moving by -2 gives kFar - 1, the last hole byte.
    EXPECT_EQ(file.Seek(-2, 1), std::streampos(static_cast<std::streamoff>(kFar - 1)));

    char buffer[4] = {};
    std::uint64_t count = 0;
    ASSERT_TRUE(file.Read(buffer, sizeof buffer, &count));
    // Four bytes are asked for but only two remain: a hole byte that reads as '\0', then 'z'.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'z');

    // A position before the start fails and leaves the position where it was.
    EXPECT_EQ(file.Seek(-static_cast<std::int64_t>(kFar) - 10, 1), std::streampos(-1));
    EXPECT_EQ(file.GetLastError(), platform::ERROR_NEGATIVE_SEEK);
    // The failed seek left Tell where it was before the call.
    EXPECT_EQ(file.Tell(), kFar + 1);

    // An unknown origin moves nothing and reports failure rather than a made-up position.
    EXPECT_EQ(file.Seek(12, 3), std::streampos(-1));
    EXPECT_EQ(file.GetLastError(), platform::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(file.Tell(), kFar + 1);

    // The size survives Close.
    file.Close();
    // Unlike a File that was never opened, a closed one still reports the size it had.
    EXPECT_EQ(file.GetSize(), kFar + 1);
}

TEST_F(FileTest, ReadCharWalksBufferLoadsAndStopsAtTheEnd)
{
    // Three buffer loads: 512 + 512 + 276 bytes.
    std::string content;
    for (int i = 0; i < 1300; ++i)
    {
        // The letters cycle from 'A' to 'Z', so every byte is known from its position.
        content += static_cast<char>('A' + i % 26);
    }
    WriteFile(m_dir.File("text"), content);
    File file(m_dir.File("text"));
    ASSERT_TRUE(file.privOpen(1));

    std::string read;
    char c = 0;
    while (file.ReadChar(c))
    {
        read += c;
        // Byte 513 is the first byte of the second 512-byte load.
        if (read.size() == 512 + 1)
        {
            // Unread right after the first byte of a new load gives that byte again.
            ASSERT_TRUE(file.ReadChar(c, true));
            ASSERT_TRUE(file.ReadChar(c));
            EXPECT_EQ(c, read.back());
        }
    }
    EXPECT_EQ(read, content);
    // The end-of-file flag is set only once a read has hit the end, here after all 1300 bytes.
    EXPECT_TRUE(file.IsEndOfFile());
    EXPECT_FALSE(file.ReadChar(c));
    EXPECT_TRUE(file.ReadChar(c, true));
    EXPECT_FALSE(file.ReadChar(c)) << "unread does not clear the end of the file";

    // Rewind goes back to byte 0 and clears the end-of-file state, so reading starts again at 'A'.
    file.Rewind();
    ASSERT_TRUE(file.ReadChar(c));
    EXPECT_EQ(c, 'A');
    ASSERT_TRUE(file.ReadChar(c));
    EXPECT_EQ(c, 'B');
}

TEST_F(FileTest, ReadCharOfAnEmptyOrClosedFile)
{
    WriteFile(m_dir.File("empty"), "");
    File empty(m_dir.File("empty"));
    ASSERT_TRUE(empty.privOpen(1));
    char c = 'x';
    // An empty file fails the first ReadChar, sets end of file and leaves c unchanged.
    EXPECT_FALSE(empty.ReadChar(c));
    EXPECT_TRUE(empty.IsEndOfFile());
    EXPECT_EQ(c, 'x');

    File closed(m_dir.File("empty"));
    closed.SetLogErrors(false);
    EXPECT_FALSE(closed.ReadChar(c));
    // A closed File also fails, but without end of file; kErrorClosed tells the two cases apart.
    EXPECT_FALSE(closed.IsEndOfFile());
    EXPECT_EQ(closed.GetLastError(), File::kErrorClosed);
}

TEST_F(FileTest, RemoveDeletesReadOnlyFilesAndEmptyFolders)
{
    WriteFile(m_dir.File("ro"), "x");
    ASSERT_EQ(::chmod(m_dir.File("ro").c_str(), 0444), 0);
    File readOnly(m_dir.File("ro"));
    ASSERT_TRUE(readOnly.privOpen(1));
    // Remove closes the open File first and deletes the file even though its mode 0444 has no
    // write bits.
    EXPECT_TRUE(readOnly.Remove());
    EXPECT_FALSE(readOnly.IsOpen());
    EXPECT_FALSE(Exists(m_dir.File("ro")));

    ASSERT_TRUE(CreateDir(m_dir.File("folder")));
    File folder(m_dir.File("folder"));
    // Remove also deletes an empty folder.
    EXPECT_TRUE(folder.Remove());
    EXPECT_FALSE(Exists(m_dir.File("folder")));

    // A link to a folder goes as a link; the folder and its content stay.
    ASSERT_TRUE(CreateDir(m_dir.File("target")));
    WriteFile(m_dir.File("target/inside"), "x");
    ASSERT_EQ(::symlink(m_dir.File("target").c_str(), m_dir.File("link").c_str()), 0);
    File link(m_dir.File("link"));
    EXPECT_TRUE(link.Remove());
    EXPECT_FALSE(Exists(m_dir.File("link")));
    EXPECT_EQ(ReadFile(m_dir.File("target/inside")), "x");

    File full(m_dir.File("target"));
    // A folder with content is kept and reported as ERROR_DIR_NOT_EMPTY.
    EXPECT_FALSE(full.Remove());
    EXPECT_EQ(full.GetLastError(), platform::ERROR_DIR_NOT_EMPTY);

    File missing(m_dir.File("missing"));
    EXPECT_FALSE(missing.Remove());
    EXPECT_EQ(missing.GetLastError(), platform::ERROR_FILE_NOT_FOUND);
}

TEST_F(FileTest, AMovedFileTakesTheHandleAlong)
{
    File source(m_dir.File("f"));
    ASSERT_TRUE(source.privOpen(3));
    // Move construction hands over the open handle, so the target can write at once.
    File target(std::move(source));
    EXPECT_TRUE(target.IsOpen());
    EXPECT_TRUE(target.Write("moved", 5));

    File assigned;
    assigned = std::move(target);
    EXPECT_TRUE(assigned.IsOpen());
    // The size seen through the assigned File includes the 5 bytes written through the earlier
    // owner.
    EXPECT_EQ(assigned.GetSize(), 5u);
    assigned.Close();
    EXPECT_EQ(ReadFile(m_dir.File("f")), "moved");
}

} // namespace
} // namespace common::file
