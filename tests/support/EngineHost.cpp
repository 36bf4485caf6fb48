/*
 * Hosts the engine in a wxWidgets frame. The engine presents its back buffer through PresentFrame,
 * which passes it to the frame's ShowFrame, and the frame keeps a full-size bitmap copy that paint
 * events and Painted redraw from. Pointer events on the frame become mouse message codes queued by
 * PostMouse. Frame, called directly or by the frame timer, drains that queue into the engine and
 * then asks it to redraw. The host registers itself and its back buffer in the engine's display
 * when built and removes them when destroyed, and WxSession starts and ends the toolkit for
 * programs that have none running.
 */
#include "support/EngineHost.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstdlib>

namespace tv::test
{

namespace
{
// Expands RGB565 pixels to 8-bit RGB triples, writing 3 * count bytes and scaling each field to
// the full 0-255 range: 0xF800 gives 255, 0, 0, and a green field of 32 gives 32 * 255 / 63 = 129.
void ToRgb(const std::uint16_t* pixels, std::size_t count, unsigned char* rgb)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint16_t p = pixels[i];
        rgb[3 * i] = static_cast<unsigned char>(((p >> 11) & 0x1F) * 255 / 31);
        rgb[3 * i + 1] = static_cast<unsigned char>(((p >> 5) & 0x3F) * 255 / 63);
        rgb[3 * i + 2] = static_cast<unsigned char>((p & 0x1F) * 255 / 31);
    }
}

// The mouse message of a pointer event: 0x200 move, 0x201-0x203 left, 0x204-0x206 right, 0x207-0x209
// middle (down, up, double click), 0x20A wheel, 0x20B-0x20D the extra buttons.
std::uint32_t MessageOf(const wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MOTION)
        return 0x200;
    if (type == wxEVT_LEFT_DOWN)
        return 0x201;
    if (type == wxEVT_LEFT_UP)
        return 0x202;
    if (type == wxEVT_LEFT_DCLICK)
        return 0x203;
    if (type == wxEVT_RIGHT_DOWN)
        return 0x204;
    if (type == wxEVT_RIGHT_UP)
        return 0x205;
    if (type == wxEVT_RIGHT_DCLICK)
        return 0x206;
    if (type == wxEVT_MIDDLE_DOWN)
        return 0x207;
    if (type == wxEVT_MIDDLE_UP)
        return 0x208;
    if (type == wxEVT_MIDDLE_DCLICK)
        return 0x209;
    if (type == wxEVT_MOUSEWHEEL)
        return 0x20A;
    if (type == wxEVT_AUX1_DOWN || type == wxEVT_AUX2_DOWN)
        return 0x20B;
    if (type == wxEVT_AUX1_UP || type == wxEVT_AUX2_UP)
        return 0x20C;
    return 0x20D; // the extra buttons' double clicks
}
} // namespace

