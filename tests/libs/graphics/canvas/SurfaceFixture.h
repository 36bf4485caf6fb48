#pragma once

#include "libs/graphics/canvas/RendererBase.h"
#include "support/PictureFile.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace graphics::test
{

// A surface inside a buffer with guard pixels before and after it: whatever a drawing writes past the
// surface's first or last pixel lands in a guard.
class GuardedSurface
{
public:
    static constexpr uint16_t kGuard = 0xA5A5;
    static constexpr size_t kGuardPixels = 256;

    GuardedSurface(int32_t width, int32_t height, uint16_t fill, uint8_t rowOrder = 0)
        : m_buffer(static_cast<size_t>(width) * height + 2 * kGuardPixels, kGuard)
    {
        std::fill(m_buffer.begin() + kGuardPixels, m_buffer.end() - kGuardPixels, fill);
        record.width = width;
        record.height = height;
        record.pixels = m_buffer.data() + kGuardPixels;
        record.rowOrder = rowOrder;
    }

    bool GuardsIntact() const
    {
        return std::all_of(m_buffer.begin(), m_buffer.begin() + kGuardPixels,
                           [](uint16_t p) { return p == kGuard; }) &&
               std::all_of(m_buffer.end() - kGuardPixels, m_buffer.end(),
                           [](uint16_t p) { return p == kGuard; });
    }

    SurfaceRecord record;

private:
    std::vector<uint16_t> m_buffer;
};

// The target's pixels in drawing coordinates (rows top to bottom, columns left to right).
inline tv::test::Picture DrawnPicture(const RendererBase& target)
{
    tv::test::Picture picture{target.width, target.height, {}};
    for (int32_t y = 0; y < target.height; ++y)
        for (int32_t x = 0; x < target.width; ++x)
            picture.pixels.push_back(target.pixels[target.IndexOf(x, y)]);
    return picture;
}

} // namespace graphics::test
