#pragma once

#include "updaterlib/LocalizationConfig.h"

#include <boost/noncopyable.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class LibraryTexts;

// The wizard's texts: every text is looked up by key in the XML locale files of the folder "locales"
// next to the executable, one table per language (Windows locale identifier, LCID). One instance per
// process, reached through Instance(). Loading and SetLanguage run on the UI thread before other
// threads start; afterwards the tables do not change and any thread may read them. The libraries'
// texts follow the chosen language through the message catalogues of the same folder (LibraryTexts).
class LocaleManager : private boost::noncopyable, public localization::LocalizationConfig
{
public:
    static constexpr std::int32_t kEnglish = 1033;
    // Locale files larger than this are skipped.
    static constexpr std::uint64_t kMaxFileBytes = 4u << 20;
    // Locale files with more markup than this are skipped: the parser descends one level per nested
    // element on the stack, and the count of '<' bounds the nesting.
    static constexpr size_t kMaxMarkup = 4096;

    // Loads every "*.xml" file of the folder "locales" in the executable's folder.
    LocaleManager();
    // Loads every "*.xml" file of the folder given.
    explicit LocaleManager(const std::string& localesFolder);
    ~LocaleManager() override;

    // The process-wide instance: the one most recently constructed and not yet destroyed, or null.
    static LocaleManager* Instance();

    // Adds the texts of one locale file's content; false when the file adds nothing.
    bool LoadLocaleFile(const std::string& text);

    // Selects the language, for the libraries' texts too; returns the LCID in effect (English when the
    // requested one has no texts).
    std::int32_t SetLanguage(std::int32_t lcid);

    // The text of the key in the selected language, else in English, else in the first language (by
    // LCID) that has it, else empty. The pointers stay valid until the next SetLanguage or the end of
    // the manager.
    const char16_t* Translate(const std::string& key) const;
    const char* TranslateUtf8(const std::string& key) const;

    // The selected LCID in decimal ("1033" when the LCID has no name in the language table).
    common::string::BasicStringRef GetLanguageCode() const override;
    // The selected language's name, such as "english"; empty for an LCID without a name.
    const char* GetLanguageName() const override;

    // The language name of an LCID; null when the table has none.
    static const char* LanguageName(std::int32_t lcid);

    // Replaces $A, $B, $D and $W by the product's identifier, name, brand and name, and the wizard's
    // title; every other '$' stays.
    static std::string ExpandPlaceholders(const std::string& text);

private:
    struct Text
    {
        std::string utf8;
        std::u16string wide;
    };
    using Table = std::map<std::string, Text>;

    void LoadLocales(const std::string& folder);
    const Text* Find(const std::string& key) const;

    Table m_current;
    std::string m_languageName;
    std::string m_languageCode = "1033";
    std::map<std::int32_t, Table> m_all;
    std::unique_ptr<LibraryTexts> m_libraryTexts;
};
