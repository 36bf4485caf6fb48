/*
 * Owns one SQLite database handle and runs SQL on it. Open and Close manage the handle,
 * ExecuteNonQuery and the transaction calls run plain text, TableExists and VisitRows prepare and
 * step their own statements, and CreateCollation and VisitRows register callbacks on the handle.
 * Each failure is logged and then given to the virtual OnError, whose answer is returned.
 * visit_row is registered at most once per handle, tracked by a flag that Open and Close reset;
 * m_visitor is set only while VisitRows steps.
 */
#include "libs/data/sqlite/Connection.h"

#include "libs/common/debug/Log.h"
#include "libs/data/sqlite/CollationLocale.h"
#include "libs/data/sqlite/RowValues.h"

#include <boost/format.hpp>

#include <exception>
#include <memory>
#include <new>

namespace data::sqlite
{

namespace
{

// The collation name that SQL text uses in COLLATE clauses.
constexpr const char* kCollationName = "WCSCOLL";
// The SQL function name that VisitRows wraps around its column list.
constexpr const char* kVisitRowFunction = "visit_row";

// SQLite's collation callback: the context is the CollationLocale (or null), the texts are UTF-16 in
// native byte order and aligned, given with their byte lengths and no terminator.
int CompareWcsColl(void* context, int aBytes, const void* a, int bBytes, const void* b)
{
    const auto* textA = static_cast<const char16_t*>(a);
    const auto* textB = static_cast<const char16_t*>(b);
    // Byte counts become UTF-16 unit counts: 6 bytes give 3 units, and a count of 0 or less gives
    // an empty text.
    const std::size_t aLength = aBytes > 0 ? static_cast<std::size_t>(aBytes) / 2 : 0;
    const std::size_t bLength = bBytes > 0 ? static_cast<std::size_t>(bBytes) / 2 : 0;
    const auto* locale = static_cast<const CollationLocale*>(context);
    // Without a locale the comparison falls back to raw code-unit order.
    if (!locale)
        return CompareCodeUnits(textA, aLength, textB, bLength);
    return locale->Compare(textA, aLength, textB, bLength);
}

// Deleter for text SQLite allocated (sqlite3_exec messages, sqlite3_mprintf results), which must
// be released with sqlite3_free.
struct SqliteFree
{
    void operator()(char* text) const { sqlite3_free(text); }
};

// Deleter that finalizes VisitRows' statement on every return path.
struct StatementFinalize
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

} // namespace

Connection::Connection() = default;

Connection::~Connection()
{
    // Close fails only while statements are still prepared, and in that case m_handle is still
    // set.
    if (!Close() && m_handle)
    {
        // Statements are still prepared: let SQLite free the handle once the last one is finalized
        // rather than leaking it.
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
    }
}

std::string Connection::MessageOf(sqlite3* handle)
{
    if (!handle)
        return "Database not open";
    const char* message = sqlite3_errmsg(handle);
    return message ? message : "Unknown error";
}

bool Connection::Open(bool create, common::string::BasicStringRef path)
{
    if (m_handle)
    {
        LOG_INFO(common::debug::channels::Sqlite, "Database is already opened. Closing previous connection.");
        Close();
    }
    // The path is copied into a std::string for the NUL terminator that sqlite3_open_v2 needs.
    const std::string pathText(path.view());
    // Without create, a missing file fails to open instead of being made.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(pathText.c_str(), &handle, flags, nullptr);
    if (rc != SQLITE_OK)
    {
        const std::string message = MessageOf(handle);
        LOG_INFO(common::debug::channels::Sqlite, "sqlite3_open_v2 failed. Message: %s") % message;
        // The hook runs before the handle is closed, while the handle still holds the failure's
        // message.
        const bool answer = OnError(rc, handle, message, std::string());
        // SQLite hands out a handle even when the open fails; it holds nothing usable.
        sqlite3_close(handle);
        return answer;
    }
    m_handle = handle;
    // Functions belong to a handle, so the new handle still needs visit_row registered.
    m_visitRowRegistered = false;
    LOG_INFO(common::debug::channels::Sqlite, "Database successfully opened %s.") % pathText;
    return true;
}

bool Connection::Close()
{
    // An open transaction is rolled back first; the result is ignored, and with no transaction
    // nothing runs.
    Rollback();
    if (!m_handle)
        return true;
    // sqlite3_close refuses while any statement is unfinalized, and the handle is then kept open.
    if (sqlite3_close(m_handle) != SQLITE_OK)
        return false;
    m_handle = nullptr;
    m_visitRowRegistered = false;
    LOG_INFO(common::debug::channels::Sqlite, "Database closed.");
    return true;
}

bool Connection::ExecuteNonQuery(const char* sql)
{
    const std::string sqlText = sql ? sql : "";
    if (!m_handle)
    {
        LOG_INFO(common::debug::channels::Sqlite, "Database connection not openned.");
        return OnError(SQLITE_MISUSE, nullptr, "Database connection not open.", sqlText);
    }
    char* rawMessage = nullptr;
    // sqlite3_exec runs the statements in order and stops at the first failure; the ones before it
    // stay applied.
    const int rc = sqlite3_exec(m_handle, sqlText.c_str(), nullptr, nullptr, &rawMessage);
    // Owned at once, so the message is freed with sqlite3_free on every path.
    const std::unique_ptr<char, SqliteFree> message(rawMessage);
    if (rc == SQLITE_OK)
        return true;
    if (message)
    {
        LOG_INFO(common::debug::channels::Sqlite, "sqlite3_exec error: %s (%d) executing %s") % message.get() % rc %
            sqlText;
    }
    else
    {
        LOG_INFO(common::debug::channels::Sqlite, "sqlite3_exec returned %d while executing %s") % rc % sqlText;
    }
    // sqlite3_exec's own message is preferred; without one, the handle's last message is used.
    return OnError(rc, m_handle, message ? std::string(message.get()) : MessageOf(m_handle), sqlText);
}

bool Connection::Commit()
{
    // With no transaction open, SQLite rejects the commit, which is reported like any other
    // failure.
    return ExecuteNonQuery("commit");
}

bool Connection::InTransaction() const
{
    // Autocommit is off exactly while a BEGIN is open.
    return m_handle && sqlite3_get_autocommit(m_handle) == 0;
}

bool Connection::Rollback()
{
    if (!InTransaction())
        return false;
    return ExecuteNonQuery("rollback");
}

void Connection::VisitRow(sqlite3_context* context, int count, sqlite3_value** values)
{
    // The user data is the connection registered in VisitRows.
    auto* self = static_cast<Connection*>(sqlite3_user_data(context));
    // m_visitor is null outside VisitRows, so a visit_row call from any other statement fails with
    // this error instead of calling a visitor.
    if (!self->m_visitor)
    {
        sqlite3_result_error(context, "visit_row is only for VisitRows", -1);
        return;
    }
    try
    {
        (*self->m_visitor)(RowValues(count, values));
        // The function's value is NULL: the result column is never read, only the visit matters.
        sqlite3_result_null(context);
    }
    catch (const std::bad_alloc&)
    {
        sqlite3_result_error_nomem(context);
    }
    catch (const std::exception& failure)
    {
        // An error result makes the current sqlite3_step fail, so VisitRows stops and reports the
        // exception's text.
        sqlite3_result_error(context, failure.what(), -1);
    }
    catch (...)
    {
        // Nothing may unwind through SQLite's frames.
        sqlite3_result_error(context, "the row visitor failed", -1);
    }
}

bool Connection::VisitRows(std::string_view columns, std::string_view source, const RowVisitor& visit)
{
    // columns and source are inserted as given. Example: columns "id, name" and source "items
    // WHERE id > 5" give "SELECT visit_row(id, name) FROM items WHERE id > 5", which calls the
    // visitor once per matching row.
    const std::string sql = "SELECT " + std::string(kVisitRowFunction) + "(" + std::string(columns) + ") FROM " +
                            std::string(source);
    if (!m_handle)
    {
        LOG_INFO(common::debug::channels::Sqlite, "Database connection not openned.");
        return OnError(SQLITE_MISUSE, nullptr, "Database connection not open.", sql);
    }
    if (!m_visitRowRegistered)
    {
        // Registered once per handle and never replaced, which would expire every prepared statement.
        // Only statements run directly may call it, never the schema's triggers or views.
        const int rc = sqlite3_create_function_v2(m_handle, kVisitRowFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                                  this, &Connection::VisitRow, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
        {
            const std::string message = MessageOf(m_handle);
            LOG_INFO(common::debug::channels::Sqlite, "sqlite3_create_function_v2 returned %d while creating '%s'") %
                rc % kVisitRowFunction;
            return OnError(rc, m_handle, message, sql);
        }
        m_visitRowRegistered = true;
    }
    sqlite3_stmt* prepared = nullptr;
    int rc = sqlite3_prepare_v2(m_handle, sql.c_str(), static_cast<int>(sql.size()), &prepared, nullptr);
    // Ownership is taken at once so the statement is finalized on every return below; after a
    // failed prepare it is null and nothing is finalized.
    const std::unique_ptr<sqlite3_stmt, StatementFinalize> statement(prepared);
    if (rc != SQLITE_OK)
    {
        const std::string message = MessageOf(m_handle);
        LOG_INFO(common::debug::channels::Sqlite, "Prepare statement failed: %s (%d) statement: %s") % message % rc %
            sql;
        return OnError(rc, m_handle, message, sql);
    }
    // The visitor is set only once the statement is prepared and is cleared right after stepping,
    // so it never outlives this call.
    m_visitor = &visit;
    do
        rc = sqlite3_step(statement.get());
    while (rc == SQLITE_ROW);
    m_visitor = nullptr;
    if (rc == SQLITE_DONE)
        return true;
    const std::string message = MessageOf(m_handle);
    LOG_INFO(common::debug::channels::Sqlite, "Step failed: %s, code: %d. Expecting SQLITE_ROW or SQLITE_DONE.") %
        message % rc;
    return OnError(rc, m_handle, message, sql);
}

bool Connection::TableExists(const char* table, const char* schema)
{
    if (!m_handle)
    {
        LOG_INFO(common::debug::channels::Sqlite, "Database connection not openned.");
        OnError(SQLITE_MISUSE, nullptr, "Database connection not open.", std::string());
        return false;
    }
    // Quoted as an identifier and as a literal, so names with quotes neither break nor change the query.
    const std::unique_ptr<char, SqliteFree> sql(
        sqlite3_mprintf("select name from \"%w\".sqlite_master where type = 'table' and name = '%q'",
                        schema ? schema : "main", table ? table : ""));
    // sqlite3_mprintf gives null only when it cannot allocate. Its %w and %q double the quotes:
    // table o'k becomes 'o''k' and schema a"b becomes "a""b".
    if (!sql)
        return OnError(SQLITE_NOMEM, m_handle, "Out of memory", std::string());
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(m_handle, sql.get(), -1, &statement, nullptr);
    if (rc != SQLITE_OK)
    {
        const std::string message = MessageOf(m_handle);
        LOG_INFO(common::debug::channels::Sqlite, "Prepare statement failed: %s (%d) statement: %s") % message % rc %
            sql.get();
        OnError(rc, m_handle, message, sql.get());
        return false;
    }
    rc = sqlite3_step(statement);
    // A step failure is reported but still reaches the finalize; the result is then false, since
    // rc is not SQLITE_ROW.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    {
        const std::string message = MessageOf(m_handle);
        LOG_INFO(common::debug::channels::Sqlite, "Step failed: %s, code: %d. Expecting SQLITE_ROW or SQLITE_DONE.") %
            message % rc;
        OnError(rc, m_handle, message, sql.get());
    }
    sqlite3_finalize(statement);
    // One row is enough: SQLITE_ROW means a table of that name exists, SQLITE_DONE that none does.
    return rc == SQLITE_ROW;
}

bool Connection::CreateCollation(const CollationLocale* locale)
{
    if (!m_handle)
    {
        LOG_INFO(common::debug::channels::Sqlite, "Database connection not openned.");
        return OnError(SQLITE_MISUSE, nullptr, "Database connection not open.", std::string());
    }
    // SQLite only hands the context back to the callback, never writes through it.
    void* context = const_cast<CollationLocale*>(locale);
    // SQLITE_UTF16_ALIGNED makes SQLite convert both texts to aligned UTF-16 in native order
    // before it calls CompareWcsColl.
    const int rc = sqlite3_create_collation(m_handle, kCollationName, SQLITE_UTF16_ALIGNED, context, &CompareWcsColl);
    if (rc == SQLITE_OK)
        return true;
    const std::string text =
        (boost::format("sqlite3_create_collation returned %d while creating '%s'") % rc % kCollationName).str();
    LOG_INFO(common::debug::channels::Sqlite, "sqlite3_create_collation returned %d while creating '%s'") % rc %
        kCollationName;
    return OnError(rc, m_handle, text, std::string());
}

bool Connection::SetExtendedResultCodes(bool on)
{
    // Without a handle this answers false and reports nothing.
    if (!m_handle)
        return false;
    return sqlite3_extended_result_codes(m_handle, on ? 1 : 0) == SQLITE_OK;
}

std::int64_t Connection::GetLastInsertRowId() const
{
    // Also 0 when closed, the same value SQLite gives before any insert.
    return m_handle ? sqlite3_last_insert_rowid(m_handle) : 0;
}

LastError Connection::GetLastError() const
{
    // Without a handle, SQLITE_MISUSE stands for use of a closed connection.
    if (!m_handle)
        return {SQLITE_MISUSE, MessageOf(nullptr)};
    return {sqlite3_errcode(m_handle), MessageOf(m_handle)};
}

bool Connection::OnError(int errorCode, sqlite3* db, const std::string& message, const std::string& sql)
{
    // SQLITE_MISUSE is logged even when error logging is switched off.
    if (m_logErrors || errorCode == SQLITE_MISUSE)
    {
        LOG_VARS(common::debug::channels::Sqlite, common::debug::LevelError, errorCode, db, message, sql);
    }
    // false makes each failing operation return false unless a derived hook answers otherwise.
    return false;
}

} // namespace data::sqlite
