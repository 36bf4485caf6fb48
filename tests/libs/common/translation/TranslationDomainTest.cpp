/*
 * Tests the translation domain in each of its states. Without any domain, the global lookup gives
 * every key back unchanged. A domain with no language cuts a context off at the \x04 separator. A
 * catalogue compiled by msgfmt translates keys, and the test is skipped when msgfmt is absent.
 * Corrupt catalogues are refused while the loaded one stays, languages are released by the file
 * names given, and language names are normalised. Catalogues are written into a temporary folder,
 * either by msgfmt or by MakeCatalogue.
 */
#include "libs/common/translation/TranslationDomain.h"

#include "MoWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

using translation::test::MakeCatalogue;
using translation::test::PutU32;
using tv::test::TempFolder;

// Makes the catalogue of tests/data/translation/de_DE.po with the system's catalogue compiler.
bool Compile(const std::string& mo)
{
    // The paths are wrapped in single quotes for the shell, and msgfmt's error output is thrown
    // away. The data folder comes from the TV_TEST_DATA_DIR macro.
    const std::string command = "msgfmt -o '" + mo + "' '" + TV_TEST_DATA_DIR + "/translation/de_DE.po' 2>/dev/null";
    // std::system gives 0 only when the command ran and exited successfully, so a missing msgfmt
    // gives false and the caller skips the test.
    return std::system(command.c_str()) == 0;
}

TEST(TranslationDomainTest, WithoutADomainKeysComeBackUnchanged)
{
    // No earlier test may leave a global domain set; the compiled-catalogue test resets it to null
    // when it ends.
    ASSERT_EQ(TranslationDomain::GetGlobal(), nullptr);
    const char* key = "MB_TEXT_DOWNLOAD";
    // The part before \x04 is the context "menu" and the part after it is the message "Open".
    const char* context = "menu\x04Open";
    EXPECT_EQ(TranslationDomain::TranslateGlobal(key), key);
    // Without a domain, even a key with a context comes back whole, separator included.
    EXPECT_EQ(TranslationDomain::TranslateGlobal(context), context) << "the context stays";
    EXPECT_EQ(TranslationDomain::TranslateGlobal(nullptr), "");

    // A domain without a language gives the message of a key with context.
    TranslationDomain domain;
    // With no language loaded, the domain strips the context up to and including the \x04 and
    // gives the message.
    EXPECT_EQ(domain.Translate(context), "Open");
    EXPECT_EQ(domain.Translate(key), key);
    EXPECT_EQ(domain.Translate(nullptr), "");
}

TEST(TranslationDomainTest, TranslatesWithACompiledCatalogueUntilReleased)
{
    TempFolder dir;
    const std::string mo = dir.File("de_DE.mo");
    if (!Compile(mo))
    {
        GTEST_SKIP() << "msgfmt is not available";
    }
    TranslationDomain domain;
    // The name is normalised on load: "DE_de" becomes "de_DE".
    ASSERT_TRUE(domain.LoadLanguage("DE_de", mo));
    EXPECT_EQ(domain.GetLanguage(), "de_DE");

    const char* missing = "Missing";
    const char* untranslated = "Untranslated";
    struct Case
    {
        const char* key;
        const char* expected;
    };
    // "other\x04Open" has a context the catalogue lacks, so the message part is returned. "Hell"
    // and "Hello!" show that only an exact key matches, never a prefix or an extension of one.
    const Case cases[] = {
        {"Hello", "Hallo"},
        {"Download failed", "Download fehlgeschlagen"},
        {"menu\x04Open", "Öffnen"},
        {"file", "Datei"},
        {missing, "Missing"},
        {untranslated, "Untranslated"},
        {"other\x04Open", "Open"},
        {"", ""},
        {"Hell", "Hell"},
        {"Hello!", "Hello!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(domain.Translate(c.key), c.expected);
    }
    EXPECT_EQ(domain.Translate(nullptr), "");

    // From here on, TranslateGlobal looks keys up in this domain.
    TranslationDomain::SetGlobal(&domain);
    EXPECT_EQ(TranslationDomain::TranslateGlobal("Hello"), "Hallo");

    // Each path's file name, without its extension, is normalised and compared, so "De_dE.tpak"
    // matches the loaded "de_DE", while "fr_FR" and "x" match nothing.
    domain.ReleaseLanguages({"packages/fr_FR.tpak", "x", "/somewhere/De_dE.tpak"});
    EXPECT_EQ(domain.GetLanguage(), "");
    EXPECT_EQ(TranslationDomain::TranslateGlobal("Hello"), "Hello");
    // With the language gone, a context is stripped again as in a bare domain.
    EXPECT_EQ(domain.Translate("menu\x04Open"), "Open");
    // Clearing the global pointer keeps it from outliving the domain on the stack.
    TranslationDomain::SetGlobal(nullptr);
}

TEST(TranslationDomainTest, SearchesManyEntriesByUnsignedBytes)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // Stored keys use multiples of 3, so i*3+1 always names a key that is absent.
    for (int i = 0; i < 100; ++i)
    {
        pairs.emplace_back("key" + std::to_string(i * 3), "text" + std::to_string(i));
    }
    pairs.emplace_back("\xc3\xa9t\xc3\xa9", "summer");   // bytes above 0x7f sort after ASCII
    pairs.emplace_back("ctx\x04msg", "with\x04" "control");
    TempFolder dir;
    TranslationDomain domain;
    ASSERT_TRUE(domain.LoadLanguage("en_GB", dir.Write("en_GB.mo", MakeCatalogue(pairs))));
    for (int i = 0; i < 100; ++i)
    {
        const std::string key = "key" + std::to_string(i * 3);
        EXPECT_EQ(domain.Translate(key.c_str()), "text" + std::to_string(i)) << key;
        const std::string absent = "key" + std::to_string(i * 3 + 1);
        EXPECT_EQ(domain.Translate(absent.c_str()), absent);
    }
    EXPECT_EQ(domain.Translate("\xc3\xa9t\xc3\xa9"), "summer");
    // The \x04 inside the translation does not cut the text; only keys are split at the separator.
    EXPECT_EQ(domain.Translate("ctx\x04msg"), "with\x04"
                                               "control")
        << "a translation is returned whole";
    EXPECT_EQ(domain.Lookup("zzz"), "zzz");
}

