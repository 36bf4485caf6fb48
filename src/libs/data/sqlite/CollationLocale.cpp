/*
 * Picks an ICU collator from a user-interface language name and compares UTF-16 texts with it,
 * falling back to plain code-unit order. SetLanguageName looks the name up in a fixed
 * language-to-locale table, opens the collator and keeps it with its locale name; Clear and every
 * failed lookup leave no collator. Compare then either calls the collator or CompareCodeUnits,
 * normalising both to -1, 0 or 1.
 */
#include "libs/data/sqlite/CollationLocale.h"

#include "libs/platform/Ascii.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <iterator>

namespace data::sqlite
{

namespace
{

struct LanguageLocale
{
    const char* language;
    const char* locale;
};

// The user-interface languages of the wizard and the locales whose collation their readers expect.
constexpr LanguageLocale kLanguageLocales[] = {
    {"czech", "cs"},     {"dutch", "nl"},   {"english", "en"},   {"french", "fr"},     {"german", "de"},
    {"hungarian", "hu"}, {"italian", "it"}, {"polish", "pl"},    {"portugese", "pt"},  {"portuguese", "pt"},
    {"russian", "ru"},   {"slovak", "sk"},  {"spanish", "es"},   {"turkish", "tr"},
};

// Reduces any int to -1, 0 or 1.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

int CompareCodeUnits(const char16_t* a, std::size_t aLength, const char16_t* b, std::size_t bLength)
{
    // Compares only the shared prefix; when that is equal, the shorter text sorts first, so "ab"
    // against "abc" gives -1.
    const std::size_t common = std::min(aLength, bLength);
    for (std::size_t i = 0; i < common; ++i)
    {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    if (aLength == bLength)
        return 0;
    return aLength < bLength ? -1 : 1;
}

void CollationLocale::CollatorCloser::operator()(UCollator* collator) const
{
    ucol_close(collator);
}

CollationLocale::CollationLocale() = default;

CollationLocale::~CollationLocale() = default;

const char* CollationLocale::LocaleOfLanguage(std::string_view languageName)
{
    // Linear search with case ignored through EqualsNoCaseAscii; the first matching row wins.
    const auto found = std::find_if(std::begin(kLanguageLocales), std::end(kLanguageLocales),
                                    [&](const LanguageLocale& row) {
                                        return common::string::EqualsNoCaseAscii(row.language, languageName);
                                    });
    return found == std::end(kLanguageLocales) ? nullptr : found->locale;
}

bool CollationLocale::SetLanguageName(std::string_view languageName)
{
    // Clearing first means any failure below leaves the object in code-unit order, never with the
    // previous collator.
    Clear();
    const char* locale = LocaleOfLanguage(languageName);
    if (!locale)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale, &status);
    // ICU warnings such as a fallback to a default locale are not failures here, so such a
    // collator is kept.
    if (U_FAILURE(status))
    {
        ucol_close(collator);
        return false;
    }
    m_collator.reset(collator);
    m_localeName = locale;
    return true;
}

void CollationLocale::Clear()
{
    m_collator.reset();
    m_localeName.clear();
}

int CollationLocale::Compare(const char16_t* a, std::size_t aLength, const char16_t* b, std::size_t bLength) const
{
    // ICU takes 32-bit lengths; texts beyond that (never met in practice) fall back to code-unit order.
    constexpr std::size_t kMaxIcuLength = 0x7FFFFFFF;
    if (!m_collator || aLength > kMaxIcuLength || bLength > kMaxIcuLength)
        return CompareCodeUnits(a, aLength, b, bLength);
    return Sign(ucol_strcoll(m_collator.get(), a, static_cast<int32_t>(aLength), b, static_cast<int32_t>(bLength)));
}

} // namespace data::sqlite
