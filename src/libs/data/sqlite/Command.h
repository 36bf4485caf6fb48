#pragma once

#include "libs/data/sqlite/Key.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace data::sqlite
{

class Connection;

// A range of bytes: a blob to bind, or the bytes of a column read by GetData.
struct Blob
{
    const void* data = nullptr;
    std::size_t size = 0;
};

// One prepared statement of a Connection, built on the stack, used and destroyed. Calling order:
// Create, Bind..., then Execute once or GetRow repeatedly with column reads after each true; Reset
// (or Execute, which resets by itself) before binding and running again. Failures are logged on the
// channel "Sqlite" and answered by the connection's error hook.
class Command
{
public:
    explicit Command(Connection& connection) noexcept : m_connection(&connection) {}
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // Prepares the statement (SQL of the given byte length, or NUL-terminated when length is -1),
    // finalizing the one prepared before.
    bool Create(const char* sql, int length = -1);
    bool IsPrepared() const noexcept { return m_statement != nullptr; }
    // The statement's SQL; empty when nothing is prepared.
    std::string GetSql() const;

    bool Bind(std::int32_t value, Key key);
    bool Bind(std::int64_t value, Key key);
    // Stored bit for bit as the signed 64-bit value.
    bool Bind(std::uint64_t value, Key key);
    bool Bind(double value, Key key);
    // A NUL-terminated UTF-8 text, not copied: it must stay alive until the statement has run. Null
    // binds NULL.
    bool Bind(const char* text, Key key);
    // UTF-8 bytes of the given length (a std::string converts to this), copied.
    bool Bind(std::string_view text, Key key);
    // Bytes of exactly blob.size, not copied: they must stay alive until the statement has run. A null
    // data pointer binds NULL.
    bool Bind(Blob blob, Key key);
    bool BindNull(Key key);

    // Runs a statement that yields no rows; afterwards the statement is reset and its bindings cleared.
    bool Execute();
    // Advances to the next row: true per row, then false once, after which the statement is reset.
    bool GetRow();

    // The index of a result column by its name, for reads of many rows without a name lookup per
    // read; a name that the result lacks is reported and gives -1.
    int ColumnIndex(Key key) { return ResolveColumn(key); }

    // Column reads on the current row. A column name that the result lacks is reported and reads as
    // SQLite reads a column out of range (0, empty, null).
    bool IsNull(Key key);
    std::int32_t GetInt(Key key);
    std::int64_t GetInt64(Key key);
    double GetDouble(Key key);
    // The UTF-8 text; empty for NULL.
    std::string GetText(Key key);
    // The blob's bytes, valid until the next step, reset or finalize; null for NULL.
    const void* GetBlob(Key key);
    // The bytes of a blob column, otherwise the column's UTF-8 text (empty for NULL).
    Blob GetData(Key key);

    bool Reset();
    bool Finalize();

private:
    int ResolveParameter(Key key);
    // The 1-based index of a named parameter, 0 when the statement has none of that name.
    int FindParameter(std::string_view name);
    int ResolveColumn(Key key);
    enum class BindKind
    {
        Integer,
        Double,
        Text,
        Null,
        Blob
    };

    bool ReportBindFailure(BindKind kind, int index, int rc);
    bool ReportNotPrepared();
    bool ReportError(int rc, const std::string& message);

    Connection* m_connection;
    std::unique_ptr<std::map<std::string, int>> m_columns;
    // The statement's parameter names by index less one (empty for a nameless "?"), read on the first
    // bind by name: SQLite's own look-up compares the name with every parameter's on each bind.
    std::vector<std::string_view> m_parameters;
    bool m_parametersRead = false;
    std::size_t m_nextParameter = 0; // where the next name is looked for first
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace data::sqlite
