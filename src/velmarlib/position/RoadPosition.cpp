/*
 * Writes road positions as debug text. The map key is fetched with data::map::GetMap at print
 * time, so a position's text depends on which map is at that index.
 */
#include "velmarlib/position/RoadPosition.h"

#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"

#include <ostream>

namespace velmarlib::position
{

std::ostream& operator<<(std::ostream& os, const RoadPosition& position)
{
    if (const MapArchive* map = data::map::GetMap(position.mapIndex))
    {
        map->GetMapKey(os);
    }
    else
    {
        os << "(null)";
    }
    os << ':' << position.segmentId;
    // bothDirections takes precedence: 'u' whenever it is set, otherwise 'r' or 'f' from reverse.
    os << (position.bothDirections != 0 ? 'u' : position.reverse != 0 ? 'r' : 'f');
    os << '@' << position.offset;
    // A zero penalty is left out, so "key:42u@150" is shown rather than "key:42u@150+pen0".
    if (position.penalty != 0)
    {
        os << "+pen" << position.penalty;
    }
    return os;
}

void PrintRoadPositions(std::ostream& os, const std::vector<RoadPosition>& positions)
{
    os << '[';
    for (std::size_t i = 0; i < positions.size(); ++i)
    {
        if (i != 0)
        {
            os << ", ";
        }
        os << positions[i];
    }
    os << ']';
}

} // namespace velmarlib::position
