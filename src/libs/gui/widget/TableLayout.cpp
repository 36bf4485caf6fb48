/*
 * Lays children out in a grid. The layout pass asks for each cell's share of the table's size and
 * the leftover pixels, then places children one by one, advancing a row counter and a column
 * counter along a line and wrapping to the next line at its end. These counters are shared state:
 * GetStartOffset, GetRemainder and ResetMeasure reset them, while AdvancePosition and
 * TakeRemainderPixel move them. GenerateCells reuses the same walk to fill the grid with
 * placeholder cells, and TableLayoutDynamic recounts one dimension from the shown children.
 */
#include "libs/gui/widget/TableLayout.h"

#include "libs/common/debug/Log.h"
#include "libs/gui/widget/ActrlSez.h"

#include <algorithm>

namespace gui::widget
{

TableLayout::~TableLayout() = default;

bool TableLayout::CopyStateFrom(WidgetBase& other)
{
    // Copying from a widget of another type keeps the current grid and still reports success.
    if (auto* table = dynamic_cast<TableLayout*>(&other))
    {
        m_rows = table->m_rows;
        m_columns = table->m_columns;
    }
    return true;
}

void TableLayout::ApplyProperties(std::uint32_t newId, WidgetBase& source)
{
    Container::ApplyProperties(newId, source);
    if (auto* table = dynamic_cast<TableLayout*>(&source))
    {
        m_rows = table->m_rows;
        m_columns = table->m_columns;
    }
}

std::int32_t TableLayout::GetMemorySize()
{
    return static_cast<std::int32_t>(sizeof(TableLayout)) + OwnedDataSize();
}

void TableLayout::SetClassField(ClassField field, std::uint32_t a, std::uint32_t b)
{
    switch (field)
    {
    case ClassField::TableSize:
        // Positions are 16-bit: a grid has at most 32767 rows and columns.
        m_rows = static_cast<std::int32_t>(std::min<std::uint32_t>(a, kMaxCount));
        m_columns = static_cast<std::int32_t>(std::min<std::uint32_t>(b, kMaxCount));
        break;
    case ClassField::GenerateCells:
        m_generateCells = a != 0 ? 1 : 0;
        break;
    case ClassField::CellSpacing:
        m_spacing = a & 0xFFFF;
        break;
    default:
        Container::SetClassField(field, a, b);
        break;
    }
}

void TableLayout::AddChildSize(Size& content, Size child)
{
    // Only the first child sets the content size, because the grid is treated as uniform. For
    // example, a 20x10 child in a table with 3 rows and 4 columns gives 80x30.
    if (content == Size{})
        content = {ToS16(m_columns * child.width), ToS16(m_rows * child.height)};
}

Size TableLayout::_Share(bool remainder) const
{
    std::int32_t width = m_size.width;
    std::int32_t height = m_size.height;
    // In a single row or column, children with their own measured size take their space first;
    // only content-sized children share what is left.
    if (m_rows == 1 || m_columns == 1)
    {
        for (WidgetBase* child : ShownChildren())
        {
            if (child->m_sizeFromContent)
                continue;
            if (m_rows == 1)
                width -= child->m_measured.width;
            if (m_columns == 1)
                height -= child->m_measured.height;
        }
    }
    const auto spacing = static_cast<std::int64_t>(m_spacing);
    // Spacing and fixed children may take more than the table has: then no space is left to share
    // (rather than a negative size divided as an unsigned number).
    if (m_columns > 0)
    {
        width = static_cast<std::int32_t>(std::max<std::int64_t>(0, width - (m_columns - 1) * spacing));
        // In a single row the width is split among the stretching children if there are any,
        // otherwise among all columns. Example: width 101, 3 columns and spacing 5 leave 91, which
        // gives a share of 30 and a remainder of 1.
        const std::int32_t divisor = m_rows == 1 && m_stretchCount != 0 ? m_stretchCount : m_columns;
        width = remainder ? width % divisor : width / divisor;
    }
    if (m_rows > 0)
    {
        height = static_cast<std::int32_t>(std::max<std::int64_t>(0, height - (m_rows - 1) * spacing));
        const std::int32_t divisor = m_columns == 1 && m_stretchCount != 0 ? m_stretchCount : m_rows;
        height = remainder ? height % divisor : height / divisor;
    }
    return {ToS16(width), ToS16(height)};
}

void TableLayout::FitChildren(Size& share)
{
    share = _Share(false);
}

void TableLayout::GetRemainder(Size& remainder)
{
    remainder = _Share(true);
    m_rowCounter = m_columnCounter = 0;
}

void TableLayout::GetChildSize(Size& out, WidgetBase& child, Size share)
{
    out = child.IsSizedFromContentOnly() ? share : child.m_measured;
}

void TableLayout::AdvancePosition(std::int16_t& x, std::int16_t& y, Size outer)
{
    // An empty grid has nowhere to place anything, so placement ends at once.
    if (m_rows == 0 || m_columns == 0)
    {
        m_placementFinished = 1;
        return;
    }
    const auto spacing = static_cast<std::int32_t>(m_spacing);
    // With the vertical flag a column is filled top to bottom, then x moves right and y returns to
    // the start; otherwise a row is filled, then y moves down and x returns to the start. Each
    // step is the outer size plus the spacing.
    if (m_vertical)
    {
        if (m_rowCounter < m_rows - 1)
        {
            y = ToS16(y + outer.height + spacing);
            ++m_rowCounter;
        }
        else if (m_columnCounter < m_columns - 1)
        {
            y = ToS16(m_startY);
            x = ToS16(x + outer.width + spacing);
            ++m_columnCounter;
            m_rowCounter = 0;
        }
        else
        {
            m_placementFinished = 1;
        }
    }
    else
    {
        if (m_columnCounter < m_columns - 1)
        {
            x = ToS16(x + outer.width + spacing);
            ++m_columnCounter;
        }
        else if (m_rowCounter < m_rows - 1)
        {
            x = ToS16(m_startX);
            y = ToS16(y + outer.height + spacing);
            ++m_rowCounter;
            m_columnCounter = 0;
        }
        else
        {
            m_placementFinished = 1;
        }
    }
}

void TableLayout::GetStartOffset(std::int16_t& x, std::int16_t& y)
{
    Container::GetStartOffset(x, y);
    m_rowCounter = m_columnCounter = 0;
    m_placementFinished = 0;
}

std::int32_t TableLayout::_LineSpace(bool columns) const
{
    const std::int64_t size = columns ? m_size.width : m_size.height;
    const std::int64_t count = columns ? m_columns : m_rows;
    // Clamped at zero so that spacing larger than the size does not give a negative remainder.
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, size - (count - 1) * m_spacing));
}

