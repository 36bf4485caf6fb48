/*
 * Tests the box and table layouts: each test builds a widget tree through the registry fixture,
 * runs LayoutTopLevel over a top-level container, then reads back each child's size and its
 * placement words, decoded to pixel offsets. Stretcher and Holder give the two common shapes: a
 * child sized from a fixed inner box, and a container whose initial and current size are equal.
 * Tables also check how record values are clamped, how missing cells are generated and capped, and
 * that a child list looping back through ids ends the layout, invalidate and highlight walks with
 * a log message.
 */
#include "RegistryFixture.h"
#include "libs/gui/widget/BitmapBackground.h"
#include "libs/gui/widget/BoxLayout.h"
#include "libs/gui/widget/TableLayout.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace gui::widget
{
namespace
{

class LayoutTest : public test::RegistryFixture
{
protected:
    // A child that stretches: sized from its content, a box of the given height inside.
    WidgetBase& Stretcher(WidgetBase& parent, std::int16_t w, std::int16_t h)
    {
        // The cell's only content is the inner box, so its measured size is w by h;
        // m_sizeFromContent lets the box give it a share of the leftover space.
        WidgetBase& cell = Make(8, &parent);
        cell.m_sizeFromContent = true;
        Box(&cell, w, h);
        return cell;
    }

    gui::widget::Container& Holder(std::int32_t type, std::int16_t w, std::int16_t h)
    {
        WidgetBase& box = Make(type);
        // Setting m_initial as well as m_size makes the layout start from this size; the reference
        // dynamic_cast throws std::bad_cast if the type made is not a Container.
        box.m_initial = box.m_size = {w, h};
        return dynamic_cast<gui::widget::Container&>(box);
    }

    // Placement words pack a position; these helpers give just its pixel offset.
    static std::int32_t X(const WidgetBase& w) { return placement::Offset(w.m_xWord); }
    static std::int32_t Y(const WidgetBase& w) { return placement::Offset(w.m_yWord); }
};

TEST_F(LayoutTest, VerticalBoxSharesLeftoverHeightPixelByPixel)
{
    auto& box = Holder(kTypeVerticalBox, 50, 100);
    WidgetBase* rows[3] = {&Stretcher(box, 10, 20), &Stretcher(box, 10, 20), &Stretcher(box, 10, 20)};
    LayoutTopLevel(0, 50, box, 100);
    // 100 - 3 × 20 leaves 40; 40 / 3 is 13 rest 1, so the first row takes the spare pixel (20 + 13
    // + 1 = 34) and the tops add up as 0, 34, 67.
    const std::int16_t heights[3] = {34, 33, 33};
    const std::int32_t tops[3] = {0, 34, 67};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(rows[i]->m_size, (Size{50, heights[i]})) << i;
        EXPECT_EQ(Y(*rows[i]), tops[i]) << i;
        EXPECT_EQ(X(*rows[i]), 0) << i;
    }
}

TEST_F(LayoutTest, CentredBoxPutsTheRemainderAroundItsChildren)
{
    auto& box = Holder(kTypeVerticalBox, 50, 100);
    // Centred, each row is 33 with tops at 0, 33 and 66, so the one pixel left over from 100 - 99
    // goes to no row.
    box.SetClassField(ClassField::ContainerCentre, 1, 0);
    WidgetBase* rows[3] = {&Stretcher(box, 10, 20), &Stretcher(box, 10, 20), &Stretcher(box, 10, 20)};
    LayoutTopLevel(0, 50, box, 100);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(rows[i]->m_size.height, 33) << i;
        EXPECT_EQ(Y(*rows[i]), 33 * i) << i;
    }
}

