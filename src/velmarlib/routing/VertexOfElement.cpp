/*
 * Chooses the search vertex for travelling a road one way: its overlay vertex from A2 or A3 when
 * allowed and non-negative, else a base vertex built from the element id.
 */
#include "velmarlib/routing/VertexOfElement.h"

#include "libs/data/elements/ARelement.h"
#include "velmarlib/routing/RoadCosts.h"

namespace velmarlib::routing
{

std::uint32_t VertexOfElement(const ARelement& element, bool against, bool baseOnly)
{
    return VertexOfRoad(RoadWords(element.GetRoadAttributes(), element.GetAttributeCount()), element.id,
                        against, baseOnly);
}

std::uint32_t VertexOfRoad(const RoadWords& road, std::int32_t id, bool against, bool baseOnly)
{
    if (!road.IsComplete())
    {
        return kNoVertex;
    }
    const std::int32_t overlay = road.OverlayVertex(against);
    if (!baseOnly && overlay >= 0 && road.Has(against ? 3 : 2))
    {
        return static_cast<std::uint32_t>(overlay);
    }
    // Only the low 27 bits of the id are kept before the base and against bits are added.
    return (static_cast<std::uint32_t>(id) & 0x7FFFFFFu) | kBaseVertex | (against ? kAgainst : 0);
}

} // namespace velmarlib::routing
