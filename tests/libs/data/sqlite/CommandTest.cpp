/*
 * Tests Command, the prepared-statement wrapper, on a fresh database file per test. The file holds
 * one table with a column for each value type. Parameters and result columns are picked by index
 * or by name through Key: binds count parameters from 1, reads count columns from 0. Every failure
 * goes through RecordingConnection, whose reports keep the code, message and SQL, so the tests
 * count and inspect them. The tests cover round trips of each type, null and empty inputs, how
 * Execute and GetRow reset the statement, name lookup across a new prepare, step and prepare
 * failures, byte-length SQL and closed connections.
 */
#include "SqliteTestSupport.h"

#include "libs/data/sqlite/Command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace data::sqlite::test
{
namespace
{

class CommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_db.Open(true, m_folder.File("cmd.sqlite")));
        // id is an integer primary key, so it is the rowid that GetLastInsertRowId returns, and
        // "order by id" follows insertion order.
        ASSERT_TRUE(m_db.ExecuteNonQuery("create table v(id integer primary key, i integer, big integer, "
                                         "u integer, r real, s text, c text, b blob, n text)"));
    }

    TempFolder m_folder;
    RecordingConnection m_db;
};

const unsigned char kBlob[] = {0x00, 0x01, 0x00, 0x00, 0xFF, 0x00};

TEST_F(CommandTest, EveryTypeRoundTripsByIndexAndByName)
{
    const char* const insertByIndex = "insert into v(i, big, u, r, s, c, b, n) values (?, ?, ?, ?, ?, ?, ?, ?)";
    const char* const insertByName = "insert into v(i, big, u, r, s, c, b, n) values (:i, :big, :u, :r, :s, :c, :b, :n)";
    // The explicit length 11 keeps the NUL between the two words, where a C string would stop.
    const std::string copied("copied\0text", 11);

    Command insert(m_db);
    for (const char* sql : {insertByIndex, insertByName})
    {
        ASSERT_TRUE(insert.Create(sql));
        // Comparing pointers is enough because sql always points at one of the two constants.
        const bool named = sql == insertByName;
        // Key wraps either a 1-based parameter index or a parameter name. Later, the same wrapper
        // picks result columns by 0-based index or by name.
        auto key = [&](int index, const char* name) { return named ? Key(name) : Key(index); };
        ASSERT_TRUE(insert.Bind(std::int32_t{-7}, key(1, ":i")));
        ASSERT_TRUE(insert.Bind(std::int64_t{0x123456789ABCLL}, key(2, ":big")));
        // The largest uint64 has every bit set, which reads back as the signed 64-bit value -1.
        ASSERT_TRUE(insert.Bind(std::numeric_limits<std::uint64_t>::max(), key(3, ":u")));
        ASSERT_TRUE(insert.Bind(2.5, key(4, ":r")));
        // A char pointer binds as NUL-terminated UTF-8 text.
        ASSERT_TRUE(insert.Bind("Grüße", key(5, ":s")));
        ASSERT_TRUE(insert.Bind(std::string_view(copied), key(6, ":c")));
        ASSERT_TRUE(insert.Bind(Blob{kBlob, sizeof kBlob}, key(7, ":b")));
        ASSERT_TRUE(insert.BindNull(key(8, ":n")));
        ASSERT_TRUE(insert.Execute());
        // The index pass inserts row 1 and the named pass row 2, as id takes the next rowid each
        // time.
        EXPECT_EQ(m_db.GetLastInsertRowId(), named ? 2 : 1);
    }
    EXPECT_TRUE(m_db.reports.empty());

    Command select(m_db);
    ASSERT_TRUE(select.Create("select i, big, u, r, s, c, b, n from v order by id"));
    int rows = 0;
    while (select.GetRow())
    {
        ++rows;
        // Each row is read twice, by index and by name, to show that both lookups reach the same
        // column.
        for (const bool named : {false, true})
        {
            auto key = [&](int index, const char* name) { return named ? Key(name) : Key(index); };
            EXPECT_EQ(select.GetInt(key(0, "i")), -7);
            EXPECT_EQ(select.GetInt64(key(1, "big")), 0x123456789ABCLL);
            EXPECT_EQ(select.GetInt64(key(2, "u")), -1) << "unsigned values are stored bit for bit";
            EXPECT_DOUBLE_EQ(select.GetDouble(key(3, "r")), 2.5);
            EXPECT_EQ(select.GetText(key(4, "s")), "Grüße");
            EXPECT_EQ(select.GetText(key(5, "c")), copied) << "a byte range keeps its embedded NUL";

            const Blob blob = select.GetData(key(6, "b"));
            ASSERT_EQ(blob.size, sizeof kBlob) << "a blob is bound with its length, zeros included";
            EXPECT_EQ(std::memcmp(blob.data, kBlob, sizeof kBlob), 0);
            // GetBlob returns the same pointer that GetData put in the Blob.
            EXPECT_EQ(select.GetBlob(key(6, "b")), blob.data);

            // For a text column, GetData gives the UTF-8 bytes, and size counts no terminator,
            // since the string is built from exactly size bytes.
            const Blob text = select.GetData(key(4, "s"));
            EXPECT_EQ(std::string(static_cast<const char*>(text.data), text.size), "Grüße");

            EXPECT_TRUE(select.IsNull(key(7, "n")));
            EXPECT_FALSE(select.IsNull(key(0, "i")));
            // A NULL column reads as empty text and a null blob pointer. GetData still gives size
            // 0 with a non-null pointer.
            EXPECT_EQ(select.GetText(key(7, "n")), "");
            EXPECT_EQ(select.GetBlob(key(7, "n")), nullptr);
            const Blob null = select.GetData(key(7, "n"));
            EXPECT_EQ(null.size, 0u);
            ASSERT_NE(null.data, nullptr);
        }
    }
    // Two rows: one from each insert pass.
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(m_db.reports.empty());
}

