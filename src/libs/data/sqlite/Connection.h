#pragma once

#include "libs/common/string/BasicStringRef.h"

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace data::sqlite
{

class CollationLocale;
class RowValues;

// The code and message of the last failure on a connection.
struct LastError
{
    int code = 0;
    std::string message;
};

// An open SQLite database. Every failure is logged on the channel "Sqlite" and then handed to the
// virtual error hook OnError, whose answer becomes the failing operation's result; a derived database
// overrides the hook to report in its own way. A connection and its commands are used by one thread
// at a time; the connection must outlive every Command made for it.
class Connection
{
public:
    Connection();
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the file read-write, creating it when create is set. An open connection is closed first.
    bool Open(bool create, common::string::BasicStringRef path);
    // Rolls back an open transaction, then closes. Fails, keeping the handle, while statements are
    // still prepared.
    bool Close();
    bool IsOpen() const noexcept { return m_handle != nullptr; }

    // Runs SQL that yields no rows: one statement or several separated by ';'.
    bool ExecuteNonQuery(const char* sql);
    bool Commit();
    // Rolls back the open transaction; false, running nothing, when none is open.
    bool Rollback();
    bool InTransaction() const;

    // Runs "SELECT <columns> FROM <source>" (the source may go on with WHERE or ORDER BY) and hands
    // each row to visit as SQLite produces it. The values are read inside SQLite's step rather than
    // through a call into the connection per column, which makes reading a whole table about twice
    // as fast. True once every row was visited; a failure is reported like any other. visit must not
    // call VisitRows on this connection.
    using RowVisitor = std::function<void(const RowValues&)>;
    bool VisitRows(std::string_view columns, std::string_view source, const RowVisitor& visit);

    // True when the schema (such as "main") holds a table of that name.
    bool TableExists(const char* table, const char* schema = "main");

    // Registers the collation "WCSCOLL" for UTF-16 text, ordered by the given locale (code-unit order
    // when it is null). The locale must outlive the connection's handle.
    bool CreateCollation(const CollationLocale* locale);

    // Switches SQLite's extended result codes on or off for this connection.
    bool SetExtendedResultCodes(bool on);
    // The row id of the last successful INSERT on this connection, 0 when none.
    std::int64_t GetLastInsertRowId() const;
    LastError GetLastError() const;

    sqlite3* GetHandle() const noexcept { return m_handle; }
    void SetLogErrors(bool logErrors) noexcept { m_logErrors = logErrors; }
    bool GetLogErrors() const noexcept { return m_logErrors; }

    // The error hook: every failure of the connection or of its commands ends here, after its own
    // log line. The default logs the four values at Error (when log errors is set, or always for
    // SQLITE_MISUSE) and answers false. sql is empty when no statement was involved.
    virtual bool OnError(int errorCode, sqlite3* db, const std::string& message, const std::string& sql);

    // The handle's error message, or "Database not open" without a handle, "Unknown error" when SQLite
    // gives no text.
    static std::string MessageOf(sqlite3* handle);

private:
    // The SQL function through which VisitRows reads its rows.
    static void VisitRow(sqlite3_context* context, int count, sqlite3_value** values);

    bool m_logErrors = true;
    sqlite3* m_handle = nullptr;
    bool m_visitRowRegistered = false; // on the current handle
    const RowVisitor* m_visitor = nullptr; // while VisitRows runs
};

} // namespace data::sqlite
