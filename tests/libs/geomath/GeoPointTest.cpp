/*
 * Tests GeoPoint conversion from degrees, the unset check and text output, and BoundingBox
 * extending, containment and intersection. Points use 112500 units per degree, starting from -180
 * longitude and -90 latitude. The cases set the high bits 0x80000000 and 0x40000000 of y and check
 * that every operation tested here ignores them. Stream output must restore the stream's format
 * even when writing throws. Containment and intersection wrap longitudes by kFullTurn across the
 * antimeridian.
 */
#include "libs/geomath/BoundingBox.h"
#include "libs/geomath/FormatGeoPoint.h"
#include "libs/geomath/GeoPoint.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <streambuf>

using velmarlib::geomath::BoundingBox;
using velmarlib::geomath::GeoPoint;
using velmarlib::geomath::kFullTurn;

TEST(GeoPointTest, ConvertsDegreesToUnits)
{
    // Traced: 14.4 east is 194.4 degrees past -180, giving 21870000, and 50.0755 north is 140.0755
    // * 112500 = 15758493.75, which rounds to 15758494. In the last case x is 20249999.505 and y
    // is 10124999.49375; adding 0.5 and taking the floor gives 20250000 and 10124999.
    struct Case
    {
        double longitude;
        double latitude;
        int32_t x;
        uint32_t y;
    } cases[] = {
        {-180.0, -90.0, 0, 0},
        {180.0, 90.0, 40500000, 20250000},
        {0.0, 0.0, 20250000, 10125000},
        {14.4, 50.0755, 21870000, 15758494},
        {-0.0000044, -0.0000045, 20250000, 10124999}, // rounds half up, floor of x.5
    };
    for (const auto& c : cases)
    {
        GeoPoint p;
        p.SetLongitude(c.longitude);
        p.SetLatitude(c.latitude);
        EXPECT_EQ(p.x, c.x) << c.longitude;
        EXPECT_EQ(p.y, c.y) << c.latitude;
    }
}

// A point is unset only when x is 0 and y is 0 once the flag bits are removed.
TEST(GeoPointTest, UnsetPointIgnoresFlagBits)
{
    EXPECT_TRUE((GeoPoint{0, 0}).IsUnset());
    EXPECT_TRUE((GeoPoint{0, 0xC0000000u}).IsUnset());
    EXPECT_FALSE((GeoPoint{0, 1}).IsUnset());
    EXPECT_FALSE((GeoPoint{1, 0}).IsUnset());
}

TEST(GeoPointTest, StreamWritesLongitudeThenLatitudeAndRestoresFormat)
{
    std::ostringstream os;
    os << std::scientific << std::setprecision(2);
    const auto flagsBefore = os.flags();
    // The second point has x 0, which is -180, and y 20250000 after the flags are removed, which
    // is 90. The trailing 1.5 shows that scientific notation and precision 2 come back after the
    // points are written in fixed notation with six decimals.
    os << GeoPoint{20250000, 10125000} << ' ' << GeoPoint{0, 0xC0000000u | 20250000u} << ' ' << 1.5;
    EXPECT_EQ(os.str(), "(0.000000;0.000000) (-180.000000;90.000000) 1.50e+00");
    EXPECT_EQ(os.flags(), flagsBefore);
    EXPECT_EQ(os.precision(), 2);
}

namespace
{
// A stream buffer whose every write fails by throwing.
class ThrowingBuffer : public std::streambuf
{
protected:
    // Every attempt to write throws, so the insertion operator is left by an exception.
    int_type overflow(int_type) override { throw std::runtime_error("write failed"); }
};
} // namespace

TEST(GeoPointTest, StreamStateRestoredWhenWriteThrows)
{
    ThrowingBuffer buffer;
    std::ostream os(&buffer);
    // With badbit in the exception mask, the ostream rethrows the buffer's exception. The checks
    // then show that precision and the fixed flag were restored on the way out.
    os.exceptions(std::ios::badbit);
    os.precision(3);
    EXPECT_ANY_THROW(os << (GeoPoint{1, 1}));
    EXPECT_EQ(os.precision(), 3);
    EXPECT_FALSE(os.flags() & std::ios::fixed);
}

