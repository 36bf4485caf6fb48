#pragma once

#include <functional>
#include <string>
#include <string_view>

class wxWindow;

namespace platform::ui
{

// Buttons and icons of a message box, and its answers, with their customary values.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// One message box as shown: the keys it was asked with (empty for a plain text) and the texts.
struct MessageBoxRequest
{
    std::string textKey;
    std::string captionKey;
    std::string text;
    std::string caption;
    unsigned type = MB_OK;
};

// Shows a message box with the translations of two text keys; returns IDOK, IDYES or IDNO.
int MessageBoxByKey(wxWindow* owner, std::string_view textKey, std::string_view captionKey, unsigned type);

// Shows a message box with texts as given.
int ShowMessageBox(wxWindow* owner, const std::string& text, const std::string& caption, unsigned type);

// While set, message boxes are not shown: the hook sees each request and gives the answer. Empty to
// remove.
void SetMessageBoxHook(std::function<int(const MessageBoxRequest&)> hook);

} // namespace platform::ui
