#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmarlib::routing
{

// A map from 64-bit keys to 32-bit values by open addressing (linear probing, a power of two of
// entries, at most half used): one multiplication and, mostly, one cache line per look-up. A look-up
// that misses says where the key goes, so adding it probes no further.
class KeyTable
{
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu; // no value; never stored

    struct Probe
    {
        std::size_t at;
        std::uint32_t value; // kNone: the key is not there, `at` is where it goes
    };

    explicit KeyTable(int firstBits = 10);

    Probe Look(std::uint64_t key) const
    {
        const std::size_t mask = m_entries.size() - 1;
        std::size_t i = _Home(key);
        for (; m_entries[i].value != kNone; i = (i + 1) & mask)
        {
            if (m_entries[i].key == key)
            {
                return Probe{i, m_entries[i].value};
            }
        }
        return Probe{i, kNone};
    }
    // Adds a key that the probe (the last look-up, nothing added since) did not find.
    void Put(const Probe& probe, std::uint64_t key, std::uint32_t value)
    {
        m_entries[probe.at] = Entry{key, value};
        if (++m_used * 2 > m_entries.size())
        {
            _Grow();
        }
    }
    // Empties the table, back to its first size.
    void Clear();

private:
    struct Entry
    {
        std::uint64_t key;
        std::uint32_t value;
    };

    std::size_t _Home(std::uint64_t key) const
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    void _Grow();

    int m_firstBits;
    std::vector<Entry> m_entries;
    int m_shift;
    std::size_t m_used = 0;
};

} // namespace velmarlib::routing
