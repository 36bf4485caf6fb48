#include "libs/gui/widget/ListBox.h"

#include "libs/common/ui/StringTable.h"
#include "libs/gui/registry/ActrlSez.h"

namespace gui::widget
{

ListBox::ListBox() : m_items(std::make_unique<DataSet>()) {}

ListBox::~ListBox() = default;

void ListBox::InitFlags()
{
    m_flags |= 0x4C3;
}

std::int32_t ListBox::GetMemorySize()
{
    return static_cast<std::int32_t>(sizeof(ListBox)) + OwnedDataSize();
}

void ListBox::SetClassField(ClassField field, std::uint32_t a, std::uint32_t b)
{
    switch (field)
    {
    case ClassField::RowTemplate:
        m_rowTemplate = a;
        break;
    case ClassField::RowsAreChildren:
        m_rowsAreChildren = a != 0 ? 1 : 0;
        break;
    case ClassField::ClassPair1:
        m_classPairs[0] = a;
        m_classPairs[1] = b;
        break;
    case ClassField::ClassPair2:
        m_classPairs[2] = a;
        m_classPairs[3] = b;
        break;
    default:
        break;
    }
}

std::int32_t ListBox::ItemCount() const
{
    if (m_rowsAreChildren)
        return m_placedChildren;
    if (m_useItemTable && m_items)
        return m_items->Count();
    if (m_table)
        return static_cast<std::int32_t>(m_table->GetRowCount());
    return 0;
}

void ListBox::ClearRowTable() {}

void ListBox::Reset(bool dropRows, bool dropData)
{
    ActrlSez* registry = ActrlSez::GetActive();
    if (registry == nullptr)
        return;
    m_contentLength = m_offset = m_velocity = 0;
    m_firstBound = m_lastBound = -1;
    if (dropRows)
    {
        m_rowLength = 0;
        if (!m_rowsAreChildren)
        {
            const std::vector<std::uint32_t> rows(GetChildren().begin(), GetChildren().end());
            for (std::uint32_t id : rows)
                registry->DeleteGenerated(id);
            ClearChildren();
        }
        m_scrollFlags &= ~kRowsBuilt;
    }
    else
    {
        ResetWindow();
    }
    if (dropData)
    {
        m_items->Clear();
        if (m_table)
            m_table->Clear();
        ClearRowTable();
    }
    MarkRedraw();
}

} // namespace gui::widget