// The window: shows the last presented frame and turns pointer events into mouse messages.
class EngineHostFrame : public wxFrame
{
public:
    EngineHostFrame(EngineHost& host, std::int32_t width, std::int32_t height)
        : wxFrame(nullptr, wxID_ANY, "engine", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE),
          m_host(host)
    {
        // The client area, not the outer frame, takes the requested size, so a 1:1 frame matches
        // the back buffer pixel for pixel.
        SetClientSize(width, height);
        Bind(wxEVT_PAINT, &EngineHostFrame::OnPaint, this);
        for (const wxEventTypeTag<wxMouseEvent>& type :
             {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN,
              wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_MIDDLE_DCLICK,
              wxEVT_MOUSEWHEEL, wxEVT_AUX1_DOWN, wxEVT_AUX1_UP, wxEVT_AUX1_DCLICK, wxEVT_AUX2_DOWN,
              wxEVT_AUX2_UP, wxEVT_AUX2_DCLICK})
            Bind(type, &EngineHostFrame::OnMouse, this);
        // The host's timer sends its events to this frame, so each tick runs one engine frame.
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_host.Frame(); });
    }

    // Shows the buffer. Shown 1:1, only the rectangle of rows and columns that changed since the last
    // frame is converted and sent to the window.
    void ShowFrame(const gui::engine::BackBuffer& buffer, bool stretched)
    {
        const std::int32_t w = buffer.Width();
        const std::int32_t h = buffer.Height();
        // A stretched frame, a switch between modes, or a buffer whose size differs from the last
        // copy (as on the first frame, when the copy is empty) redraws everything; otherwise only
        // the bounding box of changed pixels is sent.
        const bool whole = stretched || m_stretched != stretched || m_last.size() != buffer.PixelCount();
        std::int32_t top = 0, bottom = h, left = 0, right = w;
        if (!whole)
        {
            // The box starts inverted so any changed row widens it; if no row changed, top stays
            // at h and bottom at 0 and nothing is drawn.
            top = h;
            bottom = 0;
            left = w;
            right = 0;
            for (std::int32_t y = 0; y < h; ++y)
            {
                const std::uint16_t* now = buffer.Pixels() + static_cast<std::size_t>(y) * w;
                const std::uint16_t* before = m_last.data() + static_cast<std::size_t>(y) * w;
                if (std::equal(now, now + w, before))
                    continue;
                top = std::min(top, y);
                bottom = y + 1;
                std::int32_t first = 0;
                // Both scans stop inside the row because std::equal has already found a differing
                // pixel. Example: if only columns 10 to 19 of row 5 changed, first is 10 and last
                // is 20, giving rows 5 to 6 and columns 10 to 20.
                while (now[first] == before[first])
                    ++first;
                std::int32_t last = w;
                while (now[last - 1] == before[last - 1])
                    --last;
                left = std::min(left, first);
                right = std::max(right, last);
            }
        }
        // The copy is taken before the early return, so the next frame is compared against this
        // one even when nothing was drawn.
        m_last.assign(buffer.Pixels(), buffer.Pixels() + buffer.PixelCount());
        m_stretched = stretched;
        if (top >= bottom || left >= right)
            return;
        const std::int32_t cw = right - left;
        const std::int32_t ch = bottom - top;
        wxImage image(cw, ch, false);
        for (std::int32_t y = 0; y < ch; ++y)
            ToRgb(buffer.Pixels() + static_cast<std::size_t>(top + y) * w + left,
                  static_cast<std::size_t>(cw), image.GetData() + static_cast<std::size_t>(y) * cw * 3);
        const wxBitmap part(image);
        // m_shown holds the whole frame as last shown and is recreated only when the buffer size
        // changes, so each partial update lands on top of the earlier content.
        if (!m_shown.IsOk() || m_shown.GetWidth() != w || m_shown.GetHeight() != h)
            m_shown = wxBitmap(w, h);
        {
            // The memory DC lives in its own scope so the bitmap is released before Paint uses it
            // as a source.
            wxMemoryDC memory(m_shown);
            memory.DrawBitmap(part, left, top);
        }
        wxClientDC dc(this);
        // Stretched output repaints the whole client area scaled from m_shown; 1:1 output draws
        // only the changed part.
        if (stretched)
            Paint(dc);
        else
            dc.DrawBitmap(part, left, top);
    }

    // The client area as the window paints it, drawn off screen: reading the window back from the
    // display would give whatever overlaps it there, such as other tests' windows on a shared server.
    wxBitmap Painted()
    {
        const wxSize client = GetClientSize();
        wxBitmap painted(client.x, client.y, 24);
        wxMemoryDC dc(painted);
        // Any area the bitmap does not cover, such as a client area larger than a 1:1 frame, stays
        // black.
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        Paint(dc);
        return painted;
    }

    wxBitmap m_shown;
    bool m_stretched = false;
    std::vector<std::uint16_t> m_last;

private:
    void Paint(wxDC& dc)
    {
        // Before the first frame there is nothing to draw and the window is left as it is.
        if (!m_shown.IsOk())
            return;
        if (!m_stretched)
        {
            dc.DrawBitmap(m_shown, 0, 0);
            return;
        }
        wxMemoryDC source(m_shown);
        const wxSize client = GetClientSize();
        dc.StretchBlit(0, 0, client.x, client.y, &source, 0, 0, m_shown.GetWidth(), m_shown.GetHeight());
    }

    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        Paint(dc);
    }

    void OnMouse(wxMouseEvent& event)
    {
        // A stretched frame is scaled back to back-buffer pixels.
        std::int32_t x = event.GetX();
        std::int32_t y = event.GetY();
        const wxSize client = GetClientSize();
        // Example: a 1600 x 960 client over an 800 x 480 buffer turns a click at 400, 300 into
        // 200, 150. The size check avoids dividing by a collapsed client area.
        if (m_stretched && client.x > 0 && client.y > 0)
        {
            x = x * m_host.Buffer().Width() / client.x;
            y = y * m_host.Buffer().Height() / client.y;
        }
        m_host.PostMouse(MessageOf(event), x, y);
        // Skip lets the toolkit's default handling of the event go on.
        event.Skip();
    }

    EngineHost& m_host;
};

