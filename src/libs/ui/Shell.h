#pragma once

#include <functional>
#include <string>

class wxMenu;
class wxPoint;
class wxWindow;

namespace platform::ui
{

// Plays a sound file without waiting; silent (false) where the file or the sound device is missing.
bool PlaySoundFile(const std::string& path);
// Opens a link (a web address or a file) with the desktop's handler; false when that fails.
bool OpenLink(const std::string& link);
// Shows a popup menu at a point of `owner` and returns the chosen command, 0 when none.
int RunPopupMenu(wxWindow* owner, wxMenu& menu, const wxPoint& where);

// Test hooks: while set, the action is not carried out; the hook sees it (and chooses the menu
// command). Empty to remove.
void SetPlaySoundHook(std::function<void(const std::string& path)> hook);
void SetOpenLinkHook(std::function<void(const std::string& link)> hook);
void SetPopupMenuHook(std::function<int(wxMenu& menu)> hook);

} // namespace platform::ui
