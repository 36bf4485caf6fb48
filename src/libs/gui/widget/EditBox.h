#pragma once

#include "libs/graphics/canvas/TextObjects.h"
#include "libs/gui/widget/WidgetBase.h"

#include <memory>
#include <string>
#include <vector>

namespace gui::widget
{

// An editable text with a caret and a selection, single-line or multi-line.
class EditBox : public WidgetBase
{
public:
    static constexpr std::uint32_t kEditing = 0x1;
    static constexpr std::uint32_t kEndAligned = 0x2;
    static constexpr std::uint32_t kEditMultiLine = 0x4;

    EditBox();
    ~EditBox() override;
    void InitFlags() override;
    std::int32_t GetMemorySize() override;
    void SetClassField(ClassField field, std::uint32_t a, std::uint32_t b) override;

    void SetMultiLine(bool on);

    std::unique_ptr<common::string::Utf8String> m_editText;
    std::int32_t m_caret = 0;
    std::int32_t m_anchor = 0;
    std::int32_t m_originX = 0;
    std::int32_t m_originY = 0;
    std::int32_t m_scrollX = 0;
    std::int32_t m_scrollY = 0;
    std::uint32_t m_editFlags = 0;
    std::uint32_t m_style = 0;
    std::uint8_t m_caretEdge = 0;
    std::uint8_t m_anchorEdge = 0;
    std::int32_t m_lastLayoutWidth = 0;
    std::u16string m_maskString;
    std::unique_ptr<graphics::TextLayout> m_layout;
    std::unique_ptr<graphics::EditTextMultiLine> m_multiText;
    std::u16string m_multiString;
    std::int32_t m_lastLineCount = -1;
    std::int32_t m_maxHeight = -1;
    std::int32_t m_linePitch = 0;
    std::vector<graphics::LineRecord> m_lines;
    std::vector<graphics::LineSegment> m_segments;
    std::uint32_t m_classPairs[4] = {};
};

} // namespace gui::widget
