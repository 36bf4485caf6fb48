/*
 * Maps POSIX locale names and the locale environment variables to LCIDs. Chooses the start-up LCID
 * from a registry value, falling back to the user's default.
 */
#include "tools/rovenna_wizard/pages/logic/UserLocale.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace PageLogic
{

namespace
{

constexpr std::int32_t kEnglish = 1033;

struct LanguageLcid
{
    const char* language;
    std::int32_t lcid;
};

constexpr LanguageLcid kLanguages[] = {
    {"bg", 1026}, {"cs", 1029}, {"de", 1031}, {"en", 1033}, {"es", 1034}, {"fr", 1036}, {"hu", 1038},
    {"it", 1040}, {"nl", 1043}, {"pl", 1045}, {"ru", 1049}, {"sk", 1051}, {"tr", 1055},
};

} // namespace

std::int32_t LcidFromLocaleName(std::string_view localeName)
{
    // The language is whatever comes before the territory, codeset or modifier: "de_DE.UTF-8" and
    // "de@euro" both give "de", and so 1031.
    const std::size_t end = localeName.find_first_of("_.@");
    const std::string_view language = localeName.substr(0, end);
    if (language == "pt")
    {
        // Brazilian Portuguese has an LCID of its own; every other territory reads as Portugal's.
        return localeName.substr(0, 5) == "pt_BR" ? 1046 : 2070;
    }
    for (const LanguageLcid& entry : kLanguages)
    {
        if (language == entry.language)
        {
            return entry.lcid;
        }
    }
    return kEnglish;
}

std::int32_t UserDefaultLcid()
{
    // The first variable that is set and non-empty decides, even when it maps to the English
    // fallback: LC_ALL="C" gives 1033 without looking at LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
        {
            return LcidFromLocaleName(value);
        }
    }
    return kEnglish;
}

std::int32_t ChooseLcid(const std::optional<std::string>& registryLanguage, std::int32_t userLcid)
{
    if (!registryLanguage)
    {
        return userLcid;
    }
    std::string_view text(*registryLanguage);
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
    {
        return userLcid;
    }
    // Blanks and tabs are cut from both ends, so " 1031 " reads as 1031.
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    std::int32_t lcid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), lcid);
    // The whole trimmed text must be the number, and it must be above zero: "1031x", "0", "-5" and
    // a value beyond int32 all give the user's LCID.
    return error == std::errc() && end == text.data() + text.size() && lcid > 0 ? lcid : userLcid;
}

} // namespace PageLogic
