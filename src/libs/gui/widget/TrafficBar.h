#pragma once

#include "libs/gui/widget/WidgetBase.h"

#include <vector>

namespace gui::widget
{

// What a traffic bar reads of the current route, which the navigation host provides.
class TrafficRoute
{
public:
    virtual ~TrafficRoute() = default;
    virtual bool IsStarted() const = 0;
    // The distance travelled along the route, in the unit of the traffic segments.
    virtual std::int32_t DistanceTravelled() const = 0;
};

// Shows the traffic along the rest of the route as coloured segments, one colour per traffic level,
// scaled so that the last segment ends at the bar's far end.
class TrafficBar : public WidgetBase
{
public:
    static constexpr std::uint8_t kNearEnd = 0x2;

    struct Segment
    {
        std::int32_t end = 0;
        std::int32_t level = 0;
    };

    ~TrafficBar() override;
    void InitFlags() override;
    bool CopyStateFrom(WidgetBase& other) override;
    std::int32_t GetMemorySize() override;
    void SetOptionFlag(bool on) override;
    bool GetOptionFlag() override { return (m_barFlags & kNearEnd) != 0; }
    void Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
              const graphics::ClipRect* clip) override;

    static std::uint32_t LevelColour(std::int32_t level);
    // The route the bars show; none is installed unless the host sets one.
    static void SetCurrentRoute(const TrafficRoute* route);

    std::uint8_t m_barFlags = 0;
    std::int32_t m_distanceOffset = 0;
    std::int32_t m_spare = 0;
    std::vector<Segment> m_segments;
};

} // namespace gui::widget
