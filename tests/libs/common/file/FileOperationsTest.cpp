/*
 * Exercises the free file functions on a temporary folder: existence checks, creating and removing
 * folders, copying, moving, free space and the running program's own path. Paths may use slash or
 * backslash as separator, and may end with one. Each failure must leave a specific platform error
 * for GetLastError. Listing returns the sorted names in a folder, so tests can see that a failed
 * operation created nothing. Removal must delete links themselves and never what they point to.
 */
#include "libs/common/file/FileOperations.h"

#include "libs/platform/WindowsError.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace common::file
{
namespace
{

namespace fs = std::filesystem;
using tv::test::ReadFile;
using tv::test::TempFolder;
using tv::test::WriteFile;

class FileOperationsTest : public ::testing::Test
{
protected:
    // The names in the folder, sorted, to see that a failed operation left nothing behind.
    std::vector<std::string> Listing(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
        {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder m_dir;
};

TEST_F(FileOperationsTest, ExistsAndIsDirAcceptEitherSeparator)
{
    ASSERT_EQ(::mkdir(m_dir.File("d").c_str(), 0755), 0);
    WriteFile(m_dir.File("d/f"), "x");
    const std::string base = m_dir.Path();
    // A trailing separator of either kind, even doubled, still names a folder, but after a file it
    // makes the path not exist. ".." is resolved, and an empty path is neither.
    const struct
    {
        std::string path;
        bool exists;
        bool isDir;
    } cases[] = {
        {base + "/d", true, true},
        {base + "\\d", true, true},
        {base + "/d/", true, true},
        {base + "/d\\\\", true, true},
        {base + "/d/f", true, false},
        {base + "\\d\\f", true, false},
        {base + "/d/f/", false, false},
        {base + "/missing", false, false},
        {base + "/d/../d/f", true, false},
        {"", false, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Exists(c.path), c.exists) << c.path;
        EXPECT_EQ(IsDir(c.path), c.isDir) << c.path;
    }
}

// CreateDir makes one level. An existing folder counts as success, a file of that name fails and
// is left intact, and a missing parent fails with path not found.
TEST_F(FileOperationsTest, CreateDirSucceedsForFoldersOnly)
{
    EXPECT_TRUE(CreateDir(m_dir.File("new")));
    EXPECT_TRUE(IsDir(m_dir.File("new")));
    EXPECT_TRUE(CreateDir(m_dir.File("new"))) << "an existing folder counts as success";
    EXPECT_TRUE(CreateDir(m_dir.Path() + "\\new\\sub\\"));
    EXPECT_TRUE(IsDir(m_dir.File("new/sub")));

    WriteFile(m_dir.File("file"), "data");
    EXPECT_FALSE(CreateDir(m_dir.File("file"))) << "a file of that name is no folder";
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadFile(m_dir.File("file")), "data");

    EXPECT_FALSE(CreateDir(m_dir.File("missing/sub")));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_PATH_NOT_FOUND);

    // A 300-character name is too long for a single name.
    EXPECT_FALSE(CreateDir(m_dir.File(std::string(300, 'n'))));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILENAME_EXCED_RANGE);

    // An empty path fails like a missing parent.
    EXPECT_FALSE(CreateDir(""));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_PATH_NOT_FOUND);
}

// CreateDirPath creates each missing level in turn. For p/../q both p and q are created, so ".."
// is applied level by level, not folded away first.
TEST_F(FileOperationsTest, CreateDirPathCreatesEveryMissingParent)
{
    ASSERT_EQ(::mkdir(m_dir.File("a").c_str(), 0755), 0);
    EXPECT_TRUE(CreateDirPath(m_dir.File("a/b/c")));
    EXPECT_TRUE(IsDir(m_dir.File("a/b/c")));
    EXPECT_TRUE(CreateDirPath(m_dir.File("a/b/c"))) << "an existing folder";

    EXPECT_TRUE(CreateDirPath(m_dir.Path() + "\\x/y\\z\\"));
    EXPECT_TRUE(IsDir(m_dir.File("x/y/z")));

    EXPECT_TRUE(CreateDirPath(m_dir.File("p/../q")));
    EXPECT_TRUE(IsDir(m_dir.File("p")));
    EXPECT_TRUE(IsDir(m_dir.File("q")));

    WriteFile(m_dir.File("file"), "");
    // A file in the way stops it with already exists, and nothing is created beneath.
    EXPECT_FALSE(CreateDirPath(m_dir.File("file/sub")));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(Exists(m_dir.File("file/sub")));
}

