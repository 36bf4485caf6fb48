/*
 * Checks that connection and command failures reach the Sqlite log channel with the expected
 * levels and texts. Before each test the fixture attaches a capturing sink to that channel at
 * debug level; afterwards it detaches and deletes it. Logged then searches the captured lines for
 * an exact level plus a substring. The second test turns error logging off and checks that
 * statement errors on an open connection no longer log an error code, while a call on a closed
 * connection still logs code 21.
 */
#include "SqliteTestSupport.h"

#include "libs/common/debug/LogChannels.h"
#include "libs/common/debug/LogLevel.h"
#include "libs/common/debug/LogSink.h"
#include "libs/data/sqlite/Command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace data::sqlite::test
{
namespace
{

// One captured line: its level and an owned copy of its text.
struct LoggedLine
{
    int level;
    std::string text;
};

class CaptureSink : public common::debug::LogSink
{
public:
    CaptureSink() : LogSink("capture") {}
    // Lines from any channel other than Sqlite are dropped; the site and the unnamed 32-bit
    // argument are ignored.
    void Log(const common::debug::LogSite&, const char* channelName, int level, std::uint32_t,
             std::string_view text) override
    {
        if (std::string_view(channelName) == "Sqlite")
            lines.push_back({level, std::string(text)});
    }
    std::vector<LoggedLine> lines;
};

class SqliteLoggingTest : public ::testing::Test
{
protected:
    // Debug level also lets the info lines through, such as the open and close messages that the
    // tests look for.
    void SetUp() override { common::debug::channels::Sqlite.AddSink(m_sink, common::debug::LevelDebug); }
    void TearDown() override
    {
        // The sink is detached before it is deleted, so the channel is never left holding a
        // pointer to a freed sink.
        common::debug::channels::Sqlite.RemoveSink(m_sink);
        delete m_sink;
    }

    // True if any captured line has exactly this level and contains the text anywhere, so an
    // expectation may give only part of a message.
    bool Logged(int level, const std::string& text) const
    {
        for (const LoggedLine& line : m_sink->lines)
        {
            if (line.level == level && line.text.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    TempFolder m_folder;
    CaptureSink* m_sink = new CaptureSink;
};

TEST_F(SqliteLoggingTest, FailuresAreLoggedWithTheirTexts)
{
    using common::debug::LevelError;
    using common::debug::LevelInfo;
    // A default-constructed connection is not open, so the statement fails and logs both an info
    // message and error code 21.
    Connection db;
    EXPECT_FALSE(db.ExecuteNonQuery("select 1"));
    EXPECT_TRUE(Logged(LevelInfo, "Database connection not openned."));
    EXPECT_TRUE(Logged(LevelError, "errorCode = 21"));

    const std::string path = m_folder.File("log.sqlite");
    ASSERT_TRUE(db.Open(true, path));
    EXPECT_TRUE(Logged(LevelInfo, "Database successfully opened " + path + "."));

    EXPECT_FALSE(db.ExecuteNonQuery("insert into missing values (1)"));
    // The info line carries the SQLite message, the code in parentheses and the statement text.
    EXPECT_TRUE(Logged(LevelInfo, "sqlite3_exec error: no such table: missing (1) executing insert into missing values (1)"));
    EXPECT_TRUE(Logged(LevelError, "errorCode = 1"));

    ASSERT_TRUE(db.ExecuteNonQuery("create table t(a)"));
    Command command(db);
    ASSERT_TRUE(command.Create("insert into t values (:a)"));
    // The unknown placeholder is logged twice: once for the failed lookup, then as a 64-bit bind
    // to column 0, which SQLite rejects as out of range with code 25.
    EXPECT_FALSE(command.Bind(1, ":b"));
    EXPECT_TRUE(Logged(LevelError, "Placeholder :b not found in insert into t values (:a)"));
    EXPECT_TRUE(Logged(LevelError, "Bind int 64 failed for column 0: column index out of range, code: 25"));
    // The statement is finalized before Close, so the connection has no open statement when it is
    // closed.
    command.Finalize();

    ASSERT_TRUE(db.Close());
    EXPECT_TRUE(Logged(LevelInfo, "Database closed."));
}

TEST_F(SqliteLoggingTest, WithoutLogErrorsTheHookStillLogsMisuse)
{
    Connection db;
    // With error logging off, the failed statement on the open connection leaves no errorCode line
    // at error level.
    db.SetLogErrors(false);
    ASSERT_TRUE(db.Open(true, m_folder.File("quiet.sqlite")));
    EXPECT_FALSE(db.ExecuteNonQuery("not sql"));
    EXPECT_FALSE(Logged(common::debug::LevelError, "errorCode"));
    ASSERT_TRUE(db.Close());
    // After Close the connection is no longer open, and code 21 is still logged despite
    // SetLogErrors(false).
    EXPECT_FALSE(db.ExecuteNonQuery("select 1"));
    EXPECT_TRUE(Logged(common::debug::LevelError, "errorCode = 21"));
}

} // namespace
} // namespace data::sqlite::test
