#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <streambuf>
#include <vector>

namespace velmarlib::routing
{

// Vertex ids: an overlay vertex is the byte position of its record in the map's routing section
// (bit 30 clear); a base vertex has bit 30 set, bit 31 the direction (set: against the element) and
// bits 0-26 the element's segment id.
constexpr std::uint32_t kBaseVertex = 0x40000000u;
constexpr std::uint32_t kAgainst = 0x80000000u;
constexpr std::uint32_t kNoVertex = 0xFFFFFFFFu;
inline bool IsBaseVertex(std::uint32_t id)
{
    return (id & kBaseVertex) != 0;
}

constexpr int kCostSlots = 8;

// One edge of a vertex: its target, a cost per route mode group (slot = mode & 7; -1 unusable), the
// directions that may use it (bit 0 forward, bit 1 backward) and the road segments it stands for.
struct OverlayEdge
{
    std::uint32_t target = 0;
    std::int32_t costs[kCostSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::uint16_t directionBits = 0;
    // -1: a single via vertex in `via`; 0: a plain edge; n > 0: the n entries of `vias`.
    std::int16_t viaCount = 0;
    std::uint32_t via = 0;
    std::vector<std::uint32_t> vias; // segment ids with the direction in bit 31
    std::uint32_t targetMap = 0;
    // A reverse edge: the index of the copied edge in its vertex, plus that vertex's level * 65536.
    std::uint32_t backReference = 0;
};

// A vertex of the overlay graph: a directed road segment with its edges.
struct OverlayVertex
{
    std::uint8_t level = 0;       // 0 for base vertices
    std::uint8_t borderFlags = 0; // bit 0 and 1: the segment touches a map border at one end
    std::uint32_t value = 0;      // segment id in bits 0-30, direction in bit 31
    std::vector<OverlayEdge> edges;
    std::vector<std::uint32_t> incoming;
    std::vector<OverlayEdge> extraEdges;

    // Decodes the record at the stream's position; every target map becomes mapIndex. Without
    // `withVias` the via lists are passed over (their counts are kept): a search needs only targets
    // and costs. False when the record is cut short by the end of the section.
    bool ReadFrom(std::streambuf& stream, std::uint32_t mapIndex, bool withVias = true);
    // The same from bytes in memory that begin with the record; false when they end inside it.
    bool ReadFrom(const char* bytes, std::size_t size, std::uint32_t mapIndex, bool withVias = true);
    void Clear();
    std::size_t EdgeCount() const { return edges.size() + extraEdges.size(); }
    OverlayEdge& Edge(std::size_t index)
    {
        return index < edges.size() ? edges[index] : extraEdges[index - edges.size()];
    }
};

// Reads bit fields least significant first from consecutive little-endian 32-bit words of a stream,
// which is the stream's bytes in order, each least significant bit first. A field that the stream
// cannot fill fails the reader instead of giving made-up bits.
class RecordBitReader
{
public:
    explicit RecordBitReader(std::streambuf& stream) : m_stream(stream) {}

    // The next n bits (1 to 32).
    std::uint32_t Read(int n)
    {
        if (m_buffered >= n && n > 0 && n <= 32 && !m_failed)
        {
            const auto result = static_cast<std::uint32_t>(m_buffer & ((std::uint64_t{1} << n) - 1));
            m_buffer >>= n;
            m_buffered -= n;
            return result;
        }
        return _ReadSlow(n);
    }
    // Passes over n bits; whole bytes beyond the buffered bits are passed over by moving the stream
    // (a move past its end fails the reader).
    void Skip(std::uint64_t n);
    bool Failed() const { return m_failed; }
    void LookAhead() const {}

private:
    // Moves whole bytes into the bit buffer until it holds more than 56 bits or the stream ends.
    void _Fill();
    std::uint32_t _ReadSlow(int n);

    std::streambuf& m_stream;
    std::uint64_t m_buffer = 0;
    int m_buffered = 0;
    bool m_failed = false;
};

// Reads bit fields as RecordBitReader does, from bytes in memory: a field or a skip beyond their end
// fails the reader.
class MemoryBitReader
{
public:
    MemoryBitReader(const char* bytes, std::size_t size)
        : m_bytes(reinterpret_cast<const unsigned char*>(bytes)), m_size(size)
    {
    }

    // The next n bits (1 to 32).
    std::uint32_t Read(int n)
    {
        if (m_failed || n < 1 || n > 32 || static_cast<std::uint64_t>(n) > m_size * 8 - m_position)
        {
            m_failed = true;
            return 0;
        }
        const std::size_t first = static_cast<std::size_t>(m_position >> 3);
        const std::uint64_t word = _Load(first) >> (m_position & 7);
        m_position += static_cast<std::uint64_t>(n);
        return static_cast<std::uint32_t>(word & ((std::uint64_t{1} << n) - 1));
    }
    void Skip(std::uint64_t n)
    {
        if (m_failed || n > m_size * 8 - m_position)
        {
            m_failed = true;
            return;
        }
        m_position += n;
    }
    bool Failed() const { return m_failed; }
    // Asks the processor for the bytes some way ahead of the reader: skipping a via list leaves the
    // next fields on lines it cannot foresee.
    void LookAhead() const
    {
        const std::size_t ahead = static_cast<std::size_t>(m_position >> 3) + 512;
        if (ahead < m_size)
        {
            __builtin_prefetch(m_bytes + ahead);
        }
    }

private:
    // Up to eight bytes from `first` on as a little-endian word (bytes beyond the end read as 0).
    std::uint64_t _Load(std::size_t first) const
    {
        std::uint64_t word = 0;
        const std::size_t count = m_size - first < 8 ? m_size - first : 8;
        if (count == 8 && std::endian::native == std::endian::little)
        {
            std::memcpy(&word, m_bytes + first, 8);
            return word;
        }
        for (std::size_t i = 0; i < count; ++i)
        {
            word |= static_cast<std::uint64_t>(m_bytes[first + i]) << (8 * i);
        }
        return word;
    }

    const unsigned char* m_bytes;
    std::size_t m_size;
    std::uint64_t m_position = 0;
    bool m_failed = false;
};

} // namespace velmarlib::routing
