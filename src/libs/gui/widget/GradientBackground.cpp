#include "libs/gui/widget/GradientBackground.h"

#include "libs/graphics/canvas/Canvas.h"

#include <algorithm>
#include <cstdlib>

namespace gui::widget
{

namespace
{
std::int32_t Channel(std::uint32_t colour, int i)
{
    return static_cast<std::int32_t>((colour >> (8 * i)) & 0xFF);
}

// Each channel from start to end at v of n (the start colour when n is 0), kept in its own byte.
std::uint32_t Interpolate(std::uint32_t start, std::uint32_t end, std::int64_t v, std::int64_t n)
{
    std::uint32_t colour = 0;
    for (int i = 0; i < 4; ++i)
    {
        std::int64_t c = Channel(start, i);
        if (n != 0)
            c += (Channel(end, i) - c) * v / n;
        colour |= (static_cast<std::uint32_t>(c) & 0xFF) << (8 * i);
    }
    return colour;
}

// The colour of a position along one axis of the two-dimensional fill.
std::uint32_t AxisColour(std::uint32_t start, std::uint32_t end, std::int32_t p, std::int32_t p0,
                         std::int32_t p1, std::int32_t d, std::int32_t m)
{
    if (p < p0)
        return start;
    if (p > p1)
        return end;
    std::uint32_t colour = 0;
    for (int i = 0; i < 4; ++i)
    {
        std::int64_t c = Channel(start, i);
        if (p1 != p0)
            c += (std::int64_t(p - p0) * d / m) * (Channel(end, i) - c) / (p1 - p0);
        colour |= (static_cast<std::uint32_t>(c) & 0xFF) << (8 * i);
    }
    return colour;
}

std::uint32_t Mean(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t colour = 0;
    for (int i = 0; i < 4; ++i)
        colour |= static_cast<std::uint32_t>(((Channel(a, i) + Channel(b, i)) / 2) & 0xFF) << (8 * i);
    return colour;
}
} // namespace

GradientBackground::GradientBackground()
{
    SetType(kTypeGradientBackground);
}

GradientBackground::~GradientBackground() = default;

std::int32_t GradientBackground::GetMemorySize()
{
    return static_cast<std::int32_t>(sizeof(GradientBackground));
}

void GradientBackground::RestoreColor()
{
    m_colour1 = m_initialColour1;
    m_colour3 = m_initialColour3;
}

void GradientBackground::SetClassField(ClassField field, std::uint32_t a, std::uint32_t b)
{
    switch (field)
    {
    case ClassField::GradientColour3:
        m_colour3 = a;
        if (!m_colour3Captured)
        {
            m_initialColour3 = a;
            m_colour3Captured = 1;
        }
        break;
    case ClassField::TwoDimensional:
        m_twoDimensional = a != 0 ? 1 : 0;
        break;
    case ClassField::ClassPair1:
        m_directionX = static_cast<std::int32_t>(a);
        m_directionY = static_cast<std::int32_t>(b);
        break;
    case ClassField::ClassPair2:
        m_startPercent = static_cast<std::int32_t>(a);
        m_endPercent = static_cast<std::int32_t>(b);
        break;
    default:
        break;
    }
}

void GradientBackground::Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
                              const graphics::ClipRect* clip)
{
    if (m_twoDimensional == 0)
        return _DrawSplit(canvas, rect, clip);
    const std::int64_t w = rect.right - rect.left;
    const std::int64_t h = rect.bottom - rect.top;
    const auto x0 = static_cast<std::int32_t>(rect.left + m_startPercent * w / 100);
    const auto x1 = static_cast<std::int32_t>(rect.left + m_endPercent * w / 100);
    const auto y0 = static_cast<std::int32_t>(rect.top + h * m_startPercent / 100);
    const auto y1 = static_cast<std::int32_t>(rect.top + h * m_endPercent / 100);
    if (m_directionX < 0 || m_directionY < 0 || (m_directionX != 0 && m_directionY != 0))
        _DrawTwoDimensional(canvas, rect, clip, x0, x1, y0, y1);
    else if (m_directionX > 0 || (m_directionY == 0 && m_vertical))
        _DrawLinear(canvas, rect, clip, true, x0, x1);
    else
        _DrawLinear(canvas, rect, clip, false, y0, y1);
}

