/*
 * Tests fixed-point trigonometry in which 16777216 (2^24) stands for 1. The sine table steps by
 * 1/16 degree, and arctan table entry i holds atan(i/1024) in 1/256-degree units. SinDegrees and
 * CosDegrees take whole degrees of any sign. CosLatitude interpolates on a GeoPoint's y, and
 * Heading returns a bearing clockwise from north in 1/256-degree units. ISqrt and ISqrt64 round to
 * the nearer root and are checked against a bitwise reference on edge values and 200000
 * pseudo-random inputs.
 */
#include "libs/geomath/Trigonometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace velmarlib::geomath;

namespace
{
constexpr double kPi = 3.14159265358979323846;
}

TEST(TrigonometryTest, TablesFollowTheirRules)
{
    // Index i is i/16 degree, so 480 is 30 degrees (exactly half) and 1440 is 90 degrees (exactly
    // 1). Each entry must be within 1 of the truncated product and never below the entry before
    // it.
    const int32_t* sine = SineTable();
    EXPECT_EQ(sine[0], 0);
    EXPECT_EQ(sine[480], 8388608); // sin 30 exactly one half
    EXPECT_EQ(sine[1440], 16777216);
    for (int i = 0; i < kSineTableSize; ++i)
    {
        const double rule = std::sin(i / 16.0 * kPi / 180.0) * 16777216.0;
        EXPECT_NEAR(sine[i], std::trunc(rule), 1) << i;
        if (i > 0)
        {
            EXPECT_GE(sine[i], sine[i - 1]) << i;
        }
    }
    const int32_t* arctan = ArctanTable();
    EXPECT_EQ(arctan[0], 0);
    // Index 1024 is a ratio of 1, which is 45 degrees: 45 * 256 = 11520.
    EXPECT_EQ(arctan[1024], 11520);
    for (int i = 0; i < kArctanTableSize; ++i)
        EXPECT_NEAR(arctan[i], std::trunc(std::atan(i / 1024.0) * 180.0 / kPi * 256.0), 1) << i;
}

TEST(TrigonometryTest, SineAndCosineOfWholeDegreesInEveryQuadrant)
{
    // The cases cover the sign of sine and cosine in each quadrant. -30 and 390 check that angles
    // outside 0..360 are brought back into range.
    struct Case
    {
        int32_t degrees;
        int32_t sine;
        int32_t cosine;
    } cases[] = {
        {0, 0, 16777216},    {30, 8388608, 14529495},    {90, 16777216, 0},        {150, 8388608, -14529495},
        {180, 0, -16777216}, {210, -8388608, -14529495}, {270, -16777216, 0},      {330, -8388608, 14529495},
        {360, 0, 16777216},  {-30, -8388608, 14529495},  {390, 8388608, 14529495},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(SinDegrees(c.degrees), c.sine) << c.degrees;
        EXPECT_EQ(CosDegrees(c.degrees), c.cosine) << c.degrees;
    }
    // The whole-degree results may differ from double precision by just over one unit of 2^-24.
    for (int d = 0; d <= 360; ++d)
    {
        EXPECT_NEAR(SinDegrees(d), std::sin(d * kPi / 180) * 16777216.0, 1.01) << d;
        EXPECT_NEAR(CosDegrees(d), std::cos(d * kPi / 180) * 16777216.0, 1.01) << d;
    }
}

TEST(TrigonometryTest, CosLatitudeInterpolatesBetweenDegrees)
{
    EXPECT_EQ(CosLatitude(GeoPoint{0, 10125000}), 16777216u);    // equator
    EXPECT_EQ(CosLatitude(GeoPoint{0, 0}), 0u);                  // south pole
    EXPECT_EQ(CosLatitude(GeoPoint{0, 20250000}), 0u);           // north pole
    // 60 north is 150 * 112500 units above the south pole; cos 60 is one half, 8388608.
    EXPECT_EQ(CosLatitude(GeoPoint{0, 150 * 112500}), 8388608u); // 60 north
    EXPECT_EQ(CosLatitude(GeoPoint{0, 0xC0000000u | (150u * 112500u)}), 8388608u);
    // Damaged latitudes beyond the pole read as the pole instead of leaving the table.
    EXPECT_EQ(CosLatitude(GeoPoint{0, 0x3FFFFFFF}), 0u);
    for (uint32_t y = 0; y <= 20250000; y += 98765)
    {
        const double latitude = (y / 112500.0 - 90.0) * kPi / 180.0;
        // The tolerance allows for interpolating between whole-degree values.
        EXPECT_NEAR(CosLatitude(GeoPoint{0, y}) / 16777216.0, std::cos(latitude), 2e-3) << y;
    }
}

