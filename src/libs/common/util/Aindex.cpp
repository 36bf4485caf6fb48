/*
 * Keeps the entries of a sorted index in one realloc-grown array, with a current position and
 * block that Find sets and Add and Remove then work from. The flat layout inserts and removes by
 * shifting the tail of the array. The blocked layout shifts only inside one block: it splits a
 * full block in two and drops a block whose last entry goes, so the slots in use stay a multiple
 * of the block size. Remove looks the element up by its key first and falls back to scanning every
 * entry.
 */
#include "libs/common/util/Aindex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace common::util::legacy
{

namespace
{

// memmove because source and target overlap when entries slide by one slot or one block; a count
// of zero or less moves nothing.
void MoveSlots(Aindex::Entry* entries, std::int32_t to, std::int32_t from, std::int32_t count)
{
    if (count > 0)
    {
        std::memmove(entries + to, entries + from, static_cast<std::size_t>(count) * sizeof(Aindex::Entry));
    }
}

} // namespace

Aindex::Aindex(std::int32_t blockSize) : m_blockSize(std::clamp(blockSize, 0, kMaxBlockSize)) {}

Aindex::~Aindex()
{
    std::free(m_entries);
}

std::uint64_t Aindex::GetKey(const Aprvek* element) const
{
    // Sign extension keeps the unsigned order of addresses: on a 32-bit build an address with its
    // top bit set gets a high word of all ones and still sorts above every address without it.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(element)));
}

std::uint64_t Aindex::KeyOf(const Entry& entry)
{
    return (static_cast<std::uint64_t>(entry.keyHigh) << 32) | entry.keyLow;
}

std::int32_t Aindex::Find(std::uint64_t key)
{
    if (IsBlocked())
    {
        m_position = _FindBlocked(key, m_blockStart);
    }
    else
    {
        m_position = _FindFlat(key);
        m_blockStart = 0;
    }
    return m_position;
}

std::int32_t Aindex::_FindFlat(std::uint64_t key) const
{
    // A jump search with a halving step finds an entry below the key; the scan then walks to the first
    // entry that is not below it.
    std::int32_t below = -1;
    if (m_count >= 5)
    {
        // With 8 keys 10, 20, ..., 80 and key 55 the steps are 4, 2, 1: the probes at 3 (40) and 4
        // (50) move below, the probe at 5 (60) does not, and the scan returns 5. Under 5 entries
        // only the scan runs.
        std::int32_t step = (m_count + 1) / 2;
        for (;;)
        {
            const std::int32_t probe = below + step;
            if (probe < m_count && KeyOf(m_entries[probe]) < key)
            {
                below = probe;
            }
            if (step == 1)
            {
                break;
            }
            step = (step + 1) / 2;
        }
    }
    std::int32_t position = below + 1;
    while (position < m_count && KeyOf(m_entries[position]) < key)
    {
        ++position;
    }
    return position;
}

std::int32_t Aindex::_FindBlocked(std::uint64_t key, std::int32_t& blockStart) const
{
    blockStart = 0;
    if (m_count == 0)
    {
        return 0;
    }
    const std::int32_t d = m_blockSize;
    // The block to search: the last whose first entry is below the key.
    for (std::int32_t start = d; start < m_count; start += d)
    {
        if (BlockUsed(start) == 0 || KeyOf(m_entries[start]) >= key)
        {
            break;
        }
        blockStart = start;
    }
    const std::int32_t end = blockStart + BlockUsed(blockStart);
    std::int32_t position = blockStart;
    while (position < end && KeyOf(m_entries[position]) < key)
    {
        ++position;
    }
    // The key is above every entry of this block, so when a block follows, the place is that
    // block's first slot: with d 4, a full block 10, 20, 30, 40, the next starting at 50, and key
    // 45, the position becomes 4.
    if (position == end && blockStart + d < m_count)
    {
        blockStart += d;
        position = blockStart;
    }
    return position;
}

std::int32_t Aindex::BlockUsed(std::int32_t blockStart) const
{
    const std::uintptr_t word = m_entries[blockStart + m_blockSize - 1].element;
    // With d 4, a block holding 3 entries has element word 3 in its fourth slot; a real address
    // there is 256 or more and means a full block of 4.
    return IsCountWord(word) ? static_cast<std::int32_t>(word) : m_blockSize;
}

void Aindex::_SetBlockUsed(std::int32_t blockStart, std::int32_t used)
{
    m_entries[blockStart + m_blockSize - 1].element = static_cast<std::uintptr_t>(used);
}

bool Aindex::_Grow(std::int32_t neededSlots)
{
    if (static_cast<std::int64_t>(m_count) + neededSlots <= m_capacity)
    {
        return true;
    }
    // A blocked step is a multiple of d, so the capacity always ends on a block boundary; for d 3
    // it is 1023. No step is below 820 slots, more than the 1 or d slots a single call asks for.
    const std::int32_t step = IsBlocked() ? kGrowEntries / m_blockSize * m_blockSize : kGrowEntries;
    const std::int64_t capacity = static_cast<std::int64_t>(m_capacity) + step;
    if (capacity > std::numeric_limits<std::int32_t>::max())
    {
        return false;
    }
    void* grown = std::realloc(m_entries, static_cast<std::size_t>(capacity) * sizeof(Entry));
    if (grown == nullptr)
    {
        return false;
    }
    m_entries = static_cast<Entry*>(grown);
    m_capacity = static_cast<std::int32_t>(capacity);
    return true;
}

bool Aindex::Add(Aprvek* element)
{
    const auto address = reinterpret_cast<std::uintptr_t>(element);
    if (IsCountWord(address))
    {
        return false;
    }
    const std::uint64_t key = GetKey(element);
    Find(key);
    const Entry entry{static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32), address, 0};
    return IsBlocked() ? _InsertBlocked(entry) : _InsertFlat(entry);
}

