#pragma once

#include "libs/graphics/canvas/RendererBase.h"

#include <cstdint>
#include <vector>

namespace gui::engine
{

// The engine's 16-bit back buffer: RGB565 pixels, rows top to bottom in memory, and the surface
// record a canvas draws into.
class BackBuffer
{
public:
    BackBuffer(std::int32_t width, std::int32_t height);

    std::int32_t Width() const { return m_record.width; }
    std::int32_t Height() const { return m_record.height; }
    std::uint16_t* Pixels() { return m_pixels.data(); }
    const std::uint16_t* Pixels() const { return m_pixels.data(); }
    std::size_t PixelCount() const { return m_pixels.size(); }
    // What a canvas attaches: drawing row r is memory row r.
    const graphics::SurfaceRecord* Surface() const { return &m_record; }

private:
    std::vector<std::uint16_t> m_pixels;
    graphics::SurfaceRecord m_record;
};

// The window the engine presents to, provided by the host.
class EngineWindow
{
public:
    virtual ~EngineWindow() = default;
    // Shows the back buffer at the window's origin, 1:1 or stretched to the window's size.
    virtual void PresentFrame(const BackBuffer& buffer, bool stretched) = 0;
    // Drops the mouse messages not yet delivered.
    virtual void FlushMouseInput() = 0;
    virtual void KillTimer(int timerId) = 0;
};

// The window surface: its size, state, back buffer, window, timers and present mode.
class Display
{
public:
    // Display state in which nothing is drawn.
    static constexpr std::int32_t kStateHidden = 4;
    enum Timer
    {
        kPointerTimer = 0,
        kPressTimer = 1,
        kScrollTimer = 2,
    };

    // Mode 0 copies the back buffer 1:1, mode 1 stretches it to the window; other modes show nothing.
    void Present();
    void KillTimer(Timer timer);

    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;
    std::int32_t state = 0;
    BackBuffer* backBuffer = nullptr;
    EngineWindow* window = nullptr;
    int timerIds[3] = {1, 2, 3};
    std::int32_t presentMode = 0;
};

} // namespace gui::engine
