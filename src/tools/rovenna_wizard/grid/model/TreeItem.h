#pragma once

#include "tools/rovenna_wizard/grid/model/ItemInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

// One node of the tree grid: its content, its children (owned, in order) and where it shows. Level is
// 1 for a root and the parent's level + 1 below; row is the node's row while it is shown, -1 while
// hidden; index is its place among its parent's (or the roots') children. The list image belongs to the
// node's row: -1 (none) whenever the row is made anew. Destroying a node destroys its subtree.
class CTreeItem
{
public:
    CTreeItem(CTreeItem* parent, std::unique_ptr<CItemInfo> info);
    CTreeItem(const CTreeItem&) = delete;
    CTreeItem& operator=(const CTreeItem&) = delete;
    virtual ~CTreeItem();

    CTreeItem* GetParent() const { return m_parent; }
    CItemInfo* GetInfo() const { return m_info.get(); }
    int32_t GetLevel() const { return m_level; }
    int32_t GetRow() const { return m_row; }
    bool IsCollapsed() const { return m_collapsed; }
    bool HasChildren() const { return !m_children.empty(); }
    const std::vector<std::unique_ptr<CTreeItem>>& GetChildren() const { return m_children; }

    // True when this node is `other` or lies below it.
    bool IsInSubtreeOf(const CTreeItem* other) const;
    // Whether this node is the last of its parent's (or the roots') children; the tree lines need it.
    bool IsLastSibling() const;

private:
    friend class TreeGridModel;

    CTreeItem* m_parent;
    std::unique_ptr<CItemInfo> m_info;
    bool m_collapsed = false;
    int32_t m_row = -1;
    int32_t m_listImage = -1;
    int32_t m_level = 1;
    int32_t m_index = 0;
    bool m_lastSibling = true;
    std::vector<std::unique_ptr<CTreeItem>> m_children;
};
