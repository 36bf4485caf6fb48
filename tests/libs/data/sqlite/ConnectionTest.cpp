/*
 * Tests Connection's file handling, failure reporting, transactions and row visiting, with a
 * RecordingConnection on a file in a temporary folder. CountRowsFromOutside opens a second
 * Connection on the same file, so a count of zero shows that rows written in a transaction were
 * rolled back. Failures reach the connection's hook with code, message, SQL and whether a handle
 * existed, and the hook's answer becomes the failing call's result. VisitRows is checked through
 * RowValues for value conversions and row order. It is also checked for errors from SQL and from a
 * throwing visitor, and for the limits on its visit_row function.
 */
#include "SqliteTestSupport.h"

#include "libs/data/sqlite/Command.h"
#include "libs/data/sqlite/RowValues.h"
#include "libs/data/sqlite/Transaction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace data::sqlite::test
{
namespace
{

class ConnectionTest : public ::testing::Test
{
protected:
    // The number of rows of table t as another connection to the same file sees them.
    int CountRowsFromOutside()
    {
        // A separate connection opened without the create flag, so it fails on a missing file
        // instead of making one.
        Connection other;
        EXPECT_TRUE(other.Open(false, m_path));
        Command count(other);
        EXPECT_TRUE(count.Create("select count(*) from t"));
        EXPECT_TRUE(count.GetRow());
        const int rows = count.GetInt(0);
        count.Finalize();
        return rows;
    }

    TempFolder m_folder;
    // m_folder is declared first, so it is built before this path is taken from it.
    std::string m_path = m_folder.File("db.sqlite");
    // Declared last, so it is destroyed before the folder that holds its file.
    RecordingConnection m_db;
};

TEST_F(ConnectionTest, OpenCreatesOnlyWhenAsked)
{
    // Without the create flag no file is made, and the hook gets SQLITE_CANTOPEN with empty SQL.
    EXPECT_FALSE(m_db.Open(false, m_path));
    EXPECT_FALSE(m_db.IsOpen());
    ASSERT_EQ(m_db.reports.size(), 1u);
    EXPECT_EQ(m_db.reports[0].code, SQLITE_CANTOPEN);
    EXPECT_TRUE(m_db.reports[0].sql.empty());
    EXPECT_FALSE(std::filesystem::exists(m_path));

    ASSERT_TRUE(m_db.Open(true, m_path));
    EXPECT_TRUE(m_db.IsOpen());
    ASSERT_TRUE(m_db.ExecuteNonQuery("create table t(a integer); insert into t values (1); insert into t values (2)"));
    EXPECT_TRUE(m_db.Close());
    EXPECT_FALSE(m_db.IsOpen());
    EXPECT_TRUE(m_db.Close()) << "closing a closed connection succeeds";

    ASSERT_TRUE(m_db.Open(false, m_path)) << "an existing file opens without the create flag";
    EXPECT_TRUE(m_db.TableExists("t"));
}

TEST_F(ConnectionTest, OpenOnAnOpenConnectionSwitchesFiles)
{
    const std::string second = m_folder.File("second.sqlite");
    ASSERT_TRUE(m_db.Open(true, m_path));
    ASSERT_TRUE(m_db.ExecuteNonQuery("create table first_only(a)"));
    // Opening again moves the connection to the second file, so the first file's table is no
    // longer visible.
    ASSERT_TRUE(m_db.Open(true, second));
    EXPECT_FALSE(m_db.TableExists("first_only"));
    EXPECT_TRUE(std::filesystem::exists(second));
}

TEST_F(ConnectionTest, FailuresReachTheHookWithTheirSqlAndMessage)
{
    // Without a handle every call is a misuse.
    EXPECT_FALSE(m_db.ExecuteNonQuery("select 1"));
    ASSERT_EQ(m_db.reports.size(), 1u);
    EXPECT_EQ(m_db.reports[0].code, SQLITE_MISUSE);
    // No database has been opened, so the report has no handle.
    EXPECT_FALSE(m_db.reports[0].hasHandle);
    EXPECT_EQ(m_db.reports[0].message, "Database connection not open.");
    EXPECT_EQ(m_db.reports[0].sql, "select 1");

    ASSERT_TRUE(m_db.Open(true, m_path));
    m_db.reports.clear();
    EXPECT_FALSE(m_db.ExecuteNonQuery("insert into missing values (1)"));
    ASSERT_EQ(m_db.reports.size(), 1u);
    EXPECT_EQ(m_db.reports[0].code, SQLITE_ERROR);
    EXPECT_TRUE(m_db.reports[0].hasHandle);
    EXPECT_EQ(m_db.reports[0].message, "no such table: missing");
    EXPECT_EQ(m_db.reports[0].sql, "insert into missing values (1)");
    // GetLastError holds the same code and message that the hook received.
    EXPECT_EQ(m_db.GetLastError().code, SQLITE_ERROR);
    EXPECT_EQ(m_db.GetLastError().message, "no such table: missing");

    // The connection stays usable after a failure.
    EXPECT_TRUE(m_db.ExecuteNonQuery("create table t(a)"));
}

TEST_F(ConnectionTest, TheHookAnswerIsTheResult)
{
    ASSERT_TRUE(m_db.Open(true, m_path));
    // With answer set to true, the hook turns each failure into success even though nothing ran.
    m_db.answer = true;
    EXPECT_TRUE(m_db.ExecuteNonQuery("this is not sql"));
    Command command(m_db);
    EXPECT_TRUE(command.Create("neither is this"));
    // Create returned the hook's answer while the statement still failed to prepare.
    EXPECT_FALSE(command.IsPrepared());
    EXPECT_EQ(m_db.reports.size(), 2u);
}

TEST_F(ConnectionTest, TheDefaultHookAnswersFalseEvenWithoutLogging)
{
    Connection plain;
    plain.SetLogErrors(false);
    EXPECT_FALSE(plain.ExecuteNonQuery("select 1"));
    EXPECT_EQ(plain.GetLastError().code, SQLITE_MISUSE);
    // The stored message differs from the one a recording hook receives for the same misuse.
    EXPECT_EQ(plain.GetLastError().message, "Database not open");
}

TEST_F(ConnectionTest, RollbackOnlyActsInsideATransaction)
{
    ASSERT_TRUE(m_db.Open(true, m_path));
    EXPECT_FALSE(m_db.Rollback());
    EXPECT_TRUE(m_db.reports.empty()) << "nothing ran, nothing failed";

    ASSERT_TRUE(m_db.ExecuteNonQuery("create table t(a)"));
    // The begin inside ExecuteNonQuery leaves the transaction open after the call returns.
    ASSERT_TRUE(m_db.ExecuteNonQuery("begin transaction; insert into t values (1)"));
    EXPECT_TRUE(m_db.InTransaction());
    EXPECT_TRUE(m_db.Rollback());
    EXPECT_FALSE(m_db.InTransaction());
    // Another connection sees no row, so the insert was undone.
    EXPECT_EQ(CountRowsFromOutside(), 0);
}

TEST_F(ConnectionTest, CloseRollsBackAnOpenTransaction)
{
    ASSERT_TRUE(m_db.Open(true, m_path));
    ASSERT_TRUE(m_db.ExecuteNonQuery("create table t(a)"));
    ASSERT_TRUE(m_db.ExecuteNonQuery("begin immediate transaction; insert into t values (1)"));
    // Close ends the open transaction, and another connection sees no inserted row.
    EXPECT_TRUE(m_db.Close());
    EXPECT_EQ(CountRowsFromOutside(), 0);
}

TEST_F(ConnectionTest, CloseFailsWhileAStatementIsPrepared)
{
    ASSERT_TRUE(m_db.Open(true, m_path));
    Command command(m_db);
    ASSERT_TRUE(command.Create("select 1"));
    // The prepared statement keeps Close from succeeding, and the connection stays open.
    EXPECT_FALSE(m_db.Close());
    EXPECT_TRUE(m_db.IsOpen());
    EXPECT_TRUE(m_db.ExecuteNonQuery("create table t(a)")) << "the handle stays usable";
    EXPECT_TRUE(command.Finalize());
    EXPECT_TRUE(m_db.Close());
}

TEST_F(ConnectionTest, TableExistsLooksInTheNamedSchema)
{
    ASSERT_TRUE(m_db.Open(true, m_path));
    ASSERT_TRUE(m_db.ExecuteNonQuery("create table app_info(a); create table \"it's\"(a); create view v as select 1"));
    struct Case
    {
        const char* table;
        const char* schema;
        bool exists;
    };
    // Names match exactly: case matters, a view is no table, and temp is another schema. Names
    // with quotes, including one shaped like an always-true condition, match only a table of that
    // exact name.
    const Case cases[] = {
        {"app_info", "main", true},  {"APP_INFO", "main", false}, {"missing", "main", false},
        {"it's", "main", true},      {"v", "main", false},        {"app_info", "temp", false},
        {"' or '1'='1", "main", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_db.TableExists(c.table, c.schema), c.exists) << c.table << " in " << c.schema;
    EXPECT_TRUE(m_db.reports.empty());

    EXPECT_FALSE(m_db.TableExists("app_info", "nosuchschema"));
    ASSERT_EQ(m_db.reports.size(), 1u);
    // The schema name becomes part of the query, so an unknown schema is reported as a missing
    // nosuchschema.sqlite_master.
    EXPECT_EQ(m_db.reports[0].message, "no such table: nosuchschema.sqlite_master");
}

TEST_F(ConnectionTest, VisitRowsHandsEveryRowInTheQuerysOrder)
{
    ASSERT_TRUE(m_db.Open(true, m_path));
    ASSERT_TRUE(m_db.ExecuteNonQuery("create table t(id integer primary key, n, s, b); "
                                     "insert into t values (3, 7, 'three', x'00ff'); "
                                     "insert into t values (1, NULL, '', NULL); "
                                     "insert into t values (2, 5000000000, 12, 'x')"));
    std::vector<std::string> rows;
    // Each row becomes its column count plus, for five indexes, either null or the 64-bit, 32-bit
    // and text readings. Indexes past Count read as null.
    const auto visit = [&rows](const RowValues& row)
    {
        std::string text = std::to_string(row.Count());
        for (int column = 0; column < 5; ++column)
        {
            text += row.IsNull(column) ? "|null" : "|" + std::to_string(row.GetInt64(column)) + ":" +
                                                     std::to_string(row.GetInt(column)) + ":" +
                                                     std::string(row.GetText(column));
        }
        rows.push_back(text);
    };
    // The column list and the rest of the query, WHERE and ORDER BY included, are joined into
    // "SELECT visit_row(columns) FROM rest", as a failing case below shows.
    ASSERT_TRUE(m_db.VisitRows("id, n, s, b", "t WHERE id > 0 ORDER BY id", visit));
    const std::string bytes("\0\xff", 2);
    // 5000000000 does not fit in 32 bits, and GetInt gives 705032704, which is 5000000000 −
    // 4294967296. Text "12" converts to 12 and other text to 0. The blob comes back as text with
    // its zero byte kept.
    EXPECT_EQ(rows, (std::vector<std::string>{"4|1:1:1|null|0:0:|null|null",
                                              "4|2:2:2|5000000000:705032704:5000000000|12:12:12|0:0:x|null",
                                              "4|3:3:3|7:7:7|0:0:three|0:0:" + bytes + "|null"}));
    EXPECT_TRUE(m_db.reports.empty());

    // The same rows after the connection moved to another file and back.
    ASSERT_TRUE(m_db.Open(true, m_folder.File("other.sqlite")));
    ASSERT_TRUE(m_db.Open(false, m_path));
    rows.clear();
    ASSERT_TRUE(m_db.VisitRows("id", "t ORDER BY id DESC", visit));
    // With one column selected, indexes 1 to 4 read as null.
    EXPECT_EQ(rows, (std::vector<std::string>{"1|3:3:3|null|null|null|null", "1|2:2:2|null|null|null|null",
                                              "1|1:1:1|null|null|null|null"}));
}

TEST_F(ConnectionTest, VisitRowsFailuresAreReported)
{
    const auto ignore = [](const RowValues&) {};
    EXPECT_FALSE(m_db.VisitRows("a", "t", ignore)) << "no connection";
    ASSERT_EQ(m_db.reports.size(), 1u);
    EXPECT_EQ(m_db.reports[0].code, SQLITE_MISUSE);

    ASSERT_TRUE(m_db.Open(true, m_path));
    ASSERT_TRUE(m_db.ExecuteNonQuery("create table t(a); insert into t values (1); insert into t values (2)"));
    m_db.reports.clear();
    EXPECT_FALSE(m_db.VisitRows("missing", "t", ignore));
    ASSERT_EQ(m_db.reports.size(), 1u);
    EXPECT_EQ(m_db.reports[0].message, "no such column: missing");
    EXPECT_EQ(m_db.reports[0].sql, "SELECT visit_row(missing) FROM t");

    // A visitor that throws stops the query with its message.
    int visited = 0;
    m_db.reports.clear();
    // The throw ends the query at the first row, and its what() text becomes the reported message.
    EXPECT_FALSE(m_db.VisitRows("a", "t", [&visited](const RowValues&) {
        ++visited;
        throw std::runtime_error("no room for the row");
    }));
    EXPECT_EQ(visited, 1);
    ASSERT_EQ(m_db.reports.size(), 1u);
    EXPECT_EQ(m_db.reports[0].message, "no room for the row");

    // The function serves VisitRows only: neither other statements nor the schema may call it.
    m_db.reports.clear();
    // Plain SQL that calls visit_row is refused with the connection's own message.
    EXPECT_FALSE(m_db.ExecuteNonQuery("select visit_row(a) from t"));
    ASSERT_TRUE(m_db.ExecuteNonQuery("create view v as select visit_row(a) from t"));
    // Through the view the call comes from the schema, which SQLite itself rejects, as the second
    // message shows.
    EXPECT_FALSE(m_db.VisitRows("*", "v", ignore));
    ASSERT_EQ(m_db.reports.size(), 2u);
    EXPECT_EQ(m_db.reports[0].message, "visit_row is only for VisitRows");
    EXPECT_EQ(m_db.reports[1].message, "unsafe use of visit_row()");
}

TEST_F(ConnectionTest, TransactionRollsBackUnlessCommitted)
{
    ASSERT_TRUE(m_db.Open(true, m_path));
    ASSERT_TRUE(m_db.ExecuteNonQuery("create table t(a)"));
    {
        // The default mode begins immediately, and leaving the scope without Commit rolls the
        // insert back.
        Transaction transaction(m_db);
        ASSERT_TRUE(transaction.IsActive());
        ASSERT_TRUE(m_db.ExecuteNonQuery("insert into t values (1)"));
    }
    EXPECT_FALSE(m_db.InTransaction());
    EXPECT_EQ(CountRowsFromOutside(), 0);

    for (const Transaction::Mode mode : {Transaction::Mode::Immediate, Transaction::Mode::Deferred})
    {
        Transaction transaction(m_db, mode);
        ASSERT_TRUE(m_db.ExecuteNonQuery("insert into t values (2)"));
        EXPECT_TRUE(transaction.Commit());
        EXPECT_FALSE(transaction.IsActive());
        EXPECT_FALSE(transaction.Commit()) << "a second commit has nothing to end";
        EXPECT_FALSE(transaction.Rollback());
    }
    // One committed row from each mode.
    EXPECT_EQ(CountRowsFromOutside(), 2);
    EXPECT_TRUE(m_db.reports.empty());
}

TEST_F(ConnectionTest, ImmediateTransactionHoldsTheWriteLock)
{
    ASSERT_TRUE(m_db.Open(true, m_path));
    ASSERT_TRUE(m_db.ExecuteNonQuery("create table t(a)"));
    RecordingConnection other;
    ASSERT_TRUE(other.Open(false, m_path));

    // mine holds the write lock until it commits, so other cannot begin an immediate transaction.
    Transaction mine(m_db);
    ASSERT_TRUE(mine.IsActive());
    {
        Transaction blocked(other);
        // blocked never began, so its Commit has nothing to end, and the only report is the busy
        // begin.
        EXPECT_FALSE(blocked.IsActive());
        EXPECT_FALSE(blocked.Commit());
        ASSERT_EQ(other.reports.size(), 1u);
        EXPECT_EQ(other.reports[0].code, SQLITE_BUSY);
        EXPECT_EQ(other.reports[0].sql, "begin immediate transaction");
    }
    {
        // A deferred transaction begins without a lock and meets the writer at its first write.
        Transaction deferred(other, Transaction::Mode::Deferred);
        EXPECT_TRUE(deferred.IsActive());
        // The deferred transaction began without a lock, and its first write meets mine's lock and
        // fails busy.
        EXPECT_FALSE(other.ExecuteNonQuery("insert into t values (1)"));
        EXPECT_EQ(other.reports.back().code, SQLITE_BUSY);
    }
    // Both scoped transactions ended, leaving other outside any transaction.
    EXPECT_FALSE(other.InTransaction());
    // Nothing from other got in the way, so mine still commits.
    EXPECT_TRUE(mine.Commit());
}

} // namespace
} // namespace data::sqlite::test
