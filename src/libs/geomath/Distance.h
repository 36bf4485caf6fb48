#pragma once

#include "libs/geomath/GeoPoint.h"

#include <cstdint>

namespace velmarlib::geomath
{

// Equirectangular distance in decimetres, for segment lengths and snap distances. With quarterUnits
// the inputs are in 1/450000 degree. Computed in 64 bits, so it holds for any two points.
int32_t ApproxDistance(GeoPoint a, GeoPoint b, bool quarterUnits = false);

// Great-circle distance in metres.
double HaversineDistance(GeoPoint a, GeoPoint b);

} // namespace velmarlib::geomath
