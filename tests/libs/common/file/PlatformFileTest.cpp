// The POSIX stand-ins under the file functions: the errno table and the calls whose behaviour the
// file functions cannot show on their own.
#include "libs/platform/FileIo.h"
#include "libs/platform/FileLock.h"
#include "libs/platform/FileSystem.h"
#include "libs/platform/FindFile.h"
#include "libs/platform/LinkSafeRemoval.h"
#include "libs/platform/WindowsError.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace platform
{
namespace
{

using tv::test::TempFolder;

// Several errno values share one code: EACCES, EPERM and EISDIR all map to ERROR_ACCESS_DENIED,
// and ENOSPC and EDQUOT to ERROR_DISK_FULL. Zero maps to ERROR_SUCCESS, and an unknown value such
// as 99999 falls back to ERROR_GEN_FAILURE.
TEST(WindowsErrorTest, ErrnoMapsToTheCodeOfTheSameMeaning)
{
    const struct
    {
        int err;
        std::uint32_t code;
    } cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EISDIR, ERROR_ACCESS_DENIED},
        {EEXIST, ERROR_ALREADY_EXISTS},
        {ENOSPC, ERROR_DISK_FULL},
        {EDQUOT, ERROR_DISK_FULL},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {EXDEV, ERROR_NOT_SAME_DEVICE},
        {EBADF, ERROR_INVALID_HANDLE},
        {ETXTBSY, ERROR_SHARING_VIOLATION},
        {EROFS, ERROR_WRITE_PROTECT},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {EIO, ERROR_IO_DEVICE},
        {99999, ERROR_GEN_FAILURE},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(WindowsErrorFromErrno(c.err), c.code) << "errno " << c.err;
        // A different code is set first, so the check proves that SetLastErrorFromErrno both
        // stores and returns the mapped code, including ERROR_SUCCESS for 0.
        SetLastError(12345);
        EXPECT_EQ(SetLastErrorFromErrno(c.err), c.code);
        EXPECT_EQ(GetLastError(), c.code);
    }
}

