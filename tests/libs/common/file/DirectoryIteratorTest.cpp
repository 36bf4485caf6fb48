/*
 * Checks DirectoryIterator against a temporary folder of files and subfolders: which names a
 * wildcard pattern yields and in what order, what each entry reports, and how empty or missing
 * folders, a file path and links behave. Names collects the yielded names by stepping Next while
 * IsValid holds. The fixture builds the same folder before each test.
 */
#include "libs/common/file/DirectoryIterator.h"

#include "libs/platform/FileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace common::file
{
namespace
{

using tv::test::TempFolder;
using tv::test::WriteFile;

// An iterator that finds nothing, or cannot open the folder, gives an empty list.
std::vector<std::string> Names(const std::string& directory, const std::string& pattern)
{
    std::vector<std::string> names;
    for (DirectoryIterator it(directory, pattern); it.IsValid(); it.Next())
    {
        names.push_back(it.GetName());
    }
    return names;
}

class DirectoryIteratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each file holds its own name as content, so a.txt is 5 bytes long, which the size check
        // below relies on.
        for (const char* name : {"b.TXT", "a.txt", "c.dat", "noext", "archive.tar.gz", "\xC3\xA9t\xC3\xA9.txt"})
        {
            WriteFile(m_dir.File(name), name);
        }
        ASSERT_EQ(::mkdir(m_dir.File("Sub").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(m_dir.File("empty").c_str(), 0755), 0);
    }

    TempFolder m_dir;
};

TEST_F(DirectoryIteratorTest, ListsMatchingEntriesSortedWithoutDotEntries)
{
    using V = std::vector<std::string>;
    // Matching ignores case ("*.TXT", "SUB"), and "*.*" also matches names without a dot, such as
    // noext and Sub. An empty pattern matches nothing. Results come sorted by byte value, so Sub
    // comes before a.txt.
    const struct
    {
        const char* pattern;
        V expected;
    } cases[] = {
        {"*", {"Sub", "a.txt", "archive.tar.gz", "b.TXT", "c.dat", "empty", "noext", "\xC3\xA9t\xC3\xA9.txt"}},
        {"*.txt", {"a.txt", "b.TXT", "\xC3\xA9t\xC3\xA9.txt"}},
        {"*.TXT", {"a.txt", "b.TXT", "\xC3\xA9t\xC3\xA9.txt"}},
        {"?.dat", {"c.dat"}},
        {"?t?.txt", {"\xC3\xA9t\xC3\xA9.txt"}},
        {"*.*", {"Sub", "a.txt", "archive.tar.gz", "b.TXT", "c.dat", "empty", "noext", "\xC3\xA9t\xC3\xA9.txt"}},
        {"*.gz", {"archive.tar.gz"}},
        {"SUB", {"Sub"}},
        {"*.none", {}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Names(m_dir.Path(), c.pattern), c.expected) << "pattern '" << c.pattern << "'";
    }
}

TEST_F(DirectoryIteratorTest, EntriesCarryTheirPathKindAndSize)
{
    // A trailing slash or backslash on the folder is kept as given. Only a bare folder gets a
    // slash before the name.
    const std::string directories[] = {m_dir.Path(), m_dir.Path() + "/", m_dir.Path() + "\\"};
    for (const std::string& directory : directories)
    {
        // "?.*" picks the three one-letter base names: a.txt, b.TXT and c.dat.
        DirectoryIterator it(directory, "?.*");
        ASSERT_TRUE(it.IsValid());
        EXPECT_EQ(it.GetName(), "a.txt");
        EXPECT_EQ(it.GetPath(), directory + (directory == m_dir.Path() ? "/" : "") + "a.txt");
        EXPECT_FALSE(it.IsDir());
        EXPECT_EQ(it.GetSize(), 5u);
        it.Next();
        ASSERT_TRUE(it.IsValid());
        EXPECT_EQ(it.GetName(), "b.TXT");
        it.Next();
        ASSERT_TRUE(it.IsValid());
        EXPECT_EQ(it.GetName(), "c.dat");
        it.Next();
        EXPECT_FALSE(it.IsValid());
        it.Next();
        EXPECT_FALSE(it.IsValid()) << "Next after the end stays at the end";
    }
    // Lowercase "sub" still finds the folder Sub, which reports itself as a directory both through
    // IsDir and through the attribute bit.
    DirectoryIterator sub(m_dir.Path(), "sub");
    ASSERT_TRUE(sub.IsValid());
    EXPECT_TRUE(sub.IsDir());
    EXPECT_NE(sub.GetAttributes() & platform::FILE_ATTRIBUTE_DIRECTORY, 0u);
}

// An empty folder, a missing folder and a path naming a file all yield nothing.
TEST_F(DirectoryIteratorTest, EmptyAndMissingFoldersYieldNothing)
{
    EXPECT_TRUE(Names(m_dir.File("empty"), "*").empty());
    EXPECT_TRUE(Names(m_dir.File("missing"), "*").empty());
    EXPECT_TRUE(Names(m_dir.File("a.txt"), "*").empty());
}

TEST_F(DirectoryIteratorTest, LinksAreMarkedAsLinks)
{
    // Created inside the empty folder, so the iterator sees only these two links, dirlink sorting
    // first.
    ASSERT_EQ(::symlink(m_dir.File("Sub").c_str(), m_dir.File("empty/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(m_dir.File("a.txt").c_str(), m_dir.File("empty/filelink").c_str()), 0);
    DirectoryIterator it(m_dir.File("empty"), "*");
    ASSERT_TRUE(it.IsValid());
    EXPECT_EQ(it.GetName(), "dirlink");
    // A link carries the reparse-point bit, and the directory bit only when it points to a folder.
    EXPECT_EQ(it.GetAttributes() & (platform::FILE_ATTRIBUTE_DIRECTORY | platform::FILE_ATTRIBUTE_REPARSE_POINT),
              platform::FILE_ATTRIBUTE_DIRECTORY | platform::FILE_ATTRIBUTE_REPARSE_POINT);
    it.Next();
    ASSERT_TRUE(it.IsValid());
    EXPECT_EQ(it.GetName(), "filelink");
    EXPECT_EQ(it.GetAttributes() & (platform::FILE_ATTRIBUTE_DIRECTORY | platform::FILE_ATTRIBUTE_REPARSE_POINT),
              platform::FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace
} // namespace common::file
