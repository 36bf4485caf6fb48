#include "libs/common/file/FileOperations.h"

#include "libs/common/file/TempDir.h"
#include "libs/platform/WindowsError.h"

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
using test::ReadText;
using test::TempDir;
using test::WriteText;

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

    TempDir m_dir;
};

TEST_F(FileOperationsTest, ExistsAndIsDirAcceptEitherSeparator)
{
    ASSERT_EQ(::mkdir((m_dir / "d").c_str(), 0755), 0);
    WriteText(m_dir / "d/f", "x");
    const std::string base = m_dir.Path();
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

TEST_F(FileOperationsTest, CreateDirSucceedsForFoldersOnly)
{
    EXPECT_TRUE(CreateDir(m_dir / "new"));
    EXPECT_TRUE(IsDir(m_dir / "new"));
    EXPECT_TRUE(CreateDir(m_dir / "new")) << "an existing folder counts as success";
    EXPECT_TRUE(CreateDir(m_dir.Path() + "\\new\\sub\\"));
    EXPECT_TRUE(IsDir(m_dir / "new/sub"));

    WriteText(m_dir / "file", "data");
    EXPECT_FALSE(CreateDir(m_dir / "file")) << "a file of that name is no folder";
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadText(m_dir / "file"), "data");

    EXPECT_FALSE(CreateDir(m_dir / "missing/sub"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_PATH_NOT_FOUND);

    EXPECT_FALSE(CreateDir(m_dir / std::string(300, 'n')));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILENAME_EXCED_RANGE);

    EXPECT_FALSE(CreateDir(""));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_PATH_NOT_FOUND);
}

