#pragma once

#include "libs/gui/widget/SolidBackground.h"

namespace gui::widget
{

// A background from colour 1 to colour 3: split in two halves, or interpolated along one axis or in
// two dimensions between a start and an end percent of the rectangle.
class GradientBackground : public SolidBackground
{
public:
    GradientBackground();
    ~GradientBackground() override;
    std::int32_t GetMemorySize() override;
    void Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
              const graphics::ClipRect* clip) override;
    void RestoreColor() override;
    void SetClassField(ClassField field, std::uint32_t a, std::uint32_t b) override;

    std::uint32_t m_colour3 = 0;
    std::uint8_t m_twoDimensional = 0;
    std::int32_t m_directionX = 0;
    std::int32_t m_directionY = 0;
    std::uint32_t m_initialColour3 = 0;
    std::uint8_t m_colour3Captured = 0;
    std::int32_t m_startPercent = 0;
    std::int32_t m_endPercent = 100;

private:
    void _DrawSplit(graphics::Canvas& canvas, const graphics::ClipRect& rect, const graphics::ClipRect* clip);
    void _DrawLinear(graphics::Canvas& canvas, const graphics::ClipRect& rect, const graphics::ClipRect* clip,
                     bool horizontal, std::int64_t a, std::int64_t b);
    void _DrawTwoDimensional(graphics::Canvas& canvas, const graphics::ClipRect& rect,
                             const graphics::ClipRect* clip, std::int64_t x0, std::int64_t x1,
                             std::int64_t y0, std::int64_t y1);
};

} // namespace gui::widget
