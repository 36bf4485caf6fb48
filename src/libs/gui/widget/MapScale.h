#pragma once

#include "libs/gui/widget/WidgetBase.h"

namespace gui::widget
{

// A scale bar for the map widget it belongs to (its parent).
class MapScale : public WidgetBase
{
public:
    ~MapScale() override;
    void InitFlags() override;
};

} // namespace gui::widget
