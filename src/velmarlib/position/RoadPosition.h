#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace velmarlib::position
{

// A place on one map element where a route can start or end.
struct RoadPosition
{
    std::uint32_t mapIndex = 0;  // index into the open map list
    std::uint32_t segmentId = 0; // element id within that map
    std::int32_t offset = 0;     // decimetres along the polyline from its first point
    std::uint8_t reverse = 0;    // nonzero: travelled against the element's direction
    std::uint8_t bothDirections = 0;
    std::uint32_t penalty = 0; // added to the route cost at this position

    bool operator==(const RoadPosition&) const = default;
};

// "<map key>:<segment id><u|r|f>@<offset>[+pen<penalty>]"; the map key is "(null)" for an index
// with no open map.
std::ostream& operator<<(std::ostream& os, const RoadPosition& position);

// "[" positions separated by ", " "]".
void PrintRoadPositions(std::ostream& os, const std::vector<RoadPosition>& positions);

} // namespace velmarlib::position
