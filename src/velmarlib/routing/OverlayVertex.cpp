/*
 * Decodes one overlay vertex record from its packed bits. RecordBitReader pulls bytes from a
 * streambuf into a 64-bit buffer only as fields need them. DecodeRecord is a template over the
 * reader, so the stream and memory overloads of ReadFrom decode the same layout and both fail the
 * same way. A record cut short leaves the vertex cleared and returns false.
 */
#include "velmarlib/routing/OverlayVertex.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace velmarlib::routing
{

void RecordBitReader::_Fill()
{
    // Bytes are taken straight from the stream's buffer: no copy of the record is made.
    while (m_buffered <= 56)
    {
        const std::streambuf::int_type c = m_stream.sbumpc();
        if (c == std::streambuf::traits_type::eof())
        {
            return;
        }
        // Each byte goes above the bits already held. The loop runs while 56 or fewer are held, so
        // at most 64 are buffered: with 56 held, the next byte fills bits 56-63.
        m_buffer |= static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << m_buffered;
        m_buffered += 8;
    }
}

std::uint32_t RecordBitReader::_ReadSlow(int n)
{
    // A bad width or an earlier failure marks the reader failed for good; every later read then
    // returns 0.
    if (m_failed || n < 1 || n > 32)
    {
        m_failed = true;
        return 0;
    }
    _Fill();
    if (m_buffered < n)
    {
        m_failed = true; // the section ends inside the field
        return 0;
    }
    // After a fill that holds n bits, Read takes its fast path.
    return Read(n);
}

void RecordBitReader::Skip(std::uint64_t n)
{
    if (m_failed)
    {
        return;
    }
    const int dropped = static_cast<int>(std::min<std::uint64_t>(n, static_cast<std::uint64_t>(m_buffered)));
    // Up to all 64 buffered bits may be dropped. Shifting a 64-bit value by 64 is undefined, so
    // that case is set to zero instead.
    m_buffer = dropped == 64 ? 0 : m_buffer >> dropped;
    m_buffered -= dropped;
    n -= static_cast<std::uint64_t>(dropped);
    // Bits left to pass mean the buffer is empty and the stream stands at the next bit: whole bytes
    // are passed over by moving the stream (a move beyond the end fails).
    const std::uint64_t bytes = n / 8;
    // The byte count is checked against the largest streamoff before the cast. A seek result of -1
    // means the stream could not move.
    if (bytes > 0 && (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max()) ||
                      m_stream.pubseekoff(static_cast<std::streamoff>(bytes), std::ios_base::cur,
                                          std::ios_base::in) == std::streampos(-1)))
    {
        m_failed = true;
        return;
    }
    if (n % 8 != 0)
    {
        // The last 0-7 bits are read and thrown away, which takes one more byte from the stream.
        Read(static_cast<int>(n % 8));
    }
}

void OverlayVertex::Clear()
{
    level = 0;
    borderFlags = 0;
    value = 0;
    edges.clear();
    incoming.clear();
    extraEdges.clear();
}

namespace
{

// Decodes one record from the bit reader into the vertex (cleared when the reader fails).
template <class Bits>
bool DecodeRecord(OverlayVertex& vertex, Bits& bits, std::uint32_t mapIndex, bool withVias)
{
    vertex.level = 0;
    vertex.borderFlags = 0;
    vertex.incoming.clear();
    vertex.extraEdges.clear();
    // Header fields come in order: 32-bit value, 12-bit edge count, 2-bit level, 2-bit border
    // flags, 16-bit incoming count. That is 64 bits before the incoming ids.
    vertex.value = bits.Read(32);
    const std::uint32_t edgeCount = bits.Read(12);
    vertex.level = static_cast<std::uint8_t>(bits.Read(2));
    vertex.borderFlags = static_cast<std::uint8_t>(bits.Read(2));
    const std::uint32_t incomingCount = bits.Read(16);
    for (std::uint32_t i = 0; i < incomingCount && !bits.Failed(); ++i)
    {
        vertex.incoming.push_back(bits.Read(32));
    }
    // The edge objects of the previous record are reused, via lists included.
    std::size_t used = 0;
    for (std::uint32_t e = 0; e < edgeCount && !bits.Failed(); ++e)
    {
        if (used == vertex.edges.size())
        {
            vertex.edges.emplace_back();
        }
        OverlayEdge& edge = vertex.edges[used++];
        bits.LookAhead();
        edge.target = bits.Read(30);
        edge.directionBits = static_cast<std::uint16_t>(bits.Read(2));
        // Slots that no pair names stay -1 (unusable). A later pair naming a slot overwrites an
        // earlier one.
        std::fill(std::begin(edge.costs), std::end(edge.costs), -1);
        const std::uint32_t pairs = bits.Read(4);
        for (std::uint32_t p = 0; p < pairs; ++p)
        {
            const std::uint32_t slots = bits.Read(8);
            const auto cost = static_cast<std::int32_t>(bits.Read(24));
            for (int slot = 0; slot < kCostSlots; ++slot)
            {
                if ((slots >> slot & 1) != 0)
                {
                    edge.costs[slot] = cost;
                }
            }
        }
        edge.vias.clear();
        edge.via = 0;
        if (bits.Read(1) != 0)
        {
            edge.viaCount = -1;
            edge.via = bits.Read(32);
        }
        else
        {
            edge.viaCount = static_cast<std::int16_t>(bits.Read(7));
            if (!withVias)
            {
                // The via entries are passed over while their count is kept; for example, a count
                // of 3 skips 96 bits.
                bits.Skip(32ull * static_cast<std::uint64_t>(edge.viaCount));
            }
            for (int v = 0; withVias && v < edge.viaCount && !bits.Failed(); ++v)
            {
                edge.vias.push_back(bits.Read(32));
            }
        }
        edge.targetMap = mapIndex;
        edge.backReference = 0;
    }
    // This trims edges left from a longer previous record.
    vertex.edges.resize(used);
    if (bits.Failed())
    {
        vertex.Clear();
        return false;
    }
    return true;
}

} // namespace

bool OverlayVertex::ReadFrom(std::streambuf& stream, std::uint32_t mapIndex, bool withVias)
{
    RecordBitReader bits(stream);
    return DecodeRecord(*this, bits, mapIndex, withVias);
}

bool OverlayVertex::ReadFrom(const char* bytes, std::size_t size, std::uint32_t mapIndex, bool withVias)
{
    MemoryBitReader bits(bytes, size);
    return DecodeRecord(*this, bits, mapIndex, withVias);
}

} // namespace velmarlib::routing
