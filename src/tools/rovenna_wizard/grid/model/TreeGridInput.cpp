/*
 * Turns clicks, double clicks, keys and drag steps into changes of the tree grid model. Each
 * handler hit-tests or reads the selection and asks the virtual Can hooks. It then changes checks,
 * expansion, selection or the tree, and reports through NotifyChanged and NotifyVisible. Click and
 * key handlers return an InputResult that may ask the window to begin an in-place edit, which
 * EndEdit later closes. A drag runs BeginDrag, then SetDropTarget and ExpandDropTarget while
 * hovering, then Drop or CancelDrag. Source and target are held as node pointers, so they follow
 * their nodes when rows shift.
 */
#include "tools/rovenna_wizard/grid/model/TreeGridModel.h"

#include <algorithm>

bool TreeGridModel::_ToggleCheck(int32_t row)
{
    CTreeItem* item = GetTreeItem(row);
    if (!item)
        return false;
    CItemInfo* info = item->GetInfo();
    // Hidden or locked checks do not toggle. Any nonzero state becomes 0 and 0 becomes 1.
    if (!info->IsCheckShown() || info->IsCheckLocked())
        return false;
    info->SetCheck(info->GetCheck() ? 0 : 1);
    // The hook sees the check already in its new state.
    OnItemClicked(info, row);
    NotifyChanged();
    return true;
}

bool TreeGridModel::_ToggleExpansion(CTreeItem* item, int32_t row)
{
    // Once the node has children this returns true even if a hook vetoed, so the box click still
    // counts as handled.
    if (!item || !item->HasChildren())
        return false;
    if (item->IsCollapsed())
    {
        if (CanExpand(item, row))
        {
            const int32_t last = Expand(item, row);
            AfterExpand(item, row);
            NotifyChanged();
            // Expand returns the row of the last direct child, which is scrolled into view.
            NotifyVisible(last);
        }
    }
    else if (CanCollapse(item))
    {
        Collapse(item);
        AfterCollapse(item);
        NotifyChanged();
    }
    return true;
}

TreeGridModel::InputResult TreeGridModel::OnLeftClick(int32_t x, int32_t y)
{
    InputResult result;
    // consumed stays true on every path, including a click a hook refused.
    result.consumed = true;
    const HitInfo hit = HitTest(x, y);
    if (!CanHandleClick(hit))
        return result;
    CTreeItem* item = GetTreeItem(hit.row);
    // With check boxes off, a click on the check area falls through and selects the row. With the
    // default OnCellClicked it then begins an edit of column 0.
    if (hit.area == HitArea::Check && m_checkBoxes)
    {
        // A click on a check changes the check (unless it is locked) and selects the row, nothing else.
        _ToggleCheck(hit.row);
        SelectRow(hit.row);
        return result;
    }
    // A click on a box returns here whether or not CanExpand or CanCollapse refused.
    if (hit.area == HitArea::ExpandBox && _ToggleExpansion(item, hit.row))
        return result;
    if (hit.column >= 0)
        m_currentColumn = hit.column;
    SelectRow(hit.row);
    // The window starts the edit of this cell and reports its end through EndEdit.
    if (item && hit.column >= 0 && OnCellClicked(hit))
    {
        result.beginEdit = true;
        result.row = hit.row;
        result.column = hit.column;
    }
    return result;
}

TreeGridModel::InputResult TreeGridModel::OnDoubleClick(int32_t x, int32_t y)
{
    InputResult result;
    result.consumed = true;
    const HitInfo hit = HitTest(x, y);
    if (!CanHandleClick(hit))
        return result;
    if (hit.area == HitArea::Check && m_checkBoxes)
    {
        _ToggleCheck(hit.row);
        return result;
    }
    if (hit.area == HitArea::ExpandBox && _ToggleExpansion(GetTreeItem(hit.row), hit.row))
        return result;
    // Elsewhere the selected row toggles, not necessarily the hit one. Without a selection the row
    // is -1, the node is null and nothing happens.
    const int32_t selected = GetSelectedRow();
    _ToggleExpansion(GetTreeItem(selected), selected);
    return result;
}

