#pragma once

#include "libs/geomath/GeoPoint.h"

#include <cstdint>

class ARelement;

namespace velmarlib::position
{

// One projection of a point onto one road segment; sorted and copied by value. Distances are in
// decimetres, angles in whole degrees (0 north, clockwise).
struct SnapCandidate
{
    uint32_t distance = 0; // never negative: a distance, not a signed offset
    uint32_t rank = 0; // sort key, compared unsigned; snapping may add penalties to it
    uint32_t mapIndex = 0;
    uint32_t segmentId = 0;
    int32_t perpendicular = 0;
    int32_t along = 0;
    int32_t fromStart = 0;
    int32_t fromEnd = 0;
    int32_t segmentLength = 0;
    int32_t segmentIndex = 0;
    int32_t segmentHeading = 0;
    int32_t angle = 0;
    const ARelement* element = nullptr;
    const geomath::GeoPoint* segmentStart = nullptr;
    const geomath::GeoPoint* segmentEnd = nullptr;
    bool clamped = false;
    // Two values that belong to snapping; they start at 0.
    int32_t snapValue1 = 0;
    int32_t snapValue2 = 0;
};

// Projects point onto the segment start-end and fills the candidate's geometry fields; distance and
// rank become the perpendicular distance, or the nearer end distance when the foot falls outside.
void ProjectOntoSegment(const geomath::GeoPoint* start, SnapCandidate& out, geomath::GeoPoint point,
                        const geomath::GeoPoint* end);

} // namespace velmarlib::position