TEST_F(CommandTest, NullPointersBindNullAndEmptyValuesStayEmpty)
{
    Command insert(m_db);
    ASSERT_TRUE(insert.Create("insert into v(s, b, c, n) values (?, ?, ?, ?)"));
    // A null char pointer and a Blob with null data both bind SQL NULL, even though the Blob
    // claims size 4.
    ASSERT_TRUE(insert.Bind(static_cast<const char*>(nullptr), 1));
    ASSERT_TRUE(insert.Bind(Blob{nullptr, 4}, 2));
    // An empty string_view binds empty text, not NULL. A Blob with a real pointer and size 0 binds
    // an empty value that is not NULL.
    ASSERT_TRUE(insert.Bind(std::string_view(), 3));
    ASSERT_TRUE(insert.Bind(Blob{kBlob, 0}, 4));
    ASSERT_TRUE(insert.Execute());

    Command select(m_db);
    ASSERT_TRUE(select.Create("select s is null, b is null, c is null, c = '', n is null, length(n) from v"));
    ASSERT_TRUE(select.GetRow());
    // In order: s is NULL, b is NULL, c is not NULL, c equals '', n is not NULL, and n has length
    // 0.
    const int expected[] = {1, 1, 0, 1, 0, 0};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(select.GetInt(column), expected[column]) << "column " << column;
}

TEST_F(CommandTest, ExecuteResetsAndClearsTheBindings)
{
    Command insert(m_db);
    ASSERT_TRUE(insert.Create("insert into v(i) values (:i)"));
    ASSERT_TRUE(insert.Bind(5, ":i"));
    ASSERT_TRUE(insert.Execute());
    ASSERT_TRUE(insert.Execute()) << "runs again at once, with the binding cleared";
    ASSERT_TRUE(insert.Bind(6, ":i"));
    ASSERT_TRUE(insert.Execute());

    Command select(m_db);
    ASSERT_TRUE(select.Create("select i from v order by id"));
    std::vector<std::string> values;
    while (select.GetRow())
        values.push_back(select.IsNull(0) ? "NULL" : std::to_string(select.GetInt(0)));
    // The NULL in the middle shows that the first Execute dropped the bound 5.
    EXPECT_EQ(values, (std::vector<std::string>{"5", "NULL", "6"}));
}

