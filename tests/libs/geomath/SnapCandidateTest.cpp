#include "libs/geomath/Distance.h"
#include "libs/geomath/SnapCandidate.h"

#include <gtest/gtest.h>

using velmarlib::geomath::ApproxDistance;
using velmarlib::geomath::GeoPoint;
using velmarlib::position::ProjectOntoSegment;
using velmarlib::position::SnapCandidate;

namespace
{
constexpr int32_t kX = 20250000;
constexpr uint32_t kY = 10125000;
} // namespace

TEST(ProjectOntoSegmentTest, FootInsideOutsideAndOnTheLine)
{
    // An east-running segment of 1000 units (about 990 m) at the equator.
    const GeoPoint a{kX, kY};
    const GeoPoint b{kX + 1000, kY};
    struct Case
    {
        GeoPoint p;
        bool clamped;
        int32_t along;      // -1: the segment length
        int32_t distance;   // -1: nearer end distance, -2: perpendicular
        int32_t heading;
    } cases[] = {
        {{kX + 500, kY + 100}, false, 4947, -2, 90}, // 100 units north of the middle
        {{kX + 500, kY - 100}, false, 4947, -2, 90}, // south of the middle
        {{kX - 300, kY + 50}, true, 0, -1, 90},      // before the start
        {{kX + 1300, kY}, true, -1, -1, 90},         // beyond the end, on the line
        {{kX + 400, kY}, false, 3958, 0, 90},        // on the segment
    };
    for (const auto& c : cases)
    {
        SnapCandidate out;
        ProjectOntoSegment(&a, out, c.p, &b);
        EXPECT_EQ(out.segmentStart, &a);
        EXPECT_EQ(out.segmentEnd, &b);
        EXPECT_EQ(out.segmentHeading, c.heading);
        EXPECT_EQ(out.segmentLength, ApproxDistance(a, b));
        EXPECT_EQ(out.fromStart, ApproxDistance(a, c.p));
        EXPECT_EQ(out.fromEnd, ApproxDistance(b, c.p));
        EXPECT_EQ(out.clamped, c.clamped) << c.p;
        EXPECT_GE(out.perpendicular, 0);
        const int32_t along = c.along == -1 ? out.segmentLength : c.along;
        EXPECT_NEAR(out.along, along, 30) << c.p;
        int32_t distance = c.distance;
        if (distance == -1)
            distance = std::min(out.fromStart, out.fromEnd);
        else if (distance == -2)
            distance = out.perpendicular;
        EXPECT_EQ(out.distance, static_cast<uint32_t>(distance)) << c.p;
        EXPECT_EQ(out.rank, out.distance);
    }
}

TEST(ProjectOntoSegmentTest, PerpendicularDistanceOfASideStep)
{
    const GeoPoint a{kX, kY};
    const GeoPoint b{kX, kY + 2000}; // north-running
    const GeoPoint p{kX + 100, kY + 1000};
    SnapCandidate out;
    ProjectOntoSegment(&a, out, p, &b);
    EXPECT_EQ(out.segmentHeading, 0);
    EXPECT_FALSE(out.clamped);
    // The angle is taken in whole degrees (5.71 becomes 5), which costs up to a sixth of this
    // distance: 100 units, about 99 m, come out near 85 m.
    EXPECT_EQ(out.angle, 5);
    EXPECT_NEAR(out.perpendicular, 990, 150);
    EXPECT_NEAR(out.along, 9895, 40);
    EXPECT_EQ(out.distance, static_cast<uint32_t>(out.perpendicular));
}

TEST(ProjectOntoSegmentTest, FootBeforeStartTakesNearerEnd)
{
    const GeoPoint a{kX, kY};
    const GeoPoint b{kX + 1000, kY};
    const GeoPoint p{kX - 200, kY - 200};
    SnapCandidate out;
    ProjectOntoSegment(&a, out, p, &b);
    EXPECT_EQ(out.along, 0);
    EXPECT_TRUE(out.clamped);
    EXPECT_EQ(out.distance, static_cast<uint32_t>(out.fromStart));
    EXPECT_LT(out.fromStart, out.fromEnd);
}
