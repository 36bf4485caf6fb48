/*
 * Checks the path helpers, which treat '/' and '\\' alike as separators and return BasicStringRef
 * views into the caller's own string. StripTrailingSeparators, SplitFileName and SplitPath divide
 * a path into directory, name and extension while keeping root forms intact. RemoveExtension and
 * GetExtension agree with that split, and MakePath joins the parts back together. Each test runs a
 * table of inputs and compares the views, copied by Str, with the expected text.
 */
#include "libs/common/file/Path.h"

#include <gtest/gtest.h>

#include <string>

namespace common::file
{
namespace
{

std::string Str(BasicStringRef ref)
{
    // The view is copied into a std::string so that EXPECT_EQ compares contents and prints
    // readable values on failure.
    return ref.to_string();
}

TEST(PathTest, IsSeparatorTakesBothSlashes)
{
    EXPECT_TRUE(IsSeparator('/'));
    EXPECT_TRUE(IsSeparator('\\'));
    EXPECT_FALSE(IsSeparator(':'));
    EXPECT_FALSE(IsSeparator('\0'));
}

TEST(PathTest, StripTrailingSeparatorsKeepsTheRoot)
{
    const struct
    {
        const char* path;
        const char* expected;
    } cases[] = {
        {"", ""},           {"/", "/"},         {"\\", "\\"},         {"//", "//"},       {"\\\\", "\\\\"},
        {"/\\", "/\\"},     {"///", "//"},      {"C:/", "C:/"},       {"C:\\", "C:\\"},   {"c:/\\", "c:/"},
        {"C:", "C:"},       {"dir//", "dir"},   {"dir\\/\\", "dir"},  {"a/b/", "a/b"},    {"1:/", "1:"},
        {"/dir/", "/dir"},  {"name", "name"},
    };
    for (const auto& c : cases)
    {
        const std::string path = c.path;
        const BasicStringRef stripped = StripTrailingSeparators(path);
        EXPECT_EQ(Str(stripped), c.expected) << "path '" << c.path << "'";
        // The result starts at the same address as the input, so it is a prefix view of it, not a
        // copy.
        EXPECT_EQ(stripped.data(), path.data()) << "path '" << c.path << "'";
    }
}

TEST(PathTest, SplitFileNameSplitsAtTheLastSeparatorOfEitherKind)
{
    const struct
    {
        const char* path;
        const char* directory;
        const char* name;
    } cases[] = {
        {"file.txt", ".", "file.txt"},
        {"", ".", ""},
        {"/file", "/", "file"},
        {"\\file", "\\", "file"},
        {"a/b/", "a", "b"},
        {"a/b\\\\", "a", "b"},
        {"C:/", "C:/", ""},
        {"C:/x", "C:/", "x"},
        {"C:\\dir\\x", "C:\\dir", "x"},
        {"a\\b/c", "a\\b", "c"},
        {"a/b\\c", "a/b", "c"},
        {"dir//name", "dir", "name"},
        {"//server", "//", "server"},
        {"..", ".", ".."},
        {"a/..", "a", ".."},
        {"/", "/", ""},
    };
    for (const auto& c : cases)
    {
        const std::string path = c.path;
        const DirAndName split = SplitFileName(path);
        EXPECT_EQ(Str(split.directory), c.directory) << "path '" << c.path << "'";
        EXPECT_EQ(Str(split.name), c.name) << "path '" << c.path << "'";
    }
}

TEST(PathTest, SplitResultsPointIntoTheCallersText)
{
    const std::string path = "dir/sub/name.ext";
    const PathParts parts = SplitPath(path);
    const char* begin = path.data();
    const char* end = path.data() + path.size();
    for (const BasicStringRef ref : {parts.directory, parts.name, parts.extension})
    {
        EXPECT_GE(ref.data(), begin);
        EXPECT_LE(ref.data() + ref.size(), end);
    }
    // The directory begins at the path's first byte and the extension ends at its last byte, so no
    // part is copied.
    EXPECT_EQ(parts.directory.data(), begin);
    EXPECT_EQ(parts.extension.data() + parts.extension.size(), end);
}

TEST(PathTest, SplitPathFindsTheExtensionAfterTheLastDotOfTheName)
{
    const struct
    {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    } cases[] = {
        {"dir/archive.tar.gz", "dir", "archive.tar", "gz"},
        {".profile", ".", ".profile", ""},
        {"name.", ".", "name.", ""},
        {"a.b/c", "a.b", "c", ""},
        {"a.b\\c.d", "a.b", "c", "d"},
        {"C:/wizard.exe", "C:/", "wizard", "exe"},
        {"x/y.z/", "x", "y", "z"},
        {"..", ".", "..", ""},
        {"", ".", "", ""},
    };
    for (const auto& c : cases)
    {
        const std::string path = c.path;
        const PathParts parts = SplitPath(path);
        EXPECT_EQ(Str(parts.directory), c.directory) << "path '" << c.path << "'";
        EXPECT_EQ(Str(parts.name), c.name) << "path '" << c.path << "'";
        EXPECT_EQ(Str(parts.extension), c.extension) << "path '" << c.path << "'";
        // GetExtension gives the same text as SplitPath's extension.
        EXPECT_EQ(Str(GetExtension(path)), c.extension) << "path '" << c.path << "'";
        // The position check is skipped for "", where the split produces no name inside the input
        // to point after.
        if (parts.extension.empty() && !path.empty())
        {
            // An absent extension is an empty reference at the end of the name.
            EXPECT_EQ(parts.extension.data(), parts.name.data() + parts.name.size()) << "path '" << c.path << "'";
        }
    }
}

TEST(PathTest, RemoveExtensionEndsAtTheName)
{
    const struct
    {
        const char* path;
        const char* expected;
    } cases[] = {
        {"a/b.txt", "a/b"}, {"a/b/", "a/b"},       {"a.b/c", "a.b/c"}, {"x.tar.gz", "x.tar"},
        {"", ""},           {".profile", ".profile"}, {"C:/", "C:/"},  {"d\\e.f\\", "d\\e"},
    };
    for (const auto& c : cases)
    {
        const std::string path = c.path;
        EXPECT_EQ(Str(RemoveExtension(path)), c.expected) << "path '" << c.path << "'";
    }
}

TEST(PathTest, MakePathJoinsWithSlashAndLetsAbsoluteNamesStandAlone)
{
    const struct
    {
        const char* directory;
        const char* name;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"dir", "name", "ext", "dir/name.ext"},
        {"dir/", "name", "", "dir/name"},
        {"dir\\", "name", "", "dir\\name"},
        {"", "name", "", "name"},
        {"dir", "", "", "dir/"},
        {"dir", "/abs", "", "/abs"},
        {"dir", "\\abs", "", "\\abs"},
        {"dir", "C:/x", "txt", "C:/x.txt"},
        {"dir", "C:", "", "dir/C:"},
        {"", "", "txt", ".txt"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(MakePath({c.directory, c.name, c.extension}), c.expected)
            << "(" << c.directory << ", " << c.name << ", " << c.extension << ")";
    }
}

TEST(PathTest, LongPathsSplitAndJoinWhole)
{
    const std::string directory(5000, 'd');
    const std::string name(3000, 'n');
    const std::string path = MakePath({directory, name, "log"});
    // The path is 5000 + 1 for '/' + 3000 + 4 for ".log" = 8004 characters, with nothing cut off.
    ASSERT_EQ(path.size(), directory.size() + 1 + name.size() + 4);
    const PathParts parts = SplitPath(path);
    EXPECT_EQ(Str(parts.directory), directory);
    EXPECT_EQ(Str(parts.name), name);
    EXPECT_EQ(Str(parts.extension), "log");
}

} // namespace
} // namespace common::file