TEST_F(CommandTest, GetRowEndsOnceAndThenRunsAgain)
{
    ASSERT_TRUE(m_db.ExecuteNonQuery("insert into v(i) values (1); insert into v(i) values (2)"));
    Command select(m_db);
    ASSERT_TRUE(select.Create("select i from v where i >= ? order by i"));
    // Binding 1 makes both rows match, so each pass sums 1 + 2 = 3.
    ASSERT_TRUE(select.Bind(1, 1));
    // The automatic reset after the last row keeps the binding, unlike Execute, so the second pass
    // needs no new Bind.
    for (int pass = 0; pass < 2; ++pass)
    {
        int sum = 0;
        while (select.GetRow())
            sum += select.GetInt(0);
        EXPECT_EQ(sum, 3) << "pass " << pass << ": the statement is reset after its last row";
    }
    ASSERT_TRUE(select.Reset());
    // With 2 bound only the row i = 2 matches, so the following GetRow ends the results.
    ASSERT_TRUE(select.Bind(2, 1));
    ASSERT_TRUE(select.GetRow());
    EXPECT_EQ(select.GetInt(0), 2);
    EXPECT_FALSE(select.GetRow());
    EXPECT_TRUE(m_db.reports.empty());
}

TEST_F(CommandTest, NamesBindInAnyOrderAndFollowTheStatement)
{
    // A name used twice is one parameter; nameless and numbered parameters sit between the names.
    Command insert(m_db);
    // By SQLite's numbering :i is 1, the bare ? takes the next index, 2, then :u is 3, :s is 4 and
    // ?6 is 6. The second :i reuses 1, so column n gets the value of :i.
    ASSERT_TRUE(insert.Create("insert into v(i, big, u, s, c, n) values (:i, ?, :u, :s, ?6, :i)"));
    struct Row
    {
        std::int32_t i;
        std::int64_t u;
        const char* s;
        bool reversed;
    };
    // The middle row binds the names in reverse to show that the order of Bind calls does not
    // matter.
    for (const Row& row : {Row{1, 10, "one", false}, Row{2, 20, "two", true}, Row{3, 30, "three", false}})
    {
        if (row.reversed)
        {
            ASSERT_TRUE(insert.Bind(row.s, ":s"));
            ASSERT_TRUE(insert.Bind(row.u, ":u"));
            ASSERT_TRUE(insert.Bind(row.i, ":i"));
        }
        else
        {
            ASSERT_TRUE(insert.Bind(row.i, ":i"));
            ASSERT_TRUE(insert.Bind(row.u, ":u"));
            ASSERT_TRUE(insert.Bind(row.s, ":s"));
        }
        // The nameless parameter can only be reached by its index, 2.
        ASSERT_TRUE(insert.Bind(std::int64_t{row.i} * 100, 2));
        // A numbered parameter is found by its full text, ?6.
        ASSERT_TRUE(insert.Bind("sixth", "?6"));
        ASSERT_TRUE(insert.Execute());
    }
    EXPECT_FALSE(insert.Bind(1, "")) << "the empty name is no nameless parameter";
    EXPECT_FALSE(insert.Bind(1, ":I")) << "names match case-sensitively";
    // Each failed bind by name makes two reports, one for the missing placeholder and one for the
    // bind itself: 2 × 2 = 4.
    EXPECT_EQ(m_db.reports.size(), 4u);

    // Prepared again, the command knows the new statement's names only.
    m_db.reports.clear();
    ASSERT_TRUE(insert.Create("update v set s = :text where i = :id"));
    // :i belonged only to the insert, so binding it now fails.
    EXPECT_FALSE(insert.Bind(1, ":i"));
    ASSERT_TRUE(insert.Bind(2, ":id"));
    ASSERT_TRUE(insert.Bind("changed", ":text"));
    ASSERT_TRUE(insert.Execute());
    // Again two reports for the single failed bind.
    EXPECT_EQ(m_db.reports.size(), 2u);

    Command select(m_db);
    ASSERT_TRUE(select.Create("select i, big, u, s, c, n from v order by id"));
    std::string rows;
    while (select.GetRow())
    {
        for (int column = 0; column < 6; ++column)
            rows += select.GetText(column) + (column < 5 ? "," : ";");
    }
    // Row 2 carries the updated text. Every other value stays as inserted, and n repeats i in each
    // row.
    EXPECT_EQ(rows, "1,100,10,one,sixth,1;2,200,20,changed,sixth,2;3,300,30,three,sixth,3;");
}

