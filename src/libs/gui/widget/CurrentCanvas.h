#pragma once

namespace graphics
{
class Canvas;
}

namespace gui::widget
{

// The canvas text boxes and edit boxes lay their text out with: the engine's host sets it. Without one
// they keep their strings and lay nothing out.
graphics::Canvas* CurrentCanvas();
void SetCurrentCanvas(graphics::Canvas* canvas);

} // namespace gui::widget
