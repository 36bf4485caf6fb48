#pragma once

#include "libs/graphics/canvas/RendererBase.h"

#include <array>
#include <cstdint>
#include <vector>

namespace graphics
{

// The software renderer: attaches an existing surface and allocates its working planes, masks, row
// offsets and line records (zeroed; nothing here draws into them). It draws without an alpha plane.
class Renderer final : public RendererBase
{
public:
    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void SetMode(uint8_t columnsLeftToRight) override;
    // Rebuilds the row offsets only while a surface is attached.
    void SetRowOrder(uint8_t rowOrder) override;
    void AttachSurface(const SurfaceRecord* surface) override;
    void DetachSurface() override;

    // The storage offset of each drawing row.
    const std::vector<int32_t>& RowOffsets() const { return m_rowOffsets; }
    size_t PlaneSize() const { return m_planes[0].size(); }
    size_t MaskWords() const { return m_masks[0].size(); }

    // Frames (x1, y1) - (x2, y2) one pixel wide in black on the renderer's surface, within the clip
    // and the surface; the inside is left as it is. False when the frame misses the clip or the surface.
    static bool DrawFrame(int32_t x1, const ClipRect& clip, RendererBase& renderer, int32_t y1, int32_t x2,
                          int32_t y2);

private:
    void BuildRowOffsets();

    std::array<std::vector<uint16_t>, 2> m_planes;
    std::array<std::vector<uint32_t>, 2> m_masks;
    std::vector<int32_t> m_rowOffsets;
    std::vector<std::array<uint8_t, 40>> m_lineRecords;
};

// Frames the rectangle on the surface through a renderer made for the call, the rectangle being both
// frame and clip; true when something was drawn (the surface is then to be presented).
bool HighlightRect(const SurfaceRecord& surface, const ClipRect& rectangle);

} // namespace graphics
