#pragma once

#include <cstdint>

namespace common::util::legacy
{

class Aprvek;

// A sorted index over the elements of an Aseznam, keyed by a 64-bit value per element (compared as
// unsigned). The entries live in one array grown with realloc, in one of two layouts:
//
// - flat (block size 0 or 1): slots 0 to count - 1 hold the entries, sorted by key;
// - blocked (block size d from 2 to 256): the slots in use are whole blocks of d entries. Each block
//   holds its entries sorted at its start, and no key of a block is below a key of an earlier block.
//   A block that is not full keeps the number of its entries (0 to d - 1) in the element word of its
//   last slot; a full block has an element there. The two are told apart by value, so an element's
//   address is never below 256 (Add refuses such a pointer).
//
// Insertions into the blocked layout stay inside one block of at most 256 entries. One thread uses an
// index at a time.
class Aindex
{
public:
    // One slot: the key split into its low and high words, the element (or a block's entry count), and
    // a word that only the blocked layout reserves.
    struct Entry
    {
        std::uint32_t keyLow;
        std::uint32_t keyHigh;
        std::uintptr_t element;
        std::uintptr_t reserved;
    };

    static constexpr std::int32_t kMaxBlockSize = 256;
    static constexpr std::int32_t kGrowEntries = 1024;

    // `blockSize` 0 or 1 gives the flat layout; larger sizes are capped at 256.
    explicit Aindex(std::int32_t blockSize = 0);
    virtual ~Aindex();

    Aindex(const Aindex&) = delete;
    Aindex& operator=(const Aindex&) = delete;

    // The element's key; by default its address, sign-extended.
    virtual std::uint64_t GetKey(const Aprvek* element) const;

    // Moves the current position to the first used entry whose key is not below `key` (and the current
    // block to the block that holds it) and returns that position.
    std::int32_t Find(std::uint64_t key);

    // Inserts the element at the place of its key; false when the element's address is below 256 or
    // the array cannot grow (the index is then unchanged).
    bool Add(Aprvek* element);

    // Removes the element's entry; false (and unchanged) when the index does not hold it.
    bool Remove(const Aprvek* element);

    // Frees the entry array and zeroes the counters; the layout stays.
    void Reset();

    // The element at a slot, or null for a slot that holds no element (outside the slots in use, or an
    // unused slot of a block that is not full).
    Aprvek* ElementAt(std::int32_t slot) const;

    // The number of entries a block holds; `blockStart` is the slot of its first entry.
    std::int32_t BlockUsed(std::int32_t blockStart) const;

    bool IsBlocked() const { return m_blockSize >= 2; }
    std::int32_t GetBlockSize() const { return m_blockSize; }
    std::int32_t GetSlotsInUse() const { return m_count; }
    std::int32_t GetCapacity() const { return m_capacity; }
    std::int32_t GetPosition() const { return m_position; }
    std::int32_t GetBlockStart() const { return m_blockStart; }
    const Entry* GetEntries() const { return m_entries; }

private:
    static std::uint64_t KeyOf(const Entry& entry);
    static bool IsCountWord(std::uintptr_t word) { return word < static_cast<std::uintptr_t>(kMaxBlockSize); }

    bool _Grow(std::int32_t neededSlots);
    void _SetBlockUsed(std::int32_t blockStart, std::int32_t used);
    std::int32_t _FindFlat(std::uint64_t key) const;
    std::int32_t _FindBlocked(std::uint64_t key, std::int32_t& blockStart) const;
    bool _InsertFlat(const Entry& entry);
    bool _InsertBlocked(const Entry& entry);
    void _RemoveAt(std::int32_t position, std::int32_t blockStart);
    bool _Locate(const Aprvek* element, std::int32_t& position, std::int32_t& blockStart);

    Entry* m_entries = nullptr;
    std::int32_t m_count = 0;
    std::int32_t m_capacity = 0;
    std::int32_t m_position = 0;
    std::int32_t m_blockSize = 0;
    std::int32_t m_blockStart = 0;
};

} // namespace common::util::legacy