// A box too small for its content: a vertical box does not spread the negative remainder, a
// horizontal one takes it one pixel per stretching child.
TEST_F(LayoutTest, NegativeRemainders)
{
    auto& column = Holder(kTypeVerticalBox, 50, 29);
    WidgetBase* rows[3] = {&Stretcher(column, 10, 20), &Stretcher(column, 10, 20),
                           &Stretcher(column, 10, 20)};
    // Content needs 60 of 29 pixels; every row ends at 10, equal for all three, so no row takes an
    // odd pixel of the shortfall.
    LayoutTopLevel(0, 50, column, 29);
    for (WidgetBase* row : rows)
        EXPECT_EQ(row->m_size.height, 10);

    auto& line = Holder(kTypeHorizontalBox, 29, 50);
    WidgetBase* cells[3] = {&Stretcher(line, 20, 10), &Stretcher(line, 20, 10), &Stretcher(line, 20, 10)};
    // 29 - 60 = -31; -31 / 3 is -10 rest -1, so each cell drops to 10 and the first takes the
    // extra -1 to reach 9, placing the others at x 9 and 19.
    LayoutTopLevel(0, 29, line, 50);
    EXPECT_EQ(cells[0]->m_size, (Size{9, 50}));
    EXPECT_EQ(cells[1]->m_size, (Size{10, 50}));
    EXPECT_EQ(cells[2]->m_size, (Size{10, 50}));
    EXPECT_EQ(X(*cells[1]), 9);
    EXPECT_EQ(X(*cells[2]), 19);
}

TEST_F(LayoutTest, PicturesKeepTheirWidthAndAreCentredAcross)
{
    auto& box = Holder(kTypeVerticalBox, 60, 100);
    WidgetBase& picture = Make(kTypePicture, &box);
    picture.m_initial = picture.m_size = {16, 16};
    // Not sized from content, the picture keeps its 16 by 16 and is centred across the 60 pixels
    // instead of filling them.
    picture.m_sizeFromContent = false;
    WidgetBase& filler = Stretcher(box, 10, 10);
    LayoutTopLevel(0, 60, box, 100);
    EXPECT_EQ(picture.m_size, (Size{16, 16}));
    EXPECT_EQ(picture.m_xWord, placement::kCentre);
    // The picture does not stretch: the filler takes all the leftover height.
    EXPECT_EQ(filler.m_size, (Size{60, 84}));
    EXPECT_EQ(Y(filler), 16);
}

TEST_F(LayoutTest, TablePlacesRowByRowAndSharesTheRemainder)
{
    auto& table = dynamic_cast<TableLayout&>(Holder(kTypeTableLayout, 100, 41));
    table.SetClassField(ClassField::TableSize, 2, 3);
    table.SetClassField(ClassField::CellSpacing, 1, 0);
    std::vector<WidgetBase*> cells;
    for (int i = 0; i < 6; ++i)
        cells.push_back(&Stretcher(table, 5, 5));
    LayoutTopLevel(0, 100, table, 41);
    // (100 - 2) / 3 = 32 rest 2 across, (41 - 1) / 2 = 20 down.
    const std::int16_t widths[6] = {33, 33, 32, 33, 33, 32};
    // Each column after the first starts one spacing pixel past the previous one's end: 33 + 1 =
    // 34, then 34 + 33 + 1 = 68; the two spare pixels go to the first two columns.
    const std::int32_t xs[6] = {0, 34, 68, 0, 34, 68};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(cells[i]->m_size, (Size{widths[i], 20})) << i;
        EXPECT_EQ(X(*cells[i]), xs[i]) << i;
        // The second row starts one spacing pixel below the first row's 20.
        EXPECT_EQ(Y(*cells[i]), i < 3 ? 0 : 21) << i;
    }
    EXPECT_EQ(table.m_placementFinished, 1);

    table.m_sizeFromContent = true;
    Size measured;
    // The measured content is three columns by two rows of 5-pixel boxes, 15 by 10, with no
    // spacing added.
    table.Measure(measured, 1.0f, 1.0f);
    EXPECT_EQ(table.m_content, (Size{15, 10}));
}

// Spacing wider than the table leaves no space to share rather than a huge unsigned cell size.
TEST_F(LayoutTest, TableSpacingWiderThanTheTableGivesEmptyCells)
{
    auto& table = dynamic_cast<TableLayout&>(Holder(kTypeTableLayout, 50, 50));
    table.SetClassField(ClassField::TableSize, 1, 3);
    // Two gaps of 100 need 200 of the 50 pixels across, so each column width comes out 0.
    table.SetClassField(ClassField::CellSpacing, 100, 0);
    std::vector<WidgetBase*> cells;
    for (int i = 0; i < 3; ++i)
        cells.push_back(&Stretcher(table, 5, 5));
    LayoutTopLevel(0, 50, table, 50);
    for (WidgetBase* cell : cells)
        EXPECT_EQ(cell->m_size.width, 0);
}

