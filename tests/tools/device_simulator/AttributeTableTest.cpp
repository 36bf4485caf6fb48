#include "tools/device_simulator/AttributeTable.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace tools::device_simulator::test
{
namespace
{

class AttributeTableTest : public ::testing::Test
{
protected:
    std::string File() const { return m_folder.File(".tarvessa_attributes"); }

    tv::test::TempFolder m_folder{"tv-attributes"};
};

// Each table stands for the simulator in a process of its own: what one stores, the other reads,
// also after it has read the file once and kept what it read.
TEST_F(AttributeTableTest, ChangesAreSharedThroughTheFile)
{
    AttributeTable first(m_folder.Path());
    AttributeTable second(m_folder.Path());
    EXPECT_EQ(first.Get("maps/a.bin"), 0u);
    ASSERT_TRUE(first.Set("maps/a.bin", 0x1));
    ASSERT_TRUE(first.Set("maps/b.bin", 0x1 | 0x20 | 0x80)); // "normal" is not stored
    EXPECT_EQ(second.Get("maps/a.bin"), 0x1u);
    EXPECT_EQ(second.Get("maps/b.bin"), 0x21u);

    ASSERT_TRUE(second.Set("maps/a.bin", 0));
    ASSERT_TRUE(second.Set("c d.bin", 0x2));
    EXPECT_EQ(first.Get("maps/a.bin"), 0u);
    EXPECT_EQ(first.Get("c d.bin"), 0x2u);
    EXPECT_EQ(first.Get("maps/b.bin"), 0x21u);

    // A table written over or removed by another process is read again too.
    tv::test::WriteFile(File(), "4 e.bin\n");
    EXPECT_EQ(first.Get("e.bin"), 0x4u);
    EXPECT_EQ(first.Get("maps/b.bin"), 0u);
    std::filesystem::remove(File());
    EXPECT_EQ(first.Get("e.bin"), 0u);
    ASSERT_TRUE(first.Set("f.bin", 0x1));
    EXPECT_EQ(tv::test::ReadFile(File()), "1 f.bin\n");
}

// Changes are appended, but the file does not grow with every change ever made.
TEST_F(AttributeTableTest, TheFileStaysSmallAcrossManyChanges)
{
    AttributeTable table(m_folder.Path());
    ASSERT_TRUE(table.Set("kept.bin", 0x1));
    for (int i = 0; i < 2001; ++i)
    {
        ASSERT_TRUE(table.Set("toggled.bin", i % 2 == 0 ? 0x1 : 0));
    }
    const std::string text = tv::test::ReadFile(File());
    EXPECT_LT(std::count(text.begin(), text.end(), '\n'), 100);
    AttributeTable reader(m_folder.Path());
    EXPECT_EQ(reader.Get("kept.bin"), 0x1u);
    EXPECT_EQ(reader.Get("toggled.bin"), 0x1u);
}

// A write cut off midway leaves a last line without its end: it counts for nothing, and the next
// change writes the table anew rather than add to the broken line. Malformed lines count for
// nothing either.
TEST_F(AttributeTableTest, ABrokenLineIsLeftOutAndTheFileRepaired)
{
    tv::test::WriteFile(File(), "1 a.bin\nzz bad.bin\n\n7\n 1 nameless\n21 b.bin\n1 c.b");
    AttributeTable table(m_folder.Path());
    EXPECT_EQ(table.Get("a.bin"), 0x1u);
    EXPECT_EQ(table.Get("b.bin"), 0x21u);
    EXPECT_EQ(table.Get("bad.bin"), 0u);
    EXPECT_EQ(table.Get("c.b"), 0u);
    ASSERT_TRUE(table.Set("d.bin", 0x4));
    EXPECT_EQ(tv::test::ReadFile(File()), "1 a.bin\n21 b.bin\n4 d.bin\n");
    ASSERT_TRUE(table.Set("a.bin", 0));
    EXPECT_EQ(AttributeTable(m_folder.Path()).Get("a.bin"), 0u);
    EXPECT_EQ(AttributeTable(m_folder.Path()).Get("d.bin"), 0x4u);
}

} // namespace
} // namespace tools::device_simulator::test
