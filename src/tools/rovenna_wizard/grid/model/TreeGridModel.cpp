/*
 * Owns the tree of nodes and keeps a flat vector of the shown rows, in depth-first order, in step
 * with it. Each node owns its children through unique_ptr and carries its sibling index,
 * last-sibling flag, collapsed flag and shown row, -1 when hidden. _Link and _Unlink keep the
 * first two, and _SpliceRows keeps the row vector and each row number in agreement. Expansion,
 * insertion and deletion go through _RefreshSubtreeRows, _RemoveRows and _InsertRow, which rewrite
 * only the affected rows before NotifyChanged. The default hooks allow every action and store
 * edited text.
 */
#include "tools/rovenna_wizard/grid/model/TreeGridModel.h"

#include <algorithm>

TreeGridModel::TreeGridModel() = default;

TreeGridModel::~TreeGridModel() = default;

void TreeGridModel::NotifyChanged()
{
    if (m_observer)
        m_observer->OnGridChanged();
}

void TreeGridModel::NotifyVisible(int32_t row)
{
    // Rows outside the list are ignored, so callers may pass -1.
    if (m_observer && row >= 0 && row < GetRowCount())
        m_observer->EnsureRowVisible(row);
}

CTreeItem* TreeGridModel::_Link(std::vector<std::unique_ptr<CTreeItem>>& siblings,
                                std::unique_ptr<CTreeItem> node)
{
    // Only the new node is last, so the previous last loses the flag. Its index is its position: a
    // fourth child gets 3.
    if (!siblings.empty())
        siblings.back()->m_lastSibling = false;
    node->m_index = static_cast<int32_t>(siblings.size());
    node->m_lastSibling = true;
    siblings.push_back(std::move(node));
    return siblings.back().get();
}

CTreeItem* TreeGridModel::InsertRootItem(std::unique_ptr<CItemInfo> info)
{
    CTreeItem* item = _Link(m_roots, std::make_unique<CTreeItem>(nullptr, std::move(info)));
    // A new last root shows after every row there is.
    item->m_row = GetRowCount();
    m_rows.push_back(item);
    return item;
}

CTreeItem* TreeGridModel::InsertItem(CTreeItem* parent, std::unique_ptr<CItemInfo> info, bool show)
{
    if (!parent)
        return nullptr;
    // The parent counts as shown only while it has a row.
    const bool parentShown = RowOf(parent) >= 0;
    const bool hadShownChildren = parent->HasChildren() && !parent->m_collapsed;
    const CTreeItem* previous = parent->HasChildren() ? parent->m_children.back().get() : nullptr;
    // While the other children keep their rows the new one goes after the last row of its parent's
    // subtree, which is the end of the rows while a list is built top down.
    const bool appendOnly = parentShown && show && (hadShownChildren || !previous);
    // Example: a parent at row 2 is expanded and its last child's subtree ends at row 7, so the
    // new child goes to row 8 and only later rows shift. A first child goes right after the
    // parent.
    const int32_t appendAt = appendOnly ? _LastShownRow(previous ? previous : parent) + 1 : -1;

    CTreeItem* item = _Link(parent->m_children, std::make_unique<CTreeItem>(parent, std::move(info)));
    // Every insert sets the parent's collapsed flag from show, so a hidden insert closes an open
    // parent and removes its shown rows.
    parent->m_collapsed = !show;
    if (appendOnly)
        _InsertRow(appendAt, item);
    else if (parentShown && (show || hadShownChildren))
        _RefreshSubtreeRows(parent); // the parent opened or closed: its subtree shows anew
    return item;
}

int32_t TreeGridModel::Expand(CTreeItem* item, int32_t row)
{
    // Returns row unchanged for a null, expanded or childless node.
    if (!item || !item->m_collapsed || !item->HasChildren())
        return row;
    item->m_collapsed = false;
    // The children show collapsed, whatever they were before their parent closed.
    for (const auto& child : item->m_children)
    {
        if (child->HasChildren())
            child->m_collapsed = true;
    }
    _RefreshSubtreeRows(item);
    // The last direct child is the last new row, because every child with children was just
    // collapsed. If the node is hidden no rows appear, and the fallback is row.
    const int32_t last = item->m_children.back()->m_row;
    return last >= 0 ? last : row;
}

