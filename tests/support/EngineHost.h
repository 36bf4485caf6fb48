#pragma once

#include "libs/graphics/canvas/Canvas.h"
#include "libs/gui/engine/Engine.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class wxFrame;
class wxTimer;

namespace tv::test
{

class EngineHostFrame;

// Our host of the GUI engine over wxWidgets, as the navigation application would host it: a window
// showing the 16-bit back buffer (1:1 or stretched, the display's present mode), the window's pointer
// events queued as the mouse messages 0x200-0x20D and handed to the engine before each frame, and a
// frame timer. The canvas draws into the back buffer with the given fonts. Lives on the GUI thread;
// wxWidgets must be running.
class EngineHost : public gui::engine::EngineWindow
{
public:
    struct MouseMessage
    {
        std::uint32_t message;
        std::int32_t x;
        std::int32_t y;
    };

    // The window is as large as the back buffer, or, stretched, of the given size.
    EngineHost(gui::engine::Engine& engine, graphics::Canvas& canvas, std::int32_t width, std::int32_t height,
               std::int32_t windowWidth = 0, std::int32_t windowHeight = 0);
    ~EngineHost() override;
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    void PresentFrame(const gui::engine::BackBuffer& buffer, bool stretched) override;
    void FlushMouseInput() override;
    void KillTimer(int timerId) override;

    // Queues a mouse message as the window would; Frame delivers the queue.
    void PostMouse(std::uint32_t message, std::int32_t x, std::int32_t y);
    // One frame: the queued mouse messages go to the engine, then it redraws.
    bool Frame();
    // Frames at the interval on the toolkit's timer until stopped.
    void StartFrameTimer(int intervalMs);
    void StopFrameTimer();

    gui::engine::BackBuffer& Buffer() { return *m_buffer; }
    wxFrame* Window() const;
    std::size_t PresentedFrames() const { return m_presented; }
    const std::deque<MouseMessage>& QueuedMouse() const { return m_mouse; }
    // The window's client area as its paint handler draws it, RGB565, rows top to bottom.
    std::vector<std::uint16_t> WindowPixels(std::int32_t& width, std::int32_t& height) const;

private:
    friend class EngineHostFrame;

    gui::engine::Engine& m_engine;
    std::unique_ptr<gui::engine::BackBuffer> m_buffer;
    EngineHostFrame* m_frame = nullptr;
    std::unique_ptr<wxTimer> m_timer;
    std::deque<MouseMessage> m_mouse;
    std::size_t m_presented = 0;
};

// Starts wxWidgets for a program that has no test environment of its own (benchmarks); ends it with
// the object. False from Started when there is no display.
class WxSession
{
public:
    WxSession();
    ~WxSession();
    bool Started() const { return m_started; }

private:
    bool m_started = false;
};

} // namespace tv::test
