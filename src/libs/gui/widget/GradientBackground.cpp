/*
 * Fills a widget's rectangle from one colour to another in one of three ways: two flat halves
 * split at the middle, a one-axis linear ramp, or a per-pixel two-dimensional fill. Draw picks the
 * mode from the two-dimensional flag and the direction pair, and turns the start and end percents
 * into pixel positions in the rectangle. Colours are worked per byte channel so no channel spills
 * into another. Record fields arrive through SetClassField, and the first third colour seen is
 * kept so RestoreColor can return to it.
 */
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
    // Channel i is byte i of the colour, low byte first.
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
        // The mask keeps the channel in its own byte even if the result fell outside 0 to 255.
        colour |= (static_cast<std::uint32_t>(c) & 0xFF) << (8 * i);
    }
    return colour;
}

// The colour of a position along one axis of the two-dimensional fill. Positions come from percents of
// the rectangle that a record may set to anything, and the direction to any 32-bit value: the products
// are taken in 128 bits so that no value can overflow them.
std::uint32_t AxisColour(std::uint32_t start, std::uint32_t end, std::int64_t p, std::int64_t p0, std::int64_t p1,
                         std::int64_t d, std::int64_t m)
{
    // Positions before the start take the start colour, past the end the end colour.
    if (p < p0)
        return start;
    if (p > p1)
        return end;
    std::uint32_t colour = 0;
    for (int i = 0; i < 4; ++i)
    {
        __int128 c = Channel(start, i);
        // Progress p - p0 is scaled by d/m first: with p0 0, p1 100, p 50 and a channel from 0 to
        // 200, d equal to m gives 100 and d half of m gives 50. Equal ends or a zero m leave the
        // start colour.
        if (p1 != p0 && m != 0)
            c += (__int128(p - p0) * d / m) * (Channel(end, i) - c) / (p1 - p0);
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
    // Counts only this object's own size.
    return static_cast<std::int32_t>(sizeof(GradientBackground));
}

void GradientBackground::RestoreColor()
{
    // Both gradient colours go back to their captured initial values.
    m_colour1 = m_initialColour1;
    m_colour3 = m_initialColour3;
}

void GradientBackground::SetClassField(ClassField field, std::uint32_t a, std::uint32_t b)
{
    switch (field)
    {
    case ClassField::GradientColour3:
        m_colour3 = a;
        // Only the first value seen is kept for RestoreColor; later ones change only the current
        // colour.
        if (!m_colour3Captured)
        {
            m_initialColour3 = a;
            m_colour3Captured = 1;
        }
        break;
    case ClassField::TwoDimensional:
        // Any nonzero value turns the two-dimensional mode on.
        m_twoDimensional = a != 0 ? 1 : 0;
        break;
    case ClassField::ClassPair1:
        // The unsigned values are read as signed, so 0xFFFFFFFF becomes a direction of -1.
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
    // Without the two-dimensional flag the rectangle is split into two flat halves, and the
    // directions and percents are ignored.
    if (m_twoDimensional == 0)
        return _DrawSplit(canvas, rect, clip);
    // Sizes and positions are worked in 64 bits because the percents can be any value: left 10,
    // right 210 and percents 25 and 75 give x0 60 and x1 160.
    const std::int64_t w = std::int64_t{rect.right} - rect.left;
    const std::int64_t h = std::int64_t{rect.bottom} - rect.top;
    const std::int64_t x0 = rect.left + m_startPercent * w / 100;
    const std::int64_t x1 = rect.left + m_endPercent * w / 100;
    const std::int64_t y0 = rect.top + h * m_startPercent / 100;
    const std::int64_t y1 = rect.top + h * m_endPercent / 100;
    // A negative direction or two nonzero directions need the per-pixel fill; otherwise a positive
    // x direction, or no direction with m_vertical set, ramps across x, and the rest ramp down y.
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
        // The halves meet at the middle; each draws only its outer borders, so no border line runs
        // along the seam.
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
                                     const graphics::ClipRect* clip, bool horizontal, std::int64_t a,
                                     std::int64_t b)
{
    const std::int32_t startSide = horizontal ? r.left : r.top;
    const std::int32_t endSide = horizontal ? r.right : r.bottom;
    const bool startBorder = horizontal ? m_borderLeft : m_borderTop;
    const bool endBorder = horizontal ? m_borderRight : m_borderBottom;
    // Start and end may lie anywhere: the solid parts and the strips are cut to the rectangle (and to
    // the clip), so a draw costs what it paints whatever the percents say.
    const auto inside = [&](std::int64_t v)
    { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, startSide, std::max(startSide, endSide))); };
    // The start colour fills up to the ramp start and the end colour from the ramp end, each
    // position clamped into the rectangle.
    const std::int32_t solidEnd = inside(a), solidStart = inside(b);
    if (horizontal)
        canvas.FillRect(r.left, r.top, solidEnd, r.bottom, m_colour1, m_borderWidth, m_colour2, clip, m_borderTop,
                        m_borderBottom, m_borderLeft, false);
    else
        canvas.FillRect(r.left, r.top, r.right, solidEnd, m_colour1, m_borderWidth, m_colour2, clip, m_borderTop,
                        false, m_borderLeft, m_borderRight);
    const graphics::ClipRect visible = canvas.ClipToSurface(clip);
    // One-pixel strips run only where the ramp, the rectangle and the visible surface overlap;
    // when a equals b there are none.
    const std::int64_t first = std::max<std::int64_t>({a, startSide, horizontal ? visible.left : visible.top});
    const std::int64_t last = std::min<std::int64_t>({b, endSide, horizontal ? visible.right : visible.bottom});
    for (std::int64_t u = first; u < last; ++u)
    {
        // A strip within the border width of a bordered edge also draws the side borders, so that
        // edge's band stays bordered along its length.
        const bool inBand = (startBorder && u < std::int64_t{startSide} + m_borderWidth) ||
                            (endBorder && u >= std::int64_t{endSide} - m_borderWidth);
        // Each strip's colour is its offset into the ramp over the ramp length.
        const std::uint32_t colour = Interpolate(m_colour1, m_colour3, u - a, b - a);
        const auto v = static_cast<std::int32_t>(u);
        if (horizontal)
            canvas.FillRect(v, r.top, v + 1, r.bottom, colour, m_borderWidth, m_colour2, clip, m_borderTop,
                            m_borderBottom, inBand && m_borderLeft, inBand && m_borderRight);
        else
            canvas.FillRect(r.left, v, r.right, v + 1, colour, m_borderWidth, m_colour2, clip,
                            inBand && m_borderTop, inBand && m_borderBottom, m_borderLeft, m_borderRight);
    }
    if (horizontal)
        canvas.FillRect(solidStart, r.top, r.right, r.bottom, m_colour3, m_borderWidth, m_colour2, clip, m_borderTop,
                        m_borderBottom, false, m_borderRight);
    else
        canvas.FillRect(r.left, solidStart, r.right, r.bottom, m_colour3, m_borderWidth, m_colour2, clip, false,
                        m_borderBottom, m_borderLeft, m_borderRight);
}