void TableLayout::TakeRemainderPixel(Size& remainder, Size& step)
{
    // The primary direction runs along a line: the columns of a row, or with the vertical flag the rows
    // of a column.
    const bool columns = !m_vertical;
    std::int32_t& counter = columns ? m_columnCounter : m_rowCounter;
    std::int32_t& lineCounter = columns ? m_rowCounter : m_columnCounter;
    const std::int32_t primaryCount = columns ? m_columns : m_rows;
    const std::int32_t lineCount = columns ? m_rows : m_columns;
    std::int16_t& primaryRemainder = columns ? remainder.width : remainder.height;
    std::int16_t& secondaryRemainder = columns ? remainder.height : remainder.width;
    std::int16_t& primaryStep = columns ? step.width : step.height;
    std::int16_t& secondaryStep = columns ? step.height : step.width;
    // One pass per line at most; the grid has lineCount lines.
    for (std::int32_t line = 0; line <= std::max(lineCount, 0); ++line)
    {
        if (counter < primaryCount)
        {
            ++counter;
            if (primaryRemainder > 0)
            {
                --primaryRemainder;
                primaryStep = 1;
            }
            else
            {
                primaryStep = 0;
            }
            if (secondaryRemainder <= 0)
                secondaryStep = 0;
            return;
        }
        // The last line has no successor, so the call returns and leaves step unchanged.
        if (lineCounter >= lineCount - 1)
            return;
        counter = 0;
        ++lineCounter;
        primaryRemainder = primaryCount != 0 ? ToS16(_LineSpace(columns) % primaryCount) : 0;
        if (secondaryRemainder > 0)
            --secondaryRemainder;
    }
}

void TableLayout::ResetMeasure()
{
    m_content = Size{};
    m_rowCounter = m_columnCounter = 0;
    const auto spacing = static_cast<std::int64_t>(m_spacing);
    // Measurement starts from the total spacing between cells; for example, spacing 4 in a grid of
    // 3 columns and 2 rows gives 8 wide and 4 high.
    m_measured = {ToS16(static_cast<std::int32_t>(spacing * (m_columns - 1))),
                  ToS16(static_cast<std::int32_t>(spacing * (m_rows - 1)))};
}

