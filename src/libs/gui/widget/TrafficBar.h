#pragma once

#include "libs/gui/widget/WidgetBase.h"

#include <vector>

namespace gui::widget
{

// Shows the traffic along the rest of the route as coloured segments, one colour per traffic level.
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
    std::int32_t GetMemorySize() override;

    std::uint8_t m_barFlags = 0;
    std::int32_t m_distanceOffset = 0;
    std::int32_t m_spare = 0;
    std::vector<Segment> m_segments;
};

} // namespace gui::widget