TEST_F(FileOperationsTest, CreateDirPathCreatesEveryMissingParent)
{
    ASSERT_EQ(::mkdir((m_dir / "a").c_str(), 0755), 0);
    EXPECT_TRUE(CreateDirPath(m_dir / "a/b/c"));
    EXPECT_TRUE(IsDir(m_dir / "a/b/c"));
    EXPECT_TRUE(CreateDirPath(m_dir / "a/b/c")) << "an existing folder";

    EXPECT_TRUE(CreateDirPath(m_dir.Path() + "\\x/y\\z\\"));
    EXPECT_TRUE(IsDir(m_dir / "x/y/z"));

    EXPECT_TRUE(CreateDirPath(m_dir / "p/../q"));
    EXPECT_TRUE(IsDir(m_dir / "p"));
    EXPECT_TRUE(IsDir(m_dir / "q"));

    WriteText(m_dir / "file", "");
    EXPECT_FALSE(CreateDirPath(m_dir / "file/sub"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(Exists(m_dir / "file/sub"));
}

TEST_F(FileOperationsTest, CreateDirPathOfARelativePathEndsAtTheCurrentFolder)
{
    const fs::path previous = fs::current_path();
    fs::current_path(m_dir.Path());
    const bool created = CreateDirPath("r1/r2");
    fs::current_path(previous);
    EXPECT_TRUE(created);
    EXPECT_TRUE(IsDir(m_dir / "r1/r2"));
}

TEST_F(FileOperationsTest, RemoveFileAndRemoveDirReportTheCause)
{
    ASSERT_TRUE(CreateDirPath(m_dir / "full/sub"));
    WriteText(m_dir / "f", "x");

    EXPECT_TRUE(RemoveFile(m_dir.Path() + "\\f"));
    EXPECT_FALSE(Exists(m_dir / "f"));

    const struct
    {
        bool removeDir;
        std::string path;
        std::uint32_t error;
    } failures[] = {
        {false, m_dir / "f", platform::ERROR_FILE_NOT_FOUND},
        {false, m_dir / "nowhere/f", platform::ERROR_PATH_NOT_FOUND},
        {false, m_dir / "full", platform::ERROR_ACCESS_DENIED},
        {true, m_dir / "full", platform::ERROR_DIR_NOT_EMPTY},
        {true, m_dir / "gone", platform::ERROR_FILE_NOT_FOUND},
        {false, "", platform::ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : failures)
    {
        platform::SetLastError(0);
        EXPECT_FALSE(c.removeDir ? RemoveDir(c.path) : RemoveFile(c.path)) << c.path;
        EXPECT_EQ(platform::GetLastError(), c.error) << c.path;
    }
    WriteText(m_dir / "plain", "x");
    EXPECT_FALSE(RemoveDir(m_dir / "plain"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_DIRECTORY);
    EXPECT_TRUE(Exists(m_dir / "plain"));

    EXPECT_TRUE(RemoveDir(m_dir / "full/sub/"));
    EXPECT_FALSE(Exists(m_dir / "full/sub"));
}

TEST_F(FileOperationsTest, RemoveDirContentsDeletesLinksButNotWhatTheyPointTo)
{
    // Outside the tree: a folder with a file, and a lone file.
    ASSERT_TRUE(CreateDirPath(m_dir / "outside/keep"));
    WriteText(m_dir / "outside/keep/precious.txt", "keep me");
    WriteText(m_dir / "outside/lone.txt", "keep me too");

    // The tree: nested folders, files, a read-only file, and links out of it.
    ASSERT_TRUE(CreateDirPath(m_dir / "tree/a/b"));
    WriteText(m_dir / "tree/top.txt", "1");
    WriteText(m_dir / "tree/a/mid.txt", "2");
    WriteText(m_dir / "tree/a/b/deep.txt", "3");
    WriteText(m_dir / "tree/a/ro.txt", "4");
    ASSERT_EQ(::chmod((m_dir / "tree/a/ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(::symlink((m_dir / "outside/keep").c_str(), (m_dir / "tree/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink((m_dir / "outside/keep").c_str(), (m_dir / "tree/a/b/deeplink").c_str()), 0);
    ASSERT_EQ(::symlink((m_dir / "outside/lone.txt").c_str(), (m_dir / "tree/filelink").c_str()), 0);
    ASSERT_EQ(::symlink((m_dir / "nowhere").c_str(), (m_dir / "tree/dangling").c_str()), 0);

    EXPECT_TRUE(RemoveDirContents(m_dir / "tree"));
    EXPECT_TRUE(IsDir(m_dir / "tree"));
    EXPECT_TRUE(Listing(m_dir / "tree").empty());

    EXPECT_EQ(ReadText(m_dir / "outside/keep/precious.txt"), "keep me");
    EXPECT_EQ(ReadText(m_dir / "outside/lone.txt"), "keep me too");

    EXPECT_TRUE(RemoveDirTree(m_dir.Path() + "\\tree\\"));
    EXPECT_FALSE(Exists(m_dir / "tree"));
    EXPECT_TRUE(Exists(m_dir / "outside/keep/precious.txt"));
}

TEST_F(FileOperationsTest, RemoveDirTreeReportsAnEntryItCouldNotDelete)
{
    // A name holding a backslash cannot be named by the system's paths, so it stays, and so does the
    // folder; the rest is deleted.
    ASSERT_TRUE(CreateDirPath(m_dir / "tree/sub"));
    WriteText(m_dir / "tree/sub/a\\b", "x");
    WriteText(m_dir / "tree/other", "y");
    WriteText(m_dir / "tree/sub/a", "must not be hit instead");

    EXPECT_FALSE(RemoveDirTree(m_dir / "tree"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(Exists(m_dir / "tree/other"));
    EXPECT_EQ(Listing(m_dir / "tree/sub"), std::vector<std::string>{"a\\b"});
    EXPECT_FALSE(RemoveDirTree(m_dir / "missing"));
}

TEST_F(FileOperationsTest, CopyOverwritesTheDestinationAndKeepsItOnFailure)
{
    WriteText(m_dir / "src", "new content");
    WriteText(m_dir / "dst", "an older and longer content");
    EXPECT_TRUE(Copy(m_dir / "dst", m_dir.Path() + "\\src"));
    EXPECT_EQ(ReadText(m_dir / "dst"), "new content");
    EXPECT_EQ(ReadText(m_dir / "src"), "new content");

    ASSERT_TRUE(CreateDir(m_dir / "folder"));
    const struct
    {
        std::string destination;
        std::string source;
        std::uint32_t error;
    } failures[] = {
        {m_dir / "dst", m_dir / "missing", platform::ERROR_FILE_NOT_FOUND},
        {m_dir / "dst", m_dir / "nowhere/src", platform::ERROR_PATH_NOT_FOUND},
        {m_dir / "dst", m_dir / "folder", platform::ERROR_ACCESS_DENIED},
        {m_dir / "nowhere/dst", m_dir / "src", platform::ERROR_PATH_NOT_FOUND},
        {m_dir / "folder", m_dir / "src", platform::ERROR_ACCESS_DENIED},
        {m_dir / "dst", m_dir / "dst", platform::ERROR_SHARING_VIOLATION},
        {m_dir.Path() + "\\.\\dst", m_dir / "dst", platform::ERROR_SHARING_VIOLATION},
        {m_dir / "dst", "", platform::ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : failures)
    {
        platform::SetLastError(0);
        EXPECT_FALSE(Copy(c.destination, c.source)) << c.source << " -> " << c.destination;
        EXPECT_EQ(platform::GetLastError(), c.error) << c.source << " -> " << c.destination;
    }
    EXPECT_EQ(ReadText(m_dir / "dst"), "new content");
    EXPECT_EQ(Listing(m_dir.Path()), (std::vector<std::string>{"dst", "folder", "src"}));
}

TEST_F(FileOperationsTest, CopyKeepsTheSourcePermissions)
{
    WriteText(m_dir / "ro", "x");
    ASSERT_EQ(::chmod((m_dir / "ro").c_str(), 0444), 0);
    ASSERT_TRUE(Copy(m_dir / "copy", m_dir / "ro"));
    struct stat st;
    ASSERT_EQ(::stat((m_dir / "copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(FileOperationsTest, MoveRenamesAndReplacesFiles)
{
    WriteText(m_dir / "a", "first");
    EXPECT_TRUE(Move(m_dir / "b", m_dir.Path() + "\\a"));
    EXPECT_FALSE(Exists(m_dir / "a"));
    EXPECT_EQ(ReadText(m_dir / "b"), "first");

    WriteText(m_dir / "c", "second");
    EXPECT_TRUE(Move(m_dir / "b", m_dir / "c")) << "an existing file is replaced";
    EXPECT_EQ(ReadText(m_dir / "b"), "second");
    EXPECT_FALSE(Exists(m_dir / "c"));

    ASSERT_TRUE(CreateDirPath(m_dir / "d1/inner"));
    EXPECT_TRUE(Move(m_dir / "d2", m_dir / "d1"));
    EXPECT_TRUE(IsDir(m_dir / "d2/inner"));

    EXPECT_FALSE(Move(m_dir / "x", m_dir / "missing"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);

    EXPECT_FALSE(Move(m_dir / "nowhere/x", m_dir / "b"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(ReadText(m_dir / "b"), "second");

    // A folder is never replaced, neither by a file nor by a folder.
    ASSERT_TRUE(CreateDir(m_dir / "e"));
    EXPECT_FALSE(Move(m_dir / "d2", m_dir / "b"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(Move(m_dir / "e", m_dir / "d2"));
    EXPECT_TRUE(IsDir(m_dir / "d2/inner"));
    EXPECT_EQ(ReadText(m_dir / "b"), "second");
}

TEST_F(FileOperationsTest, MoveToAnotherFileSystemCopiesAndDeletes)
{
    // /dev/shm is a separate memory file system on Linux; without it there is no second one to use.
    struct stat here;
    struct stat shm;
    if (::stat(m_dir.Path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
    {
        GTEST_SKIP() << "no second writable file system";
    }
    char templ[] = "/dev/shm/tv-file-test-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string other = templ;

    WriteText(m_dir / "moved", "across");
    WriteText(other + "/existing", "old");
    EXPECT_TRUE(Move(other + "/moved", m_dir / "moved"));
    EXPECT_TRUE(Move(other + "/existing", other + "/moved"));
    EXPECT_FALSE(Exists(m_dir / "moved"));
    EXPECT_EQ(ReadText(other + "/existing"), "across");

    WriteText(m_dir / "back", "old");
    EXPECT_TRUE(Move(m_dir / "back", other + "\\existing"));
    EXPECT_EQ(ReadText(m_dir / "back"), "across");

    ASSERT_TRUE(CreateDir(m_dir / "folder"));
    EXPECT_FALSE(Move(other + "/folder", m_dir / "folder"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_NOT_SAME_DEVICE);
    EXPECT_TRUE(IsDir(m_dir / "folder"));

    std::error_code ec;
    fs::remove_all(other, ec);
}

TEST_F(FileOperationsTest, GetFreeSpaceOfTheTempFolder)
{
    struct statvfs vfs;
    ASSERT_EQ(::statvfs(m_dir.Path().c_str(), &vfs), 0);
    const std::uint64_t total = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;

    const std::uint64_t freeBytes = GetFreeSpace(m_dir.Path());
    EXPECT_GT(freeBytes, 0u);
    EXPECT_LE(freeBytes, total);
    EXPECT_EQ(GetFreeSpace(m_dir.Path() + "\\"), freeBytes);
}

TEST_F(FileOperationsTest, GetFreeSpaceFailureIsNeverUnlimited)
{
    const std::string paths[] = {m_dir / "missing", m_dir / "missing/deeper", ""};
    for (const std::string& path : paths)
    {
        platform::SetLastError(0);
        EXPECT_EQ(GetFreeSpace(path), 0u) << path;
        EXPECT_NE(platform::GetLastError(), 0u) << path;
    }
}

TEST(ExecutablePathTest, DirectoryAndNameOfTheRunningTest)
{
    const std::string module = fs::read_symlink("/proc/self/exe").string();
    std::string dir = "stale";
    ASSERT_TRUE(GetExecutableDir(dir));
    EXPECT_EQ(dir, fs::path(module).parent_path().string());
    EXPECT_NE(dir.back(), '/');

    std::string name = "stale";
    ASSERT_TRUE(GetExecutableName(name));
    EXPECT_EQ(name, "test_common_file");
}

} // namespace
} // namespace common::file
