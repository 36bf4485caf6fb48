#pragma once

#include "libs/gui/widget/Background.h"

namespace gui::widget
{

// A background filled with one colour, with a border of colour 2 on the widget's border sides. The
// first value ever given to a colour is kept as its initial value.
class SolidBackground : public Background
{
public:
    SolidBackground();
    ~SolidBackground() override;
    std::int32_t GetMemorySize() override;
    void SetBackgroundColor(std::uint32_t colour) override;
    void SetBackgroundColor2(std::uint32_t colour) override;
    std::uint32_t GetBackgroundColor() override { return m_colour1; }
    std::uint32_t GetBackgroundColor2() override { return m_colour2; }
    std::uint16_t GetBackgroundValue() override { return m_borderWidth; }
    void SetBackgroundValue(std::uint16_t width) override;
    void Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
              const graphics::ClipRect* clip) override;
    void RestoreColor() override;
    std::uint32_t GetInitialColor() override { return m_initialColour1; }
    void RestoreColor2() override;
    std::uint32_t GetInitialColor2() override { return m_initialColour2; }

    std::uint32_t m_colour1 = 0;
    std::uint32_t m_colour2 = 0;
    std::uint16_t m_borderWidth = 1;
    std::uint32_t m_initialColour1 = 0;
    std::uint32_t m_initialColour2 = 0;
    std::uint8_t m_colour1Captured = 0;
    std::uint8_t m_colour2Captured = 0;
};

} // namespace gui::widget
