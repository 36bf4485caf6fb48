#pragma once

#include "libs/geomath/SnapCandidate.h"

#include <cstdint>
#include <vector>

class ARelement;

namespace velmarlib::position
{

// Projects the point onto every segment of the first part of every element and appends the
// candidates within maxDistance decimetres, then sorts them by rank (not stably). The element list is
// released (the elements are not). False, with nothing appended, for an unset point or no elements.
bool CollectSnapCandidates(geomath::GeoPoint point, std::vector<SnapCandidate>& out, std::uint32_t maxDistance,
                           std::vector<const ARelement*> elements);

// The distance in decimetres from the start of the candidate's polyline to its foot point, and the
// polyline's whole length.
void DistanceAlongPolyline(const SnapCandidate& candidate, std::int32_t& toFoot, std::int32_t& total);

} // namespace velmarlib::position
