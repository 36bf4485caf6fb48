/*
 * Turns a point and a list of line elements into snap candidates, one for each segment of an
 * element's first part that lies close enough, and measures how far a candidate lies along its
 * polyline. Both functions read geometry only through FirstPartPoints.
 */
#include "libs/data/elements/SnapCandidates.h"

#include "libs/data/elements/ARelement.h"
#include "libs/geomath/Distance.h"

#include <algorithm>

namespace velmarlib::position
{

bool CollectSnapCandidates(geomath::GeoPoint point, std::vector<SnapCandidate>& out, std::uint32_t maxDistance,
                           std::vector<const ARelement*> elements)
{
    if (point.IsUnset() || elements.empty())
    {
        return false;
    }
    for (const ARelement* element : elements)
    {
        std::uint32_t count = 0;
        const geomath::GeoPoint* points = element->FirstPartPoints(count);
        // An element with fewer than two points has no segment and adds nothing.
        for (std::uint32_t i = 0; count > 1 && i + 1 < count; ++i)
        {
            SnapCandidate candidate;
            ProjectOntoSegment(&points[i], candidate, point, &points[i + 1]);
            if (candidate.distance <= maxDistance)
            {
                candidate.element = element;
                candidate.segmentId = static_cast<std::uint32_t>(element->id);
                candidate.mapIndex = element->mapNumber;
                candidate.segmentIndex = static_cast<std::int32_t>(i);
                out.push_back(candidate);
            }
        }
    }
    // The whole output vector is sorted, including any candidates that were in it before this
    // call.
    std::sort(out.begin(), out.end(),
              [](const SnapCandidate& a, const SnapCandidate& b) { return a.rank < b.rank; });
    return true;
}

void DistanceAlongPolyline(const SnapCandidate& candidate, std::int32_t& toFoot, std::int32_t& total)
{
    toFoot = 0;
    total = 0;
    std::uint32_t count = 0;
    const geomath::GeoPoint* points =
        candidate.element != nullptr ? candidate.element->FirstPartPoints(count) : nullptr;
    for (std::uint32_t i = 0; points != nullptr && i + 1 < count; ++i)
    {
        total += geomath::ApproxDistance(points[i + 1], points[i]);
        // toFoot ends as the length of the segments before the candidate's segment: with lengths
        // 10, 20 and 30 and segmentIndex 2 it is 30 and total is 60, and then along is added.
        if (static_cast<std::int32_t>(i) < candidate.segmentIndex)
        {
            toFoot = total;
        }
    }
    toFoot += candidate.along;
}

} // namespace velmarlib::position