// Record values at their extremes: counts are held to 32767, spacing to 16 bits, and the space
// spacing takes is computed in 64 bits, so cells shrink to nothing rather than overflow.
TEST_F(LayoutTest, TableCountsAndSpacingAtTheirExtremes)
{
    struct Case
    {
        const char* name;
        std::uint32_t rows, columns, spacing;
        std::int16_t width, height;
        std::int32_t heldRows, heldColumns;
        Size cell;
    };
    const Case cases[] = {
        // 100 pixels over 32767 cells: the first hundred of each line and column take one pixel each.
        {"counts past 16 bits", 0xFFFFFFFF, 0x80000000, 0, 100, 100, 32767, 32767, {1, 1}},
        {"spacing past 16 bits", 2, 2, 0xFFFFFFFF, 100, 100, 2, 2, {0, 0}},
        {"widest spacing on the largest grid", 0xFFFF, 0xFFFF, 0xFFFF, 32767, 32767, 32767, 32767, {0, 0}},
        {"one row, widest spacing", 1, 2, 0xFFFF, 32767, 32767, 1, 2, {0, 32767}},
        {"one column, widest spacing", 2, 1, 0x1FFFF, 32767, 32767, 2, 1, {32767, 0}},
        {"one row of the largest table, spacing of one", 1, 2, 1, 32767, 32767, 1, 2, {16383, 32767}},
    };
    // Each case builds a new table with two cells; heldRows and heldColumns are what SetClassField
    // keeps after clamping. In the last case (32767 - 1) / 2 = 16383; in the one before, 0x1FFFF
    // is held to 16 bits and one gap between two rows still fills the height.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& table = dynamic_cast<TableLayout&>(Holder(kTypeTableLayout, c.width, c.height));
        table.SetClassField(ClassField::TableSize, c.rows, c.columns);
        table.SetClassField(ClassField::CellSpacing, c.spacing, 0);
        EXPECT_EQ(table.m_rows, c.heldRows);
        EXPECT_EQ(table.m_columns, c.heldColumns);
        EXPECT_LE(table.m_spacing, 0xFFFFu);
        WidgetBase& first = Stretcher(table, 5, 5);
        WidgetBase& second = Stretcher(table, 5, 5);
        LayoutTopLevel(0, c.width, table, c.height);
        EXPECT_EQ(first.m_size, c.cell);
        EXPECT_EQ(second.m_size, c.cell);
    }
}

TEST_F(LayoutTest, DynamicTableGrowsItsColumnsAndBordersInnerCells)
{
    auto& table = dynamic_cast<TableLayout&>(Holder(kTypeTableLayoutDynamic, 90, 90));
    table.SetClassField(ClassField::TableSize, 3, 1);
    // With three rows and seven cells placed down each column, the columns grow to three; cell i
    // lands in row i % 3 and column i / 3, so the seventh starts column 2.
    table.m_vertical = true;
    std::vector<WidgetBase*> cells;
    for (int i = 0; i < 7; ++i)
        cells.push_back(&Box(&table, 10, 10));
    LayoutTopLevel(0, 90, table, 90);
    EXPECT_EQ(table.m_columns, 3);
    for (int i = 0; i < 7; ++i)
    {
        const int row = i % 3;
        const int column = i / 3;
        // Only inner edges get borders: right on every column but the last, bottom on every row
        // but the last, left never.
        EXPECT_EQ(cells[i]->m_borderRight, column != 2) << i;
        EXPECT_EQ(cells[i]->m_borderBottom, row != 2) << i;
        EXPECT_FALSE(cells[i]->m_borderLeft);
        EXPECT_EQ(X(*cells[i]), 10 * column) << i;
        EXPECT_EQ(Y(*cells[i]), 10 * row) << i;
    }
}

