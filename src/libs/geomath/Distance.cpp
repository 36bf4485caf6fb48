/*
 * Gives two distance estimates between fixed-point points: a fast equirectangular one in integer
 * decimetres and a great-circle one in floating-point metres. Both read latitude without its flag
 * bits.
 */
#include "libs/geomath/Distance.h"

#include "libs/geomath/Trigonometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velmarlib::geomath
{

int32_t ApproxDistance(GeoPoint a, GeoPoint b, bool quarterUnits)
{
    const int s = quarterUnits ? 2 : 0;
    // Shifting by 2 turns 1/450000-degree inputs into 1/112500-degree units, and the mask drops
    // the flag bits first.
    const GeoPoint sa{a.x >> s, (a.y & kLatitudeMask) >> s};
    const GeoPoint sb{b.x >> s, (b.y & kLatitudeMask) >> s};

    int64_t dx = static_cast<int64_t>(sb.x) - sa.x;
    // Longitude differences wrap the short way round: a.x = 100 and b.x = 40499900 give dx =
    // 40499800, then -200, so 200 units.
    if (dx > kHalfTurn)
        dx -= kFullTurn;
    if (dx < -kHalfTurn)
        dx += kFullTurn;
    dx = std::llabs(dx);
    const int64_t dy = std::llabs(static_cast<int64_t>(sb.y) - static_cast<int64_t>(sa.y));

    // The higher latitude's cosine, so east-west spans are never overestimated.
    const uint32_t c = std::min(CosLatitude(sb), CosLatitude(sa));
    int64_t ex = (static_cast<int64_t>(c >> 8) * dx) >> 8;
    // 9.895 decimetres per unit of latitude (1 degree is about 111,319 m).
    ex = ex * 9895 / 256000;
    // One unit is 9.895 dm, so dy = 112500 (one degree) gives ey = 1113187 dm, about 111.3 km.
    const int64_t ey = dy * 9895 / 1000;
    return static_cast<int32_t>(std::min<int64_t>(ISqrt64(ey * ey + ex * ex), INT32_MAX));
}

double HaversineDistance(GeoPoint a, GeoPoint b)
{
    constexpr double kRadiansPerDegree = 0.017453292519943295;
    constexpr double kEarthDiameter = 12756274.0;
    const double lambdaA = (static_cast<double>(a.x) / kUnitsPerDegree - 180.0) * kRadiansPerDegree;
    const double lambdaB = (static_cast<double>(b.x) / kUnitsPerDegree - 180.0) * kRadiansPerDegree;
    const double phiA = (static_cast<double>(a.Latitude()) / kUnitsPerDegree - 90.0) * kRadiansPerDegree;
    const double phiB = (static_cast<double>(b.Latitude()) / kUnitsPerDegree - 90.0) * kRadiansPerDegree;
    const double sinHalfLambda = std::sin((lambdaB - lambdaA) / 2);
    const double sinHalfPhi = std::sin((phiB - phiA) / 2);
    const double h = sinHalfLambda * sinHalfLambda * std::cos(phiA) * std::cos(phiB) + sinHalfPhi * sinHalfPhi;
    // The atan2 term is half the central angle, so multiplying by the diameter (twice 6378137 m)
    // gives the arc length.
    return std::atan2(std::sqrt(h), std::sqrt(1 - h)) * kEarthDiameter;
}

} // namespace velmarlib::geomath
