/*
 * Maps a latitude to its Mercator value by linear interpolation in the table in steps of 65536
 * units, with the sign mirrored for the south.
 */
#include "libs/geomath/Mercator.h"

#include <cstdlib>

namespace velmarlib::geomath
{

int32_t MercatorFromLatitude(int32_t latitude)
{
    const int64_t a = static_cast<int64_t>(latitude) - kMercatorEquator;
    if (a == 0)
        return 0;
    const int64_t m = std::llabs(a);
    int64_t magnitude = kMercatorClampValue;
    // Below the clamp distance, i is at most 583, so i + 1 stays within the 585 entries.
    if (m < kMercatorClampDistance)
    {
        const int64_t i = m >> 16;
        const int64_t lo = kMercatorTable[i];
        const int64_t hi = kMercatorTable[i + 1];
        magnitude = lo + ((hi - lo) * (m & 0xFFFF)) / 65536;
    }
    return static_cast<int32_t>(a < 0 ? -magnitude : magnitude);
}

} // namespace velmarlib::geomath