EngineHost::EngineHost(gui::engine::Engine& engine, graphics::Canvas& canvas, std::int32_t width,
                       std::int32_t height, std::int32_t windowWidth, std::int32_t windowHeight)
    : m_engine(engine), m_buffer(std::make_unique<gui::engine::BackBuffer>(width, height))
{
    canvas.AttachSurface(m_buffer->Surface());
    gui::engine::Display& display = m_engine.GetDisplay();
    display.backBuffer = m_buffer.get();
    display.window = this;
    // A size of zero or less takes the back buffer's size.
    display.windowWidth = windowWidth > 0 ? windowWidth : width;
    display.windowHeight = windowHeight > 0 ? windowHeight : height;
    m_frame = new EngineHostFrame(*this, display.windowWidth, display.windowHeight);
    m_frame->Show();
    m_timer = std::make_unique<wxTimer>(m_frame);
}

EngineHost::~EngineHost()
{
    // The timer is stopped and destroyed before the frame so no tick reaches a frame being torn
    // down; the display's pointers are cleared because the back buffer goes with this host.
    StopFrameTimer();
    m_timer.reset();
    gui::engine::Display& display = m_engine.GetDisplay();
    display.backBuffer = nullptr;
    display.window = nullptr;
    // Destroy leaves the deletion of the top-level window to the toolkit.
    m_frame->Destroy();
}

wxFrame* EngineHost::Window() const
{
    return m_frame;
}

void EngineHost::PresentFrame(const gui::engine::BackBuffer& buffer, bool stretched)
{
    m_frame->ShowFrame(buffer, stretched);
    ++m_presented;
}

void EngineHost::FlushMouseInput()
{
    m_mouse.clear();
}

void EngineHost::KillTimer(int) {}

void EngineHost::PostMouse(std::uint32_t message, std::int32_t x, std::int32_t y)
{
    m_mouse.push_back({message, x, y});
}

bool EngineHost::Frame()
{
    // A message may open a dialog, which flushes the rest of the queue.
    while (!m_mouse.empty())
    {
        // The message is copied before popping because front returns a reference into the queue.
        // The emptiness check runs each turn, so a FlushMouseInput made by the engine while it
        // handles one message ends the delivery.
        const MouseMessage message = m_mouse.front();
        m_mouse.pop_front();
        m_engine.OnMouse(message.message, message.x, message.y);
    }
    return m_engine.Redraw(false);
}

void EngineHost::StartFrameTimer(int intervalMs)
{
    // The timer repeats at the interval until StopFrameTimer.
    m_timer->Start(intervalMs);
}

void EngineHost::StopFrameTimer()
{
    if (m_timer)
        m_timer->Stop();
}

std::vector<std::uint16_t> EngineHost::WindowPixels(std::int32_t& width, std::int32_t& height) const
{
    const wxBitmap grab = m_frame->Painted();
    width = grab.GetWidth();
    height = grab.GetHeight();
    const wxImage image = grab.ConvertToImage();
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const unsigned char* rgb = image.GetData();
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint16_t>(((rgb[3 * i] >> 3) << 11) | ((rgb[3 * i + 1] >> 2) << 5) |
                                               (rgb[3 * i + 2] >> 3));
    return pixels;
}

WxSession::WxSession()
{
    const char* display = std::getenv("DISPLAY");
    // Without a display no toolkit is started and Started reports false.
    if (display == nullptr || *display == '\0')
        return;
    // The last argument 0 keeps a value already set in the environment.
    setenv("NO_AT_BRIDGE", "1", 0);
    // The arguments are static because the toolkit may keep the pointers after wxEntryStart
    // returns.
    static char name[] = "engine";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    // SetActiveTarget returns the previous target, which is deleted here, so log output goes to
    // standard error.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxApp::SetInstance(new wxApp());
    m_started = wxEntryStart(argc, argv);
    if (m_started)
    {
        wxTheApp->CallOnInit();
        // Installed again after CallOnInit, replacing whatever target is active at that point.
        delete wxLog::SetActiveTarget(new wxLogStderr());
    }
}

WxSession::~WxSession()
{
    // Cleanup pairs only with a successful wxEntryStart.
    if (m_started)
        wxEntryCleanup();
}

} // namespace tv::test
