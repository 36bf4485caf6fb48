#pragma once

#include "libs/geomath/GeoPoint.h"

#include <cstdint>

namespace velmarlib::geomath
{

// A box given by its minimum and maximum corner (y values stored without flag bits). A box whose
// maximum corner is an unset point is empty. Longitudes may straddle the antimeridian: a box
// whose maxX exceeds one full turn reaches round past it.
struct BoundingBox
{
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;

    bool IsEmpty() const { return maxX == 0 && maxY == 0; }

    // Grows the box to hold p; true when the box changed.
    bool Extend(GeoPoint p);
    // Extends by every part's maximum then minimum corner of a geometry buffer's bytes; true when
    // the box changed, false for null bytes.
    bool ExtendByParts(const uint8_t* bytes);
    // Inclusive test, also accepting a point one full turn below a box across the antimeridian.
    bool Contains(GeoPoint p) const;

    bool operator==(const BoundingBox&) const = default;
};

// Strict overlap test: boxes that only share an edge do not intersect.
bool Intersects(const BoundingBox& a, const BoundingBox& b);

} // namespace velmarlib::geomath
