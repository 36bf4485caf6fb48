#pragma once

#include <string>
#include <string_view>

// The fixed title of every wizard dialog.
inline constexpr const char* kWizardTitle = "Corvanta Tarvessa Wizard";

// The embedded bitmaps of the wizard's dialogs.
inline constexpr const char* kBannerBitmap = "IDB_BANNER";

// The text of a key in the selected language.
std::string Tr(std::string_view key);

// Makes the dialogs and the message boxes' buttons take their texts from the process-wide locale manager
// (empty texts while there is none).
void UseLocaleManagerTexts();
