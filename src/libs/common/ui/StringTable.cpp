/*
 * Holds the cells as a vector of row arrays, each m_columns strings long, and names columns
 * through a map from name CRC to column index. Growing the vector moves only the row pointers, so
 * a span from AddRow keeps pointing at its row until Clear. GetByName turns the CRC into an index
 * and then goes through Get's bounds check.
 */
#include "libs/common/ui/StringTable.h"

#include <zlib.h>

namespace common::util
{

StringTable::StringTable(std::uint32_t columns) : m_columns(columns) {}

std::uint32_t StringTable::NameCrc(std::string_view name)
{
    // zlib takes a 32-bit length; names are short, but feed long ones in pieces all the same.
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* bytes = reinterpret_cast<const Bytef*>(name.data());
    std::size_t left = name.size();
    while (left > 0)
    {
        // Pieces of at most 0x40000000 bytes fit a uInt, and chaining crc32 over them gives the
        // CRC of the whole name; a 2.5 GiB name goes in as 1, 1 and 0.5 GiB.
        const uInt piece = left > 0x40000000u ? 0x40000000u : static_cast<uInt>(left);
        crc = crc32(crc, bytes, piece);
        bytes += piece;
        left -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

void StringTable::SetColumnCrc(std::uint32_t nameCrc, std::uint32_t column)
{
    m_columnMap[nameCrc] = column;
}

void StringTable::SetColumnName(std::string_view name, std::uint32_t column)
{
    SetColumnCrc(NameCrc(name), column);
}

std::span<std::string> StringTable::AddRow()
{
    m_rows.push_back(std::make_unique<std::string[]>(m_columns));
    return {m_rows.back().get(), m_columns};
}

std::string_view StringTable::Get(std::uint32_t column, std::size_t row) const
{
    if (row >= m_rows.size() || column >= m_columns)
    {
        return {};
    }
    return m_rows[row][column];
}

bool StringTable::Set(std::uint32_t column, std::size_t row, std::string value)
{
    if (row >= m_rows.size() || column >= m_columns)
    {
        return false;
    }
    m_rows[row][column] = std::move(value);
    return true;
}

std::string_view StringTable::GetByName(std::size_t row, std::uint32_t nameCrc) const
{
    const auto it = m_columnMap.find(nameCrc);
    if (it == m_columnMap.end())
    {
        return {};
    }
    return Get(it->second, row);
}

void StringTable::Clear()
{
    m_rows.clear();
}

} // namespace common::util
