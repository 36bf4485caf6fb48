#pragma once

#include "velmarlib/routing/KeyTable.h"
#include "velmarlib/routing/RoadCosts.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class ElementReader;

namespace velmarlib::routing
{

// What the neighbour finders use of a road element: its id and its attribute bits (null for an
// element without them).
struct CachedRoad
{
    std::int32_t id = -1;
    std::uint32_t attributeCount = 0;
    const std::uint8_t* attributes = nullptr;

    RoadWords Words() const { return RoadWords(attributes, attributeCount); }
};

// Road elements of the open maps read once and kept for a while, as a search asks for the same roads
// again and again: a flat table from (map index, segment id) to the road, the roads and their
// attribute bits in storage that never moves, so a road stays where it is until the next Trim.
// Belongs to its finder's thread.
class RoadElementCache
{
public:
    explicit RoadElementCache(std::size_t limit);
    ~RoadElementCache();

    // The road with the segment id in the map, read through the reader when not kept; null when it
    // cannot be found.
    const CachedRoad* Get(ElementReader& reader, std::uint32_t mapIndex, std::uint32_t segmentId);
    // Drops every road once more than the limit are kept; roads handed out before are then gone.
    void Trim();
    std::size_t Size() const { return m_roads.size(); }

private:
    const std::uint8_t* _Keep(const std::uint8_t* bytes, std::uint32_t count);

    std::size_t m_limit;
    KeyTable m_table; // to the index in m_roads
    std::deque<CachedRoad> m_roads;
    std::vector<std::unique_ptr<std::uint8_t[]>> m_chunks; // attribute bits, reused after a trim
    std::size_t m_chunk = 0;                               // the chunk being filled
    std::size_t m_chunkUsed = 0;
};

} // namespace velmarlib::routing
