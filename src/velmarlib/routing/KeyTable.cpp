/*
 * Sizes the table: construction and Clear start at 2^firstBits empty entries, and _Grow doubles
 * them once more than half are used.
 */
#include "velmarlib/routing/KeyTable.h"

namespace velmarlib::routing
{

KeyTable::KeyTable(int firstBits)
    : m_firstBits(firstBits), m_entries(std::size_t{1} << firstBits, Entry{0, kNone}), m_shift(64 - firstBits)
{
}

void KeyTable::Clear()
{
    m_entries.assign(std::size_t{1} << m_firstBits, Entry{0, kNone});
    m_shift = 64 - m_firstBits;
    m_used = 0;
}

void KeyTable::_Grow()
{
    std::vector<Entry> entries(m_entries.size() * 2, Entry{0, kNone});
    // One bit less of shift lets _Home take one more top bit of the product: 1024 entries use
    // shift 54, 2048 use 53.
    --m_shift;
    const std::size_t mask = entries.size() - 1;
    for (const Entry& entry : m_entries)
    {
        if (entry.value == kNone)
        {
            continue;
        }
        std::size_t i = _Home(entry.key);
        while (entries[i].value != kNone)
        {
            i = (i + 1) & mask;
        }
        entries[i] = entry;
    }
    m_entries = std::move(entries);
}

} // namespace velmarlib::routing
