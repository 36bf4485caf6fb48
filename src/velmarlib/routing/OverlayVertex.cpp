#include "velmarlib/routing/OverlayVertex.h"

#include <algorithm>
#include <iterator>

namespace velmarlib::routing
{

std::uint32_t RecordBitReader::_ReadSlow(int n)
{
    if (m_failed || n < 1 || n > 32)
    {
        m_failed = true;
        return 0;
    }
    const std::uint64_t mask = n == 32 ? 0xFFFFFFFFull : (1ull << n) - 1;
    if (m_buffered >= n)
    {
        const std::uint32_t result = static_cast<std::uint32_t>(m_buffer & mask);
        m_buffer = n == 32 ? 0 : m_buffer >> n;
        m_buffered -= n;
        return result;
    }
    int got = 0;
    const std::uint64_t word = _Word(got);
    if (m_buffered + 8 * got < n)
    {
        m_failed = true; // the section ends inside the field
        return 0;
    }
    const std::uint32_t result = static_cast<std::uint32_t>((m_buffer | word << m_buffered) & mask);
    const int used = n - m_buffered;
    m_buffered = m_buffered + 8 * got - n;
    m_buffer = static_cast<std::uint32_t>(word >> used);
    return result;
}

void RecordBitReader::Skip(std::uint64_t n)
{
    // Whole words pass over the byte buffer; the rest is read.
    while (n > 32 && !m_failed)
    {
        if (m_buffered == 0 && m_have - m_used >= 4)
        {
            m_used += 4;
            n -= 32;
            continue;
        }
        Read(32);
        n -= 32;
    }
    if (n > 0)
    {
        Read(static_cast<int>(n));
    }
}

std::uint64_t RecordBitReader::_Word(int& k)
{
    if (m_have - m_used < 4)
    {
        std::copy(m_bytes + m_used, m_bytes + m_have, m_bytes);
        m_have -= m_used;
        m_used = 0;
        m_have += static_cast<int>(
            m_stream.sgetn(reinterpret_cast<char*>(m_bytes + m_have), sizeof m_bytes - m_have));
    }
    k = std::min(4, m_have - m_used);
    std::uint64_t word = 0;
    if (k == 4)
    {
        word = static_cast<std::uint64_t>(m_bytes[m_used]) |
               static_cast<std::uint64_t>(m_bytes[m_used + 1]) << 8 |
               static_cast<std::uint64_t>(m_bytes[m_used + 2]) << 16 |
               static_cast<std::uint64_t>(m_bytes[m_used + 3]) << 24;
    }
    else
    {
        for (int i = 0; i < k; ++i)
        {
            word |= static_cast<std::uint64_t>(m_bytes[m_used + i]) << (8 * i);
        }
    }
    m_used += k;
    return word;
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

bool OverlayVertex::ReadFrom(std::streambuf& stream, std::uint32_t mapIndex, bool withVias)
{
    level = 0;
    borderFlags = 0;
    incoming.clear();
    extraEdges.clear();
    RecordBitReader bits(stream);
    value = bits.Read(32);
    const std::uint32_t edgeCount = bits.Read(12);
    level = static_cast<std::uint8_t>(bits.Read(2));
    borderFlags = static_cast<std::uint8_t>(bits.Read(2));
    const std::uint32_t incomingCount = bits.Read(16);
    for (std::uint32_t i = 0; i < incomingCount && !bits.Failed(); ++i)
    {
        incoming.push_back(bits.Read(32));
    }
    // The edge objects of the previous record are reused, via lists included.
    std::size_t used = 0;
    for (std::uint32_t e = 0; e < edgeCount && !bits.Failed(); ++e)
    {
        if (used == edges.size())
        {
            edges.emplace_back();
        }
        OverlayEdge& edge = edges[used++];
        edge.target = bits.Read(30);
        edge.directionBits = static_cast<std::uint16_t>(bits.Read(2));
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
    edges.resize(used);
    if (bits.Failed())
    {
        Clear();
        return false;
    }
    return true;
}

} // namespace velmarlib::routing
