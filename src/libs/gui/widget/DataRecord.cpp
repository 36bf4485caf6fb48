/*
 * Keeps each row as parallel key and value vectors searched linearly, and an owning set of rows
 * reached by signed index.
 */
#include "libs/gui/widget/DataRecord.h"

#include "libs/gui/widget/NameId.h"

namespace gui::widget
{

void DataRecord::Add(std::uint32_t key, std::string_view value)
{
    // Keys and values are pushed in step, so index i of both vectors is one field; a repeated key
    // adds a second entry.
    m_keys.push_back(key);
    m_values.emplace_back(value.data(), static_cast<int>(value.size()));
}

void DataRecord::Add(std::string_view name, std::string_view value)
{
    Add(NameId(name), value);
}

const common::string::Utf8String* DataRecord::Find(std::uint32_t key) const
{
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == key)
            return &m_values[i];
    return nullptr;
}

const DataRecord* DataSet::Get(std::int32_t index) const
{
    // Both ends are guarded, so -1 or Count() returns null.
    if (index < 0 || index >= Count())
        return nullptr;
    return m_records[static_cast<std::size_t>(index)].get();
}

} // namespace gui::widget