bool Aindex::_InsertFlat(const Entry& entry)
{
    if (!_Grow(1))
    {
        return false;
    }
    MoveSlots(m_entries, m_position + 1, m_position, m_count - m_position);
    m_entries[m_position] = entry;
    ++m_count;
    return true;
}

bool Aindex::_InsertBlocked(const Entry& entry)
{
    const std::int32_t d = m_blockSize;
    if (m_count == 0)
    {
        if (!_Grow(d))
        {
            return false;
        }
        m_count = d;
        _SetBlockUsed(0, 0);
        m_blockStart = 0;
        m_position = 0;
    }
    std::int32_t used = BlockUsed(m_blockStart);
    if (used == d)
    {
        // Split the full block at the position: the entries from there on open a new block after it.
        if (!_Grow(d))
        {
            return false;
        }
        const std::int32_t next = m_blockStart + d;
        MoveSlots(m_entries, next + d, next, m_count - next);
        const std::int32_t left = m_position - m_blockStart;
        const std::int32_t moved = d - left;
        // The tail of the block moves before the counts are written, because a count goes into a
        // block's last slot, which may still hold an entry to move. With d 4, block 10, 20, 30, 40
        // and key 25 at position 2: 30 and 40 go to slots 4 and 5, both blocks get count 2, and 25
        // then lands at slot 2.
        MoveSlots(m_entries, next, m_position, moved);
        m_count += d;
        if (moved < d)
        {
            _SetBlockUsed(next, moved);
        }
        if (left < d)
        {
            _SetBlockUsed(m_blockStart, left);
        }
        if (moved == 0)
        {
            m_blockStart = next;
            m_position = next;
        }
        used = BlockUsed(m_blockStart);
    }
    MoveSlots(m_entries, m_position + 1, m_position, m_blockStart + used - m_position);
    m_entries[m_position] = entry;
    // When the block reaches d entries, the shift has already written an entry over its count
    // slot, so no count is stored.
    if (used + 1 < d)
    {
        _SetBlockUsed(m_blockStart, used + 1);
    }
    return true;
}

bool Aindex::Remove(const Aprvek* element)
{
    if (m_count == 0)
    {
        return false;
    }
    std::int32_t position = 0;
    std::int32_t blockStart = 0;
    if (!_Locate(element, position, blockStart))
    {
        return false;
    }
    _RemoveAt(position, blockStart);
    return true;
}

bool Aindex::_Locate(const Aprvek* element, std::int32_t& position, std::int32_t& blockStart)
{
    const auto address = reinterpret_cast<std::uintptr_t>(element);
    const std::uint64_t key = GetKey(element);
    const std::int32_t d = std::max(m_blockSize, 1);
    // The entries with the element's key first, then every entry: a key that changed since the element
    // was added no longer leads to it.
    position = Find(key);
    blockStart = m_blockStart;
    for (bool sameKeyOnly : {true, false})
    {
        while (blockStart < m_count)
        {
            const std::int32_t end = IsBlocked() ? blockStart + BlockUsed(blockStart) : m_count;
            for (; position < end; ++position)
            {
                if (sameKeyOnly && KeyOf(m_entries[position]) != key)
                {
                    break;
                }
                if (m_entries[position].element == address)
                {
                    return true;
                }
            }
            // Entries with the same key may run past the end of one block into the next, so the
            // first pass goes on to the next block only when it reached the end without meeting
            // another key.
            if (position < end || !IsBlocked())
            {
                break;
            }
            blockStart += d;
            position = blockStart;
        }
        position = 0;
        blockStart = 0;
    }
    return false;
}

void Aindex::_RemoveAt(std::int32_t position, std::int32_t blockStart)
{
    if (!IsBlocked())
    {
        MoveSlots(m_entries, position, position + 1, m_count - position - 1);
        --m_count;
        m_position = position;
        return;
    }
    const std::int32_t d = m_blockSize;
    const std::int32_t used = BlockUsed(blockStart);
    if (used == 1)
    {
        // Removing a block's only entry drops the whole block by moving later blocks down by d; if
        // it was the last block, the current block becomes the one before it, or 0 once the index
        // is empty.
        MoveSlots(m_entries, blockStart, blockStart + d, m_count - blockStart - d);
        m_count -= d;
        if (blockStart >= m_count)
        {
            blockStart = std::max(0, m_count - d);
        }
        m_blockStart = blockStart;
        m_position = blockStart;
        return;
    }
    MoveSlots(m_entries, position, position + 1, blockStart + used - position - 1);
    // used - 1 is below d, so the block's last slot now takes the count, overwriting the copy the
    // shift left there.
    _SetBlockUsed(blockStart, used - 1);
    m_blockStart = blockStart;
    m_position = position;
}

void Aindex::Reset()
{
    std::free(m_entries);
    m_entries = nullptr;
    m_count = 0;
    m_capacity = 0;
    m_position = 0;
    m_blockStart = 0;
}

Aprvek* Aindex::ElementAt(std::int32_t slot) const
{
    if (slot < 0 || slot >= m_count)
    {
        return nullptr;
    }
    if (IsBlocked())
    {
        const std::int32_t blockStart = slot - slot % m_blockSize;
        if (slot - blockStart >= BlockUsed(blockStart))
        {
            return nullptr;
        }
    }
    return reinterpret_cast<Aprvek*>(m_entries[slot].element);
}

} // namespace common::util::legacy
