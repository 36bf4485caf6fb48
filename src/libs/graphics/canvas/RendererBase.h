#pragma once

#include "libs/graphics/canvas/ClipRect.h"

#include <cstddef>
#include <cstdint>

namespace graphics
{

// The surface a renderer attaches: the engine's back buffer.
struct SurfaceRecord
{
    int32_t width = 0;
    int32_t height = 0;
    uint16_t* pixels = nullptr;
    // Compared with the wanted row order: when they are equal, drawing row r is stored as row
    // height - r - 1 (the surface is stored bottom-up).
    uint8_t rowOrder = 1;
};

// A 16-bit RGB565 drawing target with an optional alpha plane (levels 0..16) and its addressing:
// columns may run mirrored and rows bottom-up. Drawing coordinates are mapped to storage by IndexOf.
class RendererBase
{
public:
    virtual void SetMode(uint8_t columnsLeftToRight) = 0;
    virtual void SetRowOrder(uint8_t rowOrder) = 0;
    // A null surface changes nothing.
    virtual void AttachSurface(const SurfaceRecord* surface) = 0;
    virtual void DetachSurface() = 0;
    virtual int32_t GetWidth() const { return width; }
    virtual int32_t GetHeight() const { return height; }

    // The surface as a rectangle, and a clip cut to it (no clip: the whole surface).
    ClipRect Bounds() const { return {0, 0, width, height}; }
    ClipRect ClipToSurface(const ClipRect* clip) const
    {
        return clip ? Intersect(*clip, Bounds()) : Bounds();
    }

    // The storage index of drawing pixel (x, y), which must lie on the surface.
    size_t IndexOf(int32_t x, int32_t y) const
    {
        const int32_t row = rowsFlipped ? height - y - 1 : y;
        const int32_t column = columnsLeftToRight ? x : width - x - 1;
        return static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column);
    }
    // The storage distance from one drawing column, or row, to the next.
    ptrdiff_t ColumnStep() const { return columnsLeftToRight ? 1 : -1; }
    ptrdiff_t RowStep() const { return rowsFlipped ? -ptrdiff_t{width} : ptrdiff_t{width}; }

    // Plots a colour at level a (0 draws nothing, 16 is opaque) at (x, y), which must lie on the
    // surface, with the alpha plane's rules when there is one.
    void Plot(int32_t x, int32_t y, uint16_t colour, uint8_t a);

    uint16_t* pixels = nullptr;
    uint8_t* alpha = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    // 0 mirrors the surface: column c is stored at width - c - 1.
    uint8_t columnsLeftToRight = 1;
    uint8_t surfaceRowOrder = 1;
    uint8_t wantedRowOrder = 1;
    // surfaceRowOrder == wantedRowOrder: drawing row r is stored as row height - r - 1.
    uint8_t rowsFlipped = 1;

protected:
    RendererBase() = default;
    ~RendererBase() = default;
    RendererBase(const RendererBase&) = default;
    RendererBase& operator=(const RendererBase&) = default;
};

} // namespace graphics