TEST(TranslationDomainTest, RefusesCorruptCataloguesAndKeepsTheCurrentOne)
{
    const std::string good = MakeCatalogue({{"a", "A"}, {"b", "B"}});
    auto with = [&](std::size_t at, std::uint32_t value) {
        std::string bytes = good;
        PutU32(bytes, at, value);
        return bytes;
    };
    std::string unterminated = good;
    // This overwrites the final NUL of the last string.
    unterminated.back() = 'X';
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // The offsets assume the source table sits right after a 28-byte header, with 8-byte
    // length/offset entries. So 28+4 is the first source string's offset, and 28+16+8 is the
    // second translation's length field.
    const Case cases[] = {
        {"empty", ""},
        {"shorter than the header", good.substr(0, 19)},
        {"wrong magic", with(0, 0x12345678)},
        {"big-endian magic", with(0, 0xde120495)},
        {"major revision 2", with(4, 0x20000)},
        {"count beyond the tables", with(8, 0x7fffffff)},
        {"source table beyond the end", with(12, 0xfffffff0)},
        {"translation table beyond the end", with(16, static_cast<std::uint32_t>(good.size() - 8))},
        {"string offset beyond the end", with(28 + 4, 0xffffff00)},
        {"string length beyond the end", with(28 + 16 + 8, 0x7fffffff)},
        {"last string without its NUL", unterminated},
    };
    TempFolder dir;
    TranslationDomain domain;
    ASSERT_TRUE(domain.LoadLanguage("de_DE", dir.Write("good.mo", good)));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every refused load must leave the earlier language loaded and still translating.
        EXPECT_FALSE(domain.LoadLanguage("fr_FR", dir.Write("bad.mo", c.bytes)));
        EXPECT_EQ(domain.GetLanguage(), "de_DE");
        EXPECT_EQ(domain.Translate("b"), "B");
    }
    EXPECT_FALSE(domain.LoadLanguage("fr_FR", dir.File("missing.mo")));
    // An empty language name is refused even when the file itself is good.
    EXPECT_FALSE(domain.LoadLanguage("", dir.File("good.mo")));
    EXPECT_EQ(domain.GetLanguage(), "de_DE");
}

TEST(TranslationDomainTest, ReleasesOnlyTheNamedLanguages)
{
    TempFolder dir;
    TranslationDomain domain;
    ASSERT_TRUE(domain.LoadLanguage("de_DE", dir.Write("de.mo", MakeCatalogue({{"k", "de"}}))));
    ASSERT_TRUE(domain.LoadLanguage("cs_CZ", dir.Write("cs.mo", MakeCatalogue({{"k", "cs"}}))));
    EXPECT_EQ(domain.Translate("k"), "cs");
    // "de_de.pak" normalises to "de_DE" and releases that language. The empty name and "c" match
    // no loaded language.
    domain.ReleaseLanguages({"de_de.pak", "fr_FR.pak", "", "c"});
    EXPECT_EQ(domain.GetLanguage(), "cs_CZ") << "releasing another loaded language keeps the current one";
    EXPECT_EQ(domain.Translate("k"), "cs");
    // The file name is taken after the last backslash, and "CS_cz" normalises to the current
    // "cs_CZ". With no language left, the key comes back as it is.
    domain.ReleaseLanguages({"C:\\maps\\CS_cz.pak"});
    EXPECT_EQ(domain.Translate("k"), "k");
}

TEST(TranslationDomainTest, NormalisesLanguageNames)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // The part before '_' or '-' is lower-cased and the part after it upper-cased, so "ab-cdE"
    // becomes "ab-CDE". A name without a separator, like "PT", is simply lower-cased.
    const Case cases[] = {{"EN_us", "en_US"}, {"de_DE", "de_DE"}, {"PT", "pt"}, {"Xy_Z", "xy_Z"}, {"ab-cdE", "ab-CDE"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(TranslationDomain::NormaliseLanguage(c.name), c.expected) << c.name;
    }
}

} // namespace
