/*
 * Plots one pixel through the shared addressing, returning before any indexing when the level is
 * 0.
 */
#include "libs/graphics/canvas/RendererBase.h"

#include "libs/graphics/text/BlendRgb565.h"

namespace graphics
{

void RendererBase::Plot(int32_t x, int32_t y, uint16_t colour, uint8_t a)
{
    if (a == 0)
        return;
    const size_t at = IndexOf(x, y);
    PlotLevel(pixels[at], alpha ? alpha + at : nullptr, colour, a);
}

} // namespace graphics
