/*
 * Tests the integer distance approximation, the floating-point haversine distance and the Mercator
 * table and lookup. Points use 112500 units per degree, with y counted up from the south pole and
 * x counted from -180, so 40500000 is a full turn of longitude. ApproxDistance returns decimetres
 * and HaversineDistance returns metres. The Mercator tests check every table row against the
 * projection formula, then check interpolation between rows, clamping past the last row and the
 * odd symmetry about the equator.
 */
#include "libs/geomath/Distance.h"
#include "libs/geomath/Mercator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmarlib::geomath;

namespace
{
// The equator in y units: 90 degrees at 112500 units per degree, counted from the south pole.
constexpr uint32_t kEquator = 10125000;
}

TEST(ApproxDistanceTest, NorthSouthEastWestAndWrap)
{
    // A span of 112500 units is one degree, which at the equator is 1113187 decimetres. In the
    // last case each end lies 56250 units from the antimeridian, so the short way round totals
    // 112500 units.
    struct Case
    {
        GeoPoint a;
        GeoPoint b;
        int32_t decimetres;
    } cases[] = {
        {{1000, kEquator}, {1000, kEquator}, 0},
        {{1000, kEquator}, {1000, kEquator + 112500}, 1113187},
        {{1000, kEquator + 112500}, {1000, kEquator}, 1113187},
        // Flag bits take no part.
        {{1000, 0xC0000000u | kEquator}, {1000, kEquator + 112500}, 1113187},
        // One degree east at the equator.
        {{1000, kEquator}, {113500, kEquator}, 1113187},
        // Across the antimeridian the short way round.
        {{40500000 - 56250, kEquator}, {56250, kEquator}, 1113187},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApproxDistance(c.a, c.b), c.decimetres) << c.a << " " << c.b;
}

TEST(ApproxDistanceTest, LongEastWestSpansDoNotOverflow)
{
    // 10 degrees (about 1113 km) east-west at the equator and at 60 north: far beyond the range a
    // 32-bit product could hold.
    const GeoPoint a{20250000, kEquator};
    // 1125000 units is ten degrees.
    const GeoPoint b{20250000 + 1125000, kEquator};
    EXPECT_NEAR(ApproxDistance(a, b), 11131870, 2000);
    // 150 * 112500 is 60 north, where the cosine is one half, so the same east-west span gives
    // half the distance.
    const GeoPoint c{20250000, 150 * 112500};
    const GeoPoint d{20250000 + 1125000, 150 * 112500};
    EXPECT_NEAR(ApproxDistance(c, d), 11131870 / 2, 2000);
    // Half the world east-west and pole to pole stay positive and sensible.
    EXPECT_NEAR(ApproxDistance(GeoPoint{0, kEquator}, GeoPoint{20250000, kEquator}), 200373750, 50000);
    // Pole to pole is 180 degrees at 1113187.5 decimetres per degree, exactly 200373750.
    EXPECT_EQ(ApproxDistance(GeoPoint{0, 0}, GeoPoint{0, 20250000}), 200373750);
}

TEST(ApproxDistanceTest, QuarterUnitsMatchWholeUnits)
{
    const GeoPoint a{20250000, kEquator};
    const GeoPoint b{20250000 + 30000, kEquator + 40000};
    const GeoPoint qa{a.x * 4, a.y * 4};
    const GeoPoint qb{b.x * 4, b.y * 4};
    // Passing true reads the coordinates as quarter units, so points scaled by 4 must give the
    // same distance as the originals.
    EXPECT_EQ(ApproxDistance(qa, qb, true), ApproxDistance(a, b));
}

