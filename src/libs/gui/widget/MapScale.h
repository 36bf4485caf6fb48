#pragma once

#include "libs/gui/widget/WidgetBase.h"

namespace gui::widget
{

// A scale bar for the map widget it belongs to (its parent): alternating segments of a fixed distance
// each, with their distances and the unit as labels. The distance the bar covers follows the map
// view, measured between the geographic positions of the view's edges.
class MapScale : public WidgetBase
{
public:
    ~MapScale() override;
    void InitFlags() override;
    bool CopyStateFrom(WidgetBase& other) override;
    void Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
              const graphics::ClipRect* clip) override;
    void Update() override;

    // The segment distance in metres for a view of d metres across (horizontal) or down (vertical).
    static std::uint32_t HorizontalStep(std::uint32_t d);
    static std::int32_t VerticalStep(std::int32_t d);
};

} // namespace gui::widget
