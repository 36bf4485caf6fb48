#pragma once

#include <cstdint>

namespace velmarlib::geomath
{

// Latitude in 1/450000 degree: 0 the south pole, 40500000 the equator, 81000000 the north pole.
constexpr int32_t kMercatorEquator = 40500000;
// Distances from the equator from this one on (85.0512 degrees) map to the clamp value.
constexpr int32_t kMercatorClampDistance = 38273024;
constexpr int32_t kMercatorClampValue = 81000180;

constexpr int kMercatorTableSize = 585;
// Entry i: the Mercator value of the latitude i * 65536 units from the equator.
extern const int32_t kMercatorTable[kMercatorTableSize];

// Mercator value of a latitude, interpolated linearly in the table; odd around the equator.
int32_t MercatorFromLatitude(int32_t latitude);

} // namespace velmarlib::geomath
