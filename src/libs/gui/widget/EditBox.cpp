#include "libs/gui/widget/EditBox.h"

#include "libs/graphics/text/TextLayout.h"

namespace gui::widget
{

EditBox::EditBox() : m_editText(std::make_unique<common::string::Utf8String>()) {}

EditBox::~EditBox() = default;

void EditBox::InitFlags()
{
    m_flags |= 0xCC1;
}

std::int32_t EditBox::GetMemorySize()
{
    std::int32_t size = WidgetBase::GetMemorySize() + static_cast<std::int32_t>(sizeof(EditBox));
    if (m_editText)
        size += 16 + static_cast<std::int32_t>(m_editText->Capacity());
    return size;
}

void EditBox::SetMultiLine(bool on)
{
    m_editFlags = on ? (m_editFlags | kEditMultiLine) : (m_editFlags & ~kEditMultiLine);
    m_mask |= prop::kBorderWidth;
}

void EditBox::SetClassField(ClassField field, std::uint32_t a, std::uint32_t b)
{
    switch (field)
    {
    case ClassField::EditMultiLine:
        SetMultiLine(a != 0);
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

} // namespace gui::widget
