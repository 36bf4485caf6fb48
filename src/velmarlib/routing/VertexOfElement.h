#pragma once

#include "velmarlib/routing/OverlayVertex.h"
#include "velmarlib/routing/RoadCosts.h"

#include <cstdint>

class ARelement;

namespace velmarlib::routing
{

// The graph vertex of travelling the element in a direction: its overlay vertex (word A2 along, A3
// against) unless that is negative or the mode uses base vertices only (8 and above), else the base
// vertex id (segment id | bit 30, bit 31 when against). kNoVertex for an element without routing
// attributes.
std::uint32_t VertexOfElement(const ARelement& element, bool against, bool baseOnly);
// The same for a road given by its attribute words and element id.
std::uint32_t VertexOfRoad(const RoadWords& road, std::int32_t id, bool against, bool baseOnly);

} // namespace velmarlib::routing
