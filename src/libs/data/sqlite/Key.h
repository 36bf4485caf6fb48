#pragma once

#include <cstdint>

namespace data::sqlite
{

// The address of a statement parameter or a result column: either an index (1-based for parameters,
// 0-based for result columns, as SQLite counts them) or a NUL-terminated name (":groupId" for a
// parameter, "name" for a column). The name is not copied: it must outlive the call that takes the key.
class Key
{
public:
    static constexpr std::int32_t kIndex = 1;
    static constexpr std::int32_t kName = 2;

    Key(int index) noexcept : m_kind(kIndex), m_index(index) {}
    Key(const char* name) noexcept : m_kind(kName), m_name(name) {}

    bool IsIndex() const noexcept { return m_kind == kIndex; }
    int GetIndex() const noexcept { return m_index; }
    // Never null for a name key: a null pointer reads as the empty name.
    const char* GetName() const noexcept { return m_name ? m_name : ""; }

private:
    std::int32_t m_kind;
    int m_index = 0;
    const char* m_name = nullptr;
};

} // namespace data::sqlite
