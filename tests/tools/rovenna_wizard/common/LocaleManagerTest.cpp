#include "tools/rovenna_wizard/common/LocaleManager.h"
#include "libs/common/translation/TranslationDomain.h"
#include "updaterlib/MessageTexts.h"

#include "libs/common/string/UnicodeCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

const std::string kLocales = TV_TEST_DATA_DIR "/wizard/locales";

std::string Wide(const char16_t* text)
{
    return common::string::WideToUtf8(std::u16string_view(text));
}

TEST(LocaleManagerTest, TranslationFallsBackToEnglishThenAnyLanguageThenEmpty)
{
    LocaleManager manager(kLocales);
    EXPECT_EQ(LocaleManager::Instance(), &manager);
    ASSERT_EQ(manager.SetLanguage(1031), 1031);
    const struct
    {
        const char* key;
        const char* text;
    } cases[] = {
        {"BTN_NEXT", "Weiter"},
        {"UMLAUT", "Größe"},
        {"TWICE", "zweite Fassung"},      // the later of two strings wins
        {"MORE_GERMAN", "Mehr"},          // a second file of the same language adds to it
        {"ONLY_ENGLISH", "English only"}, // from English
        {"ONLY_SWEDISH", "Bara svenska"}, // from the only language that has it
        {"LATIN1", "café"},               // Latin-1 bytes read as such
        {"NOWHERE", ""},
        {"btn_next", ""}, // keys match exactly
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(manager.TranslateUtf8(c.key), c.text) << c.key;
        EXPECT_EQ(Wide(manager.Translate(c.key)), c.text) << c.key;
    }
    EXPECT_STREQ(manager.GetLanguageName(), "german");
    EXPECT_EQ(std::string(manager.GetLanguageCode().data(), manager.GetLanguageCode().size()), "1031");
}

