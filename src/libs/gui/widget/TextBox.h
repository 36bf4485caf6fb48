#pragma once

#include "libs/graphics/canvas/TextObjects.h"
#include "libs/gui/widget/WidgetBase.h"

#include <string>
#include <vector>

namespace gui::widget
{

// A static text, single-line or multi-line, drawn in the style of the widget's present state.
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
    std::int32_t GetMemorySize() override;
    void SetClassField(ClassField field, std::uint32_t a, std::uint32_t b) override;

    void SetMultiLine(bool on);
    void SetVerbatim(bool on);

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
    std::uint32_t m_classPairs[4] = {};
};

} // namespace gui::widget
