/*
 * Formats a point by undoing the 180 and 90 degree offsets: x = 20250000, y = 10125000 gives
 * "0.000000;0.000000".
 */
#include "libs/geomath/FormatGeoPoint.h"

namespace velmarlib::geomath
{

common::string::Utf8String FormatGeoPoint(GeoPoint p)
{
    const double longitude = static_cast<double>(p.x) / kUnitsPerDegree - 180.0;
    const double latitude = static_cast<double>(p.Latitude()) / kUnitsPerDegree - 90.0;
    common::string::Utf8String text;
    text.Format("%.6f;%.6f", latitude, longitude);
    return text;
}

} // namespace velmarlib::geomath
