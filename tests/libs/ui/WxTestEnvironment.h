#pragma once

#include <string>

class wxWindow;

namespace platform::ui::testing
{

// The folder that GUI tests save their screenshots in (created on first use).
std::string ScreenshotDir();

// Saves the window's client area as <ScreenshotDir>/<name>.png; false when that fails.
bool SaveScreenshot(wxWindow* window, const std::string& name);

// Runs the event handlers that are waiting (posted calls, pending events) once.
void ProcessPendingEvents();

} // namespace platform::ui::testing
