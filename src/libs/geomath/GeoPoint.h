#pragma once

#include <cstdint>
#include <iosfwd>

namespace velmarlib::geomath
{

// Fixed-point units: 1 unit = 1/112500 degree.
constexpr int32_t kUnitsPerDegree = 112500;
constexpr int32_t kFullTurn = 40500000;
constexpr int32_t kHalfTurn = 20250000;
// The low 30 bits of y hold the latitude; bits 30 and 31 are per-point flags.
constexpr uint32_t kLatitudeMask = 0x3FFFFFFF;

// A map or favourite coordinate: x = (lon + 180) * 112500, y = (lat + 90) * 112500 plus two flag bits.
struct GeoPoint
{
    int32_t x = 0;
    uint32_t y = 0;

    int32_t Latitude() const { return static_cast<int32_t>(y & kLatitudeMask); }
    // x == 0 and no latitude bits: the point has never been set.
    bool IsUnset() const { return x == 0 && (y & kLatitudeMask) == 0; }

    void SetLongitude(double degrees);
    void SetLatitude(double degrees);

    bool operator==(const GeoPoint&) const = default;
};

// Writes "(longitude;latitude)" with six decimals; the stream's format state is left as it was.
std::ostream& operator<<(std::ostream& os, GeoPoint p);

} // namespace velmarlib::geomath
