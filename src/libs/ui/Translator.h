#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform::ui
{

// Turns a text key into the text shown in the selected language.
using Translator = std::function<std::string(std::string_view key)>;

// Installs the translator that dialogs and message boxes use (UI thread, before the first dialog).
void SetTranslator(Translator translator);

// The text of a key; the key itself while no translator is installed.
std::string Translate(std::string_view key);

} // namespace platform::ui
