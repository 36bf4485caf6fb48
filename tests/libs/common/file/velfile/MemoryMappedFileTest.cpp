/*
 * Checks that MemoryMappedFile exposes a whole file's bytes through GetView and GetMappedSize,
 * that a second Open replaces the first mapping, and that Close can be repeated. It also checks
 * that every failed Open leaves the object neither mapped nor open.
 */
#include "libs/common/file/MemoryMappedFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace common::file
{
namespace
{

using tv::test::TempFolder;
using tv::test::WriteFile;

// Copies exactly GetMappedSize bytes of the view into a string, so embedded NUL bytes take part in
// the comparison.
std::string Mapped(const MemoryMappedFile& file)
{
    return std::string(reinterpret_cast<const char*>(file.GetView()), file.GetMappedSize());
}

TEST(MemoryMappedFileTest, MapsWholeFilesAndClosesThem)
{
    TempFolder dir;
    // The length argument keeps the NUL and the bytes after it, which the literal alone would cut
    // off after "first".
    WriteFile(dir.File("a.bin"), std::string("first\0file", 10));
    WriteFile(dir.File("b.bin"), std::string(10000, 'b'));
    MemoryMappedFile file;
    ASSERT_TRUE(file.Open(dir.File("a.bin")));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(Mapped(file), std::string("first\0file", 10));

    // Opening again replaces the mapping.
    ASSERT_TRUE(file.Open(dir.File("b.bin"), File::kModeRead));
    EXPECT_EQ(Mapped(file), std::string(10000, 'b'));
    file.Close();
    EXPECT_FALSE(file.IsMapped());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetMappedSize(), 0u);
    // A second Close on an already closed file must do nothing harmful.
    file.Close();
}

TEST(MemoryMappedFileTest, FailuresLeaveNothingOpen)
{
    TempFolder dir;
    WriteFile(dir.File("empty.bin"), "");
    WriteFile(dir.File("keep.bin"), "keep");
    struct Case
    {
        std::string path;
        std::uint32_t mode;
    };
    // The cases are a missing file, an empty file with nothing to map, a folder, and a write mode
    // on an existing file.
    const Case cases[] = {
        {dir.File("missing.bin"), File::kModeReadForMapping},
        {dir.File("empty.bin"), File::kModeReadForMapping},
        {dir.Path(), File::kModeReadForMapping},
        {dir.File("keep.bin"), File::kModeCreate},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        MemoryMappedFile file;
        EXPECT_FALSE(file.Open(c.path, c.mode));
        EXPECT_FALSE(file.IsMapped());
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(tv::test::ReadFile(dir.File("keep.bin")), "keep") << "a write mode never truncates";
}

} // namespace
} // namespace common::file
