/*
 * Draws a traffic bar: the present background first, carrying the bar's borders, then one filled
 * rectangle per traffic segment still ahead of the distance travelled on the route installed
 * through SetCurrentRoute. Every bar reads that one route; with none installed, or with the route
 * not started, the distance passed is 0. Segment ends are scaled so that the stretch from the
 * travelled distance to the last segment's end fills the bar's length between its borders.
 * kNearEnd chooses the end of the bar at which the nearest traffic is drawn.
 */
#include "libs/gui/widget/TrafficBar.h"

#include "libs/graphics/canvas/Canvas.h"

namespace gui::widget
{

namespace
{
// Only SetCurrentRoute sets this pointer and nothing here deletes it, so the host keeps the route
// alive while bars draw.
const TrafficRoute* g_route = nullptr;
} // namespace

void TrafficBar::SetCurrentRoute(const TrafficRoute* route)
{
    g_route = route;
}

TrafficBar::~TrafficBar() = default;

void TrafficBar::InitFlags()
{
    m_flags |= 0x41;
}

std::int32_t TrafficBar::GetMemorySize()
{
    return static_cast<std::int32_t>(sizeof(TrafficBar)) + OwnedDataSize();
}

bool TrafficBar::CopyStateFrom(WidgetBase& other)
{
    m_vertical = other.m_vertical;
    m_mask |= prop::kVertical;
    SetOptionFlag(other.GetOptionFlag());
    return true;
}

void TrafficBar::SetOptionFlag(bool on)
{
    // Only the kNearEnd bit changes; other bits of m_barFlags are kept. The change is recorded in
    // the mask under prop::kColor3.
    m_barFlags = on ? (m_barFlags | kNearEnd) : (m_barFlags & ~kNearEnd);
    m_mask |= prop::kColor3;
}

std::uint32_t TrafficBar::LevelColour(std::int32_t level)
{
    static constexpr std::uint32_t kColours[4] = {0xFF20B008, 0xFFF8F410, 0xFFF89800, 0xFFF80C08};
    // Levels 0 to 3 index the table; any other level, negative ones included, gets the fallback
    // colour.
    return level >= 0 && level < 4 ? kColours[level] : 0xFF808080;
}

void TrafficBar::Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
                      const graphics::ClipRect* clip)
{
    WidgetBase* background = PresentBackground();
    // b is the border width, read from the present background; without a background no border is
    // subtracted.
    const std::int32_t b = background != nullptr ? background->GetBackgroundValue() : 0;
    const std::int32_t passed =
        g_route != nullptr && g_route->IsStarted() ? g_route->DistanceTravelled() - m_distanceOffset : 0;
    const bool startBordered = m_vertical ? m_borderTop : m_borderLeft;
    const bool endBordered = m_vertical ? m_borderBottom : m_borderRight;
    // Usable length along the bar's axis, minus one border width at each bordered end. Example: a
    // width of 200 with both ends bordered and b = 2 gives f = 196.
    const std::int32_t f = (m_vertical ? rect.bottom - rect.top : rect.right - rect.left) -
                           (startBordered ? b : 0) - (endBordered ? b : 0);
    if (background != nullptr)
    {
        // The background is drawn before the segments, with the bar's borders, so it is inset the
        // same way.
        background->m_borderLeft = m_borderLeft;
        background->m_borderRight = m_borderRight;
        background->m_borderTop = m_borderTop;
        background->m_borderBottom = m_borderBottom;
        background->Draw(canvas, rect, clip);
    }
    // Without segments there is no traffic to show.
    if (m_segments.empty())
        return;
    // The last segment's end is taken as the route's end, which maps to the full length f.
    const std::int32_t last = m_segments.back().end;
    const std::int32_t base = (m_vertical ? rect.top : rect.left) + (startBordered ? b : 0);
    const std::int32_t crossFrom =
        (m_vertical ? rect.left : rect.top) + ((m_vertical ? m_borderLeft : m_borderTop) ? b : 0);
    const std::int32_t crossTo =
        (m_vertical ? rect.right : rect.bottom) - ((m_vertical ? m_borderRight : m_borderBottom) ? b : 0);
    std::int32_t g = 0;
    for (const Segment& segment : m_segments)
    {
        // Segments that end at or before the travelled distance are skipped.
        const std::int64_t ahead = std::int64_t(segment.end) - passed;
        if (ahead <= 0)
            continue;
        // h = f * ahead / (last - passed). Example: f = 196, passed = 100, last = 500, segment end
        // 300: ahead is 200, the ratio is 2, h = 98.
        const auto h =
            static_cast<std::int32_t>(f / (static_cast<double>(std::int64_t(last) - passed) / ahead));
        if (h != g)
        {
            const bool nearEnd = (m_barFlags & kNearEnd) != 0;
            // With kNearEnd the segment fills [g, h) from base; otherwise it is mirrored to [f -
            // h, f - g). Example: g = 0, h = 98, f = 196 gives 98 to 196.
            const std::int32_t from = base + (nearEnd ? g : f - h);
            const std::int32_t to = base + (nearEnd ? h : f - g);
            const std::uint32_t colour = LevelColour(segment.level);
            if (m_vertical)
                canvas.FillRect(crossFrom, from, crossTo, to, colour, 0, 0, clip, true, true, true, true);
            else
                canvas.FillRect(from, crossFrom, to, crossTo, colour, 0, 0, clip, true, true, true, true);
        }
        // g carries the previous segment's end. A segment that rounds to the same pixel draws
        // nothing but still advances g.
        g = h;
    }
}

} // namespace gui::widget