TEST_F(FileOperationsTest, CreateDirPathOfARelativePathEndsAtTheCurrentFolder)
{
    const fs::path previous = fs::current_path();
    fs::current_path(m_dir.Path());
    const bool created = CreateDirPath("r1/r2");
    // Restored right after the call, before any check, so later tests run in the previous folder.
    fs::current_path(previous);
    EXPECT_TRUE(created);
    EXPECT_TRUE(IsDir(m_dir.File("r1/r2")));
}

TEST_F(FileOperationsTest, RemoveFileAndRemoveDirReportTheCause)
{
    ASSERT_TRUE(CreateDirPath(m_dir.File("full/sub")));
    WriteFile(m_dir.File("f"), "x");

    EXPECT_TRUE(RemoveFile(m_dir.Path() + "\\f"));
    EXPECT_FALSE(Exists(m_dir.File("f")));

    // RemoveFile on a folder gives access denied, and RemoveDir on a non-empty folder gives dir
    // not empty. A missing leaf gives file not found, a missing parent gives path not found.
    // SetLastError(0) before each call shows the code comes from that call.
    const struct
    {
        bool removeDir;
        std::string path;
        std::uint32_t error;
    } failures[] = {
        {false, m_dir.File("f"), platform::ERROR_FILE_NOT_FOUND},
        {false, m_dir.File("nowhere/f"), platform::ERROR_PATH_NOT_FOUND},
        {false, m_dir.File("full"), platform::ERROR_ACCESS_DENIED},
        {true, m_dir.File("full"), platform::ERROR_DIR_NOT_EMPTY},
        {true, m_dir.File("gone"), platform::ERROR_FILE_NOT_FOUND},
        {false, "", platform::ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : failures)
    {
        platform::SetLastError(0);
        EXPECT_FALSE(c.removeDir ? RemoveDir(c.path) : RemoveFile(c.path)) << c.path;
        EXPECT_EQ(platform::GetLastError(), c.error) << c.path;
    }
    WriteFile(m_dir.File("plain"), "x");
    // RemoveDir on a plain file fails with ERROR_DIRECTORY and leaves the file.
    EXPECT_FALSE(RemoveDir(m_dir.File("plain")));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_DIRECTORY);
    EXPECT_TRUE(Exists(m_dir.File("plain")));

    // A trailing slash is accepted when removing an empty folder.
    EXPECT_TRUE(RemoveDir(m_dir.File("full/sub/")));
    EXPECT_FALSE(Exists(m_dir.File("full/sub")));
}

