#pragma once

// Draws a decoded bitmap as its callers do: every frame onto an 800 x 480 canvas, inside, across each
// edge and through a clip, then stepped as an animation and recoloured as the bitmap cache does. The
// canvas draws without fonts: bitmaps need none.
#include "libs/graphics/Bitmap.h"
#include "libs/graphics/canvas/Canvas.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tv::fuzz
{

inline void DrawBitmap(graphics::Bitmap& bitmap)
{
    constexpr std::int32_t kWidth = 800, kHeight = 480;
    static std::vector<std::uint16_t>* pixels = new std::vector<std::uint16_t>(kWidth * kHeight + 2, 0xA5A5);
    static graphics::Canvas* canvas = []
    {
        auto* made = new graphics::Canvas(nullptr, nullptr);
        static graphics::SurfaceRecord surface{kWidth, kHeight, pixels->data() + 1, 1};
        made->AttachSurface(&surface);
        return made;
    }();
    const auto w = static_cast<std::int32_t>(std::min<std::uint32_t>(bitmap.width, kWidth * 2));
    const std::int32_t h = std::min(bitmap.height, kHeight * 2);
    const std::int32_t places[][2] = {{0, 0}, {-w / 2, -h / 2}, {kWidth - w / 2, kHeight - h / 2}, {-w + 1, 10}};
    const graphics::ClipRect clip{5, 5, 40, 30};
    for (std::uint32_t frame = 0; frame < std::min(bitmap.frameCount, 8u); ++frame)
    {
        bitmap.SetFrame(frame);
        for (const auto& place : places)
            canvas->DrawBitmap(place[0], place[1], &bitmap, nullptr);
        canvas->DrawBitmap(0, 0, &bitmap, &clip);
    }
    for (std::uint32_t now : {1u, 50u, 100000u})
        bitmap.Animate(now);
    if (bitmap.FramePixels() <= 65536)
        bitmap.Colorize(0x80FF8040, 0x102030);
    canvas->DrawBitmap(3, 3, &bitmap, nullptr);
    // The guard words around the surface stay as they were.
    if ((*pixels)[0] != 0xA5A5 || pixels->back() != 0xA5A5)
        std::abort();
}

} // namespace tv::fuzz
