/*
 * Builds the edges that join vertices of different maps at shared border points. Each map's "BORD"
 * section is a table of 20-byte records sorted by key. AddMapCrossings and AddLink collect
 * crossings into one link table, which Fill sorts by point on its first call after any addition.
 * Fill then finds the vertex's own crossing by binary search, takes every link at the same point
 * with equal_range, and adds one edge per link of another map. With cross-linking on, the sort
 * also copies links between nearby groups of different countries, then sorts again.
 */
#include "velmarlib/routing/ForeignNeighbourFinder.h"

#include "libs/common/debug/Log.h"
#include "libs/data/map/ArchiveReadBuffer.h"
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "libs/data/map/StreamBytes.h"
#include "velmarlib/routing/OverlayVertex.h"

#include <algorithm>
#include <sstream>

namespace velmarlib::routing
{

namespace
{

// Five unsigned 32-bit fields, so record n starts at byte 20 * n; record 3 starts at byte 60.
constexpr std::uint32_t kRecordSize = 20;
constexpr std::int32_t kBorderCost = 30;
constexpr std::uint32_t kLinkReach = 800;

// Returns false when the seek misses or any of the five reads comes up short; AddMapCrossings uses
// this to find the end of the section. Fields land in declaration order: key, x, y, backward
// vertex, forward vertex.
bool ReadRecord(std::streambuf& stream, std::int64_t index, BorderCrossing& out)
{
    std::uint32_t fields[5] = {};
    if (stream.pubseekpos(index * kRecordSize) != std::streampos(index * kRecordSize))
    {
        return false;
    }
    for (std::uint32_t& field : fields)
    {
        if (!data::map::ReadU32(stream, field))
        {
            return false;
        }
    }
    out = {fields[0], fields[1], fields[2], fields[3], fields[4]};
    return true;
}

// Links at one point compare equal, which both equal_range in Fill and the grouping in
// _BuildBorderIndex rely on.
bool ByPoint(const BorderLink& a, const BorderLink& b)
{
    return a.x != b.x ? a.x < b.x : a.y < b.y;
}

std::uint32_t CountryOf(std::uint32_t mapIndex)
{
    const MapArchive* map = data::map::GetMap(mapIndex);
    return map != nullptr ? map->GetNumberItem(data::map::MapItem::AreaCode) : 0;
}

} // namespace

std::string FormatMapName(std::uint32_t mapIndex)
{
    const MapArchive* map = data::map::GetMap(mapIndex);
    if (map == nullptr)
    {
        return "(NO MAP)";
    }
    std::ostringstream key;
    map->GetMapKey(key);
    return key.str();
}

BorderCrossing ForeignNeighbourFinder::_GetBorderCrossing(std::uint32_t value, std::uint32_t mapIndex,
                                                          int direction)
{
    data::map::ArchiveReadBuffer section(data::map::GetMap(mapIndex), data::map::SectionTag("BORD"));
    std::int64_t size = 0;
    const auto end = section.pubseekoff(0, std::ios_base::end);
    if (section.pubseekoff(0, std::ios_base::beg) != std::streampos(0) || end == std::streampos(-1))
    {
        LOG_ERROR(common::debug::channels::ForeignNeighbourFinder,
                  "Assertion \"-1 != reader.pubseekoff(0, std::ios::beg)\" failed");
        return {};
    }
    size = static_cast<std::int64_t>(end) / kRecordSize;
    // A backward search looks the crossing up under the value with the kAgainst bit flipped.
    const std::uint32_t key = direction == 1 ? value ^ kAgainst : value;
    std::int64_t low = 0;
    std::int64_t high = size;
    BorderCrossing record;
    // A lower-bound search for the first record whose key is not below the wanted one. With keys
    // 5, 9, 9, 12 and key 9: middle 2 holds 9, so high becomes 2; middle 1 holds 9, so high
    // becomes 1; middle 0 holds 5, so low becomes 1, and record 1 is checked below.
    while (low < high)
    {
        const std::int64_t middle = low + (high - low) / 2;
        if (!ReadRecord(section, middle, record))
        {
            high = middle;
            break;
        }
        if (record.key < key)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < size && ReadRecord(section, low, record) && record.key == key)
    {
        return record;
    }
    LOG_ERROR(common::debug::channels::ForeignNeighbourFinder,
              "Coordinates not found for border crossing at %s:%u%c for %s") %
        FormatMapName(mapIndex) % (value & 0x7FFFFFFFu) % ((value & kAgainst) != 0 ? 'r' : 'f') %
        (direction == 1 ? "backward" : "forward");
    // The default record's vertex ids of -1 are what Fill tests for before adding anything.
    return {};
}

void ForeignNeighbourFinder::AddLink(const BorderLink& link)
{
    m_links.push_back(link);
    m_sorted = false;
}

void ForeignNeighbourFinder::AddMapCrossings(std::uint32_t mapIndex)
{
    data::map::ArchiveReadBuffer section(data::map::GetMap(mapIndex), data::map::SectionTag("BORD"));
    BorderCrossing record;
    for (std::int64_t index = 0; ReadRecord(section, index, record); ++index)
    {
        AddLink({record.x, record.y, mapIndex, record.backwardVertex, record.forwardVertex});
    }
}

void ForeignNeighbourFinder::_Sort()
{
    std::stable_sort(m_links.begin(), m_links.end(), ByPoint);
    if (m_crossLinking)
    {
        // The index needs the sorted order to group equal points and to cut the pair scan by x.
        // The links it appends go at the end, hence the second sort.
        _BuildBorderIndex();
        std::stable_sort(m_links.begin(), m_links.end(), ByPoint);
    }
    m_sorted = true;
}

void ForeignNeighbourFinder::_BuildBorderIndex()
{
    struct Group
    {
        std::size_t first;
        std::size_t end;
        std::uint32_t smallest = 0xFFFFFFFFu;
    };
    std::vector<Group> groups;
    for (std::size_t i = 0; i < m_links.size();)
    {
        std::size_t end = i + 1;
        while (end < m_links.size() && m_links[end].x == m_links[i].x && m_links[end].y == m_links[i].y)
            ++end;
        groups.push_back({i, end});
        i = end;
    }
    struct Candidate
    {
        std::uint32_t distance;
        std::size_t a;
        std::size_t b;
    };
    std::vector<Candidate> candidates;
    for (std::size_t a = 0; a < groups.size(); ++a)
    {
        const BorderLink& first = m_links[groups[a].first];
        for (std::size_t b = a + 1; b < groups.size(); ++b)
        {
            const BorderLink& other = m_links[groups[b].first];
            // Groups come in ascending x, so once the x gap passes the reach, every later group is
            // farther too. The subtraction cannot wrap.
            if (other.x - first.x > kLinkReach)
                break;
            if (CountryOf(first.mapIndex) == CountryOf(other.mapIndex))
                continue;
            const std::uint32_t dx = other.x - first.x;
            const std::uint32_t dy = other.y > first.y ? other.y - first.y : first.y - other.y;
            const std::uint32_t distance = dx + dy;
            if (distance < kLinkReach)
            {
                candidates.push_back({distance, a, b});
                groups[a].smallest = std::min(groups[a].smallest, distance);
                groups[b].smallest = std::min(groups[b].smallest, distance);
            }
        }
    }
    // This is a snapshot, because the appends below may reallocate m_links and move the references
    // taken from it.
    const std::vector<BorderLink> links = m_links;
    for (const Candidate& c : candidates)
    {
        const Group& a = groups[c.a];
        const Group& b = groups[c.b];
        // A pair is kept only when its distance is at most twice each group's nearest distance
        // plus 80. With a nearest of 100 the limit is 280: a pair at 270 is kept, one at 300 is
        // dropped.
        if (c.distance > 2 * a.smallest + 80 || c.distance > 2 * b.smallest + 80)
            continue;
        const BorderLink& pointA = links[a.first];
        const BorderLink& pointB = links[b.first];
        // Every link of one group is repeated at the other group's point, so a Fill at either
        // point also finds the other group's maps.
        for (std::size_t j = a.first; j < a.end; ++j)
            m_links.push_back(
                {pointB.x, pointB.y, links[j].mapIndex, links[j].backwardVertex, links[j].forwardVertex});
        for (std::size_t k = b.first; k < b.end; ++k)
            m_links.push_back(
                {pointA.x, pointA.y, links[k].mapIndex, links[k].backwardVertex, links[k].forwardVertex});
    }
}

void ForeignNeighbourFinder::Fill(std::uint32_t mapIndex, OverlayVertex& vertex, int direction)
{
    if (!m_sorted)
    {
        _Sort();
    }
    const BorderCrossing crossing = _GetBorderCrossing(vertex.value, mapIndex, direction);
    if (crossing.backwardVertex == 0xFFFFFFFFu && crossing.forwardVertex == 0xFFFFFFFFu)
    {
        return;
    }
    BorderLink point;
    point.x = crossing.x;
    point.y = crossing.y;
    const auto range = std::equal_range(m_links.begin(), m_links.end(), point, ByPoint);
    for (auto link = range.first; link != range.second; ++link)
    {
        if (link->mapIndex == mapIndex)
        {
            continue;
        }
        OverlayEdge edge;
        // A backward search steps to the vertex leaving through the crossing, a forward one to the
        // vertex entering through it.
        edge.target = direction == 1 ? link->backwardVertex : link->forwardVertex;
        edge.targetMap = link->mapIndex;
        edge.directionBits = direction == 0 ? 1 : 2;
        // Only the current mode's cost slot is set. The mode is read through the pointer at each
        // call, so a mode change needs no new finder.
        edge.costs[*m_mode & 7] = kBorderCost;
        vertex.edges.push_back(std::move(edge));
    }
}

} // namespace velmarlib::routing
