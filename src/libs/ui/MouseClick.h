#pragma once

#include <wx/gdicmn.h>

class wxWindow;

namespace platform::ui
{

// Clicks the window with the left button at the point (in its client coordinates), as the mouse does:
// a button down, then up, through the window's own handlers. For drivers that walk the dialogs without
// a user.
void ClickWithMouse(wxWindow* window, const wxPoint& point);
// The same in the middle of the window; nothing for a null window.
void ClickWithMouse(wxWindow* window);

} // namespace platform::ui
