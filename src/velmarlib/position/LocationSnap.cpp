/*
 * Snaps a location's point onto nearby road elements. SnapPass gathers the road elements in a
 * square around the point through RoadSearch. It then collects candidates on them within the
 * matching distance limit, nearest first. _ConvertGeoPointToRoadSegments widens the radius until a
 * suitable candidate appears, while _SnapWithinRadius takes the candidates within the location's
 * own radius. Both turn candidates into road positions through _AddRoadPosition, which keeps a
 * copy of each candidate's element at the same index.
 */
#include "libs/common/debug/Log.h"
#include "libs/data/elements/ARelement.h"
#include "libs/data/elements/SnapCandidates.h"
#include "velmarlib/position/Location.h"
#include "velmarlib/position/RoadSearch.h"

#include <algorithm>
#include <limits>

namespace velmarlib::position
{

namespace
{

// The radius runs 50, 300, 1800, 10800; the next value, 64800, exceeds kLastRadius, so there are
// at most four passes.
constexpr std::uint32_t kFirstRadius = 50;
constexpr std::uint32_t kLastRadius = 50000;
constexpr std::uint32_t kRadiusFactor = 6;

// A radius in coordinate units as a distance limit in decimetres.
std::uint32_t LimitOf(std::uint32_t radius)
{
    // Multiplies in 64 bits and caps at the 32-bit maximum: 50 gives 500, and 500,000,000 gives
    // 4,294,967,295 instead of wrapping.
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{radius} * 10, std::numeric_limits<std::uint32_t>::max()));
}

// The road elements around the point, and the candidates on them within the radius, nearest first.
// The candidates point into the elements.
struct SnapPass
{
    // Owns the elements the candidates point into, so the pass must outlive any use of its
    // candidates.
    std::vector<std::unique_ptr<ARelement>> elements;
    std::vector<SnapCandidate> candidates;

    bool Run(geomath::GeoPoint point, std::uint32_t radius)
    {
        {
            // The search sits in its own scope, so its reader is released before candidates are
            // collected.
            RoadSearch search(radius, point);
            search.CollectElements(elements);
        }
        std::vector<const ARelement*> found;
        found.reserve(elements.size());
        for (const auto& element : elements)
        {
            found.push_back(element.get());
        }
        return CollectSnapCandidates(point, candidates, LimitOf(radius), std::move(found));
    }
};

} // namespace

void Location::_ConvertGeoPointToRoadSegments(const std::pair<std::uint32_t, std::uint32_t>* preferred)
{
    for (std::uint32_t radius = kFirstRadius; radius <= kLastRadius; radius *= kRadiusFactor)
    {
        SnapPass pass;
        // A failed pass just moves on to the next, larger radius.
        if (!pass.Run(m_point, radius))
        {
            continue;
        }
        // With a preferred map and nonzero segment id, only that exact segment is taken; if it is
        // absent, the radius grows and the search repeats.
        if (preferred != nullptr && preferred->second != 0)
        {
            const auto match =
                std::find_if(pass.candidates.begin(), pass.candidates.end(),
                             [&](const SnapCandidate& c)
                             { return c.mapIndex == preferred->first && c.segmentId == preferred->second; });
            if (match != pass.candidates.end())
            {
                _AddRoadPosition(*match);
                return;
            }
        }
        else if (!pass.candidates.empty())
        {
            _AddRoadPosition(pass.candidates.front());
            return;
        }
    }
    // Reached only after every radius passed without adding a position.
    LOG_WARNING(common::debug::channels::Location, "Location magneting reached maximal radius.");
}

void Location::_SnapWithinRadius()
{
    SnapPass pass;
    if (!pass.Run(m_point, m_radius))
    {
        return;
    }
    const std::uint32_t limit = LimitOf(m_radius);
    for (SnapCandidate& candidate : pass.candidates)
    {
        // A foot beyond the segment's ends counts half the radius further away.
        if (candidate.clamped)
        {
            // Widened in 64 bits and capped. With radius 100 the limit is 1000, so a clamped rank
            // of 700 becomes 1200.
            candidate.rank = static_cast<std::uint32_t>(std::min<std::uint64_t>(
                std::uint64_t{candidate.rank} + limit / 2, std::numeric_limits<std::uint32_t>::max()));
        }
        if (limit < candidate.rank)
        {
            // The first candidate over the limit ends the loop; none after it is added.
            break;
        }
        _AddRoadPosition(candidate);
    }
}

void Location::_AddRoadPosition(const SnapCandidate& candidate)
{
    std::int32_t toFoot = 0;
    std::int32_t total = 0;
    DistanceAlongPolyline(candidate, toFoot, total);
    RoadPosition position;
    position.mapIndex = candidate.mapIndex;
    position.segmentId = candidate.segmentId;
    // The offset is the distance along the polyline up to the candidate's foot.
    position.offset = toFoot;
    position.reverse = 0;
    position.bothDirections = 1;
    // Integer division: a distance of 90 gives penalty 3, and anything under 30 gives 0.
    position.penalty = candidate.distance / 30;
    m_roadPositions.push_back(position);
    // Copies the element, or stores null, because the pass's elements are destroyed on return;
    // index i here matches m_roadPositions[i].
    m_elements.push_back(candidate.element != nullptr ? std::make_unique<ARelement>(*candidate.element)
                                                      : nullptr);
}

} // namespace velmarlib::position