void GradientBackground::_DrawSplit(graphics::Canvas& canvas, const graphics::ClipRect& r,
                                    const graphics::ClipRect* clip)
{
    if (m_vertical)
    {
        const std::int32_t x = r.left + (r.right - r.left) / 2;
        canvas.FillRect(r.left, r.top, x, r.bottom, m_colour1, m_borderWidth, m_colour2, clip, m_borderTop,
                        m_borderBottom, m_borderLeft, false);
        canvas.FillRect(x, r.top, r.right, r.bottom, m_colour3, m_borderWidth, m_colour2, clip, m_borderTop,
                        m_borderBottom, false, m_borderRight);
    }
    else
    {
        const std::int32_t y = r.top + (r.bottom - r.top) / 2;
        canvas.FillRect(r.left, r.top, r.right, y, m_colour1, m_borderWidth, m_colour2, clip, m_borderTop,
                        false, m_borderLeft, m_borderRight);
        canvas.FillRect(r.left, y, r.right, r.bottom, m_colour3, m_borderWidth, m_colour2, clip, false,
                        m_borderBottom, m_borderLeft, m_borderRight);
    }
}

void GradientBackground::_DrawLinear(graphics::Canvas& canvas, const graphics::ClipRect& r,
                                     const graphics::ClipRect* clip, bool horizontal, std::int32_t a,
                                     std::int32_t b)
{
    const std::int32_t startSide = horizontal ? r.left : r.top;
    const std::int32_t endSide = horizontal ? r.right : r.bottom;
    const bool startBorder = horizontal ? m_borderLeft : m_borderTop;
    const bool endBorder = horizontal ? m_borderRight : m_borderBottom;
    if (horizontal)
        canvas.FillRect(r.left, r.top, a, r.bottom, m_colour1, m_borderWidth, m_colour2, clip, m_borderTop,
                        m_borderBottom, m_borderLeft, false);
    else
        canvas.FillRect(r.left, r.top, r.right, a, m_colour1, m_borderWidth, m_colour2, clip, m_borderTop,
                        false, m_borderLeft, m_borderRight);
    for (std::int32_t u = a; u < b; ++u)
    {
        const bool inBand =
            (startBorder && u < startSide + m_borderWidth) || (endBorder && u >= endSide - m_borderWidth);
        const std::uint32_t colour = Interpolate(m_colour1, m_colour3, u - a, b - a);
        if (horizontal)
            canvas.FillRect(u, r.top, u + 1, r.bottom, colour, m_borderWidth, m_colour2, clip, m_borderTop,
                            m_borderBottom, inBand && m_borderLeft, inBand && m_borderRight);
        else
            canvas.FillRect(r.left, u, r.right, u + 1, colour, m_borderWidth, m_colour2, clip,
                            inBand && m_borderTop, inBand && m_borderBottom, m_borderLeft, m_borderRight);
    }
    if (horizontal)
        canvas.FillRect(b, r.top, r.right, r.bottom, m_colour3, m_borderWidth, m_colour2, clip, m_borderTop,
                        m_borderBottom, false, m_borderRight);
    else
        canvas.FillRect(r.left, b, r.right, r.bottom, m_colour3, m_borderWidth, m_colour2, clip, false,
                        m_borderBottom, m_borderLeft, m_borderRight);
}

void GradientBackground::_DrawTwoDimensional(graphics::Canvas& canvas, const graphics::ClipRect& r,
                                             const graphics::ClipRect* clip, std::int32_t x0, std::int32_t x1,
                                             std::int32_t y0, std::int32_t y1)
{
    const std::int32_t dx = std::abs(m_directionX);
    const std::int32_t dy = std::abs(m_directionY);
    const std::int32_t m = std::max(dx, dy);
    for (std::int32_t i = r.top; i < r.bottom; ++i)
    {
        const std::uint32_t yColour = AxisColour(m_colour1, m_colour3, i, y0, y1, dy, m);
        const std::int32_t row = m_directionY < 0 ? r.top + r.bottom - 1 - i : i;
        for (std::int32_t j = r.left; j < r.right; ++j)
        {
            const std::uint32_t xColour = AxisColour(m_colour1, m_colour3, j, x0, x1, dx, m);
            const std::uint32_t colour = dx != 0 && dy != 0 ? Mean(xColour, yColour)
                                         : dx != 0          ? xColour
                                                            : yColour;
            canvas.PutPixel(m_directionX < 0 ? r.left + r.right - 1 - j : j, row, colour, clip);
        }
    }
}

} // namespace gui::widget
