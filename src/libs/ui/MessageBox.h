#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class wxMessageDialog;
class wxWindow;

namespace platform::ui
{

// Buttons and icons of a message box, and its answers, with their customary values.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
// The second button (No) is the default one, which Return answers.
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// One message box as shown: the keys it was asked with (empty for a plain text), the texts and the
// labels of its buttons (empty: the toolkit's own).
struct MessageBoxRequest
{
    std::string textKey;
    std::string captionKey;
    std::string text;
    std::string caption;
    unsigned type = MB_OK;
    std::string yesLabel;
    std::string noLabel;
    std::string okLabel;
};

// The text keys of the buttons of every message box, translated as the boxes' texts are. A key that is
// empty, or that has no text, leaves that button the toolkit's own label (which follows the system's
// language, not the application's).
struct MessageBoxButtonKeys
{
    std::string yes;
    std::string no;
    std::string ok;
};
void SetMessageBoxButtonKeys(MessageBoxButtonKeys keys);

// Shows a message box with the translations of two text keys; returns IDOK, IDYES or IDNO.
int MessageBoxByKey(wxWindow* owner, std::string_view textKey, std::string_view captionKey, unsigned type);

// Shows a message box with texts as given.
int ShowMessageBox(wxWindow* owner, const std::string& text, const std::string& caption, unsigned type);

// The toolkit's dialog for a request, as it is shown: its buttons, their labels and its default button.
std::unique_ptr<wxMessageDialog> CreateMessageDialog(wxWindow* owner, const MessageBoxRequest& request);

// While set, message boxes are not shown: the hook sees each request and gives the answer. Empty to
// remove.
void SetMessageBoxHook(std::function<int(const MessageBoxRequest&)> hook);

} // namespace platform::ui
