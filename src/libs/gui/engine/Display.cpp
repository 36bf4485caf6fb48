/*
 * Sizes the back buffer, with negative sizes taken as zero, and hands presenting and timer kills
 * to the host window when one is attached; without a window or back buffer these do nothing.
 */
#include "libs/gui/engine/Display.h"

namespace gui::engine
{

BackBuffer::BackBuffer(std::int32_t width, std::int32_t height)
    : m_pixels(static_cast<std::size_t>(width > 0 ? width : 0) *
               static_cast<std::size_t>(height > 0 ? height : 0))
{
    m_record.width = width > 0 ? width : 0;
    m_record.height = height > 0 ? height : 0;
    m_record.pixels = m_pixels.data();
    // Row order 0 against the canvas's wanted order 1: drawing rows are memory rows.
    m_record.rowOrder = 0;
}

void Display::Present()
{
    if (backBuffer == nullptr || window == nullptr || (presentMode != 0 && presentMode != 1))
        return;
    window->PresentFrame(*backBuffer, presentMode == 1);
}

void Display::KillTimer(Timer timer)
{
    // The Timer value indexes timerIds, so kScrollTimer kills the window timer stored third.
    if (window != nullptr)
        window->KillTimer(timerIds[timer]);
}

} // namespace gui::engine
