/*
 * Routes every wizard text lookup through the platform translator, and lets UseLocaleManagerTexts
 * point that translator and the message-box button labels at the locale manager.
 */
#include "tools/rovenna_wizard/ui/WizardTexts.h"

#include "libs/ui/MessageBox.h"
#include "libs/ui/Translator.h"
#include "tools/rovenna_wizard/common/LocaleManager.h"

std::string Tr(std::string_view key)
{
    return platform::ui::Translate(key);
}

void UseLocaleManagerTexts()
{
    // The buttons of the message boxes, too, speak the wizard's language.
    platform::ui::SetMessageBoxButtonKeys({"BTN_YES", "BTN_NO", "BTN_OK"});
    platform::ui::SetTranslator(
        [](std::string_view key)
        {
            // The instance is fetched on every lookup and not captured, so a manager created after
            // this call is still used.
            const LocaleManager* locales = LocaleManager::Instance();
            return locales != nullptr ? std::string(locales->TranslateUtf8(std::string(key))) : std::string();
        });
}