TEST_F(FileOperationsTest, RemoveDirContentsDeletesLinksButNotWhatTheyPointTo)
{
    // Outside the tree: a folder with a file, and a lone file.
    ASSERT_TRUE(CreateDirPath(m_dir.File("outside/keep")));
    WriteFile(m_dir.File("outside/keep/precious.txt"), "keep me");
    WriteFile(m_dir.File("outside/lone.txt"), "keep me too");

    // The tree: nested folders, files, a read-only file, and links out of it.
    ASSERT_TRUE(CreateDirPath(m_dir.File("tree/a/b")));
    WriteFile(m_dir.File("tree/top.txt"), "1");
    WriteFile(m_dir.File("tree/a/mid.txt"), "2");
    WriteFile(m_dir.File("tree/a/b/deep.txt"), "3");
    WriteFile(m_dir.File("tree/a/ro.txt"), "4");
    // Read-only, to show that such a file is still deleted with the rest.
    ASSERT_EQ(::chmod(m_dir.File("tree/a/ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(::symlink(m_dir.File("outside/keep").c_str(), m_dir.File("tree/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(m_dir.File("outside/keep").c_str(), m_dir.File("tree/a/b/deeplink").c_str()), 0);
    ASSERT_EQ(::symlink(m_dir.File("outside/lone.txt").c_str(), m_dir.File("tree/filelink").c_str()), 0);
    // A dangling link, whose target does not exist, must be removed as well.
    ASSERT_EQ(::symlink(m_dir.File("nowhere").c_str(), m_dir.File("tree/dangling").c_str()), 0);

    // The tree is emptied down to every depth, links included, yet the targets outside are
    // untouched. RemoveDirTree then removes the emptied folder itself.
    EXPECT_TRUE(RemoveDirContents(m_dir.File("tree")));
    EXPECT_TRUE(IsDir(m_dir.File("tree")));
    EXPECT_TRUE(Listing(m_dir.File("tree")).empty());

    EXPECT_EQ(ReadFile(m_dir.File("outside/keep/precious.txt")), "keep me");
    EXPECT_EQ(ReadFile(m_dir.File("outside/lone.txt")), "keep me too");

    EXPECT_TRUE(RemoveDirTree(m_dir.Path() + "\\tree\\"));
    EXPECT_FALSE(Exists(m_dir.File("tree")));
    EXPECT_TRUE(Exists(m_dir.File("outside/keep/precious.txt")));
}

// A folder that is itself a link is never emptied through it: the link stays, and so does all it
// points to.
TEST_F(FileOperationsTest, AFolderThatIsALinkIsNeverEmptied)
{
    WriteFile(m_dir.File("elsewhere/mine.map"), "the user's map");
    ASSERT_TRUE(CreateDirPath(m_dir.File("elsewhere/sub")));
    ASSERT_EQ(::symlink(m_dir.File("elsewhere").c_str(), m_dir.File("maps").c_str()), 0);
    // Tried bare and with a trailing slash or backslash, since a trailing slash makes the system
    // resolve a link to the folder it points to.
    for (const std::string& link : {m_dir.File("maps"), m_dir.File("maps/"), m_dir.Path() + "\\maps\\"})
    {
        SCOPED_TRACE(link);
        EXPECT_FALSE(RemoveDirContents(link));
        // Refused with ERROR_STOPPED_ON_SYMLINK, not by emptying the folder behind the link.
        EXPECT_EQ(platform::GetLastError(), platform::ERROR_STOPPED_ON_SYMLINK);
        EXPECT_FALSE(RemoveDirTree(link));
    }
    EXPECT_TRUE(fs::is_symlink(m_dir.File("maps")));
    EXPECT_EQ(ReadFile(m_dir.File("elsewhere/mine.map")), "the user's map");
    EXPECT_TRUE(IsDir(m_dir.File("elsewhere/sub")));
    // Nothing to delete in a missing folder.
    EXPECT_TRUE(RemoveDirContents(m_dir.File("missing")));
}

TEST_F(FileOperationsTest, RemoveDirTreeReportsAnEntryItCouldNotDelete)
{
    // A name holding a backslash cannot be named by the system's paths, so it stays, and so does the
    // folder; the rest is deleted.
    ASSERT_TRUE(CreateDirPath(m_dir.File("tree/sub")));
    WriteFile(m_dir.File("tree/sub/a\\b"), "x");
    WriteFile(m_dir.File("tree/other"), "y");
    WriteFile(m_dir.File("tree/sub/a"), "must not be hit instead");

    // RemoveDirTree goes on past the entry it cannot delete, removes the rest, then fails on the
    // non-empty folder with dir not empty.
    EXPECT_FALSE(RemoveDirTree(m_dir.File("tree")));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(Exists(m_dir.File("tree/other")));
    EXPECT_EQ(Listing(m_dir.File("tree/sub")), std::vector<std::string>{"a\\b"});
    // Unlike RemoveDirContents, a missing folder counts as failure here.
    EXPECT_FALSE(RemoveDirTree(m_dir.File("missing")));
}

TEST_F(FileOperationsTest, CopyOverwritesTheDestinationAndKeepsItOnFailure)
{
    WriteFile(m_dir.File("src"), "new content");
    WriteFile(m_dir.File("dst"), "an older and longer content");
    // The destination comes first. The longer old content must be cut to the new length, not just
    // overwritten at its start.
    EXPECT_TRUE(Copy(m_dir.File("dst"), m_dir.Path() + "\\src"));
    EXPECT_EQ(ReadFile(m_dir.File("dst")), "new content");
    EXPECT_EQ(ReadFile(m_dir.File("src")), "new content");

    ASSERT_TRUE(CreateDir(m_dir.File("folder")));
    // A folder as source or destination gives access denied. Copying a file onto itself, even
    // under a path spelled with "\\.\\", gives a sharing violation instead of emptying it.
    const struct
    {
        std::string destination;
        std::string source;
        std::uint32_t error;
    } failures[] = {
        {m_dir.File("dst"), m_dir.File("missing"), platform::ERROR_FILE_NOT_FOUND},
        {m_dir.File("dst"), m_dir.File("nowhere/src"), platform::ERROR_PATH_NOT_FOUND},
        {m_dir.File("dst"), m_dir.File("folder"), platform::ERROR_ACCESS_DENIED},
        {m_dir.File("nowhere/dst"), m_dir.File("src"), platform::ERROR_PATH_NOT_FOUND},
        {m_dir.File("folder"), m_dir.File("src"), platform::ERROR_ACCESS_DENIED},
        {m_dir.File("dst"), m_dir.File("dst"), platform::ERROR_SHARING_VIOLATION},
        {m_dir.Path() + "\\.\\dst", m_dir.File("dst"), platform::ERROR_SHARING_VIOLATION},
        {m_dir.File("dst"), "", platform::ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : failures)
    {
        platform::SetLastError(0);
        EXPECT_FALSE(Copy(c.destination, c.source)) << c.source << " -> " << c.destination;
        EXPECT_EQ(platform::GetLastError(), c.error) << c.source << " -> " << c.destination;
    }
    EXPECT_EQ(ReadFile(m_dir.File("dst")), "new content");
    // No temporary or partial file remains after any failure.
    EXPECT_EQ(Listing(m_dir.Path()), (std::vector<std::string>{"dst", "folder", "src"}));
}

TEST_F(FileOperationsTest, CopyKeepsTheSourcePermissions)
{
    WriteFile(m_dir.File("ro"), "x");
    ASSERT_EQ(::chmod(m_dir.File("ro").c_str(), 0444), 0);
    ASSERT_TRUE(Copy(m_dir.File("copy"), m_dir.File("ro")));
    struct stat st;
    ASSERT_EQ(::stat(m_dir.File("copy").c_str(), &st), 0);
    // The copy's mode bits equal the source's, here read-only 0444.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(FileOperationsTest, CopyRefusesAReadOnlyDestinationAndKeepsHardLinks)
{
    WriteFile(m_dir.File("src"), "new content");
    WriteFile(m_dir.File("ro"), "kept");
    ASSERT_EQ(::chmod(m_dir.File("ro").c_str(), 0444), 0);
    platform::SetLastError(0);
    // A read-only destination is refused, and its content is kept.
    EXPECT_FALSE(Copy(m_dir.File("ro"), m_dir.File("src")));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFile(m_dir.File("ro")), "kept");

    // A destination with a second name is written through, so both names see the copy.
    WriteFile(m_dir.File("linked"), "an older and longer content");
    ASSERT_EQ(::link(m_dir.File("linked").c_str(), m_dir.File("alias").c_str()), 0);
    struct stat before;
    ASSERT_EQ(::stat(m_dir.File("linked").c_str(), &before), 0);
    ASSERT_TRUE(Copy(m_dir.File("linked"), m_dir.File("src")));
    EXPECT_EQ(ReadFile(m_dir.File("alias")), "new content");
    struct stat after;
    ASSERT_EQ(::stat(m_dir.File("linked").c_str(), &after), 0);
    // Same inode and still two links: the destination was rewritten in place, not replaced by a
    // new file.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(Listing(m_dir.Path()), (std::vector<std::string>{"alias", "linked", "ro", "src"}));
}

TEST_F(FileOperationsTest, MoveRenamesAndReplacesFiles)
{
    WriteFile(m_dir.File("a"), "first");
    // Move also takes the destination first, and accepts a backslash path for the source.
    EXPECT_TRUE(Move(m_dir.File("b"), m_dir.Path() + "\\a"));
    EXPECT_FALSE(Exists(m_dir.File("a")));
    EXPECT_EQ(ReadFile(m_dir.File("b")), "first");

    WriteFile(m_dir.File("c"), "second");
    EXPECT_TRUE(Move(m_dir.File("b"), m_dir.File("c"))) << "an existing file is replaced";
    EXPECT_EQ(ReadFile(m_dir.File("b")), "second");
    EXPECT_FALSE(Exists(m_dir.File("c")));

    ASSERT_TRUE(CreateDirPath(m_dir.File("d1/inner")));
    // A folder moves to a free name together with its contents.
    EXPECT_TRUE(Move(m_dir.File("d2"), m_dir.File("d1")));
    EXPECT_TRUE(IsDir(m_dir.File("d2/inner")));

    EXPECT_FALSE(Move(m_dir.File("x"), m_dir.File("missing")));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);

    EXPECT_FALSE(Move(m_dir.File("nowhere/x"), m_dir.File("b")));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(ReadFile(m_dir.File("b")), "second");

    // A folder is never replaced, neither by a file nor by a folder.
    ASSERT_TRUE(CreateDir(m_dir.File("e")));
    EXPECT_FALSE(Move(m_dir.File("d2"), m_dir.File("b")));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(Move(m_dir.File("e"), m_dir.File("d2")));
    EXPECT_TRUE(IsDir(m_dir.File("d2/inner")));
    EXPECT_EQ(ReadFile(m_dir.File("b")), "second");
}

TEST_F(FileOperationsTest, MoveToAnotherFileSystemCopiesAndDeletes)
{
    // /dev/shm is a separate memory file system on Linux; without it there is no second one to use.
    struct stat here;
    struct stat shm;
    // Skips unless the temp folder and /dev/shm lie on different devices and /dev/shm is writable.
    if (::stat(m_dir.Path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
    {
        GTEST_SKIP() << "no second writable file system";
    }
    char templ[] = "/dev/shm/tv-file-test-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string other = templ;

    WriteFile(m_dir.File("moved"), "across");
    WriteFile(other + "/existing", "old");
    // Moving across file systems copies the file and deletes the source. The move within /dev/shm
    // then replaces an existing file.
    EXPECT_TRUE(Move(other + "/moved", m_dir.File("moved")));
    EXPECT_TRUE(Move(other + "/existing", other + "/moved"));
    EXPECT_FALSE(Exists(m_dir.File("moved")));
    EXPECT_EQ(ReadFile(other + "/existing"), "across");

    WriteFile(m_dir.File("back"), "old");
    EXPECT_TRUE(Move(m_dir.File("back"), other + "\\existing"));
    EXPECT_EQ(ReadFile(m_dir.File("back")), "across");

    ASSERT_TRUE(CreateDir(m_dir.File("folder")));
    // A folder is not moved across file systems: the move fails with not same device and leaves
    // the folder in place.
    EXPECT_FALSE(Move(other + "/folder", m_dir.File("folder")));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_NOT_SAME_DEVICE);
    EXPECT_TRUE(IsDir(m_dir.File("folder")));

    std::error_code ec;
    // The error_code form, so cleanup never throws.
    fs::remove_all(other, ec);
}

TEST_F(FileOperationsTest, GetFreeSpaceOfTheTempFolder)
{
    // Other processes write to the same file system, so a reading is compared with the file system's
    // own readings taken just before and just after it, until one of them agrees.
    const auto available = [](const std::string& path)
    {
        struct statvfs vfs;
        EXPECT_EQ(::statvfs(path.c_str(), &vfs), 0);
        // Space open to an unprivileged user: available blocks times fragment size, so 1000 blocks
        // of 4096 bytes give 4096000.
        return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    };
    for (const std::string& path : {m_dir.Path(), m_dir.Path() + "\\"})
    {
        SCOPED_TRACE(path);
        bool agreed = false;
        // Up to 1000 tries; an exact match with either neighbouring reading is enough.
        for (int attempt = 0; attempt < 1000 && !agreed; ++attempt)
        {
            const std::uint64_t before = available(m_dir.Path());
            const std::uint64_t ours = GetFreeSpace(path);
            const std::uint64_t after = available(m_dir.Path());
            ASSERT_GT(ours, 0u);
            agreed = ours == before || ours == after;
        }
        EXPECT_TRUE(agreed) << "never the space available to this user";
    }
}

// A failed query returns 0, not a huge value, and sets a nonzero error.
TEST_F(FileOperationsTest, GetFreeSpaceFailureIsNeverUnlimited)
{
    const std::string paths[] = {m_dir.File("missing"), m_dir.File("missing/deeper"), ""};
    for (const std::string& path : paths)
    {
        platform::SetLastError(0);
        EXPECT_EQ(GetFreeSpace(path), 0u) << path;
        EXPECT_NE(platform::GetLastError(), 0u) << path;
    }
}

TEST(ExecutablePathTest, DirectoryAndNameOfTheRunningTest)
{
    // On Linux this link names the running program's file.
    const std::string module = fs::read_symlink("/proc/self/exe").string();
    // Pre-filled, so the exact match below shows the call replaces the string rather than
    // appending to it.
    std::string dir = "stale";
    ASSERT_TRUE(GetExecutableDir(dir));
    EXPECT_EQ(dir, fs::path(module).parent_path().string());
    // The folder comes without a trailing slash, and the name below comes without its folder.
    EXPECT_NE(dir.back(), '/');

    std::string name = "stale";
    ASSERT_TRUE(GetExecutableName(name));
    EXPECT_EQ(name, "test_common_file");
}

} // namespace
} // namespace common::file
