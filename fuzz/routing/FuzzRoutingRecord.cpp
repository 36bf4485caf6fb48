// Decodes arbitrary bytes as routing records, with and without their via lists, at the start and at
// an offset the first bytes choose, from a stream and from memory, then reads and skips fields as the
// bytes direct. A record either decodes within its format's bounds or fails and leaves the vertex
// empty, both ways of reading agree, and the edges a search takes straight from the record are those
// of the decoded vertex.
#include "velmarlib/routing/OverlayVertex.h"
#include "velmarlib/routing/RecordEdges.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>

namespace
{

using velmarlib::routing::MemoryBitReader;
using velmarlib::routing::OverlayVertex;
using velmarlib::routing::RecordBitReader;
using velmarlib::routing::RecordSearchEdges;

// The record's edges for a search in the slot and direction, as they come from the decoded vertex.
bool SameSearchEdges(const OverlayVertex& vertex, int slot, int direction, const RecordSearchEdges& got)
{
    RecordSearchEdges want;
    for (const auto& edge : vertex.edges)
    {
        if (edge.costs[slot] == -1)
            continue;
        want.usable = true;
        const auto cost = static_cast<std::uint32_t>(edge.costs[slot]);
        if ((edge.directionBits & (direction == 0 ? 1 : 2)) != 0)
            want.relax.push_back({edge.target, cost});
        if ((edge.directionBits & (direction == 0 ? 2 : 1)) != 0)
            want.stall.push_back({edge.target, cost});
    }
    const auto same = [](const auto& a, const auto& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y)
                          { return x.target == y.target && x.cost == y.cost; });
    };
    return got.value == vertex.value && got.level == vertex.level && got.borderFlags == vertex.borderFlags &&
           got.usable == want.usable && same(got.relax, want.relax) && same(got.stall, want.stall);
}

bool SameVertex(const OverlayVertex& a, const OverlayVertex& b)
{
    if (a.value != b.value || a.level != b.level || a.borderFlags != b.borderFlags ||
        a.incoming != b.incoming || a.edges.size() != b.edges.size())
        return false;
    for (std::size_t i = 0; i < a.edges.size(); ++i)
    {
        const auto& x = a.edges[i];
        const auto& y = b.edges[i];
        if (x.target != y.target || x.directionBits != y.directionBits || x.viaCount != y.viaCount ||
            x.via != y.via || x.vias != y.vias || x.targetMap != y.targetMap ||
            !std::equal(std::begin(x.costs), std::end(x.costs), std::begin(y.costs)))
            return false;
    }
    return true;
}

void Decode(const std::string& bytes, std::size_t offset, bool withVias)
{
    std::stringbuf stream(bytes);
    if (stream.pubseekpos(static_cast<std::streamoff>(offset)) !=
        std::streampos(static_cast<std::streamoff>(offset)))
        return;
    OverlayVertex vertex;
    const bool read = vertex.ReadFrom(stream, 3, withVias);
    // Decoding the bytes in memory gives the same vertex, or fails alike.
    OverlayVertex inMemory;
    if (inMemory.ReadFrom(bytes.data() + offset, bytes.size() - offset, 3, withVias) != read ||
        !SameVertex(vertex, inMemory))
        std::abort();
    const int slot = static_cast<int>(offset % 8);
    const int direction = static_cast<int>(offset / 8 % 2);
    RecordSearchEdges edges;
    if (velmarlib::routing::DecodeSearchEdges(bytes.data() + offset, bytes.size() - offset, slot, direction,
                                              edges) != read ||
        (read && !SameSearchEdges(vertex, slot, direction, edges)))
        std::abort();
    if (!read)
    {
        if (!vertex.edges.empty() || !vertex.incoming.empty() || vertex.level != 0)
            std::abort();
        return;
    }
    if (vertex.edges.size() > 4095 || vertex.incoming.size() > 65535 || vertex.level > 3)
        std::abort();
    for (const auto& edge : vertex.edges)
    {
        if (edge.targetMap != 3 || edge.viaCount < -1 || edge.viaCount > 127 || edge.target > 0x3FFFFFFF)
            std::abort();
        const std::size_t listed =
            withVias && edge.viaCount > 0 ? static_cast<std::size_t>(edge.viaCount) : 0;
        if (edge.vias.size() != listed)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t offset = size >= 2 ? (data[0] | data[1] << 8) % size : 0;
    for (bool withVias : {true, false})
    {
        Decode(bytes, 0, withVias);
        Decode(bytes, offset, withVias);
    }
    // Fields and skips of the widths the bytes choose.
    std::stringbuf stream(bytes);
    RecordBitReader reader(stream);
    MemoryBitReader memory(bytes.data(), bytes.size());
    for (std::size_t i = 0; i + 1 < size && !reader.Failed(); i += 2)
    {
        const int width = data[i] % 34;
        if (data[i + 1] & 1)
        {
            reader.Skip(static_cast<std::uint64_t>(data[i + 1]) * 9);
            memory.Skip(static_cast<std::uint64_t>(data[i + 1]) * 9);
        }
        const std::uint32_t value = reader.Read(width);
        if ((width < 32 && width > 0 && (value >> width) != 0) || memory.Read(width) != value ||
            memory.Failed() != reader.Failed())
            std::abort();
    }
    return 0;
}