void TreeGridModel::Collapse(CTreeItem* item)
{
    if (!item || item->m_collapsed || !item->HasChildren())
        return;
    // The whole subtree is marked collapsed before its rows are rewritten.
    _CollapseSubtree(item);
    _RefreshSubtreeRows(item);
}

void TreeGridModel::_CollapseSubtree(CTreeItem* item)
{
    if (!item->HasChildren())
        return;
    item->m_collapsed = true;
    for (const auto& child : item->m_children)
        _CollapseSubtree(child.get());
}

void TreeGridModel::ExpandAll(CTreeItem* item, int32_t& lastRow)
{
    if (!item)
        return;
    // For a hidden node this is -1 and stays so, because no rows are refreshed.
    lastRow = item->m_row;
    _ExpandAll(item, lastRow);
    _RefreshSubtreeRows(item);
    // Depth first: the last row reached is the last shown descendant.
    const CTreeItem* last = item;
    while (last->HasChildren() && !last->m_collapsed)
        last = last->m_children.back().get();
    if (last->m_row >= 0)
        lastRow = last->m_row;
}

void TreeGridModel::_ExpandAll(CTreeItem* item, int32_t& lastRow)
{
    // lastRow is not touched here; ExpandAll works it out afterwards from the last shown
    // descendant.
    if (item->HasChildren())
        item->m_collapsed = false;
    for (const auto& child : item->m_children)
        _ExpandAll(child.get(), lastRow);
}

void TreeGridModel::DeleteItem(int32_t row, CTreeItem* item)
{
    if (!item)
        return;
    // Clears pointers to nodes about to be destroyed: the selection, and any drag whose source or
    // target lies in the subtree.
    if (m_selected && m_selected->IsInSubtreeOf(item))
        m_selected = nullptr;
    if ((m_dragSource && m_dragSource->IsInSubtreeOf(item)) ||
        (m_dropTarget && m_dropTarget->IsInSubtreeOf(item)))
        CancelDrag();
    // Rows are removed before unlinking while the node still has its row and level in the row
    // vector.
    _RemoveRows(item);
    std::unique_ptr<CTreeItem> doomed = _Unlink(item);
    // Null when the node is not at its recorded sibling slot; then nothing is destroyed or
    // notified.
    if (!doomed)
        return;
    doomed.reset();
    // Deleting row 5 of 10 selects the new row 5, and deleting the last row selects the new last
    // row. Deleting row 0 leaves no selection.
    if (row - 1 >= 0 && GetRowCount() > 0)
        SelectRow(std::min(row, GetRowCount() - 1));
    NotifyChanged();
}

std::unique_ptr<CTreeItem> TreeGridModel::_Unlink(CTreeItem* item)
{
    auto& siblings = item->m_parent ? item->m_parent->m_children : m_roots;
    const auto at = static_cast<size_t>(item->m_index);
    if (at >= siblings.size() || siblings[at].get() != item)
        return nullptr;
    std::unique_ptr<CTreeItem> owned = std::move(siblings[at]);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(at));
    // Later siblings move down one place and are renumbered. The new last sibling regains its
    // flag, which matters when the removed node was last.
    for (size_t i = at; i < siblings.size(); ++i)
        siblings[i]->m_index = static_cast<int32_t>(i);
    if (!siblings.empty())
        siblings.back()->m_lastSibling = true;
    return owned;
}

void TreeGridModel::DeleteAll()
{
    CancelDrag();
    m_selected = nullptr;
    // The drag and selection are cleared first, so no pointer into the destroyed nodes remains.
    m_rows.clear();
    m_roots.clear();
    OnAllDeleted();
    NotifyChanged();
}

int32_t TreeGridModel::RowOf(const CTreeItem* item) const
{
    if (!item)
        return -1;
    const int32_t row = item->m_row;
    // A stored row counts only if the row vector points back at the node, so a stale number or a
    // node of another model gives -1.
    return row >= 0 && row < GetRowCount() && m_rows[static_cast<size_t>(row)] == item ? row : -1;
}

CTreeItem* TreeGridModel::GetNext(const CTreeItem* start, const CTreeItem* current)
{
    if (!start || !current)
        return nullptr;
    // Children are entered whether or not the node is collapsed.
    if (current->HasChildren())
        return current->m_children.front().get();
    // Climb until a node has a later sibling, never above start.
    for (const CTreeItem* node = current; node && node != start; node = node->m_parent)
    {
        const CTreeItem* parent = node->m_parent;
        // Only a root has no parent, and reaching it ends the walk.
        if (!parent)
            return nullptr;
        const auto next = static_cast<size_t>(node->m_index) + 1;
        if (next < parent->m_children.size())
            return parent->m_children[next].get();
    }
    return nullptr;
}

