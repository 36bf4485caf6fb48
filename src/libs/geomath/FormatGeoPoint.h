#pragma once

#include "libs/common/string/Utf8String.h"
#include "libs/geomath/GeoPoint.h"

namespace velmarlib::geomath
{

// "latitude;longitude" in degrees with six decimals (latitude first, unlike the stream operator).
common::string::Utf8String FormatGeoPoint(GeoPoint p);

} // namespace velmarlib::geomath
