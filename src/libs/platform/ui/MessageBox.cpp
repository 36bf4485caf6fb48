/*
 * Shows message boxes with wxWidgets, or hands each request to a hook when one is installed; both
 * public entry points build a MessageBoxRequest and pass it through Show, which logs it before
 * anything else.
 */
#include "libs/platform/ui/MessageBox.h"

#include "libs/common/debug/Log.h"
#include "libs/platform/ui/Translator.h"

#include <wx/msgdlg.h>

namespace platform::ui
{

namespace
{

// A function-local static, so the hook exists on first use whatever the order of static
// initialisation.
std::function<int(const MessageBoxRequest&)>& Hook()
{
    static std::function<int(const MessageBoxRequest&)> hook;
    return hook;
}

int Show(wxWindow* owner, const MessageBoxRequest& request)
{
    LOG_INFO(common::debug::channels::Dialogs, "Message box '%s': %s") % request.caption % request.text;
    if (Hook())
    {
        return Hook()(request);
    }
    // Buttons come from MB_YESNO alone and MB_ICONQUESTION is not read, since the question icon
    // follows from MB_YESNO; MB_ICONERROR wins over MB_ICONINFORMATION.
    const bool question = (request.type & MB_YESNO) != 0;
    long style = question ? (wxYES_NO | wxICON_QUESTION) : wxOK;
    if ((request.type & MB_ICONERROR) != 0)
    {
        style |= wxICON_ERROR;
    }
    else if ((request.type & MB_ICONINFORMATION) != 0)
    {
        style |= wxICON_INFORMATION;
    }
    wxMessageDialog dialog(owner, wxString::FromUTF8(request.text), wxString::FromUTF8(request.caption),
                           style);
    const int answer = dialog.ShowModal();
    if (question)
    {
        // Any answer other than Yes, such as closing the dialog, counts as IDNO; a box without
        // Yes/No gives IDOK whatever happened.
        return answer == wxID_YES ? IDYES : IDNO;
    }
    return IDOK;
}

} // namespace

int MessageBoxByKey(wxWindow* owner, std::string_view textKey, std::string_view captionKey, unsigned type)
{
    MessageBoxRequest request{std::string(textKey), std::string(captionKey), Translate(textKey),
                              Translate(captionKey), type};
    return Show(owner, request);
}

int ShowMessageBox(wxWindow* owner, const std::string& text, const std::string& caption, unsigned type)
{
    return Show(owner, MessageBoxRequest{{}, {}, text, caption, type});
}

void SetMessageBoxHook(std::function<int(const MessageBoxRequest&)> hook)
{
    Hook() = std::move(hook);
}

} // namespace platform::ui
