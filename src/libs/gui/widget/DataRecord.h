#pragma once

#include "libs/common/string/Utf8String.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace gui::widget
{

// One row of list data: values keyed by the CRC-32 of their field names.
class DataRecord
{
public:
    void Add(std::uint32_t key, std::string_view value);
    void Add(std::string_view name, std::string_view value);
    // The value of the first field with the key (a linear search), or null.
    const common::string::Utf8String* Find(std::uint32_t key) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(m_keys.size()); }

private:
    std::vector<std::uint32_t> m_keys;
    std::vector<common::string::Utf8String> m_values;
};

// The records a list box shows; owns them.
class DataSet
{
public:
    void Add(std::unique_ptr<DataRecord> record) { m_records.push_back(std::move(record)); }
    // The record at the index, or null outside the set.
    const DataRecord* Get(std::int32_t index) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(m_records.size()); }
    void Clear() { m_records.clear(); }

private:
    std::vector<std::unique_ptr<DataRecord>> m_records;
};

} // namespace gui::widget
