/*
 * Computes the pixel geometry of the grid in content coordinates. Column lefts are summed widths
 * and rows have a fixed height. Within column 0 each shown node has an expand box, an icon, a
 * check and a label. HitTest classifies a point with these same rectangles, so drawing and hit
 * testing agree while both use them. The image size and row height drive every figure.
 */
#include "tools/rovenna_wizard/grid/model/TreeGridModel.h"

#include <algorithm>

// Column 0 of a node, left to right: the indentation (one image width per level, the expand box
// centred in the last step), the icon when the node has one, the check when it shows one, the text.

void TreeGridModel::SetImageSize(int32_t width, int32_t height)
{
    // Clamped to at least 1 so indentation and box sizes stay positive.
    m_imageWidth = std::max(width, 1);
    m_imageHeight = std::max(height, 1);
    NotifyChanged();
}

int32_t TreeGridModel::GetTotalWidth() const
{
    return GetColumnLeft(GetColumnCount());
}

int32_t TreeGridModel::GetColumnLeft(int32_t column) const
{
    int32_t left = 0;
    // A column past the last gives the total width; a negative column gives 0.
    for (int32_t i = 0; i < column && i < GetColumnCount(); ++i)
        left += m_columns[static_cast<size_t>(i)].width;
    return left;
}

GridRect TreeGridModel::RowRect(int32_t row) const
{
    // A row spans all columns; row 3 at height 20 covers y from 60 to 80.
    return {0, row * m_rowHeight, GetTotalWidth(), (row + 1) * m_rowHeight};
}

GridRect TreeGridModel::CellRect(int32_t row, int32_t column) const
{
    // An empty rectangle, which Contains never matches.
    if (column < 0 || column >= GetColumnCount())
        return {};
    const int32_t left = GetColumnLeft(column);
    return {left, row * m_rowHeight, left + m_columns[static_cast<size_t>(column)].width,
            (row + 1) * m_rowHeight};
}

int32_t TreeGridModel::_ContentLeft(const CTreeItem& item) const
{
    return item.GetLevel() * m_imageWidth;
}

GridRect TreeGridModel::ExpandBoxRect(int32_t row) const
{
    const CTreeItem* item = GetTreeItem(row);
    if (!item || !item->HasChildren())
        return {};
    // With 16 by 16 images and 20-pixel rows the box is 11 by 11 at x centre level * 16 - 8. A
    // level-1 node in row 0 has centre (8, 10) and box (3, 5) to (14, 16).
    const int32_t width = m_imageWidth / 2 + 3;
    const int32_t height = m_imageHeight / 2 + 3;
    const int32_t centreX = item->GetLevel() * m_imageWidth - m_imageWidth / 2;
    const int32_t centreY = row * m_rowHeight + (m_rowHeight - m_imageHeight) / 2 + m_imageHeight / 2;
    return {centreX - width / 2, centreY - height / 2, centreX - width / 2 + width,
            centreY - height / 2 + height};
}

GridRect TreeGridModel::IconRect(int32_t row) const
{
    const CTreeItem* item = GetTreeItem(row);
    if (!item)
        return {};
    const int32_t left = _ContentLeft(*item);
    // The image is centred vertically in the row: with 20-pixel rows and 16-pixel images it starts
    // 2 pixels down.
    const int32_t top = row * m_rowHeight + (m_rowHeight - m_imageHeight) / 2;
    // Without an image (-1) the icon has zero width, so the check starts at the content left.
    const int32_t width = item->GetInfo()->GetImage() != -1 ? m_imageWidth : 0;
    return {left, top, left + width, top + m_imageHeight};
}

GridRect TreeGridModel::CheckRect(int32_t row) const
{
    const CTreeItem* item = GetTreeItem(row);
    if (!item || !item->GetInfo()->IsCheckShown() || GetColumnCount() == 0)
        return {};
    const GridRect icon = IconRect(row);
    const GridRect check{icon.right, icon.top, icon.right + m_imageWidth, icon.bottom};
    // A check that does not fit into column 0 is neither drawn nor hit.
    return check.right <= m_columns.front().width ? check : GridRect{};
}

GridRect TreeGridModel::LabelRect(int32_t row) const
{
    const CTreeItem* item = GetTreeItem(row);
    if (!item || GetColumnCount() == 0)
        return {};
    const GridRect icon = IconRect(row);
    // The check's width is reserved even when the check is clipped out of column 0. min keeps left
    // from passing the column's right edge.
    const int32_t left = icon.right + (item->GetInfo()->IsCheckShown() ? m_imageWidth : 0);
    const int32_t right = m_columns.front().width;
    return {std::min(left, right), row * m_rowHeight, right, (row + 1) * m_rowHeight};
}

TreeGridModel::HitInfo TreeGridModel::HitTest(int32_t x, int32_t y) const
{
    HitInfo hit;
    if (y < 0 || x < 0)
        return hit;
    // Integer division: with 20-pixel rows, y = 45 is row 2.
    const int32_t row = y / m_rowHeight;
    if (row >= GetRowCount())
        return hit;
    hit.row = row;
    for (int32_t column = 0; column < GetColumnCount(); ++column)
    {
        if (CellRect(row, column).Contains(x, y))
        {
            hit.column = column;
            break;
        }
    }
    if (hit.column < 0)
        return hit;
    // Columns after 0 count as whole cells; only column 0 is split into parts.
    if (hit.column > 0)
    {
        hit.area = HitArea::Cell;
        return hit;
    }
    const GridRect box = ExpandBoxRect(row);
    // The box is small: a pixel of slack around it.
    const GridRect boxTarget{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1};
    // The box is tested first, so its slack wins over a neighbouring part. Then come icon and
    // check; a point left of the label is indentation.
    if (box.Width() > 0 && boxTarget.Contains(x, y))
        hit.area = HitArea::ExpandBox;
    else if (IconRect(row).Contains(x, y))
        hit.area = HitArea::Icon;
    else if (CheckRect(row).Contains(x, y))
        hit.area = HitArea::Check;
    else if (x >= LabelRect(row).left)
        hit.area = HitArea::Label;
    else
        hit.area = HitArea::Indent;
    return hit;
}
