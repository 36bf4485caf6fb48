/*
 * Wraps one SQLite prepared statement. Create prepares it through the Connection's handle, the
 * Bind overloads turn each Key into a parameter index and bind a value, and Execute or GetRow step
 * it while the column getters read the current row. Names in keys are resolved through two caches
 * built lazily from the statement: the parameter names and the column-name map. Finalize drops
 * both caches together with the statement. Every failure is logged and then passed to
 * Connection::OnError, whose answer the failing call returns.
 */
#include "libs/data/sqlite/Command.h"

#include "libs/common/debug/Log.h"
#include "libs/data/sqlite/Connection.h"

#include <boost/format.hpp>

namespace data::sqlite
{

namespace
{

constexpr int kMissingName = 25; // SQLITE_RANGE: the name is not in the statement

} // namespace

Command::~Command()
{
    // Releases the statement and both name caches; a finalize failure is only logged, since a
    // destructor has no result to give.
    Finalize();
}

std::string Command::GetSql() const
{
    // sqlite3_sql gives the text the statement was prepared from, so error reports can quote it.
    const char* sql = m_statement ? sqlite3_sql(m_statement) : nullptr;
    return sql ? sql : "";
}

bool Command::Create(const char* sql, int length)
{
    // Finalizing first also drops the cached parameter and column names, which belonged to the old
    // statement.
    Finalize();
    sqlite3* handle = m_connection->GetHandle();
    // The text is copied so its length is known in every case: a null sql gives the empty text,
    // length -1 reads up to the NUL, and any other length takes exactly that many bytes.
    const std::string sqlText = !sql ? std::string() : length < 0 ? std::string(sql) : std::string(sql, length);
    if (!handle)
    {
        LOG_INFO(common::debug::channels::Sqlite, "Database connection not openned.");
        return m_connection->OnError(SQLITE_MISUSE, nullptr, "Database connection not open.", sqlText);
    }
    // Only the first statement of the text is prepared and the tail pointer is discarded, so for
    // "a; b" only a would run.
    const int rc = sqlite3_prepare_v2(handle, sqlText.c_str(), static_cast<int>(sqlText.size()), &m_statement, nullptr);
    if (rc != SQLITE_OK || !m_statement)
    {
        // A text without a statement (empty or only a comment) prepares to nothing: that is a failure
        // here, since nothing could run.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        // Example: Create("-- note") gives SQLITE_OK with no statement, so SQLITE_MISUSE is
        // reported with the fixed message instead of SQLite's message for a success.
        const int code = rc != SQLITE_OK ? rc : SQLITE_MISUSE;
        const std::string message = rc != SQLITE_OK ? Connection::MessageOf(handle) : "No statement in the SQL text";
        LOG_INFO(common::debug::channels::Sqlite, "Prepare statement failed: %s (%d) statement: %s") % message % code %
            sqlText;
        // m_statement stays null, so later binds and steps report "Statement not prepared."
        return m_connection->OnError(code, handle, message, sqlText);
    }
    return true;
}

int Command::ResolveParameter(Key key)
{
    // Index keys pass through unchecked; SQLite rejects an index outside 1..count with a range
    // error at bind time.
    if (key.IsIndex())
        return key.GetIndex();
    const int index = FindParameter(key.GetName());
    // 0 is never a valid parameter index, so it marks a missing name; it is still returned, and
    // the bind that follows fails with SQLite's range error and goes through ReportBindFailure as
    // well.
    if (index == 0)
    {
        // %.100s cuts the name to 100 characters in the message.
        const std::string text = (boost::format("Placeholder %.100s not found") % key.GetName()).str();
        const std::string sql = GetSql();
        LOG_ERROR(common::debug::channels::Sqlite, "%s in %s") % text % sql;
        m_connection->OnError(kMissingName, m_connection->GetHandle(), text, sql);
    }
    return index;
}

int Command::FindParameter(std::string_view name)
{
    if (!m_parametersRead)
    {
        // The names SQLite returns stay valid until the statement is finalized, which is why the
        // cache can hold string_views and Finalize must clear it.
        const int count = sqlite3_bind_parameter_count(m_statement);
        m_parameters.reserve(static_cast<std::size_t>(count));
        for (int i = 1; i <= count; ++i)
        {
            const char* parameter = sqlite3_bind_parameter_name(m_statement, i);
            // A nameless "?" gets an empty entry, so a position in the vector always equals the
            // parameter index less one.
            m_parameters.emplace_back(parameter ? parameter : "");
        }
        m_parametersRead = true;
    }
    // An empty name would match a nameless "?" entry, so it is answered as missing before the
    // search.
    if (name.empty())
        return 0;
    // Callers mostly bind in the same order on every run: the search starts after the last name found.
    const std::size_t count = m_parameters.size();
    for (std::size_t tried = 0; tried < count; ++tried)
    {
        // Example: with three parameters and m_nextParameter 2, positions 2, 0, 1 are tried in
        // that order; a hit at 2 returns index 3 and sets m_nextParameter to 3, which the modulo
        // turns into position 0 next time. With no parameters the loop never runs, so nothing is
        // divided by zero.
        const std::size_t at = (m_nextParameter + tried) % count;
        if (m_parameters[at] == name)
        {
            m_nextParameter = at + 1;
            return static_cast<int>(at + 1);
        }
    }
    return 0;
}

int Command::ResolveColumn(Key key)
{
    if (key.IsIndex())
        return key.GetIndex();
    // The map is built on the first lookup by name and kept until Finalize; an unprepared
    // statement caches an empty map.
    if (!m_columns)
    {
        m_columns = std::make_unique<std::map<std::string, int>>();
        const int count = m_statement ? sqlite3_column_count(m_statement) : 0;
        for (int i = 0; i < count; ++i)
        {
            // emplace keeps the first column of a name, so in "SELECT a.id, b.id" a lookup of "id"
            // gives column 0.
            if (const char* name = sqlite3_column_name(m_statement, i))
                m_columns->emplace(name, i);
        }
    }
    const auto found = m_columns->find(key.GetName());
    if (found != m_columns->end())
        return found->second;
    const std::string text = (boost::format("Column %.100s not found") % key.GetName()).str();
    const std::string sql = GetSql();
    LOG_ERROR(common::debug::channels::Sqlite, "%s in %s") % text % sql;
    m_connection->OnError(kMissingName, m_connection->GetHandle(), text, sql);
    return -1;
}

bool Command::ReportError(int rc, const std::string& message)
{
    // The statement's own database handle is preferred; without a statement the connection's
    // handle, possibly null, is passed.
    sqlite3* db = m_statement ? sqlite3_db_handle(m_statement) : m_connection->GetHandle();
    return m_connection->OnError(rc, db, message, GetSql());
}

bool Command::ReportNotPrepared()
{
    const std::string text = "Statement not prepared.";
    LOG_INFO(common::debug::channels::Sqlite, "%s") % text;
    return m_connection->OnError(SQLITE_MISUSE, m_connection->GetHandle(), text, std::string());
}

bool Command::ReportBindFailure(BindKind kind, int index, int rc)
{
    // The message is read once, so the log line and the hook carry the same text.
    const std::string message = Connection::MessageOf(m_connection->GetHandle());
    switch (kind)
    {
    case BindKind::Integer:
        LOG_ERROR(common::debug::channels::Sqlite, "Bind int 64 failed for column %d: %s, code: %d") % index % message % rc;
        break;
    case BindKind::Double:
        LOG_ERROR(common::debug::channels::Sqlite, "Bind double failed for column %d: %s, code: %d") % index % message % rc;
        break;
    case BindKind::Text:
        LOG_ERROR(common::debug::channels::Sqlite, "Bind text failed for column %d: %s, code: %d") % index % message % rc;
        break;
    case BindKind::Null:
        LOG_ERROR(common::debug::channels::Sqlite, "Bind NULL failed for column %d: %s, code: %d") % index % message % rc;
        break;
    case BindKind::Blob:
        LOG_ERROR(common::debug::channels::Sqlite, "Bind levels failed fro column %d: %s, code: %d") % index % message %
            rc;
        break;
    }
    return ReportError(rc, message);
}

bool Command::Bind(std::int32_t value, Key key)
{
    if (!m_statement)
        return ReportNotPrepared();
    const int index = ResolveParameter(key);
    const int rc = sqlite3_bind_int(m_statement, index, value);
    // ReportBindFailure runs only when the bind failed, and its answer becomes the result.
    return rc == SQLITE_OK || ReportBindFailure(BindKind::Integer, index, rc);
}

bool Command::Bind(std::int64_t value, Key key)
{
    if (!m_statement)
        return ReportNotPrepared();
    const int index = ResolveParameter(key);
    const int rc = sqlite3_bind_int64(m_statement, index, value);
    return rc == SQLITE_OK || ReportBindFailure(BindKind::Integer, index, rc);
}

bool Command::Bind(std::uint64_t value, Key key)
{
    // The cast keeps the bits: 18446744073709551615 is stored as -1 and reads back through
    // GetInt64 as -1.
    return Bind(static_cast<std::int64_t>(value), key);
}

bool Command::Bind(double value, Key key)
{
    if (!m_statement)
        return ReportNotPrepared();
    const int index = ResolveParameter(key);
    const int rc = sqlite3_bind_double(m_statement, index, value);
    return rc == SQLITE_OK || ReportBindFailure(BindKind::Double, index, rc);
}

bool Command::Bind(const char* text, Key key)
{
    if (!m_statement)
        return ReportNotPrepared();
    const int index = ResolveParameter(key);
    const int rc = text ? sqlite3_bind_text(m_statement, index, text, -1, SQLITE_STATIC)
                        : sqlite3_bind_null(m_statement, index);
    return rc == SQLITE_OK || ReportBindFailure(BindKind::Text, index, rc);
}

bool Command::Bind(std::string_view text, Key key)
{
    if (!m_statement)
        return ReportNotPrepared();
    const int index = ResolveParameter(key);
    // An empty view may carry a null pointer, which SQLite would read as NULL: bind the empty text.
    const char* bytes = text.data() ? text.data() : "";
    // SQLITE_TRANSIENT has SQLite copy the bytes before returning, so the view may end right after
    // the call; the explicit size keeps embedded NULs.
    const int rc = sqlite3_bind_text64(m_statement, index, bytes, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return rc == SQLITE_OK || ReportBindFailure(BindKind::Text, index, rc);
}

bool Command::Bind(Blob blob, Key key)
{
    if (!m_statement)
        return ReportNotPrepared();
    const int index = ResolveParameter(key);
    // A non-null pointer with size 0 binds an empty blob, not NULL.
    const int rc = blob.data ? sqlite3_bind_blob64(m_statement, index, blob.data, blob.size, SQLITE_STATIC)
                             : sqlite3_bind_null(m_statement, index);
    return rc == SQLITE_OK || ReportBindFailure(BindKind::Blob, index, rc);
}

bool Command::BindNull(Key key)
{
    if (!m_statement)
        return ReportNotPrepared();
    const int index = ResolveParameter(key);
    const int rc = sqlite3_bind_null(m_statement, index);
    return rc == SQLITE_OK || ReportBindFailure(BindKind::Null, index, rc);
}

bool Command::Execute()
{
    if (!m_statement)
        return ReportNotPrepared();
    const int rc = sqlite3_step(m_statement);
    // The message is read before the reset, and only for a failure: most statements succeed.
    const std::string message = rc == SQLITE_DONE ? std::string() : Connection::MessageOf(m_connection->GetHandle());
    // Clearing sets every parameter back to NULL, so no value or borrowed pointer from this run
    // carries into the next; the reset makes the statement ready to run again.
    sqlite3_clear_bindings(m_statement);
    sqlite3_reset(m_statement);
    if (rc == SQLITE_DONE)
        return true;
    LOG_INFO(common::debug::channels::Sqlite, "Step failed: %s, code: %d. Expecting SQLITE_DONE.") % message % rc;
    return ReportError(rc, message);
}

bool Command::GetRow()
{
    if (!m_statement)
        return ReportNotPrepared();
    const int rc = sqlite3_step(m_statement);
    // The row's values are readable until the next GetRow, Reset or Finalize.
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
    {
        // Resetting at the end lets the caller run again without calling Reset; unlike in Execute,
        // the bindings are kept.
        sqlite3_reset(m_statement);
        return false;
    }
    const std::string message = Connection::MessageOf(m_connection->GetHandle());
    LOG_INFO(common::debug::channels::Sqlite, "Step failed: %s, code: %d. Expecting SQLITE_ROW or SQLITE_DONE.") % message %
        rc;
    // On a failure the statement is not reset here; Reset or Finalize releases it.
    return ReportError(rc, message);
}

bool Command::IsNull(Key key)
{
    // An index key goes straight to SQLite; a name goes through the cached column map.
    return sqlite3_column_type(m_statement, ResolveColumn(key)) == SQLITE_NULL;
}

std::int32_t Command::GetInt(Key key)
{
    return sqlite3_column_int(m_statement, ResolveColumn(key));
}

std::int64_t Command::GetInt64(Key key)
{
    return sqlite3_column_int64(m_statement, ResolveColumn(key));
}

double Command::GetDouble(Key key)
{
    return sqlite3_column_double(m_statement, ResolveColumn(key));
}

std::string Command::GetText(Key key)
{
    const int index = ResolveColumn(key);
    // The text is fetched before its byte count, the order SQLite requires, since fetching the
    // text may convert the value and change its length.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
    if (!text)
        return std::string();
    // The length comes from SQLite rather than from a NUL, so embedded NULs are kept.
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, index)));
}

