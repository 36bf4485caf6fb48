#include "libs/gui/widget/TextBox.h"

namespace gui::widget
{

TextBox::TextBox() = default;

TextBox::~TextBox() = default;

std::int32_t TextBox::GetMemorySize()
{
    std::int32_t size = WidgetBase::GetMemorySize() + static_cast<std::int32_t>(sizeof(TextBox));
    for (const StateLines& state : m_states)
        size += static_cast<std::int32_t>(8 * (state.lines.size() + state.segments.size()));
    return size;
}

void TextBox::SetMultiLine(bool on)
{
    m_textFlags = on ? (m_textFlags | kMultiLine) : (m_textFlags & ~kMultiLine);
    m_mask |= prop::kBorderWidth;
}

void TextBox::SetVerbatim(bool on)
{
    m_textFlags = on ? (m_textFlags | kVerbatim) : (m_textFlags & ~kVerbatim);
    m_mask |= prop::kKind13;
}

void TextBox::SetClassField(ClassField field, std::uint32_t a, std::uint32_t b)
{
    switch (field)
    {
    case ClassField::TextMultiLine:
        SetMultiLine(a != 0);
        break;
    case ClassField::TextVerbatim:
        SetVerbatim(a != 0);
        break;
    case ClassField::TextCutAtCommas:
        m_textFlags = a != 0 ? (m_textFlags | kCutAtCommas) : (m_textFlags & ~kCutAtCommas);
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
