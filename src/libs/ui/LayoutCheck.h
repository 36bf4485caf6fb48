#pragma once

#include <string>
#include <vector>

class wxWindow;

namespace platform::ui
{

// Checks a window's shown controls against each other and their texts: a control that reaches out
// of the window, overlaps another, or is too small for its text (or a list for its longest item)
// gives one line each. Empty when every control shows whole.
std::vector<std::string> FindLayoutProblems(wxWindow* window);

// Saves the window's client area as a PNG file after letting it paint; false when that fails.
bool SaveWindowPng(wxWindow* window, const std::string& path);

} // namespace platform::ui
