#pragma once

#include "libs/common/eventloop/Signal.h"

#include <cstdint>

namespace velmarlib::graphic
{

// A read-only table: rows and columns indexed from 0, each column either text (type 1) or number
// (type 2). Readers ask for the shape, then for cells by (row, column); a cell that does not exist
// answers null or -1 and is no error. Text pointers stay valid while the model lives and its rows are
// unchanged.
class AbstractDataAdapter
{
public:
    static constexpr int32_t kColumnText = 1;
    static constexpr int32_t kColumnNumber = 2;
    static constexpr int32_t kNoColumn = -1;

    AbstractDataAdapter() = default;
    AbstractDataAdapter(const AbstractDataAdapter&) = delete;
    AbstractDataAdapter& operator=(const AbstractDataAdapter&) = delete;
    virtual ~AbstractDataAdapter() = default;

    virtual int32_t GetRowCount() const = 0;
    virtual int32_t GetColumnCount() const = 0;
    // A text cell; null when the column is not a text column or the row does not exist.
    virtual const char* GetString(uint32_t row, uint32_t column) const = 0;
    // A number cell; -1 when the column is not a number column or the row does not exist. A value
    // beyond 32 bits (a byte count) is clamped to the 32-bit range: read it with GetInt64.
    virtual int32_t GetInt(uint32_t row, uint32_t column) const = 0;
    // A number cell at full width; the same -1 answers as GetInt.
    virtual int64_t GetInt64(uint32_t row, uint32_t column) const { return GetInt(row, column); }
    // kColumnText, kColumnNumber or kNoColumn.
    virtual int32_t GetColumnType(uint32_t column) const = 0;
    // The column's name; null for no such column.
    virtual const char* GetColumnName(uint32_t column) const = 0;

    // Told when the rows change; belongs to no thread, so listeners are called on the emitting thread.
    common::eventloop::Signal& GetChangedSignal() noexcept { return m_changed; }

private:
    common::eventloop::Signal m_changed;
};

} // namespace velmarlib::graphic