TEST(TrigonometryTest, HeadingCoversAllOctants)
{
    // Bearings run clockwise from north, so east is 90 * 256 = 23040 and each diagonal is a
    // multiple of 11520. (0,0) gives 0. For (-1,2000) the ratio 1/2000 is below one arctan step of
    // 1/1024, so the result is exactly north rather than a value just under a full turn. The large
    // inputs check that the ratio does not overflow.
    struct Case
    {
        int32_t east;
        int32_t north;
        int32_t heading;
    } cases[] = {
        {0, 0, 0},
        {0, 1, 0},
        {1, 0, 23040},
        {0, -1, 46080},
        {-1, 0, 69120},
        {1, 1, 11520},
        {1, -1, 34560},
        {-1, -1, 57600},
        {-1, 1, 80640},
        {-1, 2000, 0},
        {5000000, 5000000, 11520},
        {-8000000, 8000000, 80640},
        {INT32_MAX, 0, 23040},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Heading(c.east, c.north), c.heading) << c.east << "," << c.north;

    for (int angle = 0; angle < 360; angle += 7)
    {
        const double radians = angle * kPi / 180;
        // Points every 7 degrees on a circle of radius 3000000. atan2(east, north) measures the
        // same clockwise-from-north angle, and negative results are moved up by a full turn.
        const auto east = static_cast<int32_t>(std::lround(std::sin(radians) * 3000000));
        const auto north = static_cast<int32_t>(std::lround(std::cos(radians) * 3000000));
        const int32_t heading = Heading(east, north);
        EXPECT_GE(heading, 0);
        EXPECT_LT(heading, kHeadingFullTurn);
        // Table index truncation costs up to 1/1024 radian, about 15 units.
        double expected = std::atan2(east, north) * 180 / kPi * 256;
        if (expected < 0)
            expected += kHeadingFullTurn;
        EXPECT_NEAR(heading, expected, 16) << angle;
    }
}

TEST(TrigonometryTest, IntegerRootsRoundAtHalfTheRoot)
{
    // The root rounds up only when n - floor^2 > floor/2. For 2 the remainder 1 exceeds 0, giving
    // 2; for 5 the remainder 1 does not exceed 1, giving 2; for 6 the remainder 2 does, giving 3.
    // For INT32_MAX the floor is 46340 with remainder 88047, giving 46341. -1 gives -1, and
    // INT64_MAX gives 3037000500, which no int32_t can hold.
    struct Case
    {
        int64_t n;
        int64_t root;
    } cases[] = {
        {-1, -1},
        {0, 0},
        {1, 1},
        {2, 2},
        {3, 2},
        {4, 2},
        {5, 2},
        {6, 3},
        {9, 3},
        {(1 << 30) - 1, 32768},
        {int64_t{1} << 30, 32768},
        {INT32_MAX, 46341},
        {int64_t{1113187} * 1113187, 1113187},
        {int64_t{1000000000} * 1000000000, 1000000000},
        {int64_t{1000000000} * 1000000000 + 1000000000, 1000000001},
        {int64_t{1000000000} * 1000000000 + 499999999, 1000000000},
        // Roots beyond the signed 32-bit range.
        {int64_t{1} << 62, int64_t{1} << 31},
        {int64_t{3037000499} * 3037000499, 3037000499},
        {INT64_MAX, 3037000500},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ISqrt64(c.n), c.root) << c.n;
        if (c.n <= INT32_MAX)
        {
            EXPECT_EQ(ISqrt(static_cast<int32_t>(c.n)), c.root) << c.n;
        }
    }
    // The rounding rule is checked against a double-precision floor root for every n below 5000.
    for (int32_t n = 0; n < 5000; ++n)
    {
        const int32_t r = ISqrt(n);
        const int32_t floor = static_cast<int32_t>(std::sqrt(static_cast<double>(n)));
        EXPECT_EQ(r, n - floor * floor > floor / 2 ? floor + 1 : floor) << n;
    }
}

// The bitwise method digit by digit, as the roots are defined: the fast roots must match it exactly.
int64_t BitwiseRoot(uint64_t n)
{
    // Start at the largest power of four not above n. Each step decides one binary digit of the
    // floor root in res and leaves the remainder n - res^2 in n.
    uint64_t bit = uint64_t{1} << 62;
    while (bit > n)
        bit >>= 2;
    uint64_t res = 0;
    while (bit != 0)
    {
        if (n >= res + bit)
        {
            n -= res + bit;
            res = (res >> 1) + bit;
        }
        else
        {
            res >>= 1;
        }
        bit >>= 2;
    }
    // The same rounding rule as above: round up when the remainder exceeds half the floor root.
    return static_cast<int64_t>(n > (res >> 1) ? res + 1 : res);
}

TEST(TrigonometryTest, IntegerRootsMatchTheBitwiseMethod)
{
    std::vector<int64_t> values;
    // Values within 2 of a perfect square and of a square plus half its root land right on both
    // rounding boundaries. 46340 sits at the edge of the 32-bit range, and 3037000499 is the floor
    // root of INT64_MAX.
    for (int64_t r : {int64_t{1} << 15, int64_t{46340}, int64_t{1} << 26, int64_t{3037000499}})
    {
        for (int64_t d = -2; d <= 2; ++d)
        {
            values.push_back(r * r + d);
            values.push_back(r * r + r / 2 + d);
        }
    }
    values.push_back(INT64_MAX);
    // A xorshift sequence with a fixed seed makes the run repeatable. Shifting right by 1 to 40
    // bits keeps every value non-negative and spreads the magnitudes.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 200000; ++i)
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        values.push_back(static_cast<int64_t>(x >> (1 + i % 40)));
    }
    for (const int64_t n : values)
    {
        // ASSERT stops at the first mismatch instead of reporting up to 200000 failures.
        ASSERT_EQ(ISqrt64(n), BitwiseRoot(static_cast<uint64_t>(n))) << n;
        if (n >= 0 && n <= INT32_MAX)
        {
            ASSERT_EQ(ISqrt(static_cast<int32_t>(n)),
                      static_cast<int32_t>(BitwiseRoot(static_cast<uint64_t>(n))))
                << n;
        }
    }
}