WidgetBase* TableLayout::_MakeCell(WidgetBase& templ)
{
    ActrlSez* registry = ActrlSez::GetActive();
    // Returns null when the registry cannot make a block, and GenerateCells then stops.
    AcsBlok* cellBlock = registry->CreateBlok(8);
    if (cellBlock == nullptr)
        return nullptr;
    WidgetBase& cell = *cellBlock->widget;
    cell.SetType(8);
    cell.m_size = cell.m_initial = templ.m_size;
    std::copy(std::begin(templ.m_designMargin), std::end(templ.m_designMargin), cell.m_designMargin);
    std::copy(std::begin(templ.m_margin), std::end(templ.m_margin), cell.m_margin);
    cell.m_fixedMargins = templ.m_fixedMargins;
    // The cell is sized from its content, copies the template's size and margins, and takes the
    // fixed cell style in its normal state.
    cell.m_extMask |= 0x1084;
    cell.m_mask |= prop::kExtended | prop::kSize;
    cell.m_sizeFromContent = true;
    cell.SetStyleId(kCellStyleId, kStateNormal);
    cell.ApplyStyleBackground(kStateNormal);
    cell.m_parentId = m_id;

    // The image source is loaded into the registry's container if it is not already there; without
    // it the cell has no image.
    AcsBlok* source = registry->Find(kCellImageId);
    if (source == nullptr)
        source = registry->LoadBlok(registry->GetContainer(), kCellImageId, 0, false, true);
    if (source != nullptr && source->widget)
    {
        if (AcsBlok* imageBlock = registry->CreateBlok(kTypePicture))
        {
            WidgetBase& image = *imageBlock->widget;
            image.SetType(kTypePicture);
            image.m_initialXWord = image.m_xWord = placement::kCentre;
            image.m_initialYWord = image.m_yWord = placement::kCentre;
            const char* name = source->widget->GetBitmapName();
            image.SetBitmapName(name != nullptr ? name : "", false);
            image.LoadResources(registry->m_kindTag);
            image.m_parentId = cell.m_id;
            cell.AddChild(image.m_id);
        }
    }
    cell.UpdateMemory();
    return &cell;
}

void TableLayout::GenerateCells(std::int16_t x, std::int16_t y, WidgetBase* templ, float sx, float sy)
{
    if (templ == nullptr || !m_generateCells || m_rows == 0 || m_columns == 0 ||
        ActrlSez::GetActive() == nullptr)
        return;
    Size outer;
    templ->GetPaddedSize(outer);
    // The loop relies on m_placementFinished having been cleared, as GetStartOffset does. Each
    // cell is placed at the current position and its children are scaled by sx and sy.
    for (int made = 0; !m_placementFinished; ++made)
    {
        // The grid's size comes from the record: a few thousand cells is more than any screen shows.
        if (made == kMaxGeneratedCells)
        {
            LOG_ERROR(common::debug::channels::Dialogs, "Table 0x%X: %d x %d cells, only %d generated") %
                m_id % m_rows % m_columns % made;
            return;
        }
        WidgetBase* cell = _MakeCell(*templ);
        if (cell == nullptr)
            return;
        AddChild(cell->m_id);
        PlaceChild(*cell, x, y);
        cell->MoveChildren(sx, sy);
        AdvancePosition(x, y, outer);
    }
}

TableLayoutDynamic::~TableLayoutDynamic() = default;

void TableLayoutDynamic::ResetMeasure()
{
    TableLayout::ResetMeasure();
    // The fixed dimension is rounded up so that every shown child fits; for example, 7 children in
    // 3 columns give 3 rows. A zero fixed dimension leaves both unchanged, and the base reset has
    // already used the old counts for spacing.
    const auto n = static_cast<std::int32_t>(ShownChildren().size());
    if (m_vertical)
    {
        if (m_rows != 0)
            m_columns = (n + m_rows - 1) / m_rows;
    }
    else if (m_columns != 0)
    {
        m_rows = (n + m_columns - 1) / m_columns;
    }
}

void TableLayoutDynamic::PrepareChild(WidgetBase& child)
{
    child.m_mask |= prop::kExtended;
    child.m_extMask |= ext::kBorderSides;
    // Uses the placement counters at the time the child is prepared, so the last column gets no
    // right border and the last row no bottom border.
    child.m_borderRight = m_columnCounter != m_columns - 1;
    child.m_borderBottom = m_rowCounter != m_rows - 1;
    child.m_borderLeft = false;
    child.m_borderTop = false;
}

} // namespace gui::widget
