/*
 * Projects a point onto a road segment with integer trigonometry. Distances come from
 * ApproxDistance. The angle between the segment's heading and the point's heading, both seen from
 * the start, splits the start distance into an across part and an along part.
 */
#include "libs/geomath/SnapCandidate.h"

#include "libs/geomath/Distance.h"
#include "libs/geomath/Trigonometry.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace velmarlib::position
{

namespace
{

using geomath::GeoPoint;

// Metric offset of p from origin scaled by the cosine c of the origin's latitude (east, north).
void Offset(GeoPoint origin, GeoPoint p, uint32_t c, int32_t& east, int32_t& north)
{
    // The longitude difference is shrunk by the cosine, given in 2^-24 units, so that east and
    // north are in comparable units.
    east = static_cast<int32_t>(((static_cast<int64_t>(p.x) - origin.x) * c) >> 24);
    north = p.Latitude() - origin.Latitude();
}

int32_t ClampToInt32(int64_t v)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

void ProjectOntoSegment(const GeoPoint* start, SnapCandidate& out, GeoPoint point, const GeoPoint* end)
{
    const GeoPoint a = *start;
    const GeoPoint b = *end;
    out.segmentStart = start;
    out.segmentEnd = end;
    out.fromStart = geomath::ApproxDistance(a, point);
    out.fromEnd = geomath::ApproxDistance(b, point);
    out.segmentLength = geomath::ApproxDistance(a, b);

    const uint32_t c = geomath::CosLatitude(a);
    int32_t eastP = 0, northP = 0, eastB = 0, northB = 0;
    Offset(a, point, c, eastP, northP);
    Offset(a, b, c, eastB, northB);
    // Headings come in 1/256 degree; shifting by 8 gives the whole degrees that the sine table
    // takes.
    const int32_t hp = geomath::Heading(eastP, northP) >> 8;
    const int32_t hb = geomath::Heading(eastB, northB) >> 8;
    out.segmentHeading = hb;
    out.angle = std::abs(hb - hp);

    const int64_t s = geomath::SinDegrees(out.angle);
    const int64_t k = geomath::CosDegrees(out.angle);
    // s >> 15 is the sine in 2^-9 units. With fromStart 1000 at 30 degrees, this gives 256 * 1000
    // >> 9 = 500 across and 443 * 1000 >> 9 = 865 along.
    out.perpendicular = ClampToInt32(std::llabs(((s >> 15) * out.fromStart) >> 9));
    out.along = ClampToInt32(((k >> 15) * out.fromStart) >> 9);

    out.clamped = false;
    // An angle past 90 degrees gives a negative along value: the foot lies before the start, so
    // the nearer end distance is used instead.
    if (out.along < 0)
    {
        out.along = 0;
        out.clamped = true;
    }
    else if (out.along > out.segmentLength)
    {
        out.along = out.segmentLength;
        out.clamped = true;
    }

    const int32_t distance =
        out.clamped ? (out.fromStart < out.fromEnd ? out.fromStart : out.fromEnd) : out.perpendicular;
    out.distance = static_cast<uint32_t>(std::max(distance, 0));
    out.rank = out.distance;
}

} // namespace velmarlib::position
