#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

namespace data::sqlite
{

// The values of one row as a query produces it, handed to the visitor of Connection::VisitRows. They
// are read without a call into the connection each and are valid only during the visit. A column
// outside the row reads as NULL.
class RowValues
{
public:
    RowValues(int count, sqlite3_value** values) noexcept : m_count(count), m_values(values) {}

    int Count() const noexcept { return m_count; }
    bool IsNull(int column) const { return !Has(column) || sqlite3_value_type(m_values[column]) == SQLITE_NULL; }
    std::int32_t GetInt(int column) const { return Has(column) ? sqlite3_value_int(m_values[column]) : 0; }
    std::int64_t GetInt64(int column) const { return Has(column) ? sqlite3_value_int64(m_values[column]) : 0; }
    // The bytes of a blob, otherwise the value as UTF-8 text; empty for NULL.
    std::string_view GetText(int column) const
    {
        if (!Has(column))
            return {};
        sqlite3_value* value = m_values[column];
        const void* bytes = sqlite3_value_type(value) == SQLITE_BLOB ? sqlite3_value_blob(value)
                                                                      : sqlite3_value_text(value);
        if (bytes == nullptr)
            return {};
        return {static_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_value_bytes(value))};
    }

private:
    bool Has(int column) const noexcept { return column >= 0 && column < m_count; }

    int m_count;
    sqlite3_value** m_values;
};

} // namespace data::sqlite
