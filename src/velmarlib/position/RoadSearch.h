#pragma once

#include "libs/geomath/BoundingBox.h"
#include "libs/data/elements/ElementReader.h"
#include "libs/geomath/GeoPoint.h"
#include "libs/data/elements/TileWalk.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ARelement;
class MapArchive;

namespace velmarlib::position
{

// Finds the road elements whose boxes meet a square around a point, over every open map of the
// process-wide map list: maps in order, each map's tile tree breadth first, visiting only nodes whose
// boxes meet the square. Large (it embeds an element reader); one search belongs to one thread.
class RoadSearch
{
public:
    // The square reaches radius coordinate units from the point in each direction.
    RoadSearch(std::uint32_t radius, velmarlib::geomath::GeoPoint point);
    ~RoadSearch();
    RoadSearch(const RoadSearch&) = delete;
    RoadSearch& operator=(const RoadSearch&) = delete;

    // True while the search stands on a road element that meets the square.
    bool HasCurrent() const { return m_hasCurrent; }
    // The current element, decoded with its geometry.
    ElementData& Current();
    // Moves to the next road element.
    void Next();
    // Reads every remaining road element into the list.
    void CollectElements(std::vector<std::unique_ptr<ARelement>>& out);

    const velmarlib::geomath::BoundingBox& QueryBox() const { return m_box; }
    // The child test of the tree walk: the child meets the square (also one full turn to the west
    // for longitudes) and has elements or children.
    bool Passes(const TileNode& child) const;

    // Moves to the next used map (open and meeting the square); false when none is left.
    bool OpenMap();
    // Steps to the next road element within the current node's range or later nodes of this map;
    // false when the map is exhausted.
    bool Advance();
    // Takes queued nodes until one has elements; false when the queue runs empty.
    bool NextTile();
    // Queues the current node's children that pass the child test.
    void QueueChildren();

private:
    bool _AcceptCurrent();
    void _StartNode();

    velmarlib::geomath::BoundingBox m_box;
    std::size_t m_nextMap = 0;
    MapArchive* m_map = nullptr;
    std::unique_ptr<TileWalk> m_walk;
    std::unique_ptr<ElementReader> m_reader;
    bool m_hasCurrent = false;
};

} // namespace velmarlib::position
