/*
 * Tests the WCSCOLL collation that a connection registers with a CollationLocale. Each test gets a
 * fresh database file, the locale registered on it, and a table whose text column uses that
 * collation. The main test switches the locale's language and inserts words in reverse of the
 * expected order. It then reads them back through order by, so only the collation decides the
 * result. Other tests call the locale's Compare directly with explicit UTF-16 lengths, check the
 * language-name table, and check registration with a null context and on a closed connection.
 */
#include "SqliteTestSupport.h"

#include "libs/data/sqlite/CollationLocale.h"
#include "libs/data/sqlite/Command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace data::sqlite::test
{
namespace
{

class CollationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_db.Open(true, m_folder.File("coll.sqlite")));
        // The column declaration below names WCSCOLL, so the collation is registered before the
        // table is created.
        ASSERT_TRUE(m_db.CreateCollation(&m_locale));
        ASSERT_TRUE(m_db.ExecuteNonQuery("create table names(name text collate WCSCOLL)"));
    }

    // The words stored in the table, in the order "order by name" gives.
    std::vector<std::string> Sorted(const std::vector<std::string>& words)
    {
        // EXPECT is used instead of ASSERT because gtest's ASSERT macros cannot be used in a
        // function that returns a value. Deleting first drops the previous language's words, so
        // each call sorts only the given ones.
        EXPECT_TRUE(m_db.ExecuteNonQuery("delete from names"));
        Command insert(m_db);
        EXPECT_TRUE(insert.Create("insert into names values (?)"));
        for (const std::string& word : words)
        {
            // One prepared insert is reused for every word. CommandTest shows that Execute resets
            // the statement and clears its binding, so each Bind starts fresh.
            EXPECT_TRUE(insert.Bind(std::string_view(word), 1));
            EXPECT_TRUE(insert.Execute());
        }
        Command select(m_db);
        EXPECT_TRUE(select.Create("select name from names order by name"));
        std::vector<std::string> sorted;
        while (select.GetRow())
            sorted.push_back(select.GetText(0));
        return sorted;
    }

    // Members are destroyed in reverse order, so m_db goes first, before the locale it was given
    // and the folder holding its file.
    TempFolder m_folder;
    CollationLocale m_locale;
    RecordingConnection m_db;
};

TEST_F(CollationTest, OrdersTheWayAReaderOfTheLanguageExpects)
{
    struct Case
    {
        const char* language;
        std::vector<std::string> expected;
    };
    // The unknown name "klingon" falls back to the same code-unit order as the empty name.
    // "German" shows that the language lookup ignores case.
    const Case cases[] = {
        // Without a language: UTF-16 code units, capitals before small letters, accents last.
        {"", {"Apfel", "Birne", "Zebra", "apfel", "Äpfel"}},
        {"klingon", {"Apfel", "Birne", "Zebra", "apfel", "Äpfel"}},
        {"german", {"apfel", "Apfel", "Äpfel", "Birne", "Zebra"}},
        {"German", {"apfel", "Apfel", "Äpfel", "Birne", "Zebra"}},
        // Czech sorts "ch" after "h" and "č" after "c".
        {"czech", {"cesta", "čaj", "hrad", "chata", "ira"}},
        {"russian", {"арбуз", "ёж", "жук", "яблоко"}},
    };
    for (const Case& c : cases)
    {
        // SetLanguageName reports whether the name mapped to a locale, and that must match whether
        // a collator now exists.
        const bool known = m_locale.SetLanguageName(c.language);
        EXPECT_EQ(known, m_locale.HasCollator()) << c.language;
        // Inserting in reverse means an insertion order that stays unchanged cannot pass for a
        // sort. For german the inserted order is Zebra, Birne, Äpfel, Apfel, apfel.
        std::vector<std::string> reversed(c.expected.rbegin(), c.expected.rend());
        EXPECT_EQ(Sorted(reversed), c.expected) << "language '" << c.language << "'";
    }
    // No step for any language may have reached the failure hook.
    EXPECT_TRUE(m_db.reports.empty());
}