// Matching ignores case, and '?' takes exactly one character. "*.*" and "name.*" also match names
// without a dot, while "*." matches only those. Brackets are plain characters. The last case has
// many stars and a long run of 'a' with no final 'b', and it must be rejected.
TEST(WildcardTest, MatchesLikeTheDesignedForPlatform)
{
    const struct
    {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*", "anything", true},      {"*", "", true},                {"", "", true},
        {"", "a", false},             {"*.txt", "a.TXT", true},       {"*.TXT", "a.txt", true},
        {"*.txt", "a.txt.bak", false}, {"*.txt", "txt", false},       {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbY", false},     {"*ab", "aab", true},           {"?", "a", true},
        {"?", "ab", false},           {"?", "\xC3\xA9", true},        {"??", "\xC3\xA9", false},
        {"\xC3\xA9*", "\xC3\xA9t\xC3\xA9", true}, {"*.*", "noext", true}, {"*.*", "a.b", true},
        {"name.*", "name", true},     {"name.*", "name.x", true},     {"name.*", "names", false},
        {"*.", "noext", true},        {"*.", "a.b", false},           {"[a]", "a", false},
        {"*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.matches) << "'" << c.pattern << "' on '" << c.name << "'";
    }
}

TEST(FindFileTest, TellsAMissingFolderFromNoMatch)
{
    TempFolder dir;
    tv::test::WriteFile(dir.File("one"), "1");
    FindData data;
    // A missing folder gives ERROR_PATH_NOT_FOUND; an existing folder with no match gives
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(FindFirstFile(dir.File("missing/*"), &data), INVALID_FIND_HANDLE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FindFirstFile(dir.File("*.none"), &data), INVALID_FIND_HANDLE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // The pattern may use '\\' as its separator, and fileName holds only the entry's name.
    const FindHandle find = FindFirstFile(dir.Path() + "\\o*", &data);
    ASSERT_NE(find, INVALID_FIND_HANDLE);
    EXPECT_EQ(data.fileName, "one");
    // Running out of matches fails with ERROR_NO_MORE_FILES, and the handle must still be closed.
    EXPECT_FALSE(FindNextFile(find, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
}

TEST(FileIoTest, CreateNewRefusesAnExistingFile)
{
    TempFolder dir;
    tv::test::WriteFile(dir.File("f"), "keep");
    // CREATE_NEW on an existing file fails with ERROR_FILE_EXISTS and leaves the old content in
    // place.
    EXPECT_EQ(CreateFile(dir.File("f"), GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(tv::test::ReadFile(dir.File("f")), "keep");
}

TEST(FileIoTest, AFifoIsRefusedWithoutWaitingForAWriter)
{
    TempFolder dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    // A plain POSIX open of a FIFO for reading blocks until a writer appears; CreateFile returns
    // ERROR_ACCESS_DENIED instead, so this test finishes.
    EXPECT_EQ(CreateFile(dir.File("fifo"), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(FileIoTest, AFullDeviceReportsDiskFull)
{
    // Writes to /dev/full fail with ENOSPC where the device exists.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
    {
        GTEST_SKIP() << "no /dev/full";
    }
    std::uint64_t written = 99;
    // This WriteFile is the platform function that takes a descriptor; on failure it sets the
    // written count to 0.
    EXPECT_FALSE(WriteFile(fd, "abc", 3, &written));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(written, 0u);
    ::close(fd);
}

TEST(FileSystemTest, ReadOnlyAttributeFollowsTheWritePermission)
{
    TempFolder dir;
    tv::test::WriteFile(dir.File("f"), "x");
    EXPECT_EQ(GetFileAttributes(dir.File("f")), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(SetFileAttributes(dir.File("f"), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributes(dir.File("f")), FILE_ATTRIBUTE_READONLY);
    struct stat st;
    ASSERT_EQ(::stat(dir.File("f").c_str(), &st), 0);
    // The read-only attribute clears all three write bits, 0222.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    ASSERT_TRUE(SetFileAttributes(dir.File("f"), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributes(dir.File("f")), FILE_ATTRIBUTE_NORMAL);
    // A folder reports only FILE_ATTRIBUTE_DIRECTORY, and a missing path reports
    // INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(GetFileAttributes(dir.Path()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributes(dir.File("missing")), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A file deleted below a root never through a link on the way: the user's files that a linked folder
// holds stay, a link named as the file goes itself, and the codes tell the causes apart.
TEST(LinkSafeRemovalTest, DeleteFileBelowNeverPassesThroughALink)
{
    TempFolder dir;
    tv::test::WriteFile(dir.File("elsewhere/DEU.vmap"), "the user's map");
    tv::test::WriteFile(dir.File("install/maps/x.bin"), "ours");
    tv::test::WriteFile(dir.File("install/voices/anna.vce"), "ours");
    ASSERT_EQ(::symlink(dir.File("elsewhere").c_str(), dir.File("install/linked").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("elsewhere/DEU.vmap").c_str(), dir.File("install/maps/DEU.vmap").c_str()),
              0);
    const std::string root = dir.File("install");
    // Cases run in order: "maps\\x.bin" deletes the file, so the later "maps/x.bin" finds nothing.
    // Components "." and ".." are refused as ERROR_INVALID_NAME. A folder or an empty relative
    // path gives ERROR_ACCESS_DENIED. A missing folder on the way gives ERROR_PATH_NOT_FOUND.
    const struct
    {
        const char* relative;
        bool deleted;
        std::uint32_t error;
    } cases[] = {
        {"linked/DEU.vmap", false, ERROR_STOPPED_ON_SYMLINK},
        {"linked\\DEU.vmap", false, ERROR_STOPPED_ON_SYMLINK},
        {"maps/DEU.vmap", true, 0}, // the link itself
        {"maps\\x.bin", true, 0},
        {"voices//anna.vce", true, 0},
        {"maps/x.bin", false, ERROR_FILE_NOT_FOUND},
        {"fonts/x.ttf", false, ERROR_PATH_NOT_FOUND},
        {"maps", false, ERROR_ACCESS_DENIED},
        {"maps/../linked/DEU.vmap", false, ERROR_INVALID_NAME},
        {"./maps/x.bin", false, ERROR_INVALID_NAME},
        {"", false, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.relative);
        // The code is reset so that the successful cases show DeleteFileBelow leaving it at 0.
        SetLastError(0);
        EXPECT_EQ(DeleteFileBelow(root, c.relative), c.deleted);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(tv::test::ReadFile(dir.File("elsewhere/DEU.vmap")), "the user's map");
    EXPECT_TRUE(IsSymbolicLink(dir.File("install/linked")));
    // A trailing separator still reports the link itself rather than the folder it points to.
    EXPECT_TRUE(IsSymbolicLink(dir.File("install/linked/")));
    EXPECT_FALSE(IsSymbolicLink(dir.File("install/maps")));
    EXPECT_FALSE(IsSymbolicLink(dir.File("install/missing")));
}

// A hold is exclusive, also between two objects of one process; a lock file that goes with its hold
// lies there only while it is held, and one left behind by a holder that is gone is taken over. A
// folder is held without anything written into it.
TEST(FileLockTest, HoldsAreExclusiveAndLeaveNothingBehind)
{
    TempFolder dir;
    const std::string path = dir.File("device.lock");
    FileLock first;
    ASSERT_TRUE(first.TryLock(path, true));
    FileLock second;
    // A second FileLock in the same process is refused with ERROR_SHARING_VIOLATION.
    EXPECT_FALSE(second.TryLock(path, true));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    first.Release();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(second.TryLock(path, true));
    second.Release();
    // A lock file left with no holder is taken over, then removed again on Release.
    tv::test::WriteFile(path, "");
    EXPECT_TRUE(first.TryLock(path, true));
    first.Release();
    EXPECT_FALSE(std::filesystem::exists(path));

    std::filesystem::create_directories(dir.File("card"));
    FileLock card;
    // The same folder written with and without a trailing separator counts as one hold.
    ASSERT_TRUE(card.TryLockFolder(dir.File("card/")));
    FileLock other;
    EXPECT_FALSE(other.TryLockFolder(dir.File("card")));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("card")));
    card.Release();
    EXPECT_TRUE(other.TryLockFolder(dir.File("card")));
    FileLock missing;
    EXPECT_FALSE(missing.TryLockFolder(dir.File("missing")));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

} // namespace
} // namespace platform
