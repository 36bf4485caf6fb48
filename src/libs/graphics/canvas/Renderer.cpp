/*
 * Keeps working buffers sized to an attached surface and draws one-pixel frames. AttachSurface
 * detaches first, then zeroes planes, bit masks and line records to the surface size and builds
 * row offsets, which SetRowOrder rebuilds while a surface is attached. DrawFrame plots through
 * RendererBase::Plot; HighlightRect wraps it in a renderer that exists only for the call.
 */
#include "libs/graphics/canvas/Renderer.h"

namespace graphics
{

void Renderer::SetMode(uint8_t mode)
{
    columnsLeftToRight = mode;
}

void Renderer::SetRowOrder(uint8_t rowOrder)
{
    wantedRowOrder = rowOrder;
    rowsFlipped = surfaceRowOrder == wantedRowOrder;
    if (pixels != nullptr)
        BuildRowOffsets();
}

void Renderer::AttachSurface(const SurfaceRecord* surface)
{
    if (surface == nullptr)
        return;
    // Releases the previous surface's buffers, so nothing stays sized to the old surface.
    DetachSurface();
    pixels = surface->pixels;
    width = surface->width > 0 ? surface->width : 0;
    height = surface->height > 0 ? surface->height : 0;
    surfaceRowOrder = surface->rowOrder;
    rowsFlipped = surfaceRowOrder == wantedRowOrder;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (auto& plane : m_planes)
        plane.assign(count, 0);
    for (auto& mask : m_masks)
        mask.assign((count + 31) / 32, 0);
    m_lineRecords.assign(static_cast<size_t>(height), {});
    BuildRowOffsets();
}

void Renderer::DetachSurface()
{
    surfaceRowOrder = 1;
    rowsFlipped = wantedRowOrder == 1;
    pixels = nullptr;
    alpha = nullptr;
    width = 0;
    height = 0;
    for (auto& plane : m_planes)
        plane = {};
    for (auto& mask : m_masks)
        mask = {};
    m_rowOffsets = {};
    m_lineRecords = {};
}

void Renderer::BuildRowOffsets()
{
    m_rowOffsets.resize(static_cast<size_t>(height));
    for (int32_t r = 0; r < height; ++r)
        m_rowOffsets[static_cast<size_t>(r)] = (rowsFlipped ? height - 1 - r : r) * width;
}

bool Renderer::DrawFrame(int32_t x1, const ClipRect& clip, RendererBase& renderer, int32_t y1, int32_t x2,
                         int32_t y2)
{
    if (x1 >= clip.right || y1 >= clip.bottom || clip.left >= x2 || clip.top >= y2)
        return false;
    // The frame never reaches past the surface, whatever the clip says.
    const ClipRect area = Intersect(Intersect(clip, {x1, y1, x2, y2}), renderer.Bounds());
    if (renderer.pixels == nullptr || area.IsEmpty())
        return false;
    constexpr uint16_t kBlack = 0;
    for (int32_t row = area.top; row < area.bottom; ++row)
    {
        // Only the outermost rows and columns are plotted: for (0, 0) - (4, 3), rows 0 and 2 are
        // black across and row 1 only at columns 0 and 3.
        const bool edgeRow = row < y1 + 1 || row >= y2 - 1;
        for (int32_t column = area.left; column < area.right; ++column)
        {
            if (edgeRow || column < x1 + 1 || column >= x2 - 1)
                renderer.Plot(column, row, kBlack, 16);
        }
    }
    return true;
}

bool HighlightRect(const SurfaceRecord& surface, const ClipRect& rectangle)
{
    Renderer renderer;
    renderer.AttachSurface(&surface);
    const bool drawn = Renderer::DrawFrame(rectangle.left, rectangle, renderer, rectangle.top,
                                           rectangle.right, rectangle.bottom);
    renderer.DetachSurface();
    return drawn;
}

} // namespace graphics
