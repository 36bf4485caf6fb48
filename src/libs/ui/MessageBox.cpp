/*
 * Builds every message box from a MessageBoxRequest. The two public entry points fill in its
 * texts. Show then adds translated button labels and either hands the request to an installed hook
 * or shows the toolkit dialog that CreateMessageDialog builds. The hook and the button keys live
 * in function-local statics that every box shares.
 */
#include "libs/ui/MessageBox.h"

#include "libs/common/debug/Log.h"
#include "libs/ui/Translator.h"

#include <wx/msgdlg.h>

namespace platform::ui
{

namespace
{

std::function<int(const MessageBoxRequest&)>& Hook()
{
    static std::function<int(const MessageBoxRequest&)> hook;
    return hook;
}

MessageBoxButtonKeys& ButtonKeys()
{
    static MessageBoxButtonKeys keys;
    return keys;
}

// An empty key stays empty instead of going through the translator, so the dialog keeps the
// toolkit's own label.
std::string ButtonLabel(const std::string& key)
{
    return key.empty() ? std::string() : Translate(key);
}

int Show(wxWindow* owner, MessageBoxRequest request)
{
    LOG_INFO(common::debug::channels::Dialogs, "Message box '%s': %s") % request.caption % request.text;
    const MessageBoxButtonKeys& keys = ButtonKeys();
    // Labels are translated anew for each box, so keys or a translator set later apply from the
    // next box on.
    request.yesLabel = ButtonLabel(keys.yes);
    request.noLabel = ButtonLabel(keys.no);
    request.okLabel = ButtonLabel(keys.ok);
    if (Hook())
    {
        return Hook()(request);
    }
    const int answer = CreateMessageDialog(owner, request)->ShowModal();
    if ((request.type & MB_YESNO) != 0)
    {
        // Any way out but Yes, closing the box included, counts as No; a box without MB_YESNO
        // always answers IDOK.
        return answer == wxID_YES ? IDYES : IDNO;
    }
    return IDOK;
}

} // namespace

std::unique_ptr<wxMessageDialog> CreateMessageDialog(wxWindow* owner, const MessageBoxRequest& request)
{
    const bool question = (request.type & MB_YESNO) != 0;
    long style = question ? (wxYES_NO | wxICON_QUESTION) : wxOK;
    // MB_DEFBUTTON2 only matters for a question; an OK box has one button.
    if (question && (request.type & MB_DEFBUTTON2) != 0)
    {
        style |= wxNO_DEFAULT;
    }
    // The error icon wins when both icon flags are set; MB_ICONQUESTION is never read, since a
    // question gets its icon from MB_YESNO.
    if ((request.type & MB_ICONERROR) != 0)
    {
        style |= wxICON_ERROR;
    }
    else if ((request.type & MB_ICONINFORMATION) != 0)
    {
        style |= wxICON_INFORMATION;
    }
    auto dialog = std::make_unique<wxMessageDialog>(owner, wxString::FromUTF8(request.text),
                                                    wxString::FromUTF8(request.caption), style);
    // Labels given as texts: a stock id would bring the toolkit's label in the system's language.
    if (question && !request.yesLabel.empty() && !request.noLabel.empty())
    {
        // Both labels must be given, or neither is replaced.
        dialog->SetYesNoLabels(wxString::FromUTF8(request.yesLabel), wxString::FromUTF8(request.noLabel));
    }
    else if (!question && !request.okLabel.empty())
    {
        dialog->SetOKLabel(wxString::FromUTF8(request.okLabel));
    }
    return dialog;
}

int MessageBoxByKey(wxWindow* owner, std::string_view textKey, std::string_view captionKey, unsigned type)
{
    MessageBoxRequest request;
    request.textKey = textKey;
    request.captionKey = captionKey;
    request.text = Translate(textKey);
    request.caption = Translate(captionKey);
    request.type = type;
    return Show(owner, std::move(request));
}

int ShowMessageBox(wxWindow* owner, const std::string& text, const std::string& caption, unsigned type)
{
    MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.type = type;
    return Show(owner, std::move(request));
}

void SetMessageBoxButtonKeys(MessageBoxButtonKeys keys)
{
    ButtonKeys() = std::move(keys);
}

void SetMessageBoxHook(std::function<int(const MessageBoxRequest&)> hook)
{
    Hook() = std::move(hook);
}

} // namespace platform::ui
