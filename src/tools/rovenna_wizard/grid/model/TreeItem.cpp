/*
 * Builds tree-grid nodes and answers ancestry and last-sibling questions from their stored links.
 */
#include "tools/rovenna_wizard/grid/model/TreeItem.h"

// A null info is replaced by a default one, so GetInfo never yields null; levels count from 1 at a
// root, so a root's grandchild has level 3.
CTreeItem::CTreeItem(CTreeItem* parent, std::unique_ptr<CItemInfo> info)
    : m_parent(parent), m_info(info ? std::move(info) : std::make_unique<CItemInfo>()),
      m_level(parent ? parent->m_level + 1 : 1)
{
}

CTreeItem::~CTreeItem() = default;

bool CTreeItem::IsInSubtreeOf(const CTreeItem* other) const
{
    for (const CTreeItem* node = this; node; node = node->m_parent)
    {
        if (node == other)
            return true;
    }
    return false;
}

bool CTreeItem::IsLastSibling() const
{
    return m_lastSibling;
}
