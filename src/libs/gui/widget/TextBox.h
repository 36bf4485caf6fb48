#pragma once

#include "libs/graphics/canvas/TextObjects.h"
#include "libs/gui/widget/WidgetBase.h"

#include <string>
#include <vector>

namespace gui::widget
{

// A static text, single-line or multi-line, drawn in the style of the present state (normal, pressed,
// disabled): translated unless verbatim, with an optional highlighted stretch between two U+0001
// marks, masked with asterisks for a masked widget, cut at commas to fit, and pre-rendered fitted into
// a bitmap when one line is too wide. A multi-line box may scroll by dragging.
class TextBox : public WidgetBase
{
public:
    static constexpr std::uint8_t kMultiLine = 0x1;
    static constexpr std::uint8_t kVerbatim = 0x2;
    static constexpr std::uint8_t kScrollable = 0x4;
    static constexpr std::uint8_t kCutAtCommas = 0x8;

    // The lines of one state (normal, pressed, disabled).
    struct StateLines
    {
        std::int16_t pitch = 0;
        std::vector<graphics::LineRecord> lines;
        std::vector<graphics::LineSegment> segments;
    };

    TextBox();
    ~TextBox() override;
    bool CopyStateFrom(WidgetBase& other) override;
    void ApplyProperties(std::uint32_t newId, WidgetBase& source) override;
    std::int32_t GetMemorySize() override;
    bool OnMouseMove(std::int32_t x, std::int32_t y, std::int32_t previousX, std::int32_t previousY) override;
    void Invalidate() override;
    void Measure(Size& out, float sx, float sy) override;
    void SetSize(Size size, bool force) override;
    void GetContentSize(Size& out) override;
    void SetText(const char* text, std::size_t length, bool bound) override;
    void SetOptionFlags(std::uint8_t flags) override;
    void SetColor2(std::uint32_t style) override;
    std::uint32_t GetColor2() override { return m_pressedStyle; }
    void SetColor3(std::uint32_t style) override;
    std::uint32_t GetColor3() override { return m_disabledStyle; }
    void Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
              const graphics::ClipRect* clip) override;
    void SetClassField(ClassField field, std::uint32_t a, std::uint32_t b) override;
    void RebuildText() override { _BuildText(); }

    void SetMultiLine(bool on);
    void SetVerbatim(bool on);
    bool IsMultiLine() const { return (m_textFlags & kMultiLine) != 0; }
    // 2 disabled, 1 pressed (each only when its style is set), else 0.
    int StateIndex() const;
    std::uint32_t StyleOf(int state) const;
    const std::u16string& DisplayText() const { return m_display; }

    std::uint8_t m_textFlags = 0;
    std::int32_t m_scrollOffset = 0;
    std::uint32_t m_pressedStyle = 0;
    std::uint32_t m_disabledStyle = 0;
    std::uint8_t m_measuredFlag = 0;
    std::u16string m_source;
    std::u16string m_display;
    StateLines m_states[3];
    graphics::SingleLineText m_textObject;
    std::int16_t m_wrapWidth = 0;
    std::uint8_t m_noPropagation = 0;
    ClassPairs m_classPairs;

private:
    void _BuildText();
    void _BuildState(int state);
    void _ClearState(int state);
    void _PointAtDisplay();
};

} // namespace gui::widget
