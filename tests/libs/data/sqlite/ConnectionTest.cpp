#include "SqliteTestSupport.h"

#include "libs/data/sqlite/Command.h"
#include "libs/data/sqlite/Transaction.h"

#include <gtest/gtest.h>

#include <filesystem>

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
    std::string m_path = m_folder.File("db.sqlite");
    RecordingConnection m_db;
};

TEST_F(ConnectionTest, OpenCreatesOnlyWhenAsked)
{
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
    EXPECT_EQ(m_db.GetLastError().code, SQLITE_ERROR);
    EXPECT_EQ(m_db.GetLastError().message, "no such table: missing");

    // The connection stays usable after a failure.
    EXPECT_TRUE(m_db.ExecuteNonQuery("create table t(a)"));
}

TEST_F(ConnectionTest, TheHookAnswerIsTheResult)
{
    ASSERT_TRUE(m_db.Open(true, m_path));
    m_db.answer = true;
    EXPECT_TRUE(m_db.ExecuteNonQuery("this is not sql"));
    Command command(m_db);
    EXPECT_TRUE(command.Create("neither is this"));
    EXPECT_FALSE(command.IsPrepared());
    EXPECT_EQ(m_db.reports.size(), 2u);
}

TEST_F(ConnectionTest, TheDefaultHookAnswersFalseEvenWithoutLogging)
{
    Connection plain;
    plain.SetLogErrors(false);
    EXPECT_FALSE(plain.ExecuteNonQuery("select 1"));
    EXPECT_EQ(plain.GetLastError().code, SQLITE_MISUSE);
    EXPECT_EQ(plain.GetLastError().message, "Database not open");
}

TEST_F(ConnectionTest, RollbackOnlyActsInsideATransaction)
{
    ASSERT_TRUE(m_db.Open(true, m_path));
    EXPECT_FALSE(m_db.Rollback());
    EXPECT_TRUE(m_db.reports.empty()) << "nothing ran, nothing failed";

    ASSERT_TRUE(m_db.ExecuteNonQuery("create table t(a)"));
    ASSERT_TRUE(m_db.ExecuteNonQuery("begin transaction; insert into t values (1)"));
    EXPECT_TRUE(m_db.InTransaction());
    EXPECT_TRUE(m_db.Rollback());
    EXPECT_FALSE(m_db.InTransaction());
    EXPECT_EQ(CountRowsFromOutside(), 0);
}

TEST_F(ConnectionTest, CloseRollsBackAnOpenTransaction)
{
    ASSERT_TRUE(m_db.Open(true, m_path));
    ASSERT_TRUE(m_db.ExecuteNonQuery("create table t(a)"));
    ASSERT_TRUE(m_db.ExecuteNonQuery("begin immediate transaction; insert into t values (1)"));
    EXPECT_TRUE(m_db.Close());
    EXPECT_EQ(CountRowsFromOutside(), 0);
}

TEST_F(ConnectionTest, CloseFailsWhileAStatementIsPrepared)
{
    ASSERT_TRUE(m_db.Open(true, m_path));
    Command command(m_db);
    ASSERT_TRUE(command.Create("select 1"));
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
    EXPECT_EQ(m_db.reports[0].message, "no such table: nosuchschema.sqlite_master");
}

TEST_F(ConnectionTest, TransactionRollsBackUnlessCommitted)
{
    ASSERT_TRUE(m_db.Open(true, m_path));
    ASSERT_TRUE(m_db.ExecuteNonQuery("create table t(a)"));
    {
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
    EXPECT_EQ(CountRowsFromOutside(), 2);
    EXPECT_TRUE(m_db.reports.empty());
}

TEST_F(ConnectionTest, ImmediateTransactionHoldsTheWriteLock)
{
    ASSERT_TRUE(m_db.Open(true, m_path));
    ASSERT_TRUE(m_db.ExecuteNonQuery("create table t(a)"));
    RecordingConnection other;
    ASSERT_TRUE(other.Open(false, m_path));

    Transaction mine(m_db);
    ASSERT_TRUE(mine.IsActive());
    {
        Transaction blocked(other);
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
        EXPECT_FALSE(other.ExecuteNonQuery("insert into t values (1)"));
        EXPECT_EQ(other.reports.back().code, SQLITE_BUSY);
    }
    EXPECT_FALSE(other.InTransaction());
    EXPECT_TRUE(mine.Commit());
}

} // namespace
} // namespace data::sqlite::test