TEST(LocaleManagerTest, LanguageSelectionGivesNameAndCode)
{
    LocaleManager manager(kLocales);
    const struct
    {
        std::int32_t requested;
        std::int32_t selected;
        const char* name;
        const char* code;
        const char* next;
    } cases[] = {
        {1053, 1053, "", "1033", "Nästa"},        // texts but no name in the language table
        {1026, 1026, "russian", "1026", "Далее"}, // shares its name with 1049
        {1049, 1033, "english", "1033", "Next"},  // no file: English
        {1036, 1033, "english", "1033", "Next"},  // only a broken file
        {0, 0, "", "1033", "Next"},               // the empty table, every text from the fallbacks
        {1033, 1033, "english", "1033", "Next"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(manager.SetLanguage(c.requested), c.selected) << c.requested;
        EXPECT_STREQ(manager.GetLanguageName(), c.name) << c.requested;
        const common::string::BasicStringRef code = manager.GetLanguageCode();
        EXPECT_EQ(std::string(code.data(), code.size()), c.code) << c.requested;
        EXPECT_STREQ(manager.TranslateUtf8("BTN_NEXT"), c.next) << c.requested;
    }
}

TEST(LocaleManagerTest, FilesThatCannotBeReadAddNothing)
{
    LocaleManager manager(kLocales);
    const struct
    {
        std::int32_t lcid;
        const char* key;
    } absent[] = {
        {1036, "ONLY_FRENCH"},  // parse error
        {1040, "ONLY_ITALIAN"}, // no "translations"
        {0, "ZERO"},        // language code 0
        {1029, "WORD"},     // language code not a number
        {1043, "ROOT"},     // another root element
        {1051, "TXT"},      // not an .xml file
    };
    for (const auto& c : absent)
    {
        EXPECT_EQ(manager.SetLanguage(c.lcid), c.lcid == 0 ? 0 : 1033) << c.key;
        EXPECT_STREQ(manager.TranslateUtf8(c.key), "") << c.key;
    }
    // Strings without text add nothing; the file's other strings still count.
    EXPECT_EQ(manager.SetLanguage(1034), 1034);
    EXPECT_STREQ(manager.TranslateUtf8("BTN_NEXT"), "Siguiente");
    EXPECT_STREQ(manager.TranslateUtf8("EMPTY"), "");
    EXPECT_STREQ(manager.TranslateUtf8("NESTED"), "");
    EXPECT_STREQ(manager.TranslateUtf8(""), "no code");

    LocaleManager empty(kLocales + "/missing");
    EXPECT_EQ(empty.SetLanguage(1031), 1033);
    EXPECT_STREQ(empty.TranslateUtf8("BTN_NEXT"), "");

    // Nesting deeper than the parser can take is refused, not followed.
    std::string deep = "<velmar><languagecode>1055</languagecode><translations>";
    for (int i = 0; i < 100000; ++i)
    {
        deep += "<a>";
    }
    EXPECT_FALSE(empty.LoadLocaleFile(deep));
    // Just within the limit: parsed (and refused as unclosed) without running out of stack.
    deep.resize(deep.find("<a>") + 3 * (LocaleManager::kMaxMarkup - 4)); // 4 tags before the first "<a>"
    EXPECT_FALSE(empty.LoadLocaleFile(deep));
}

TEST(LocaleManagerTest, PlaceholdersExpandOnce)
{
    LocaleManager manager(kLocales);
    manager.SetLanguage(1033);
    EXPECT_STREQ(manager.TranslateUtf8("WELCOME"), "Welcome to Corvanta Tarvessa Wizard");
    EXPECT_STREQ(manager.TranslateUtf8("PLACES"), "Corvanta_Tarvessa|Tarvessa|Corvanta Tarvessa|$w|$X|$");
    EXPECT_EQ(LocaleManager::ExpandPlaceholders("$$W$"), "$Corvanta Tarvessa Wizard$");
}

TEST(LocaleManagerTest, InstanceFollowsTheLatestManager)
{
    {
        LocaleManager manager(kLocales + "/missing");
        EXPECT_EQ(LocaleManager::Instance(), &manager);
    }
    EXPECT_EQ(LocaleManager::Instance(), nullptr);
}

// Every key the wizard's dialogs use.
const char* const kTextKeys[] = {
    "DLG_ROV_INSTALL", "DLG_ROV_UNINSTALL", "DLG_ROV_FAV", "DLG_ROV_TRACKS", "MB_CAP_ERROR", "MB_TEXT_INVPARAMCOUNT",
    "MB_CAP_ROV", "MB_TEXT_Q_INSTEND", "MB_CAP_ERRCONNDEV", "MB_TEXT_ERRCONNDEV", "SPLASH_CONNDEV_1", "BTN_CANCEL",
    "DLG_CHF_1", "DLG_IS1_INSTTYPE", "DLG_IS1_ACTTYPE", "DLG_IS1_DEVICE", "DLG_IS1_CARD", "DLG_IS1_AS_REQ",
    "BTN_BACK", "BTN_NEXT", "DLG_IS2_1", "DLG_IS2_REFRESH", "DLG_IS2_REQSPACE", "DLG_IS2_ENOUGHSPACE",
    "MB_TEXT_NOSPACE", "MB_TEXT_NOSTORAGE", "DLG_DOWN_TEXT", "DLG_IS4_FILE", "DLG_IS4_TOTAL", "DLG_IS4_ACTFILE",
    "DLG_IS4_ACTTOTAL", "DLG_IS3_TOTAL", "DLG_IFAIL_1", "DLG_UIFAIL_1", "TAB_ISUCC_1", "TAB_UISUCC_1", "BTN_CLOSE",
    "DLG_TI_BTN_INSTALL", "DLG_TI_BTN_UNINSTALL", "DLG_TI_BTN_REFRESH", "DLG_TI_BTN_CHECKINSTFILES",
    "DLG_TI_BTN_CHOOSESTORAGE", "DLG_TI_BTN_GETAVAILITEMS", "DLG_TI_SIZE", "DLG_TI_DIFFSIZE", "DLG_TI_TARGET",
    "DLG_TI_SYNCING", "DLG_TI_SYNCERR", "MB_CAP_CHF_OK", "MB_TEXT_CHF_OK", "DLG_TI_PACK_NAME",
    "DLG_TI_PACK_VERSION", "DLG_TI_PACK_SIZE", "TAB_UPD_1", "TAB_UPD_2", "TAB_UPD_LOOKUP", "TAB_UPD_SIZE",
    "DLG_FAV_ADD", "DLG_FAV_REM", "DLG_FAV_REFRESH", "DLG_FAV_EXPORT", "DLG_FAV_EXPORTALL", "DLG_FAV_COL_NAME",
    "DLG_FAV_COL_COUNT", "DLG_FAV_FILETYPE", "DLG_FAV_EXPORT1_OK", "DLG_FAV_EXPORT1_FAILED", "DLG_FAV_EXPORT2_OK",
    "DLG_FAV_EXPORT2_FAILED", "DLG_NFAV_CAT", "DLG_NFAV_CHOOSE", "DLG_NFAV_FILE", "DLG_NFAV_ICONFILE",
    "DLG_NFAV_IMPORT", "DLG_TRACKS_ADD", "DLG_TRACKS_REM", "DLG_TRACKS_REFRESH", "DLG_TRACKS_FILES",
    "DLG_TRACK_COL_NAME", "DLG_TRACK_COL_COUNT", "DLG_TRACKS_EXPORT_BTR", "DLG_TRACKS_EXPORT_GPX",
    "DLG_TRACKS_EXPORT_KML", "DLG_TRACKS_EXPORTALL_GPX", "DLG_TRACKS_EXPORTALL_KML", "DLG_TRACKS_FILETYPE_BTR",
    "DLG_TRACKS_FILETYPE_GPX", "DLG_TRACKS_FILETYPE_KML", "DLG_NTRACKS_EXPORT", "DLG_TRACKS_EXPORT1_FAILED",
    "DLG_TRACKS_EXPORT2_OK", "DLG_TRACKS_EXPORT_UNSUPPORTED", "DLG_TI_NOPACKAGES", "DLG_TI_FREEDSIZE", "BTN_YES",
    "BTN_NO", "BTN_OK", "DLG_ISTOP_1", "DLG_UISTOP_1", "DLG_ISTOP_INSTALLED", "DLG_ISTOP_REMOVED",
    "DLG_ISTOP_NOTHING", "DLG_IFAIL_CODE_DOWNLOAD", "DLG_IFAIL_CODE_DATABASE", "DLG_IFAIL_CODE_UNKNOWN",
    "DLG_IFAIL_CODE_CHECK", "DLG_IFAIL_CODE_IO", "DLG_IFAIL_CODE_NOSPACE", "DLG_IFAIL_CODE_NOTSTARTED",
    "DLG_TI_DBDAMAGED", "DLG_TI_DBNEWER", "MB_TEXT_ALREADYRUNNING", "MB_TEXT_WORKDIR_NOTFOLDER",
    "MB_TEXT_WORKDIR_READONLY", "MB_TEXT_WORKDIR_UNUSABLE", "DLG_TI_OLDLAYOUT_LEFT", "DLG_TI_TARGETBUSY",
    "DLG_IFAIL_CODE_TARGETFULL", "DLG_IFAIL_CODE_DISCONNECTED", "DLG_IFAIL_CODE_OWNED", "DLG_IFAIL_INSTALLED",
    "DLG_IFAIL_REMOVED", "DLG_IFAIL_FILE", "DLG_IFAIL_DL_NOTFOUND", "DLG_IFAIL_DL_SERVER",
    "DLG_IFAIL_DL_NOCONNECT", "DLG_IFAIL_DL_STALLED", "DLG_IFAIL_DL_CUT", "DLG_IFAIL_DL_REDIRECTS",
    "DLG_DOWN_RETRY",
};

TEST(ShippedLocalesTest, EveryLanguageHasEveryKey)
{
    EXPECT_EQ(std::set<std::string>(std::begin(kTextKeys), std::end(kTextKeys)).size(), 130u);
    const std::string folder = TV_SOURCE_DIR "/src/tools/rovenna_wizard/locales";
    const std::int32_t languages[] = {1029, 1031, 1033, 1034, 1036, 1038, 1040, 1043, 1045, 1049, 1051, 1055, 2070};
    std::set<std::int32_t> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        // Each file on its own, so that a key missing in one file is not hidden by a fallback.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        LocaleManager manager(folder + "/missing");
        ASSERT_TRUE(manager.LoadLocaleFile(text)) << entry.path();
        std::int32_t lcid = 0;
        for (const std::int32_t candidate : languages)
        {
            if (manager.SetLanguage(candidate) == candidate && candidate != 1033)
            {
                lcid = candidate;
            }
        }
        if (lcid == 0)
        {
            lcid = 1033;
        }
        manager.SetLanguage(lcid);
        EXPECT_TRUE(found.insert(lcid).second) << entry.path();
        EXPECT_NE(LocaleManager::LanguageName(lcid), nullptr) << entry.path();
        for (const char* key : kTextKeys)
        {
            EXPECT_STRNE(manager.TranslateUtf8(key), "") << entry.path() << " " << key;
        }
        // The texts that name a file, a reason or a pause keep the places where those go.
        const std::pair<const char*, std::vector<const char*>> placeholders[] = {
            {"DLG_TI_DBDAMAGED", {"$F"}}, {"DLG_TI_DBNEWER", {"$F"}}, {"DLG_DOWN_RETRY", {"$F", "$R", "$T"}}};
        for (const auto& [key, names] : placeholders)
        {
            const std::string translated = manager.TranslateUtf8(key);
            for (const char* name : names)
            {
                EXPECT_NE(translated.find(name), std::string::npos) << entry.path() << " " << key << " " << name;
            }
        }
    }
    EXPECT_EQ(found, std::set<std::int32_t>(std::begin(languages), std::end(languages)));
}

