#pragma once

// An independent check of snapping: the nearest place on a polyline to a point, found by walking
// the polyline in steps of a tenth of a unit and measuring each step's point.
#include "libs/geomath/Distance.h"
#include "libs/geomath/GeoPoint.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace position_test
{

struct Nearest
{
    std::int32_t distance = std::numeric_limits<std::int32_t>::max(); // decimetres
    std::int32_t offset = 0;                                          // decimetres along the polyline
};

inline Nearest NearestOnPolyline(const std::vector<velmarlib::geomath::GeoPoint>& points,
                                 velmarlib::geomath::GeoPoint p)
{
    using velmarlib::geomath::ApproxDistance;
    using velmarlib::geomath::GeoPoint;
    Nearest best;
    std::int32_t before = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        const GeoPoint a = points[i];
        const GeoPoint b = points[i + 1];
        const std::int32_t length = ApproxDistance(a, b);
        const double dx = static_cast<double>(b.x) - a.x;
        const double dy = static_cast<double>(b.Latitude()) - a.Latitude();
        const int steps = static_cast<int>(std::ceil(std::hypot(dx, dy) * 10));
        for (int s = 0; s <= steps; ++s)
        {
            const double t = steps == 0 ? 0 : static_cast<double>(s) / steps;
            const GeoPoint q{static_cast<std::int32_t>(std::lround(a.x + dx * t)),
                             static_cast<std::uint32_t>(std::lround(a.Latitude() + dy * t))};
            const std::int32_t d = ApproxDistance(q, p);
            if (d < best.distance)
            {
                best.distance = d;
                best.offset = before + static_cast<std::int32_t>(std::lround(length * t));
            }
        }
        before += length;
    }
    return best;
}

} // namespace position_test