TEST_F(LayoutTest, TableFillsItsEmptyCells)
{
    auto& table = dynamic_cast<TableLayout&>(Holder(kTypeTableLayout, 40, 40));
    table.SetClassField(ClassField::TableSize, 2, 2);
    // With GenerateCells set, layout fills the 2 by 2 grid: one given child plus three type 8
    // cells marked generated, placed after it row by row.
    table.SetClassField(ClassField::GenerateCells, 1, 0);
    Box(&table, 20, 20);
    LayoutTopLevel(0, 40, table, 40);
    ASSERT_EQ(table.GetChildren().size(), 4u);
    const std::int32_t xs[4] = {0, 20, 0, 20};
    for (std::size_t i = 1; i < 4; ++i)
    {
        // The registry maps a child id to its block, which holds the generated flag and the
        // widget.
        AcsBlok* cell = registry.Find(table.GetChildren()[i]);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->generated);
        EXPECT_EQ(cell->widget->m_type, 8);
        EXPECT_EQ(cell->widget->m_parentId, table.m_id);
        EXPECT_EQ(X(*cell->widget), xs[i]);
        EXPECT_EQ(Y(*cell->widget), i < 2 ? 0 : 20);
    }
    // A second layout finds the grid full.
    LayoutTopLevel(0, 40, table, 40);
    EXPECT_EQ(table.GetChildren().size(), 4u);
}

// The grid's size comes from the record: a huge grid gets a bounded number of generated cells.
TEST_F(LayoutTest, GeneratedCellsAreBounded)
{
    // Captures the "Dialogs" log so the test can count the messages written while the cells are
    // capped.
    auto* log = new test_support::LogCapture("Dialogs", 1);
    auto& table = dynamic_cast<TableLayout&>(Holder(kTypeTableLayout, 40, 40));
    table.SetClassField(ClassField::TableSize, 30000, 30000);
    table.SetClassField(ClassField::GenerateCells, 1, 0);
    Box(&table, 1, 1);
    LayoutTopLevel(0, 40, table, 40);
    // The one given child plus exactly kMaxGeneratedCells generated ones, out of the 30000 × 30000
    // the record asks for.
    EXPECT_EQ(table.GetChildren().size(), 1u + TableLayout::kMaxGeneratedCells);
    EXPECT_EQ(log->Take().size(), 1u);
    delete log;
}

TEST_F(LayoutTest, MarginsMoveChildrenInwards)
{
    WidgetBase& screen = Make(8);
    screen.m_initial = screen.m_size = {200, 100};
    WidgetBase& left = Box(&screen, 20, 10);
    // Margins are written straight into the placement words: left at 5 across and 3 down, right as
    // the far edge pulled in by 7.
    left.m_designMargin[WidgetBase::kLeft] = 5;
    left.m_designMargin[WidgetBase::kTop] = 3;
    WidgetBase& right = Box(&screen, 20, 10);
    right.m_initialXWord = placement::kFarEdge;
    right.m_designMargin[WidgetBase::kRight] = 7;
    LayoutTopLevel(0, 400, screen, 200);
    EXPECT_EQ(left.m_xWord, 5u);
    EXPECT_EQ(left.m_yWord, 3u);
    EXPECT_EQ(right.m_xWord, placement::WithOffset(placement::kFarEdge, -7));
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    right.ComputePlacement(x, y, w, h, 0, 0, 200, 100);
    // Inside a 200-wide parent the far edge less the margin and the widget's width gives 200 - 7 -
    // 20 = 173.
    EXPECT_EQ(x, 200 - 7 - 20);
}

// Controls refer to each other by id: a child list that loops back stops the walks instead of
// overflowing the stack.
TEST_F(LayoutTest, LoopingTreesEndTheirWalks)
{
    auto* log = new test_support::LogCapture("Dialogs", 1);
    WidgetBase& a = Make(8);
    WidgetBase& b = Make(8, &a);
    // a's child b lists a as its child, and a's neighbour1 points back to b, so walks by id loop;
    // layout, invalidate and highlight must each return and log.
    b.AddChild(a.m_id);
    a.m_neighbour1 = b.m_id;
    LayoutTopLevel(0, 100, a, 100);
    registry.Invalidate(a);
    registry.SetHighlighted(a, true);
    EXPECT_FALSE(log->Take().empty());
    delete log;
}

} // namespace
} // namespace gui::widget
