#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct UCollator;

namespace data::sqlite
{

// The locale of the "WCSCOLL" collation. It orders UTF-16 text the way a reader of the user-interface
// language expects, through an ICU collator chosen from the language name ("german", "czech", ...).
// Without a collator (no language set, or a name outside the table) it orders by UTF-16 code unit.
// The object's address is the collation's context, so it must outlive the connection it is registered
// with; SetLanguageName may change the collator while the address stays the same.
class CollationLocale
{
public:
    CollationLocale();
    ~CollationLocale();
    CollationLocale(const CollationLocale&) = delete;
    CollationLocale& operator=(const CollationLocale&) = delete;

    // Selects the collator for a user-interface language name (case ignored). Returns false, and
    // falls back to code-unit order, when the name has no locale or ICU cannot open its collator.
    bool SetLanguageName(std::string_view languageName);
    // Drops the collator: code-unit order from now on.
    void Clear();
    bool HasCollator() const noexcept { return m_collator != nullptr; }
    // The ICU locale ("de", "cs", ...) of the current collator; empty without one.
    const std::string& GetLocaleName() const noexcept { return m_localeName; }

    // -1, 0 or 1 for the two texts of exactly the given lengths in UTF-16 code units.
    int Compare(const char16_t* a, std::size_t aLength, const char16_t* b, std::size_t bLength) const;

    // The ICU locale of a user-interface language name, or null when the table has none.
    static const char* LocaleOfLanguage(std::string_view languageName);

private:
    struct CollatorCloser
    {
        void operator()(UCollator* collator) const;
    };

    std::unique_ptr<UCollator, CollatorCloser> m_collator;
    std::string m_localeName;
};

// Code-unit order of two UTF-16 texts, the shorter first when one is a prefix of the other: -1, 0 or 1.
int CompareCodeUnits(const char16_t* a, std::size_t aLength, const char16_t* b, std::size_t bLength);

} // namespace data::sqlite
