/*
 * Stores and reads back the content of one tree grid node. Sub-item texts live in a vector that
 * grows when needed. Control types, cell colours and drop-down lists live in maps keyed by
 * sub-item index. Each read of a column never set gives a fallback: empty text, false, kNoColour
 * or null.
 */
#include "tools/rovenna_wizard/grid/model/ItemInfo.h"

void CItemInfo::SetSubItemText(int32_t index, const std::string& text)
{
    if (index < 0)
        return;
    // Writing index 4 when there are two sub-items grows the vector to five, and indices 2 and 3
    // become empty texts.
    if (static_cast<size_t>(index) >= m_subItems.size())
        m_subItems.resize(static_cast<size_t>(index) + 1);
    m_subItems[static_cast<size_t>(index)] = text;
}

const std::string& CItemInfo::GetSubItem(int32_t index) const
{
    // A function-local static, so the reference returned for an out-of-range index stays valid
    // after the call.
    static const std::string kEmpty;
    if (index < 0 || static_cast<size_t>(index) >= m_subItems.size())
        return kEmpty;
    return m_subItems[static_cast<size_t>(index)];
}

int32_t CItemInfo::GetCheckImage() const
{
    const bool checked = m_check != 0;
    // Unchecked locked is 0, unchecked normal 1, checked locked 2 and checked normal 3; radio uses
    // 4 and 5.
    switch (m_checkStyle)
    {
    case kCheckNormal:
        return checked ? 3 : 1;
    case kCheckLocked:
        return checked ? 2 : 0;
    case kCheckRadio:
        return checked ? 5 : 4;
    default:
        // The plain list check: its two state images, counted from 0.
        return checked ? 1 : 0;
    }
}

bool CItemInfo::GetControlType(int32_t index, CONTROLTYPE& type) const
{
    const auto found = m_controlTypes.find(index);
    if (found == m_controlTypes.end())
        return false;
    type = found->second;
    return true;
}

GridColour CItemInfo::GetCellColour(int32_t index) const
{
    const auto found = m_cellColours.find(index);
    return found == m_cellColours.end() ? kNoColour : found->second;
}

const std::vector<std::string>* CItemInfo::GetListData(int32_t index) const
{
    const auto found = m_listData.find(index);
    return found == m_listData.end() ? nullptr : &found->second;
}
