/*
 * Reads road elements once per (map index, segment id) key and keeps their id and a copy of their
 * attribute bytes in 64 KiB chunks, so later lookups skip the reader; Trim empties the table and
 * the roads but keeps the chunks, which are then refilled from the first.
 */
#include "velmarlib/routing/RoadElementCache.h"

#include "libs/common/debug/Log.h"
#include "libs/data/elements/ElementReader.h"

#include <cstring>

namespace velmarlib::routing
{

namespace
{

constexpr std::size_t kChunkBytes = 64 * 1024;
static_assert(ElementData::kMaxAttributes <= kChunkBytes);

} // namespace

RoadElementCache::RoadElementCache(std::size_t limit) : m_limit(limit) {}

RoadElementCache::~RoadElementCache() = default;

const CachedRoad* RoadElementCache::Get(ElementReader& reader, std::uint32_t mapIndex,
                                        std::uint32_t segmentId)
{
    const std::uint64_t key = std::uint64_t{mapIndex} << 32 | segmentId;
    const KeyTable::Probe probe = m_table.Look(key);
    if (probe.value != KeyTable::kNone)
    {
        return &m_roads[probe.value];
    }
    // A failed read is not kept, so asking again reads again.
    if (!reader.FindElement(mapIndex, static_cast<std::int32_t>(segmentId)))
    {
        LOG_ERROR(common::debug::channels::Journey, "ElementReader::FindElement() failed!");
        return nullptr;
    }
    const ElementData& element = reader.GetElementData();
    CachedRoad road;
    road.id = element.id;
    // Non-road elements and roads without attributes are kept too, with null attributes, so they
    // are not read again.
    if (element.type == ElementData::kTypeRoad && (element.flags & element_flags::kAttributes) != 0)
    {
        road.attributeCount = element.attributeCount;
        road.attributes = _Keep(element.attributes.data(), element.attributeCount);
    }
    // The probe from the missed look serves the insert, and the index is taken before push_back
    // appends the road.
    m_table.Put(probe, key, static_cast<std::uint32_t>(m_roads.size()));
    m_roads.push_back(road);
    return &m_roads.back();
}

const std::uint8_t* RoadElementCache::_Keep(const std::uint8_t* bytes, std::uint32_t count)
{
    // A road that no longer fits moves on to the next chunk; the static_assert makes sure any
    // attribute list fits a fresh chunk.
    if (m_chunk < m_chunks.size() && m_chunkUsed + count > kChunkBytes)
    {
        ++m_chunk;
        m_chunkUsed = 0;
    }
    if (m_chunk == m_chunks.size())
    {
        m_chunks.push_back(std::make_unique<std::uint8_t[]>(kChunkBytes));
    }
    std::uint8_t* kept = m_chunks[m_chunk].get() + m_chunkUsed;
    if (count > 0)
    {
        std::memcpy(kept, bytes, count);
    }
    m_chunkUsed += count;
    return kept;
}

void RoadElementCache::Trim()
{
    if (m_roads.size() <= m_limit)
    {
        return;
    }
    m_table.Clear();
    m_roads.clear();
    m_chunk = 0;
    m_chunkUsed = 0;
}

} // namespace velmarlib::routing