TreeGridModel::InputResult TreeGridModel::OnKey(Key key)
{
    InputResult result;
    result.consumed = true;
    // selected is -1 without a selection, and item is then null.
    const int32_t selected = GetSelectedRow();
    CTreeItem* item = GetTreeItem(selected);
    // Clamps to the existing rows: Up on row 0 stays on 0 and PageDown near the end lands on the
    // last row. With no rows it does nothing.
    const auto moveTo = [this](int32_t row)
    {
        if (GetRowCount() == 0)
            return;
        row = std::clamp(row, 0, GetRowCount() - 1);
        SelectRow(row);
        NotifyVisible(row);
    };
    switch (key)
    {
    case Key::Left:
        SetCurrentColumn(m_currentColumn - 1);
        break;
    case Key::Right:
        SetCurrentColumn(m_currentColumn + 1);
        break;
    case Key::Up:
        // With no selection, Up, Down, PageUp and PageDown all land on row 0.
        moveTo(selected < 0 ? 0 : selected - 1);
        break;
    case Key::Down:
        moveTo(selected < 0 ? 0 : selected + 1);
        break;
    case Key::Home:
        moveTo(0);
        break;
    case Key::End:
        moveTo(GetRowCount() - 1);
        break;
    case Key::PageUp:
        moveTo(selected < 0 ? 0 : selected - m_pageRows);
        break;
    case Key::PageDown:
        moveTo(selected < 0 ? 0 : selected + m_pageRows);
        break;
    // If Enter editing is on but blocked or nothing is selected, the key is left unconsumed for
    // the window's own handling. With Enter editing off it stays consumed and does nothing.
    case Key::Enter:
        if (m_enterEdits && !BlocksEnterEdit() && item)
        {
            result.beginEdit = true;
            result.row = selected;
            result.column = m_currentColumn;
        }
        else if (m_enterEdits)
        {
            result.consumed = false;
        }
        break;
    case Key::Space:
        if (m_checkBoxes)
            _ToggleCheck(selected);
        break;
    case Key::Delete:
        // DeleteItem selects the row now at this index only when selected is at least 1, so
        // deleting row 0 leaves no selection.
        if (item && CanDeleteItem(item, selected))
            DeleteItem(selected, item);
        break;
    case Key::KeypadMultiply:
        if (item && CanExpandAll(item, selected))
        {
            // ExpandAll overwrites last with the row of the last shown descendant.
            int32_t last = selected;
            ExpandAll(item, last);
            NotifyChanged();
            NotifyVisible(last);
        }
        break;
    case Key::KeypadAdd:
        if (item && CanExpandByKey(item, selected))
        {
            // Unlike a box click, the key asks only CanExpandByKey and skips CanExpand and
            // AfterExpand.
            const int32_t last = Expand(item, selected);
            NotifyChanged();
            NotifyVisible(last);
        }
        break;
    case Key::KeypadSubtract:
        if (item && CanCollapseByKey(item, selected))
        {
            // Likewise the key asks only CanCollapseByKey and skips CanCollapse and AfterCollapse.
            Collapse(item);
            NotifyChanged();
        }
        break;
    }
    return result;
}

void TreeGridModel::EndEdit(int32_t row, int32_t column, const std::string* text)
{
    CTreeItem* item = GetTreeItem(row);
    // A null text means the edit was cancelled. The row is looked up again, so an edit whose row
    // no longer exists is ignored.
    if (text && item)
        OnCellTextEdited(item, row, column, *text);
}

bool TreeGridModel::BeginDrag(int32_t row)
{
    CTreeItem* item = GetTreeItem(row);
    if (!m_dragEnabled || !item)
        return false;
    // A new drag starts with no target.
    m_dragSource = item;
    m_dropTarget = nullptr;
    m_dragging = true;
    return true;
}

void TreeGridModel::SetDropTarget(int32_t row)
{
    if (!m_dragging)
        return;
    CTreeItem* target = GetTreeItem(row);
    // Notifies only when the target node changes. A row with no node clears the target.
    if (target == m_dropTarget)
        return;
    m_dropTarget = target;
    NotifyChanged();
}

bool TreeGridModel::ExpandDropTarget()
{
    CTreeItem* target = m_dropTarget;
    // Opens only a collapsed node with children and only through CanExpand; unlike a box click it
    // does not scroll.
    if (!m_dragging || !m_dragSource || !target || !target->IsCollapsed() || !target->HasChildren())
        return false;
    const int32_t row = RowOf(target);
    if (!CanExpand(target, row))
        return false;
    Expand(target, row);
    AfterExpand(target, row);
    NotifyChanged();
    return true;
}

bool TreeGridModel::CanDrop(int32_t source, int32_t target) const
{
    const CTreeItem* from = GetTreeItem(source);
    const CTreeItem* to = GetTreeItem(target);
    // No move of a root, onto the node itself, onto its own parent or into its own subtree.
    return from && to && from->GetParent() && to != from->GetParent() && !to->IsInSubtreeOf(from);
}

bool TreeGridModel::Drop()
{
    if (!m_dragging)
        return false;
    CTreeItem* source = m_dragSource;
    CTreeItem* target = m_dropTarget;
    // CanDrop works on rows, so a hidden source or target has row -1, gets no node and the drop is
    // refused.
    const bool allowed = CanDrop(RowOf(source), RowOf(target));
    // The drag ends before the move, whatever the outcome.
    CancelDrag();
    if (!allowed)
        return false;
    // A selection inside the moved subtree is cleared, because those nodes are destroyed below.
    if (m_selected && m_selected->IsInSubtreeOf(source))
        m_selected = nullptr;
    // The move copies the subtree under the target through CloneItemInfo and removes the
    // original's rows. It then destroys the original and links the copy as the target's last
    // child, so pointers to the old nodes no longer refer to anything.
    std::unique_ptr<CTreeItem> moved = _CloneSubtree(*source, target);
    _RemoveRows(source);
    _Unlink(source).reset();
    _Link(target->m_children, std::move(moved));
    // The copy shows only if the target is expanded and shown. Each copied node keeps its
    // collapsed flag.
    _RefreshSubtreeRows(target);
    SelectRow(RowOf(target));
    return true;
}

void TreeGridModel::CancelDrag()
{
    // Notifies only when a drag was running, so an idle call, as from DeleteAll, triggers no
    // repaint.
    const bool wasDragging = m_dragging;
    m_dragging = false;
    m_dragSource = nullptr;
    m_dropTarget = nullptr;
    if (wasDragging)
        NotifyChanged();
}