TEST(ApproxDistanceTest, HigherLatitudeCosineShortensEastWest)
{
    // Same east-west span, one end further north: the cosine of the higher latitude is used.
    const GeoPoint a{1000, 150 * 112500};
    const GeoPoint b{11000, 150 * 112500};
    const GeoPoint bSouth{11000, 100 * 112500};
    // At the equator 10000 units is about 98950 decimetres (10000 / 112500 * 1113187.5), and at 60
    // north it is half that.
    EXPECT_NEAR(ApproxDistance(a, b), 98950 / 2, 100);
    // At 10 north (100 degrees above the south pole) the cosine is below 1, so the span must come
    // out shorter than at the equator.
    EXPECT_LT(ApproxDistance(GeoPoint{1000, 100 * 112500}, bSouth), 98950);
}

TEST(HaversineDistanceTest, KnownDistances)
{
    GeoPoint prague, vienna;
    prague.SetLongitude(14.4378);
    prague.SetLatitude(50.0755);
    vienna.SetLongitude(16.3738);
    vienna.SetLatitude(48.2082);
    EXPECT_NEAR(HaversineDistance(prague, vienna), 252000, 2000);
    // One degree of longitude along the equator, in metres.
    EXPECT_NEAR(HaversineDistance(GeoPoint{0, kEquator}, GeoPoint{112500, kEquator}), 111319.5, 1);
    EXPECT_NEAR(HaversineDistance(GeoPoint{0, 0}, GeoPoint{0, 20250000}), 20037508, 1);
    EXPECT_DOUBLE_EQ(HaversineDistance(prague, prague), 0.0);
}

TEST(MercatorTest, TableKeepsItsFixedRowsAndFollowsTheRule)
{
    struct Row
    {
        int index;
        int32_t value;
    } rows[] = {{0, 0}, {1, 65536}, {100, 6625328}, {500, 48729156}, {583, 80251424}, {584, 81000180}};
    for (const auto& r : rows)
        EXPECT_EQ(kMercatorTable[r.index], r.value) << r.index;
    // Row i sits at latitude i * 65536 quarter units (450000 per degree), and its value is that
    // latitude's Mercator ordinate in the same units. Each row must be within 8 of the formula and
    // strictly greater than the row before it.
    for (int i = 0; i < kMercatorTableSize; ++i)
    {
        const double phi = i * 65536.0 / 450000.0 * M_PI / 180.0;
        const double rule = 450000.0 * (180.0 / M_PI) * std::log(std::tan(M_PI / 4 + phi / 2));
        EXPECT_NEAR(kMercatorTable[i], rule, 8) << i;
        if (i > 0)
        {
            EXPECT_GT(kMercatorTable[i], kMercatorTable[i - 1]) << i;
        }
    }
}

// Latitudes are in quarter units from the south pole, so 40500000 is the equator and maps to 0.
// Each 65536 is one table row, and a point halfway between rows 100 and 101 gives their midpoint.
// 38273024 is 584 * 65536, so one unit below it still interpolates, while from it upward
// (81000000, INT32_MAX) the result is clamped to row 584. Latitudes south of the equator give the
// negated value.
TEST(MercatorTest, InterpolatesClampsAndIsOdd)
{
    struct Case
    {
        int32_t latitude;
        int32_t mercator;
    } cases[] = {
        {40500000, 0},
        {40500000 + 65536, 65536},
        {40500000 + 100 * 65536, 6625328},
        {40500000 + 100 * 65536 + 32768, 6625328 + (kMercatorTable[101] - 6625328) / 2},
        {40500000 + 38273023, 80251424 + static_cast<int32_t>((int64_t{81000180 - 80251424} * 65535) / 65536)},
        {40500000 + 38273024, 81000180},
        {81000000, 81000180},
        {INT32_MAX, 81000180},
        {0, -81000180},
        {INT32_MIN, -81000180},
        {40500000 - 65536, -65536},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MercatorFromLatitude(c.latitude), c.mercator) << c.latitude;
    // Points mirrored about the equator must give exactly opposite values.
    for (int32_t d = 0; d < 40500000; d += 123457)
        EXPECT_EQ(MercatorFromLatitude(40500000 - d), -MercatorFromLatitude(40500000 + d)) << d;
}