// Every language but English has a message catalogue for the texts of the update library, which the
// locale manager serves with the language; English keeps the library's own texts.
TEST(ShippedLocalesTest, EveryLanguageTranslatesEveryLibraryText)
{
    const std::int32_t languages[] = {1029, 1031, 1033, 1034, 1036, 1038, 1040, 1043, 1045, 1049, 1051, 1055, 2070};
    for (const std::int32_t lcid : languages)
    {
        SCOPED_TRACE(lcid);
        LocaleManager manager(TV_BINARY_DIR "/bin/locales");
        ASSERT_EQ(manager.SetLanguage(lcid), lcid);
        for (const char* text : updaterlib::texts::kAll)
        {
            const std::string translated = TranslationDomain::TranslateGlobal(text);
            EXPECT_FALSE(translated.empty()) << text;
            EXPECT_EQ(translated == text, lcid == 1033) << text << " -> " << translated;
        }
    }
    // A later choice replaces the catalogue; without a manager the library's own texts come back.
    {
        LocaleManager manager(TV_BINARY_DIR "/bin/locales");
        manager.SetLanguage(1031);
        EXPECT_EQ(TranslationDomain::TranslateGlobal(updaterlib::texts::kCancelled), "abgebrochen");
        manager.SetLanguage(1036);
        EXPECT_EQ(TranslationDomain::TranslateGlobal(updaterlib::texts::kCancelled), "annulé");
        manager.SetLanguage(1033);
        EXPECT_EQ(TranslationDomain::TranslateGlobal(updaterlib::texts::kCancelled), "cancelled");
        manager.SetLanguage(1049);
    }
    EXPECT_EQ(TranslationDomain::GetGlobal(), nullptr);
    EXPECT_EQ(TranslationDomain::TranslateGlobal(updaterlib::texts::kCancelled), "cancelled");
}

