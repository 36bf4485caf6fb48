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
    if (m_observer && row >= 0 && row < GetRowCount())
        m_observer->EnsureRowVisible(row);
}

CTreeItem* TreeGridModel::InsertRootItem(std::unique_ptr<CItemInfo> info)
{
    m_roots.push_back(std::make_unique<CTreeItem>(nullptr, std::move(info)));
    CTreeItem* item = m_roots.back().get();
    _Renumber();
    return item;
}

CTreeItem* TreeGridModel::InsertItem(CTreeItem* parent, std::unique_ptr<CItemInfo> info, bool show)
{
    if (!parent)
        return nullptr;
    parent->m_children.push_back(std::make_unique<CTreeItem>(parent, std::move(info)));
    CTreeItem* item = parent->m_children.back().get();
    parent->m_collapsed = !show;
    _Renumber();
    return item;
}

int32_t TreeGridModel::Expand(CTreeItem* item, int32_t row)
{
    if (!item || !item->m_collapsed || !item->HasChildren())
        return row;
    item->m_collapsed = false;
    // The children show collapsed, whatever they were before their parent closed.
    for (const auto& child : item->m_children)
    {
        if (child->HasChildren())
            child->m_collapsed = true;
    }
    _Renumber();
    const int32_t last = item->m_children.back()->m_row;
    return last >= 0 ? last : row;
}

void TreeGridModel::Collapse(CTreeItem* item)
{
    if (!item || item->m_collapsed || !item->HasChildren())
        return;
    _CollapseSubtree(item);
    _Renumber();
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
    lastRow = item->m_row;
    _ExpandAll(item, lastRow);
    _Renumber();
    // Depth first: the last row reached is the last shown descendant.
    const CTreeItem* last = item;
    while (last->HasChildren() && !last->m_collapsed)
        last = last->m_children.back().get();
    if (last->m_row >= 0)
        lastRow = last->m_row;
}

void TreeGridModel::_ExpandAll(CTreeItem* item, int32_t& lastRow)
{
    if (item->HasChildren())
        item->m_collapsed = false;
    for (const auto& child : item->m_children)
        _ExpandAll(child.get(), lastRow);
}

void TreeGridModel::DeleteItem(int32_t row, CTreeItem* item)
{
    if (!item)
        return;
    if (m_selected && m_selected->IsInSubtreeOf(item))
        m_selected = nullptr;
    if ((m_dragSource && m_dragSource->IsInSubtreeOf(item)) ||
        (m_dropTarget && m_dropTarget->IsInSubtreeOf(item)))
        CancelDrag();
    std::unique_ptr<CTreeItem> doomed = _Unlink(item);
    if (!doomed)
        return;
    doomed.reset();
    _Renumber();
    if (row - 1 >= 0 && GetRowCount() > 0)
        SelectRow(std::min(row, GetRowCount() - 1));
    NotifyChanged();
}

std::unique_ptr<CTreeItem> TreeGridModel::_Unlink(CTreeItem* item)
{
    auto& siblings = item->m_parent ? item->m_parent->m_children : m_roots;
    const auto found = std::find_if(siblings.begin(), siblings.end(),
                                    [item](const auto& node) { return node.get() == item; });
    if (found == siblings.end())
        return nullptr;
    std::unique_ptr<CTreeItem> owned = std::move(*found);
    siblings.erase(found);
    return owned;
}

void TreeGridModel::DeleteAll()
{
    while (!m_roots.empty())
        DeleteItem(RowOf(m_roots.front().get()), m_roots.front().get());
    m_selected = nullptr;
    OnAllDeleted();
    NotifyChanged();
}

int32_t TreeGridModel::RowOf(const CTreeItem* item) const
{
    if (!item)
        return -1;
    const int32_t row = item->m_row;
    return row >= 0 && row < GetRowCount() && m_rows[static_cast<size_t>(row)] == item ? row : -1;
}

CTreeItem* TreeGridModel::GetNext(const CTreeItem* start, const CTreeItem* current)
{
    if (!start || !current)
        return nullptr;
    if (current->HasChildren())
        return current->m_children.front().get();
    // Climb until a node has a later sibling, never above start.
    for (const CTreeItem* node = current; node && node != start; node = node->m_parent)
    {
        const CTreeItem* parent = node->m_parent;
        if (!parent)
            return nullptr;
        const auto& siblings = parent->m_children;
        const auto found =
            std::find_if(siblings.begin(), siblings.end(), [node](const auto& n) { return n.get() == node; });
        if (found != siblings.end() && found + 1 != siblings.end())
            return (found + 1)->get();
    }
    return nullptr;
}

void TreeGridModel::ForEachItem(const std::function<void(CTreeItem&)>& visit) const
{
    for (const auto& root : m_roots)
    {
        for (CTreeItem* node = root.get(); node; node = GetNext(root.get(), node))
            visit(*node);
    }
}

void TreeGridModel::_Renumber()
{
    // Every node is visited below, shown or hidden, so no row number outlives a change; the old row
    // list may name deleted nodes and is not read.
    m_rows.clear();
    for (const auto& root : m_roots)
    {
        root->m_level = 1;
        root->m_lastSibling = root == m_roots.back();
        _AppendRows(root.get());
    }
    if (m_selected && RowOf(m_selected) < 0)
        m_selected = nullptr;
}

void TreeGridModel::_AppendRows(CTreeItem* item)
{
    item->m_row = static_cast<int32_t>(m_rows.size());
    m_rows.push_back(item);
    for (const auto& child : item->m_children)
    {
        child->m_level = item->m_level + 1;
        child->m_lastSibling = child == item->m_children.back();
        if (item->m_collapsed)
        {
            // Hidden nodes keep no row; their levels still follow their parent.
            for (CTreeItem* node = child.get(); node; node = GetNext(child.get(), node))
            {
                node->m_row = -1;
                if (node != child.get())
                {
                    node->m_level = node->m_parent->m_level + 1;
                    node->m_lastSibling = node == node->m_parent->m_children.back().get();
                }
            }
        }
        else
        {
            _AppendRows(child.get());
        }
    }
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
    m_selected = GetTreeItem(row);
    NotifyChanged();
}

void TreeGridModel::SetCurrentColumn(int32_t column)
{
    const int32_t last = std::max(GetColumnCount() - 1, 0);
    m_currentColumn = std::clamp(column, 0, last);
    NotifyChanged();
}

void TreeGridModel::InsertColumn(int32_t index, const std::string& title, Align align, int32_t width)
{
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
    auto copy = std::make_unique<CTreeItem>(parent, CloneItemInfo(*source.m_info));
    copy->m_collapsed = source.m_collapsed;
    for (const auto& child : source.m_children)
        copy->m_children.push_back(_CloneSubtree(*child, copy.get()));
    return copy;
}

std::unique_ptr<CItemInfo> TreeGridModel::CloneItemInfo(const CItemInfo& info)
{
    return std::make_unique<CItemInfo>(info);
}

void TreeGridModel::OnItemClicked(CItemInfo*, int32_t) {}

void TreeGridModel::OnCellTextEdited(CTreeItem* item, int32_t, int32_t column, const std::string& text)
{
    if (!item)
        return;
    if (column == 0)
        item->GetInfo()->SetItemText(text);
    else if (column > 0)
        item->GetInfo()->SetSubItemText(column - 1, text);
    NotifyChanged();
}

bool TreeGridModel::OnCellClicked(const HitInfo&)
{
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
