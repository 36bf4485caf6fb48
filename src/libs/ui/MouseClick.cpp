/*
 * Synthesises a left click by sending a button-down and then a button-up event straight through
 * the window's handler chain, synchronously, so the handlers have run by the time the call
 * returns.
 */
#include "libs/ui/MouseClick.h"

#include <wx/event.h>
#include <wx/window.h>

namespace platform::ui
{

void ClickWithMouse(wxWindow* window, const wxPoint& point)
{
    if (window == nullptr)
    {
        return;
    }
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP})
    {
        wxMouseEvent event(type);
        event.SetPosition(point);
        event.m_leftDown = type == wxEVT_LEFT_DOWN;
        event.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(event);
    }
}

void ClickWithMouse(wxWindow* window)
{
    if (window != nullptr)
    {
        // A client size of 80 x 24 gives the point 40, 12.
        ClickWithMouse(window, wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2));
    }
}

} // namespace platform::ui