void GradientBackground::_DrawTwoDimensional(graphics::Canvas& canvas, const graphics::ClipRect& r,
                                             const graphics::ClipRect* clip, std::int64_t x0, std::int64_t x1,
                                             std::int64_t y0, std::int64_t y1)
{
    // 64-bit magnitudes: the magnitude of the most negative direction does not fit in 32 bits.
    const std::int64_t dx = std::abs(std::int64_t{m_directionX});
    const std::int64_t dy = std::abs(std::int64_t{m_directionY});
    // The larger magnitude scales both axes, so the weaker direction's ramp goes only part of the
    // way.
    const std::int64_t m = std::max(dx, dy);
    // Only the pixels that can show are computed: the plotted place (column, row) of position (j, i),
    // mirrored for a negative direction, walks the rectangle cut to the clip and the surface.
    const graphics::ClipRect visible = graphics::Intersect(r, canvas.ClipToSurface(clip));
    const auto mirror = [](bool mirrored, std::int32_t low, std::int32_t high, std::int32_t v)
    { return mirrored ? static_cast<std::int32_t>(std::int64_t{low} + high - 1 - v) : v; };
    for (std::int32_t row = visible.top; row < visible.bottom; ++row)
    {
        const std::int32_t i = mirror(m_directionY < 0, r.top, r.bottom, row);
        // The row colour is worked once per row and reused across its columns.
        const std::uint32_t yColour = AxisColour(m_colour1, m_colour3, i, y0, y1, dy, m);
        for (std::int32_t column = visible.left; column < visible.right; ++column)
        {
            const std::int32_t j = mirror(m_directionX < 0, r.left, r.right, column);
            const std::uint32_t xColour = AxisColour(m_colour1, m_colour3, j, x0, x1, dx, m);
            // With both directions set the two axis colours are averaged; otherwise the axis with
            // a nonzero direction decides.
            const std::uint32_t colour = dx != 0 && dy != 0 ? Mean(xColour, yColour)
                                         : dx != 0          ? xColour
                                                            : yColour;
            canvas.PutPixel(column, row, colour, clip);
        }
    }
}

} // namespace gui::widget
