#pragma once

// What the engine's host does with a GUI resource archive, for the fuzz targets that load widgets: an
// 800 x 480 back buffer with a canvas drawing into it (the test fonts compiled in), the archive as the
// container of the default kind, a bitmap cache, a control registry and an engine. A screen is opened,
// laid out and drawn through the engine's frames, and pressed and released at a few places so that its
// actions run. One per fuzz target, kept for the whole run.
#include "libs/graphics/canvas/Canvas.h"
#include "libs/gui/engine/Display.h"
#include "libs/gui/engine/Engine.h"
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/resource/ResourceSet.h"
#include "libs/gui/resource/ResourceArchive.h"
#include "support/TestFonts.h"
#include "libs/gui/graphic/BitmapCache.h"

#include <cstdint>
#include <memory>

namespace tv::fuzz
{

class FuzzScreen
{
public:
    static constexpr std::int32_t kWidth = 800;
    static constexpr std::int32_t kHeight = 480;

    FuzzScreen() : m_canvas(m_fonts.Library(), m_fonts.Stroker()), m_buffer(kWidth, kHeight)
    {
        graphics::CanvasStyle style;
        style.fontSet = &m_fonts.Set();
        style.pixelSize = 16;
        style.text.textColour = 0xFFFFFF;
        m_canvas.SetDefaultStyle(style);
        m_canvas.AttachSurface(m_buffer.Surface());
    }

    // Opens the screen `screenId` of the archive and runs frames over it. `pointer` picks the places
    // pressed (each byte a column and row in 1/16 of the screen).
    void Run(gui::ResourceArchive& archive, std::uint32_t screenId, std::uint32_t pointer)
    {
        gui::ResourceSet set;
        set.SetContainer(ActrlSez::kDefaultKindTag, &archive, false);
        gui::ResourceSet::SetInstance(&set);
        BitmapCache cache;
        BitmapCache::SetInstance(&cache);
        {
            ActrlSez registry(nullptr);
            registry.m_kindTag = ActrlSez::kDefaultKindTag;
            registry.m_layoutWidth = kWidth;
            registry.m_layoutHeight = kHeight;
            ActrlSez::SetActive(&registry);
            {
                Host engine(&m_canvas, &registry);
                engine.GetDisplay().backBuffer = &m_buffer;
                engine.SetBitmapCache(&cache);
                registry.Open(screenId, 0);
                engine.Redraw(true);
                for (int i = 0; i < 4; ++i, pointer >>= 8)
                {
                    const std::int32_t x = static_cast<std::int32_t>(pointer & 15) * kWidth / 16;
                    const std::int32_t y = static_cast<std::int32_t>(pointer >> 4 & 15) * kHeight / 16;
                    engine.OnMouse(0x201, x, y);
                    engine.OnMouse(0x202, x, y);
                    engine.Redraw(i == 3);
                }
            }
            ActrlSez::SetActive(nullptr);
        }
        BitmapCache::SetInstance(nullptr);
        gui::ResourceSet::SetInstance(nullptr);
    }

private:
    // A command handler that accepts every command.
    class Host : public gui::engine::Engine
    {
    public:
        Host(graphics::Canvas* canvas, ActrlSez* registry) : Engine(canvas, registry, nullptr) {}
        bool HandleCommand(std::uint32_t, std::uint32_t, const std::uint32_t*, std::uint32_t) override
        {
            return true;
        }
    };

    tv::test::TestFonts m_fonts{{tv::test::kDejaVuSans}};
    graphics::Canvas m_canvas;
    gui::engine::BackBuffer m_buffer;
};

} // namespace tv::fuzz