void TreeGridModel::ForEachItem(const std::function<void(CTreeItem&)>& visit) const
{
    for (const auto& root : m_roots)
    {
        // Bounding GetNext by each root visits every subtree once, hidden nodes included.
        for (CTreeItem* node = root.get(); node; node = GetNext(root.get(), node))
            visit(*node);
    }
}

int32_t TreeGridModel::_LastShownRow(const CTreeItem* item)
{
    // Follows last children while expanded; a collapsed node gives its own row.
    while (item->HasChildren() && !item->m_collapsed)
        item = item->m_children.back().get();
    return item->m_row;
}

size_t TreeGridModel::_SubtreeRowsEnd(const CTreeItem* item) const
{
    // Rows are in depth-first order: the node's descendants are the deeper rows right below it.
    size_t end = static_cast<size_t>(item->m_row) + 1;
    // Stops at the first row as shallow as the node, which is its next sibling or a sibling of an
    // ancestor.
    while (end < m_rows.size() && m_rows[end]->m_level > item->m_level)
        ++end;
    return end;
}

void TreeGridModel::_CollectShown(CTreeItem* item, std::vector<CTreeItem*>& rows)
{
    // A node always shows; its children show only when it is expanded.
    rows.push_back(item);
    if (!item->m_collapsed)
    {
        for (const auto& child : item->m_children)
            _CollectShown(child.get(), rows);
    }
}

void TreeGridModel::_SpliceRows(size_t first, size_t end, const std::vector<CTreeItem*>& rows)
{
    // The rows taken out are gone from the list with their images; the nodes shown again get new rows.
    for (size_t i = first; i < end; ++i)
    {
        m_rows[i]->m_row = -1;
        m_rows[i]->m_listImage = -1;
    }
    const auto at = m_rows.begin() + static_cast<std::ptrdiff_t>(first);
    size_t renumberEnd = first + rows.size();
    // With equal sizes the new rows overwrite in place and only they are renumbered. Otherwise
    // later rows shift and all rows from first on are renumbered. Collapsing a node whose 3
    // descendants sit at rows 4 to 6 of 20 renumbers rows 4 to 16.
    if (rows.size() == end - first)
    {
        std::copy(rows.begin(), rows.end(), at);
    }
    else
    {
        m_rows.erase(at, m_rows.begin() + static_cast<std::ptrdiff_t>(end));
        m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(first), rows.begin(), rows.end());
        // The rows after the changed range moved.
        renumberEnd = m_rows.size();
    }
    for (size_t i = first; i < renumberEnd; ++i)
        m_rows[i]->m_row = static_cast<int32_t>(i);
    // A selected node that lost its row is no longer selected.
    if (m_selected && RowOf(m_selected) < 0)
        m_selected = nullptr;
}

void TreeGridModel::_RefreshSubtreeRows(CTreeItem* item)
{
    if (RowOf(item) < 0)
        return; // below a hidden node nothing shows, before or after
    std::vector<CTreeItem*> shown;
    if (!item->m_collapsed)
    {
        for (const auto& child : item->m_children)
            _CollectShown(child.get(), shown);
    }
    // The node keeps its own row; only the rows below it, up to its subtree's end, are replaced.
    _SpliceRows(static_cast<size_t>(item->m_row) + 1, _SubtreeRowsEnd(item), shown);
}

void TreeGridModel::_RemoveRows(CTreeItem* item)
{
    if (RowOf(item) >= 0)
        _SpliceRows(static_cast<size_t>(item->m_row), _SubtreeRowsEnd(item), {});
}

void TreeGridModel::_InsertRow(int32_t row, CTreeItem* item)
{
    // Clamped to 0 up to the row count, so a row past the end appends.
    const auto at = static_cast<size_t>(std::clamp(row, 0, GetRowCount()));
    _SpliceRows(at, at, {item});
}

CTreeItem* TreeGridModel::GetTreeItem(int32_t row) const
{
    return row >= 0 && row < GetRowCount() ? m_rows[static_cast<size_t>(row)] : nullptr;
}

int32_t TreeGridModel::GetSelectedRow() const
{
    return RowOf(m_selected);
}