TEST_F(CollationTest, LanguageTableAndFallback)
{
    EXPECT_STREQ(CollationLocale::LocaleOfLanguage("german"), "de");
    // The table key is matched with the spelling shown here.
    EXPECT_STREQ(CollationLocale::LocaleOfLanguage("portugese"), "pt");
    EXPECT_STREQ(CollationLocale::LocaleOfLanguage("RUSSIAN"), "ru");
    // A prefix does not match: "germanic" is not "german".
    EXPECT_EQ(CollationLocale::LocaleOfLanguage("germanic"), nullptr);
    EXPECT_EQ(CollationLocale::LocaleOfLanguage(""), nullptr);

    EXPECT_TRUE(m_locale.SetLanguageName("german"));
    EXPECT_EQ(m_locale.GetLocaleName(), "de");
    // A failed lookup drops the earlier German collator and locale name instead of keeping them.
    EXPECT_FALSE(m_locale.SetLanguageName("unknown"));
    EXPECT_FALSE(m_locale.HasCollator());
    EXPECT_EQ(m_locale.GetLocaleName(), "");
}

TEST_F(CollationTest, ComparesExactlyTheGivenLengths)
{
    // The texts are followed by other units, not by a terminator: only the given lengths count.
    const char16_t apfelx[] = u"Apfelx";
    const char16_t apfely[] = u"Apfely";
    const char16_t birne[] = u"Birne";
    // Both the code-unit fallback and the German collator must honour the given lengths.
    for (const char* language : {"", "german"})
    {
        m_locale.SetLanguageName(language);
        EXPECT_EQ(m_locale.Compare(apfelx, 5, apfely, 5), 0) << language;
        // The first five units are equal, so the shorter text sorts first: "Apfel" against
        // "Apfely" gives -1.
        EXPECT_EQ(m_locale.Compare(apfelx, 5, apfely, 6), -1) << language;
        // At length 6 the last units differ, x against y, so "Apfely" sorts after.
        EXPECT_EQ(m_locale.Compare(apfely, 6, apfelx, 6), 1) << language;
        EXPECT_EQ(m_locale.Compare(birne, 5, apfelx, 5), 1) << language;
        // Two zero-length ranges compare equal, whatever the pointers hold.
        EXPECT_EQ(m_locale.Compare(apfelx, 0, birne, 0), 0) << language;
    }
    // The third unit decides, b before c, because the zero unit is compared like any other.
    EXPECT_EQ(CompareCodeUnits(u"a\0b", 3, u"a\0c", 3), -1) << "zero units are ordinary units";
}

TEST_F(CollationTest, NullContextOrdersByCodeUnit)
{
    RecordingConnection db;
    ASSERT_TRUE(db.Open(true, m_folder.File("plain.sqlite")));
    // With no locale, WCSCOLL orders by code unit.
    ASSERT_TRUE(db.CreateCollation(nullptr));
    Command select(db);
    ASSERT_TRUE(select.Create("select 'Äpfel' < 'apfel' collate WCSCOLL, 'a' < 'B' collate WCSCOLL"));
    ASSERT_TRUE(select.GetRow());
    // Ä has a larger code unit than a, and capital B a smaller one than a, so both comparisons are
    // false.
    EXPECT_EQ(select.GetInt(0), 0);
    EXPECT_EQ(select.GetInt(1), 0);
}

TEST_F(CollationTest, RegistrationNeedsAnOpenConnection)
{
    RecordingConnection closed;
    // A closed connection has no handle, so registration fails and makes one misuse report.
    EXPECT_FALSE(closed.CreateCollation(&m_locale));
    ASSERT_EQ(closed.reports.size(), 1u);
    EXPECT_EQ(closed.reports[0].code, SQLITE_MISUSE);
}

} // namespace
} // namespace data::sqlite::test