const void* Command::GetBlob(Key key)
{
    return sqlite3_column_blob(m_statement, ResolveColumn(key));
}

Blob Command::GetData(Key key)
{
    const int index = ResolveColumn(key);
    // Example: an INTEGER 42 is not a blob, so it is read as the text "42" of 2 bytes.
    const void* data = sqlite3_column_type(m_statement, index) == SQLITE_BLOB ? sqlite3_column_blob(m_statement, index)
                                                                              : sqlite3_column_text(m_statement, index);
    const int bytes = sqlite3_column_bytes(m_statement, index);
    // NULL gives a non-null pointer to an empty string with size 0, so callers can use data
    // without a null check.
    if (!data)
        return Blob{"", 0};
    return Blob{data, static_cast<std::size_t>(bytes)};
}

bool Command::Reset()
{
    if (!m_statement)
        return true;
    // After a failed step, sqlite3_reset returns that step's error again, so false here can repeat
    // a failure that was already reported.
    const int rc = sqlite3_reset(m_statement);
    if (rc == SQLITE_OK)
        return true;
    LOG_WARNING(common::debug::channels::Sqlite, "sqlite3_reset failed: %s, code: %d") %
        Connection::MessageOf(m_connection->GetHandle()) % rc;
    return false;
}

bool Command::Finalize()
{
    // The caches are cleared first because the parameter views point into the statement's memory,
    // which sqlite3_finalize frees.
    m_columns.reset();
    m_parameters.clear();
    m_parametersRead = false;
    m_nextParameter = 0;
    if (!m_statement)
        return true;
    const int rc = sqlite3_finalize(m_statement);
    // The pointer is dropped even on an error code, since sqlite3_finalize destroys the statement
    // in either case.
    m_statement = nullptr;
    if (rc == SQLITE_OK)
        return true;
    LOG_WARNING(common::debug::channels::Sqlite, "sqlite3_finalize failed: %s, code: %d") %
        Connection::MessageOf(m_connection->GetHandle()) % rc;
    return false;
}

} // namespace data::sqlite
