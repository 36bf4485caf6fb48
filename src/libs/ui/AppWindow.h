#pragma once

#include <optional>

class wxWindow;

namespace platform::ui
{

// The application's main window, as dialogs ask for it (null while there is none). UI thread only.
void SetMainWindow(wxWindow* window);
wxWindow* GetMainWindow();

// Asks the application to quit with `code`: the main loop, when one runs, ends; the code is kept for
// the modal loops and the start-up code that look for it.
void PostQuitMessage(int code);
std::optional<int> GetQuitRequest();
void ClearQuitRequest();

} // namespace platform::ui
