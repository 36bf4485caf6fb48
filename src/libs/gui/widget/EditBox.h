#pragma once

#include "libs/graphics/canvas/TextObjects.h"
#include "libs/gui/widget/WidgetBase.h"

#include <memory>
#include <string>
#include <vector>

namespace gui::widget
{

// An editable text with a caret and a selection, single-line or multi-line, masked with asterisks for
// a masked widget, scrolled horizontally or vertically to keep the caret in view. The caret and the
// selection move only while the box is being edited (edit flag 0x1, set by whoever feeds it keys).
class EditBox : public WidgetBase
{
public:
    static constexpr std::uint32_t kEditing = 0x1;
    static constexpr std::uint32_t kEndAligned = 0x2;
    static constexpr std::uint32_t kEditMultiLine = 0x4;

    EditBox();
    ~EditBox() override;
    void InitFlags() override;
    bool CopyStateFrom(WidgetBase& other) override;
    std::int32_t GetMemorySize() override;
    bool OnMouseMove(std::int32_t x, std::int32_t y, std::int32_t previousX, std::int32_t previousY) override;
    std::int32_t GetTextW(std::u16string& out) override;
    void Measure(Size& out, float sx, float sy) override;
    void SetText(const char* text, std::size_t length, bool bound) override;
    const char* GetText() override;
    bool HasText() override;
    common::string::Utf8String* GetTextRecord() override;
    common::string::Utf8String* EnsureTextRecord(bool create) override;
    void SetOptionFlags(std::uint8_t flags) override;
    void SetColor(std::uint32_t style) override;
    std::uint32_t GetColor() override { return m_style; }
    void Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
              const graphics::ClipRect* clip) override;
    bool LimitHeight(std::int32_t amount) override;
    void SetClassField(ClassField field, std::uint32_t a, std::uint32_t b) override;

    void SetMultiLine(bool on);
    bool IsMultiLine() const { return (m_editFlags & kEditMultiLine) != 0; }
    // The text as shown: its UTF-16 form, or asterisks for a masked box.
    const std::u16string& GetDisplayText();
    // Sets caret and anchor (UTF-16 indices into the text) and keeps the caret in view.
    void SetSelection(std::int32_t anchor, std::int32_t caret);
    void _DrawCaret(graphics::Canvas& canvas, const graphics::ClipRect& rect, const graphics::ClipRect* clip);

    std::unique_ptr<common::string::Utf8String> m_editText;
    std::int32_t m_caret = 0;
    std::int32_t m_anchor = 0;
    std::int32_t m_originX = 0;
    std::int32_t m_originY = 0;
    std::int32_t m_scrollX = 0;
    std::int32_t m_scrollY = 0;
    std::uint32_t m_editFlags = 0;
    std::uint32_t m_style = 0;
    std::uint8_t m_caretEdge = 1;
    std::uint8_t m_anchorEdge = 1;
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
    ClassPairs m_classPairs;

private:
    void _SetEditText(const char* text, std::size_t length);
    void _EnsureLayout();
    void _Relayout();
    void _EnsureCaretVisible();
    std::int32_t _HitTest(std::int32_t x, std::int32_t y);
    void _ClearText();
    bool _HasSelection() const { return m_caret != m_anchor || m_caretEdge != m_anchorEdge; }
    bool _RunsLeft() const;
    graphics::TextPoint _CaretPoint(std::int32_t index, std::uint8_t edge) const;
    void _LayScreenOutAgain();

    std::u16string m_wide;
};

} // namespace gui::widget