void TreeGridModel::SelectRow(int32_t row)
{
    // A row of -1 or past the end gives null and clears the selection.
    m_selected = GetTreeItem(row);
    NotifyChanged();
}

int32_t TreeGridModel::GetListImage(int32_t row) const
{
    const CTreeItem* item = GetTreeItem(row);
    return item ? item->m_listImage : -1;
}

void TreeGridModel::UpdateListImage(int32_t row)
{
    CTreeItem* item = GetTreeItem(row);
    if (!item)
        return;
    const int32_t image = ListImageOf(item);
    // A hook answer of -1 keeps the image from the last time.
    if (image != -1)
        item->m_listImage = image;
}

void TreeGridModel::SetCurrentColumn(int32_t column)
{
    // With no columns the current column becomes 0.
    const int32_t last = std::max(GetColumnCount() - 1, 0);
    m_currentColumn = std::clamp(column, 0, last);
    NotifyChanged();
}

void TreeGridModel::InsertColumn(int32_t index, const std::string& title, Align align, int32_t width)
{
    // A negative index inserts first, an index past the end appends, and a negative width becomes
    // 0.
    const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), m_columns.size());
    m_columns.insert(m_columns.begin() + static_cast<std::ptrdiff_t>(at),
                     Column{title, align, std::max(width, 0)});
    NotifyChanged();
}

void TreeGridModel::DeleteAllColumns()
{
    m_columns.clear();
    m_currentColumn = 0;
    NotifyChanged();
}

void TreeGridModel::SetColumnWidth(int32_t index, int32_t width)
{
    if (index < 0 || index >= GetColumnCount())
        return;
    m_columns[static_cast<size_t>(index)].width = std::max(width, 0);
    NotifyChanged();
}

std::unique_ptr<CTreeItem> TreeGridModel::_CloneSubtree(const CTreeItem& source, CTreeItem* parent)
{
    // The copy keeps the source's collapsed flags, and _Link numbers its children's sibling
    // indices and last flags afresh.
    auto copy = std::make_unique<CTreeItem>(parent, CloneItemInfo(*source.m_info));
    copy->m_collapsed = source.m_collapsed;
    for (const auto& child : source.m_children)
        _Link(copy->m_children, _CloneSubtree(*child, copy.get()));
    return copy;
}

std::unique_ptr<CItemInfo> TreeGridModel::CloneItemInfo(const CItemInfo& info)
{
    // Uses CItemInfo's copy constructor, whose containers copy deeply.
    return std::make_unique<CItemInfo>(info);
}

int32_t TreeGridModel::ListImageOf(CTreeItem*)
{
    // 0 is an image index, so by default every drawn row takes image 0.
    return 0;
}

void TreeGridModel::OnItemClicked(CItemInfo*, int32_t) {}

void TreeGridModel::OnCellTextEdited(CTreeItem* item, int32_t, int32_t column, const std::string& text)
{
    if (!item)
        return;
    // Column 0 is the node text and column n is sub-item n - 1. A negative column stores nothing
    // but still notifies.
    if (column == 0)
        item->GetInfo()->SetItemText(text);
    else if (column > 0)
        item->GetInfo()->SetSubItemText(column - 1, text);
    NotifyChanged();
}

bool TreeGridModel::OnCellClicked(const HitInfo&)
{
    // By default every click on a cell or on column 0 begins an edit.
    return true;
}

bool TreeGridModel::CanExpand(CTreeItem*, int32_t)
{
    return true;
}

void TreeGridModel::AfterExpand(CTreeItem*, int32_t) {}

bool TreeGridModel::CanCollapse(CTreeItem*)
{
    return true;
}

void TreeGridModel::AfterCollapse(CTreeItem*) {}

bool TreeGridModel::CanDeleteItem(CTreeItem*, int32_t)
{
    return true;
}

void TreeGridModel::OnAllDeleted() {}

bool TreeGridModel::CanExpandAll(CTreeItem*, int32_t)
{
    return true;
}

bool TreeGridModel::CanCollapseByKey(CTreeItem*, int32_t)
{
    return true;
}

bool TreeGridModel::CanExpandByKey(CTreeItem*, int32_t)
{
    return true;
}

bool TreeGridModel::BlocksEnterEdit()
{
    return false;
}

bool TreeGridModel::CanHandleClick(const HitInfo&)
{
    return true;
}
