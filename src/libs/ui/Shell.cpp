/*
 * Wraps three desktop actions, playing a sound, opening a link and running a popup menu, each
 * behind a hook kept in a function-local static. While a hook is set it replaces the action, and
 * the call reports success or returns the hook's command.
 */
#include "libs/ui/Shell.h"

#include "libs/common/debug/Log.h"

#include <wx/menu.h>
#include <wx/sound.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <memory>

namespace platform::ui
{

namespace
{

std::function<void(const std::string&)>& SoundHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

std::function<void(const std::string&)>& LinkHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

std::function<int(wxMenu&)>& MenuHook()
{
    static std::function<int(wxMenu&)> hook;
    return hook;
}

} // namespace

bool PlaySoundFile(const std::string& path)
{
    if (SoundHook())
    {
        SoundHook()(path);
        return true;
    }
    // wxSound is kept alive until the next sound: an asynchronous play reads from it.
    static std::unique_ptr<wxSound> playing;
    // The new sound is kept only when it plays; on failure the previous one stays alive and is not
    // stopped.
    auto sound = std::make_unique<wxSound>();
    if (!sound->Create(wxString::FromUTF8(path)) || !sound->Play(wxSOUND_ASYNC))
    {
        LOG_DEBUG(common::debug::channels::Dialogs, "Sound '%s' not played") % path;
        return false;
    }
    playing = std::move(sound);
    return true;
}

bool OpenLink(const std::string& link)
{
    if (LinkHook())
    {
        LinkHook()(link);
        return true;
    }
    if (!wxLaunchDefaultBrowser(wxString::FromUTF8(link)))
    {
        LOG_WARNING(common::debug::channels::Dialogs, "Cannot open '%s'") % link;
        return false;
    }
    return true;
}

int RunPopupMenu(wxWindow* owner, wxMenu& menu, const wxPoint& where)
{
    if (MenuHook())
    {
        // The hook sees only the menu, not the owner or the point.
        return MenuHook()(menu);
    }
    // Without a hook, owner is dereferenced, so it must not be null; a dismissed menu gives
    // wxID_NONE, which is reported as 0.
    const int command = owner->GetPopupMenuSelectionFromUser(menu, where);
    return command == wxID_NONE ? 0 : command;
}

void SetPlaySoundHook(std::function<void(const std::string&)> hook)
{
    SoundHook() = std::move(hook);
}

void SetOpenLinkHook(std::function<void(const std::string&)> hook)
{
    LinkHook() = std::move(hook);
}

void SetPopupMenuHook(std::function<int(wxMenu&)> hook)
{
    MenuHook() = std::move(hook);
}

} // namespace platform::ui