TEST_F(CommandTest, UnknownNamesAreReported)
{
    Command insert(m_db);
    ASSERT_TRUE(insert.Create("insert into v(i) values (:i)"));
    EXPECT_FALSE(insert.Bind(1, ":missing"));
    ASSERT_EQ(m_db.reports.size(), 2u) << "once as a missing placeholder, once by the failing bind";
    EXPECT_EQ(m_db.reports[0].code, SQLITE_RANGE);
    // The message quotes the name exactly as it was passed, with its colon.
    EXPECT_EQ(m_db.reports[0].message, "Placeholder :missing not found");
    EXPECT_EQ(m_db.reports[0].sql, "insert into v(i) values (:i)");
    EXPECT_EQ(m_db.reports[1].code, SQLITE_RANGE);
    EXPECT_EQ(m_db.reports[1].sql, "insert into v(i) values (:i)");

    // Long names are cut at 100 bytes in the message.
    m_db.reports.clear();
    // A colon plus 150 x is 151 bytes, and the message keeps only the first 100.
    const std::string longName = ":" + std::string(150, 'x');
    EXPECT_FALSE(insert.BindNull(longName.c_str()));
    ASSERT_FALSE(m_db.reports.empty());
    EXPECT_EQ(m_db.reports[0].message, "Placeholder " + longName.substr(0, 100) + " not found");

    ASSERT_TRUE(m_db.ExecuteNonQuery("insert into v(i, s) values (4, 'four')"));
    m_db.reports.clear();
    Command select(m_db);
    ASSERT_TRUE(select.Create("select i, s from v"));
    ASSERT_TRUE(select.GetRow());
    // An unknown column name reads as 0, empty text or a null pointer, and is reported.
    EXPECT_EQ(select.GetInt("I"), 0) << "column names match case-sensitively";
    EXPECT_EQ(select.GetText("missing"), "");
    EXPECT_EQ(select.GetBlob("missing"), nullptr);
    // Three reports, one per unknown-name lookup. A column lookup reports once, where a failed
    // parameter bind reports twice.
    ASSERT_EQ(m_db.reports.size(), 3u);
    EXPECT_EQ(m_db.reports[0].code, SQLITE_RANGE);
    EXPECT_EQ(m_db.reports[0].message, "Column I not found");
    EXPECT_EQ(m_db.reports[1].message, "Column missing not found");
    EXPECT_EQ(m_db.reports[1].sql, "select i, s from v");
    EXPECT_EQ(select.GetText("s"), "four") << "the known names still resolve";
    EXPECT_EQ(select.GetInt(99), 0) << "an index out of range reads as 0";
}

