/*
 * Walks the road elements near a point across the open maps as a single cursor. The constructor
 * builds the query square and stops on the first accepted element. Next steps the reader, and
 * Advance scans the rest of the current tile. Then NextTile takes queued nodes, and once a map is
 * exhausted OpenMap moves to the next map. m_hasCurrent records whether the reader stands on an
 * accepted element.
 */
#include "velmarlib/position/RoadSearch.h"

#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "libs/data/elements/ARelement.h"

#include <algorithm>
#include <limits>

namespace velmarlib::position
{

namespace
{

constexpr std::uint8_t kMaxRoadClass = 15;

std::int32_t ClampToInt32(std::int64_t v)
{
    // Clamps rather than wraps, e.g. x = INT32_MAX - 10 with radius 50 gives maxX = INT32_MAX.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

RoadSearch::RoadSearch(std::uint32_t radius, geomath::GeoPoint point)
    : m_reader(std::make_unique<ElementReader>())
{
    const std::int64_t r = radius;
    m_box.minX = ClampToInt32(std::int64_t{point.x} - r);
    m_box.maxX = ClampToInt32(std::int64_t{point.x} + r);
    m_box.minY = ClampToInt32(std::int64_t{point.Latitude()} - r);
    m_box.maxY = ClampToInt32(std::int64_t{point.Latitude()} + r);
    m_reader->SetWantGeometry(true);
    // Skips maps that meet the square but hold no accepted road; HasCurrent is false afterwards
    // only when no map has one.
    while (!m_hasCurrent && OpenMap())
    {
        m_hasCurrent = Advance();
    }
}

RoadSearch::~RoadSearch() = default;

ElementData& RoadSearch::Current()
{
    return m_reader->GetElementData();
}

void RoadSearch::Next()
{
    // Once exhausted, further calls do nothing.
    if (!m_hasCurrent)
    {
        return;
    }
    // Steps past the current element first; Advance accepts the element it stands on, so without
    // this step Next would return the same element again.
    m_reader->Advance();
    m_hasCurrent = Advance();
    while (!m_hasCurrent && OpenMap())
    {
        m_hasCurrent = Advance();
    }
}

void RoadSearch::CollectElements(std::vector<std::unique_ptr<ARelement>>& out)
{
    for (; HasCurrent(); Next())
    {
        // Current returns the reader's own data, so each element is copied into its own ARelement
        // before stepping.
        out.push_back(std::make_unique<ARelement>(Current()));
    }
}

bool RoadSearch::Passes(const TileNode& child) const
{
    const geomath::BoundingBox& box = child.box;
    // The longitude test also passes when the child's minX plus one full turn is still below the
    // square's maxX; latitude has no such second test.
    const bool longitude = (box.minX < m_box.maxX && box.maxX > m_box.minX) ||
                           std::int64_t{box.minX} + geomath::kFullTurn < std::int64_t{m_box.maxX};
    const bool latitude = box.minY < m_box.maxY && box.maxY > m_box.minY;
    return longitude && latitude && (child.hasElements || child.hasChildren);
}

bool RoadSearch::OpenMap()
{
    const data::map::MapList* list = data::map::GetMapList();
    // Clears the map and empties the reader first, so if no map is left, Advance returns false at
    // once.
    m_map = nullptr;
    m_reader->_SetPosition(TileNode());
    while (list != nullptr && m_nextMap < list->Size())
    {
        MapArchive* map = list->Get(m_nextMap++);
        // m_nextMap moves past every map looked at, so each map is considered at most once per
        // search.
        if (map == nullptr || map->GetState() != MapArchive::kStateOpen ||
            !geomath::Intersects(map->GetBounds(), m_box))
        {
            continue;
        }
        m_map = map;
        m_walk = std::make_unique<TileWalk>(map);
        _StartNode();
        return true;
    }
    return false;
}

void RoadSearch::_StartNode()
{
    const TileNode& root = m_walk->Current();
    // The root gets a plain intersection test, without the full-turn case that Passes adds for
    // children.
    if (geomath::Intersects(root.box, m_box) && (root.hasElements || root.hasChildren))
    {
        QueueChildren();
        if (root.hasElements)
        {
            // The reader is placed on the root only when the root holds elements; otherwise
            // Advance goes straight to NextTile.
            m_reader->_SetPosition(root);
        }
    }
}

void RoadSearch::QueueChildren()
{
    for (const TileNode* child = m_walk->ChildrenBegin(); child != m_walk->ChildrenEnd(); ++child)
    {
        if (Passes(*child))
        {
            m_walk->Queue().push_back(*child);
        }
    }
}

bool RoadSearch::NextTile()
{
    while (m_walk->Next())
    {
        // Children are queued for every node taken, even one without elements, so deeper nodes are
        // still reached.
        QueueChildren();
        if (m_walk->Current().hasElements)
        {
            return true;
        }
    }
    return false;
}

bool RoadSearch::Advance()
{
    // Null after OpenMap ran out of maps.
    if (m_map == nullptr)
    {
        return false;
    }
    for (;;)
    {
        for (; m_reader->HasElement(); m_reader->Advance())
        {
            if (_AcceptCurrent())
            {
                return true;
            }
        }
        if (!NextTile())
        {
            return false;
        }
        // Places the reader on the new tile's elements, which the inner loop scans from the start.
        m_reader->_SetPosition(m_walk->Current());
    }
}

bool RoadSearch::_AcceptCurrent()
{
    const ElementData& element = m_reader->GetElementData();
    // Non-road types and class bytes above 15 are passed over, as are roads whose own bounds miss
    // the square.
    return element.type == ElementData::kTypeRoad && element.classByte <= kMaxRoadClass &&
           geomath::Intersects(element.bounds, m_box);
}

} // namespace velmarlib::position