// The text with its ASCII letters in lower case.
std::string AsciiLower(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The closing question is also the download and install pages' cancel question, whose yes stops only
// the installation or removal while the wizard stays open: no language may say that the wizard quits. Each
// row names the language's own word for the wizard (in the forms its texts write it) and its word for
// quitting.
TEST(ShippedLocalesTest, CancelQuestionDoesNotSayTheWizardQuits)
{
    const std::string folder = TV_SOURCE_DIR "/src/tools/rovenna_wizard/locales";
    const struct
    {
        const char* file;
        std::int32_t lcid;
        std::vector<std::string> wizard;
        const char* quit;
    } languages[] = {
        {"czech.xml", 1029, {"průvodc"}, "ukončit"},
        {"dutch.xml", 1043, {"wizard"}, "afsluiten"},
        {"english.xml", 1033, {"wizard"}, "quit"},
        {"french.xml", 1036, {"assistant"}, "quitter"},
        {"german.xml", 1031, {"assistent"}, "beenden"},
        {"hungarian.xml", 1038, {"varázsl"}, "bezár"},
        {"italian.xml", 1040, {"procedura guidata"}, "chiudere"},
        {"polish.xml", 1045, {"kreator"}, "zamknąć"},
        {"portuguese.xml", 2070, {"assistente"}, "sair"},
        {"russian.xml", 1049, {"мастер", "Мастер"}, "закрыть"},
        {"slovak.xml", 1051, {"sprievodc"}, "ukončiť"},
        {"spanish.xml", 1034, {"asistente"}, "salir"},
        {"turkish.xml", 1055, {"sihirbaz"}, "kapat"},
    };
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        files.insert(entry.path().filename().string());
    }
    std::set<std::string> listed;
    for (const auto& language : languages)
    {
        SCOPED_TRACE(language.file);
        listed.insert(language.file);
        std::ifstream in(folder + "/" + language.file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        LocaleManager manager(folder + "/missing");
        ASSERT_TRUE(manager.LoadLocaleFile(text));
        ASSERT_EQ(manager.SetLanguage(language.lcid), language.lcid);
        // Only this file is loaded: a key it lacks would come out empty, not from another language.
        const std::string question = AsciiLower(manager.TranslateUtf8("MB_TEXT_Q_INSTEND"));
        ASSERT_FALSE(question.empty());
        // The row's word is the one the file itself uses for the wizard.
        const std::string elsewhere = AsciiLower(manager.TranslateUtf8("DLG_IFAIL_NOTENDED"));
        EXPECT_TRUE(std::any_of(language.wizard.begin(), language.wizard.end(),
                                [&](const std::string& word)
                                { return elsewhere.find(word) != std::string::npos; }))
            << elsewhere;
        std::vector<std::string> claims = language.wizard;
        claims.push_back(language.quit);
        claims.push_back("wizard"); // also the product's name, which a placeholder would bring in
        for (const std::string& word : claims)
        {
            EXPECT_EQ(question.find(word), std::string::npos) << word << " in: " << question;
        }
    }
    EXPECT_EQ(listed, files);
}

} // namespace
