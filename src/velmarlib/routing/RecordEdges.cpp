#include "velmarlib/routing/RecordEdges.h"

#include "velmarlib/routing/OverlayVertex.h"
#include "velmarlib/routing/RoadCosts.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velmarlib::routing
{

namespace
{

// The most bits an edge takes before its via list: target, directions, pair count, 15 pairs, the
// via flag and a single via.
constexpr std::uint64_t kLongestEdge = 30 + 2 + 4 + 15 * 32 + 1 + 32;
constexpr std::uint64_t kLookAheadBytes = 2048;

// Reads fields without checking each against the end: the decoder asks Holds first, for the most
// bits it will read and the whole word each read loads. Only on little-endian processors.
class UncheckedBits
{
public:
    UncheckedBits(const char* bytes, std::size_t size)
        : m_bytes(reinterpret_cast<const unsigned char*>(bytes)), m_bits(std::uint64_t{size} * 8)
    {
    }

    bool Holds(std::uint64_t n) const { return n + 64 <= m_bits - m_position; }
    // The next n bits (1 to 57) without moving on.
    std::uint64_t Peek(int n) const
    {
        std::uint64_t word = 0;
        std::memcpy(&word, m_bytes + (m_position >> 3), sizeof word);
        return (word >> (m_position & 7)) & ((std::uint64_t{1} << n) - 1);
    }
    std::uint32_t Read(int n)
    {
        const auto value = static_cast<std::uint32_t>(Peek(n));
        m_position += static_cast<std::uint64_t>(n);
        return value;
    }
    void Skip(std::uint64_t n)
    {
        if (n > m_bits - m_position)
        {
            m_failed = true;
            return;
        }
        m_position += n;
        m_prefetched = std::max(m_prefetched, m_position >> 3);
    }
    bool Failed() const { return m_failed; }
    std::uint64_t Position() const { return m_position; }
    // Asks the processor for every line up to some way ahead of the reader, so that the loads of a
    // record's edges overlap instead of waiting one after the other: skipped via lists put the next
    // edge on a line the processor cannot foresee.
    void LookAhead()
    {
        const std::uint64_t ahead = std::min((m_position >> 3) + kLookAheadBytes, m_bits / 8);
        for (; m_prefetched < ahead; m_prefetched += 64)
        {
            __builtin_prefetch(m_bytes + m_prefetched);
        }
    }

private:
    const unsigned char* m_bytes;
    std::uint64_t m_bits;
    std::uint64_t m_position = 0;
    std::uint64_t m_prefetched = 0; // bytes
    bool m_failed = false;
};

// Puts an edge with a cost in the slot into the lists its directions name.
void AddEdge(std::uint32_t target, std::uint32_t directionBits, std::uint32_t cost, std::uint32_t relaxBit,
             RecordSearchEdges& out)
{
    if (cost == kNoCost)
    {
        return;
    }
    out.usable = true;
    if ((directionBits & relaxBit) != 0)
    {
        out.relax.push_back({target, cost});
    }
    if ((directionBits & (3 - relaxBit)) != 0)
    {
        out.stall.push_back({target, cost});
    }
}

// Decodes one edge into the lists, passing over its via list. A later pair naming the slot
// overrides an earlier one, as it does for a decoded vertex.
void DecodeEdge(MemoryBitReader& bits, int slot, std::uint32_t relaxBit, RecordSearchEdges& out)
{
    bits.LookAhead();
    const std::uint32_t target = bits.Read(30);
    const std::uint32_t directionBits = bits.Read(2);
    const std::uint32_t pairs = bits.Read(4);
    std::uint32_t cost = kNoCost;
    for (std::uint32_t p = 0; p < pairs; ++p)
    {
        const std::uint32_t slots = bits.Read(8);
        const std::uint32_t pairCost = bits.Read(24);
        if ((slots >> slot & 1) != 0)
        {
            cost = pairCost;
        }
    }
    bits.Skip(bits.Read(1) != 0 ? 32 : 32ull * bits.Read(7));
    AddEdge(target, directionBits, cost, relaxBit, out);
}

// The same with one load per group of fields: target, directions and pair count; each pair (slot
// bits in its low byte, cost above); the via flag with the via count.
void DecodeEdge(UncheckedBits& bits, int slot, std::uint32_t relaxBit, RecordSearchEdges& out)
{
    bits.LookAhead();
    const std::uint64_t head = bits.Peek(36);
    bits.Skip(36);
    const std::uint32_t pairs = static_cast<std::uint32_t>(head >> 32);
    std::uint32_t cost = kNoCost;
    for (std::uint32_t p = 0; p < pairs; ++p)
    {
        const std::uint32_t pair = bits.Read(32);
        if ((pair >> slot & 1) != 0)
        {
            cost = pair >> 8;
        }
    }
    const std::uint32_t via = static_cast<std::uint32_t>(bits.Peek(8));
    bits.Skip((via & 1) != 0 ? 1 + 32 : 8 + 32ull * (via >> 1));
    AddEdge(static_cast<std::uint32_t>(head) & 0x3FFFFFFF, static_cast<std::uint32_t>(head >> 30) & 3, cost,
            relaxBit, out);
}

} // namespace

bool DecodeSearchEdges(const char* bytes, std::size_t size, int slot, int direction, RecordSearchEdges& out)
{
    MemoryBitReader bits(bytes, size);
    out.relax.clear();
    out.stall.clear();
    out.usable = false;
    out.value = bits.Read(32);
    const std::uint32_t edgeCount = bits.Read(12);
    out.level = static_cast<std::uint8_t>(bits.Read(2));
    out.borderFlags = static_cast<std::uint8_t>(bits.Read(2));
    const std::uint64_t incoming = 32ull * bits.Read(16);
    bits.Skip(incoming);
    if (bits.Failed())
    {
        return false;
    }
    const std::uint32_t relaxBit = direction == 0 ? 1 : 2;
    std::uint32_t e = 0;
    std::uint64_t position = 64 + incoming;
    // Edges far enough from the end are read without a check per field; the last ones with checks.
    if constexpr (std::endian::native == std::endian::little)
    {
        UncheckedBits fast(bytes, size);
        fast.Skip(position);
        for (; e < edgeCount && !fast.Failed() && fast.Holds(kLongestEdge); ++e)
        {
            DecodeEdge(fast, slot, relaxBit, out);
        }
        if (fast.Failed())
        {
            return false;
        }
        position = fast.Position();
    }
    MemoryBitReader rest(bytes, size);
    rest.Skip(position);
    for (; e < edgeCount && !rest.Failed(); ++e)
    {
        DecodeEdge(rest, slot, relaxBit, out);
    }
    return !rest.Failed();
}

} // namespace velmarlib::routing
