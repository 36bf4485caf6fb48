#pragma once

#include <cstdint>

namespace velmarlib::geomath
{

// The map code's Mercator bounds: the Mercator values of the south pole (latitude 0) and of the north
// pole (latitude 81000000), computed once when the program starts.
extern const int32_t g_mercatorSouthBound;
extern const int32_t g_mercatorNorthBound;

} // namespace velmarlib::geomath