TEST_F(CommandTest, StepFailuresCarryExtendedCodesWhenSwitchedOn)
{
    ASSERT_TRUE(m_db.ExecuteNonQuery("create table u(name text unique)"));
    Command insert(m_db);
    ASSERT_TRUE(insert.Create("insert into u values (?)"));
    struct Case
    {
        bool extended;
        int code;
    };
    // With extended codes off, the failure is the primary SQLITE_CONSTRAINT. With them on it is
    // SQLITE_CONSTRAINT_UNIQUE.
    for (const Case c : {Case{false, SQLITE_CONSTRAINT}, Case{true, SQLITE_CONSTRAINT_UNIQUE}})
    {
        // Emptying the table lets the first "same" insert succeed in both passes.
        ASSERT_TRUE(m_db.ExecuteNonQuery("delete from u"));
        // The setting takes effect for the statement that was prepared before the loop.
        ASSERT_TRUE(m_db.SetExtendedResultCodes(c.extended));
        m_db.reports.clear();
        ASSERT_TRUE(insert.Bind("same", 1));
        ASSERT_TRUE(insert.Execute());
        const std::int64_t firstId = m_db.GetLastInsertRowId();
        ASSERT_TRUE(insert.Bind("same", 1));
        EXPECT_FALSE(insert.Execute());
        ASSERT_EQ(m_db.reports.size(), 1u);
        EXPECT_EQ(m_db.reports[0].code, c.code);
        EXPECT_EQ(m_db.reports[0].message, "UNIQUE constraint failed: u.name");
        EXPECT_EQ(m_db.reports[0].sql, "insert into u values (?)");
        EXPECT_EQ(m_db.GetLastInsertRowId(), firstId) << "a failed insert leaves the last row id";
        // GetLastError keeps the same code that the hook received.
        EXPECT_EQ(m_db.GetLastError().code, c.code);

        // The command is reset after the failure and can run again.
        ASSERT_TRUE(insert.Bind("other", 1));
        EXPECT_TRUE(insert.Execute());
    }
}

TEST_F(CommandTest, PrepareFailureLeavesTheCommandEmpty)
{
    Command command(m_db);
    ASSERT_TRUE(command.Create("select 1"));
    // The failed Create leaves no statement behind, not even the earlier "select 1".
    EXPECT_FALSE(command.Create("selec 1 from"));
    EXPECT_FALSE(command.IsPrepared());
    ASSERT_EQ(m_db.reports.size(), 1u);
    EXPECT_EQ(m_db.reports[0].code, SQLITE_ERROR);
    EXPECT_EQ(m_db.reports[0].message, "near \"selec\": syntax error");
    EXPECT_EQ(m_db.reports[0].sql, "selec 1 from");

    // An empty command refuses to run instead of crashing.
    m_db.reports.clear();
    EXPECT_FALSE(command.Bind(1, 1));
    EXPECT_FALSE(command.Execute());
    EXPECT_FALSE(command.GetRow());
    EXPECT_EQ(command.GetInt(0), 0);
    // Bind, Execute and GetRow each report once, while GetInt on the empty command reads 0 without
    // a report.
    EXPECT_EQ(m_db.reports.size(), 3u);
    // With nothing prepared, Reset and Finalize have nothing to undo and succeed.
    EXPECT_TRUE(command.Reset());
    EXPECT_TRUE(command.Finalize());

    // A text with no statement in it prepares nothing, which is reported too.
    m_db.reports.clear();
    EXPECT_FALSE(command.Create("  -- only a comment"));
    EXPECT_EQ(m_db.reports.size(), 1u);
}

TEST_F(CommandTest, CreateTakesAByteLength)
{
    const char sql[] = "select 42 garbage that is not part of the statement";
    Command command(m_db);
    // The length 9 covers exactly "select 42", so the text after it is never parsed, and GetSql
    // returns only those bytes.
    ASSERT_TRUE(command.Create(sql, 9));
    EXPECT_EQ(command.GetSql(), "select 42");
    ASSERT_TRUE(command.GetRow());
    EXPECT_EQ(command.GetInt(0), 42);
}

TEST_F(CommandTest, CommandsOnAClosedConnectionAreMisuse)
{
    Connection closed;
    // A plain Connection keeps the misuse as its last error. The recording one also shows the
    // message passed to the hook.
    Command command(closed);
    EXPECT_FALSE(command.Create("select 1"));
    EXPECT_EQ(closed.GetLastError().code, SQLITE_MISUSE);
    RecordingConnection recording;
    Command other(recording);
    EXPECT_FALSE(other.Create("select 1"));
    ASSERT_EQ(recording.reports.size(), 1u);
    EXPECT_EQ(recording.reports[0].code, SQLITE_MISUSE);
    EXPECT_EQ(recording.reports[0].message, "Database connection not open.");
}

} // namespace
} // namespace data::sqlite::test
