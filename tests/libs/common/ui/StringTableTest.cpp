/*
 * Tests StringTable, a table with a fixed number of columns that are named by the zlib CRC-32 of a
 * name. Rows are added and filled through the cell span AddRow returns, and cells are read by
 * column and row, or by row and column name. Cells outside the table read as a null, empty view.
 */
#include "libs/common/ui/StringTable.h"

#include <gtest/gtest.h>

namespace
{

using common::util::StringTable;

TEST(StringTableTest, CellsByIndexAndByColumnName)
{
    StringTable table(2);
    table.SetColumnName("name", 0);
    // A column can be named by a hash given directly instead of by its name.
    table.SetColumnCrc(0xBD16EFA8u, 1);
    // AddRow gives one writable cell for each column.
    auto row0 = table.AddRow();
    ASSERT_EQ(row0.size(), 2u);
    row0[0] = "first";
    row0[1] = "1";
    auto row1 = table.AddRow();
    row1[0] = "second";

    // Rows handed out earlier stay valid after more rows are added.
    EXPECT_EQ(row0[0], "first");
    EXPECT_EQ(table.GetRowCount(), 2u);
    // Get takes the column first and the row second, so this reads column 0 of row 1.
    EXPECT_EQ(table.Get(0, 1), "second");
    EXPECT_EQ(table.GetByName(0, StringTable::NameCrc("name")), "first");
    EXPECT_EQ(table.GetByName(0, 0xBD16EFA8u), "1");
    // An empty cell inside the table is an empty text, not a null one.
    EXPECT_NE(table.Get(1, 1).data(), nullptr);
    EXPECT_TRUE(table.Get(1, 1).empty());
}

TEST(StringTableTest, NameCrcIsZlibCrc32)
{
    EXPECT_EQ(StringTable::NameCrc(""), 0u);
    // This is the standard CRC-32 check value for "123456789".
    EXPECT_EQ(StringTable::NameCrc("123456789"), 0xCBF43926u);
}

TEST(StringTableTest, OutsideTheTableIsNull)
{
    StringTable table(2);
    // The hash is set for column 5 of a two-column table, so looking it up in any row still gives
    // null.
    table.SetColumnCrc(7, 5); // names a column the table does not have
    table.AddRow();
    const struct
    {
        std::uint32_t column;
        std::size_t row;
    } outside[] = {{2, 0}, {0, 1}, {99, 99}};
    for (const auto& cell : outside)
    {
        EXPECT_EQ(table.Get(cell.column, cell.row).data(), nullptr) << cell.column << "," << cell.row;
        EXPECT_EQ(table.Get(cell.column, cell.row).size(), 0u);
    }
    EXPECT_EQ(table.GetByName(0, 12345).data(), nullptr);
    EXPECT_EQ(table.GetByName(0, 7).data(), nullptr);
}

TEST(StringTableTest, ClearKeepsColumnNames)
{
    StringTable table(1);
    table.SetColumnName("c", 0);
    table.AddRow()[0] = "x";
    // Clear drops the rows, but column names stay and work on rows added afterwards.
    table.Clear();
    EXPECT_EQ(table.GetRowCount(), 0u);
    table.AddRow()[0] = "y";
    EXPECT_EQ(table.GetByName(0, StringTable::NameCrc("c")), "y");
}

} // namespace
