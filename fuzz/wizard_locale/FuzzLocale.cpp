// Loads arbitrary locale files and reads texts back in every language they may have added.
#include "tools/rovenna_wizard/common/LocaleManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The folder passed names no existing directory, so the bytes given to LoadLocaleFile are the
    // locale data under test.
    LocaleManager manager("/nonexistent-locales");
    manager.LoadLocaleFile(std::string(reinterpret_cast<const char*>(data), size));
    // Each language id is set in turn, 0 included, so lookups run in languages the input may or
    // may not define.
    for (const std::int32_t lcid : {0, 1026, 1031, 1033, 1049, 1053, 2070})
    {
        manager.SetLanguage(lcid);
        for (const char* key : {"", "BTN_NEXT", "MB_CAP_ROV", "DLG_IS2_REQSPACE"})
        {
            const char* text = manager.TranslateUtf8(key);
            const char16_t* wide = manager.Translate(key);
            // Every lookup, the empty key included, must yield non-null narrow and wide texts and
            // a language name; strlen then reads the narrow text to its end.
            if (text == nullptr || wide == nullptr || manager.GetLanguageName() == nullptr)
            {
                __builtin_trap();
            }
            (void)std::strlen(text);
        }
    }
    return 0;
}