TEST(GeoPointTest, FormatPutsLatitudeFirst)
{
    // FormatGeoPoint writes latitude first, with no parentheses, and in the second case ignores
    // the flag bit set on y.
    EXPECT_STREQ(velmarlib::geomath::FormatGeoPoint(GeoPoint{20250000, 10125000}).c_str(), "0.000000;0.000000");
    GeoPoint p;
    p.SetLongitude(14.4);
    p.SetLatitude(-33.5);
    p.y |= 0x80000000u;
    EXPECT_STREQ(velmarlib::geomath::FormatGeoPoint(p).c_str(), "-33.500000;14.400000");
}

TEST(BoundingBoxTest, ExtendStartsFromEmptyAndGrowsOutward)
{
    // The first Extend sets all four edges to the point and returns true. Later calls return true
    // only when an edge moves.
    BoundingBox box;
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_TRUE(box.Extend(GeoPoint{100, 0x80000000u | 200u}));
    EXPECT_EQ(box, (BoundingBox{100, 200, 100, 200}));
    EXPECT_FALSE(box.Extend(GeoPoint{100, 200}));
    EXPECT_TRUE(box.Extend(GeoPoint{50, 0x40000000u | 300u}));
    EXPECT_EQ(box, (BoundingBox{50, 200, 100, 300}));
    EXPECT_TRUE(box.Extend(GeoPoint{150, 100}));
    EXPECT_EQ(box, (BoundingBox{50, 100, 150, 300}));
    EXPECT_FALSE(box.Extend(GeoPoint{120, 250}));
}

TEST(BoundingBoxTest, ContainsIsInclusiveAndWrapsOnce)
{
    // Edges are inclusive. For the box across the antimeridian, x 50 and 100 count as inside
    // because a full turn added to them lands inside kFullTurn-100..kFullTurn+100, while 101 does
    // not. INT32_MAX is not brought inside by the wrap.
    const BoundingBox box{1000, 1000, 2000, 2000};
    // A box straddling the antimeridian: from just below a full turn to past it.
    const BoundingBox across{kFullTurn - 100, 1000, kFullTurn + 100, 2000};
    struct Case
    {
        const BoundingBox& box;
        GeoPoint p;
        bool inside;
    } cases[] = {
        {box, {1500, 1500}, true},
        {box, {1000, 1000}, true},
        {box, {2000, 2000}, true},
        {box, {999, 1500}, false},
        {box, {1500, 2001}, false},
        {box, {1500, 0xC0000000u | 1500u}, true},
        {across, {kFullTurn - 50, 1500}, true},
        {across, {50, 1500}, true},
        {across, {100, 1500}, true},
        {across, {101, 1500}, false},
        {across, {50, 2500}, false},
        {box, {INT32_MAX, 1500}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.box.Contains(c.p), c.inside) << c.p;
}

TEST(BoundingBoxTest, IntersectsIsStrictAndWraps)
{
    // Boxes that only share an edge do not overlap. In the wrapped cases, a's minX plus a full
    // turn is kFullTurn+1000, so b must reach strictly beyond it: kFullTurn+1500 overlaps and
    // kFullTurn+1000 does not.
    const BoundingBox a{1000, 1000, 2000, 2000};
    struct Case
    {
        BoundingBox a;
        BoundingBox b;
        bool overlap;
    } cases[] = {
        {a, {1500, 1500, 2500, 2500}, true},
        {a, {2000, 1000, 3000, 2000}, false}, // shares the east edge only
        {a, {1000, 2000, 2000, 3000}, false}, // shares the north edge only
        {a, {1200, 1200, 1300, 1300}, true},
        {a, {3000, 1000, 4000, 2000}, false},
        {a, {1500, 2500, 1800, 3000}, false},
        // b reaches past the antimeridian; a's minX shifted by a full turn lies left of b's maxX.
        {a, {kFullTurn - 500, 1500, kFullTurn + 1500, 1800}, true},
        {a, {kFullTurn - 500, 1500, kFullTurn + 1000, 1800}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Intersects(c.a, c.b), c.overlap) << c.b.minX << " " << c.b.maxX;
}
