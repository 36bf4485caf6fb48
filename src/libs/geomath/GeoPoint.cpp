/*
 * Converts between degrees and the fixed-point coordinates, and writes points to streams without
 * disturbing the caller's formatting.
 */
#include "libs/geomath/GeoPoint.h"

#include <cmath>
#include <ostream>

namespace velmarlib::geomath
{

namespace
{

// Restores a stream's flags and precision when it goes out of scope, also during unwinding.
class StreamStateGuard
{
public:
    explicit StreamStateGuard(std::ostream& os) : m_os(os), m_flags(os.flags()), m_precision(os.precision()) {}
    ~StreamStateGuard()
    {
        m_os.flags(m_flags);
        m_os.precision(m_precision);
    }
    StreamStateGuard(const StreamStateGuard&) = delete;
    StreamStateGuard& operator=(const StreamStateGuard&) = delete;

private:
    std::ostream& m_os;
    std::ios_base::fmtflags m_flags;
    std::streamsize m_precision;
};

} // namespace

void GeoPoint::SetLongitude(double degrees)
{
    // Rounds half up through floor(v + 0.5): 0 degrees gives 180 * 112500 = 20250000.
    x = static_cast<int32_t>(std::floor((degrees + 180.0) * kUnitsPerDegree + 0.5));
}

void GeoPoint::SetLatitude(double degrees)
{
    // Assigns all of y, so any flag bits it held are cleared; 45.5 degrees gives 135.5 * 112500 =
    // 15243750.
    y = static_cast<uint32_t>(static_cast<int64_t>(std::floor((degrees + 90.0) * kUnitsPerDegree + 0.5)));
}

std::ostream& operator<<(std::ostream& os, GeoPoint p)
{
    // The guard restores the notation and precision on return, and also if an insertion throws.
    StreamStateGuard guard(os);
    const double longitude = static_cast<double>(p.x) / kUnitsPerDegree - 180.0;
    const double latitude = static_cast<double>(p.Latitude()) / kUnitsPerDegree - 90.0;
    os << std::fixed;
    os.precision(6);
    os << '(' << longitude << ';' << latitude << ')';
    return os;
}

} // namespace velmarlib::geomath
