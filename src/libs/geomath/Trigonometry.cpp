#include "libs/geomath/Trigonometry.h"

#include <array>
#include <cmath>

namespace velmarlib::geomath
{

namespace
{

// Truncates toward zero; the small slack keeps exact values such as sin(30) from dropping one unit
// through rounding error of the long double computation.
int32_t TruncateRule(long double value)
{
    return static_cast<int32_t>(std::trunc(value + 1e-9L));
}

constexpr long double kPi = 3.141592653589793238462643383279502884L;

const std::array<int32_t, kSineTableSize>& SineValues()
{
    static const std::array<int32_t, kSineTableSize> table = []
    {
        std::array<int32_t, kSineTableSize> t{};
        for (int i = 0; i < kSineTableSize; ++i)
            t[i] = TruncateRule(std::sin(i / 16.0L * kPi / 180.0L) * kSineOne);
        return t;
    }();
    return table;
}

const std::array<int32_t, kArctanTableSize>& ArctanValues()
{
    static const std::array<int32_t, kArctanTableSize> table = []
    {
        std::array<int32_t, kArctanTableSize> t{};
        for (int i = 0; i < kArctanTableSize; ++i)
            t[i] = TruncateRule(std::atan(i / 1024.0L) * 180.0L / kPi * 256.0L);
        return t;
    }();
    return table;
}

// The arctangent of small/large as a table entry; small <= large, large > 0.
int32_t ArctanRatio(uint64_t small, uint64_t large)
{
    return ArctanValues()[small * 1024 / large];
}

// Shared step of the bitwise square root: returns the root of n, rounded up when the remainder
// exceeds half the root.
// The root that the bitwise square-root method gives: floor(sqrt(n)), plus one when the remainder
// n - floor^2 exceeds half the floor. The floor comes from the hardware square root, corrected to be
// exact for every 64-bit value.
uint64_t RoundedSqrt(uint64_t n)
{
    uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (root * root > n)
        --root;
    while ((root + 1) * (root + 1) <= n)
        ++root;
    return n - root * root > (root >> 1) ? root + 1 : root;
}

} // namespace

const int32_t* SineTable()
{
    return SineValues().data();
}

const int32_t* ArctanTable()
{
    return ArctanValues().data();
}

int32_t SinDegrees(int32_t degrees)
{
    int32_t d = degrees % 360;
    if (d < 0)
        d += 360;
    const auto& t = SineValues();
    if (d <= 90)
        return t[16 * d];
    if (d <= 180)
        return t[16 * (180 - d)];
    if (d <= 270)
        return -t[16 * (d - 180)];
    return -t[16 * (360 - d)];
}

int32_t CosDegrees(int32_t degrees)
{
    int32_t d = degrees % 360;
    if (d < 0)
        d += 360;
    const auto& t = SineValues();
    if (d <= 90)
        return t[16 * (90 - d)];
    if (d <= 180)
        return -t[16 * (d - 90)];
    if (d <= 270)
        return -t[16 * (270 - d)];
    return t[16 * (d - 270)];
}

uint32_t CosLatitude(GeoPoint p)
{
    // Latitudes beyond the north pole (damaged data) are held at the pole.
    uint32_t a = p.y & kLatitudeMask;
    if (a > static_cast<uint32_t>(kHalfTurn))
        a = kHalfTurn;
    const int32_t d = static_cast<int32_t>(a / kUnitsPerDegree);
    const uint32_t f = (a % kUnitsPerDegree) >> 9;
    // sin(lat + 90) = cos(lat); the weight runs to 219 so the top fraction reaches the next degree.
    const uint64_t sum = static_cast<uint64_t>(f) * static_cast<uint32_t>(SinDegrees(d + 1)) +
                         static_cast<uint64_t>(219 - f) * static_cast<uint32_t>(SinDegrees(d));
    return static_cast<uint32_t>((sum / 219) & 0xFFFFFFFFu);
}

int32_t Heading(int32_t east, int32_t north)
{
    const uint64_t e = east < 0 ? -static_cast<int64_t>(east) : east;
    const uint64_t n = north < 0 ? -static_cast<int64_t>(north) : north;
    if (east >= 0 && north >= 0)
    {
        if (n >= e)
            return n == 0 ? 0 : ArctanRatio(e, n);
        return 23040 - ArctanRatio(n, e);
    }
    if (east >= 0)
    {
        if (e >= n)
            return 23040 + ArctanRatio(n, e);
        return 46080 - ArctanRatio(e, n);
    }
    if (north >= 0)
    {
        if (n >= e)
        {
            // A tiny westward offset would give a full turn; it is reported as 0.
            const int32_t heading = 92160 - ArctanRatio(e, n);
            return heading == kHeadingFullTurn ? 0 : heading;
        }
        return 69120 + ArctanRatio(n, e);
    }
    if (e >= n)
        return 69120 - ArctanRatio(n, e);
    return 46080 + ArctanRatio(e, n);
}

int32_t ISqrt(int32_t n)
{
    if (n < 0)
        return -1;
    return static_cast<int32_t>(RoundedSqrt(static_cast<uint64_t>(n)));
}

int64_t ISqrt64(int64_t n)
{
    if (n < 0)
        return -1;
    return static_cast<int64_t>(RoundedSqrt(static_cast<uint64_t>(n)));
}

} // namespace velmarlib::geomath
