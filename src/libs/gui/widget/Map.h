#pragma once

#include "libs/graphics/canvas/ClipRect.h"
#include "libs/gui/widget/WidgetBase.h"

namespace velmarlib::ui
{

// The map widget of the navigation application, as the widgets that belong to it see it: a control
// with the screen rectangle of its map view. The application provides the real one.
class Map : public gui::widget::WidgetBase
{
public:
    // The map view: left, top, right, bottom in screen pixels.
    virtual graphics::ClipRect GetViewRect() const = 0;
};

} // namespace velmarlib::ui
