/*
 * Stores the fill colour, border colour and border width of a solid background, marking each in
 * the property mask as it is set, and passes them to the canvas's rectangle fill with the widget's
 * four border-side flags. The first value given to each colour is captured once, so the restore
 * methods go back to that value, not to the latest one.
 */
#include "libs/gui/widget/SolidBackground.h"

#include "libs/graphics/canvas/Canvas.h"

namespace gui::widget
{

SolidBackground::SolidBackground()
{
    SetType(kTypeSolidBackground);
}

SolidBackground::~SolidBackground() = default;

std::int32_t SolidBackground::GetMemorySize()
{
    return static_cast<std::int32_t>(sizeof(SolidBackground)) + OwnedDataSize();
}

void SolidBackground::SetBackgroundColor(std::uint32_t colour)
{
    m_mask |= prop::kBackgroundColor;
    m_colour1 = colour;
    // Later calls leave the initial colour as it is; only an object that has not captured one yet
    // captures it here.
    if (!m_colour1Captured)
    {
        m_initialColour1 = colour;
        m_colour1Captured = 1;
    }
}

void SolidBackground::SetBackgroundColor2(std::uint32_t colour)
{
    m_mask |= prop::kBackgroundColor2;
    m_colour2 = colour;
    if (!m_colour2Captured)
    {
        m_initialColour2 = colour;
        m_colour2Captured = 1;
    }
}

void SolidBackground::SetBackgroundValue(std::uint16_t width)
{
    m_borderWidth = width;
    m_mask |= prop::kBorderWidth;
}

void SolidBackground::Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
                           const graphics::ClipRect* clip)
{
    canvas.FillRect(rect.left, rect.top, rect.right, rect.bottom, m_colour1, m_borderWidth, m_colour2, clip,
                    m_borderTop, m_borderBottom, m_borderLeft, m_borderRight);
}

void SolidBackground::RestoreColor()
{
    m_colour1 = m_initialColour1;
}

void SolidBackground::RestoreColor2()
{
    m_colour2 = m_initialColour2;
}

} // namespace gui::widget
