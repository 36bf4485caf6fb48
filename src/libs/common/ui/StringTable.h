#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common::util
{

// A grid of byte strings with a fixed number of columns. Columns are addressed by index or by the
// zlib CRC-32 of their name, which is how the GUI resources refer to them. Belongs to the thread of
// its owner.
class StringTable
{
public:
    explicit StringTable(std::uint32_t columns);

    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;

    // The zlib CRC-32 of a column name.
    static std::uint32_t NameCrc(std::string_view name);

    // Names column `column` by the CRC-32 of its name; a later call for the same CRC replaces it.
    void SetColumnCrc(std::uint32_t nameCrc, std::uint32_t column);
    void SetColumnName(std::string_view name, std::uint32_t column);

    // Appends a row of empty strings and hands it out for filling; it stays valid until Clear.
    std::span<std::string> AddRow();

    // The cell, or a null view when the row or column lies outside the table.
    std::string_view Get(std::uint32_t column, std::size_t row) const;
    std::string_view GetByName(std::size_t row, std::uint32_t nameCrc) const;
    // Replaces a cell; false when the row or column lies outside the table.
    bool Set(std::uint32_t column, std::size_t row, std::string value);

    // Deletes all rows; the column names stay.
    void Clear();

    std::size_t GetRowCount() const { return m_rows.size(); }
    std::uint32_t GetColumnCount() const { return m_columns; }

private:
    std::vector<std::unique_ptr<std::string[]>> m_rows;
    std::uint32_t m_columns;
    std::map<std::uint32_t, std::uint32_t> m_columnMap;
};

} // namespace common::util
