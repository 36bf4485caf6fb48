/*
 * Holds one program-wide canvas pointer, null until SetCurrentCanvas stores one.
 */
#include "libs/gui/widget/CurrentCanvas.h"

namespace gui::widget
{

namespace
{
graphics::Canvas* g_canvas = nullptr;
} // namespace

graphics::Canvas* CurrentCanvas()
{
    return g_canvas;
}

void SetCurrentCanvas(graphics::Canvas* canvas)
{
    g_canvas = canvas;
}

} // namespace gui::widget
