// Tile trees assembled byte by byte, and snap candidates collected from kept elements.
#include "libs/data/elements/TileWalk.h"
#include "support/HandMap.h"
#include "support/LogCapture.h"
#include "libs/data/elements/ARelement.h"
#include "libs/geomath/Distance.h"
#include "libs/data/elements/SnapCandidates.h"

#include <gtest/gtest.h>

namespace
{

using data::map::MapItem;
using hand::U32;
using velmarlib::geomath::GeoPoint;

// A node record: start, end, box, nibbles, level, flags, child offset, then the category sets.
std::string NodeRecord(std::uint32_t start, std::uint32_t end, std::int32_t minX, std::uint8_t flags,
                       std::uint32_t childOffset, const std::string& sets = {})
{
    // Six words hold start, end and a box 10 units square from minX; then come the nibble byte
    // 0x12, the level 3, the flags and the child offset. That makes 31 bytes before any sets,
    // which is why the root's children start at offset 31.
    return U32(start) + U32(end) + U32(static_cast<std::uint32_t>(minX)) + U32(0) +
           U32(static_cast<std::uint32_t>(minX + 10)) + U32(10) + "\x12\x03" + static_cast<char>(flags) +
           U32(childOffset) + sets;
}

TEST(TileWalk, ReadsAllChildrenAndStaysAlignedPastWideCategorySets)
{
    // The root has five children (more than the four the format was designed for); every child
    // carries a first category set of 40 bytes, wider than the 32 a set holds.
    const std::string wide(40, '\x7F');
    // 0x01 | 5 << 2 = 0x15 puts the child count 5 from bit 2 up; each child's 0x02 | 0x40 carries
    // no count, so the children have none of their own.
    std::string tree = NodeRecord(0, 0, 0, 0x01 | 5 << 2, 31);
    for (int i = 0; i < 5; ++i)
        tree += NodeRecord(100 * i, 100 * i + 50, 10 * i, 0x02 | 0x40, 0, wide);
    tools::map_writer::MapArchiveWriter writer = hand::NewerMap();
    // Declaring the 40-byte width lets the reader skip each whole set, so the next child's record
    // stays aligned.
    writer.SetNumberItem(MapItem::CategorySetWidth, 40);
    hand::Maps maps;
    MapArchive* map = maps.Add(std::move(writer), {{"TREE", {tree}}});

    // Captures MapArchive log lines while the children with wide sets are read.
    auto* log = new test_support::LogCapture("MapArchive", 1);
    TileWalk walk(map);
    // Nibble A is the high half of 0x12 and nibble B the low half.
    EXPECT_EQ(walk.Current().nibbleA, 1);
    EXPECT_EQ(walk.Current().nibbleB, 2);
    EXPECT_EQ(walk.Current().levelByte, 3);
    ASSERT_EQ(walk.ChildrenEnd() - walk.ChildrenBegin(), 5);
    for (int i = 0; i < 5; ++i)
    {
        const TileNode& child = walk.ChildrenBegin()[i];
        // Starts 0, 100, … 400 and minX 0, 10, … 40 show that each child was read from its own
        // record of 31 + 40 bytes.
        EXPECT_EQ(child.start, 100u * i);
        EXPECT_EQ(child.box.minX, 10 * i);
        EXPECT_TRUE(child.hasElements);
        EXPECT_EQ(child.archive, map);
    }
    EXPECT_EQ(log->Take().size(), 5u) << "one failed assertion per wide set";
    delete log;

    // Queueing child 2 by hand makes it the node that Next visits.
    walk.Queue().push_back(walk.ChildrenBegin()[2]);
    EXPECT_TRUE(walk.Next());
    EXPECT_EQ(walk.Current().start, 200u);
    EXPECT_EQ(walk.ChildrenBegin(), walk.ChildrenEnd()) << "a node without children reads none";
    EXPECT_FALSE(walk.Next());
    EXPECT_EQ(walk.Current().archive, nullptr) << "an empty queue clears the current node";
}

TEST(TileWalk, ClosedMapGivesAnEmptyWalk)
{
    hand::Maps maps;
    MapArchive* map = maps.Add(hand::NewerMap(), {{"TREE", {NodeRecord(0, 0, 0, 0, 0)}}});
    // Closing before the walk is built gives a walk with no current node, the same as a null
    // archive.
    map->Close();
    TileWalk walk(map);
    EXPECT_EQ(walk.Current().archive, nullptr);
    EXPECT_FALSE(walk.Next());
    TileWalk none(nullptr);
    EXPECT_EQ(none.Current().archive, nullptr);
}

TEST(SnapCandidates, CollectedSortedAndMeasuredAlongThePolyline)
{
    // An L of two 1000-unit legs, east then north, with a point 100 units south of the middle of the
    // first leg, and a second element far away.
    const GeoPoint a{20250000, 10125000};
    // a to b is the east leg (segment 0 of near) and b to c the north leg (segment 1).
    const GeoPoint b{a.x + 1000, a.y};
    const GeoPoint c{b.x, b.y + 1000};
    ElementData data;
    data.Reset(a);
    data.geometry.BeginPart();
    for (GeoPoint p : {a, b, c})
        data.geometry.AddPoint(p);
    data.id = 77;
    data.mapNumber = 3;
    const ARelement near(data);
    data.Reset(a);
    data.geometry.BeginPart();
    data.geometry.AddPoint(GeoPoint{a.x + 50000, a.y});
    data.geometry.AddPoint(GeoPoint{a.x + 51000, a.y});
    const ARelement far(data);

    // The foot on segment 0 lies 100 units off at a.x + 500; segment 1's nearest point is b, about
    // 510 units away, so segment 0 ranks first.
    const GeoPoint point{a.x + 500, a.y - 100};
    std::vector<velmarlib::position::SnapCandidate> candidates;
    // far is passed first, yet the result holds only near's two segments, in rank order.
    ASSERT_TRUE(velmarlib::position::CollectSnapCandidates(point, candidates, 20000, {&far, &near}));
    ASSERT_EQ(candidates.size(), 2u) << "the far element lies beyond the limit";
    EXPECT_EQ(candidates[0].segmentIndex, 0);
    EXPECT_EQ(candidates[1].segmentIndex, 1);
    EXPECT_LT(candidates[0].rank, candidates[1].rank);
    EXPECT_EQ(candidates[0].segmentId, 77u);
    EXPECT_EQ(candidates[0].mapIndex, 3u);
    EXPECT_EQ(candidates[0].element, &near);
    EXPECT_NEAR(candidates[0].distance, 989, 50)
        << "100 units are about 989 dm; the angle is in whole degrees";

    std::int32_t toFoot = 0;
    std::int32_t total = 0;
    // For segment 1, the distance to the foot adds the whole first leg to the offset along segment
    // 1, and total covers both legs.
    velmarlib::position::DistanceAlongPolyline(candidates[1], toFoot, total);
    const std::int32_t leg = velmarlib::geomath::ApproxDistance(a, b);
    EXPECT_EQ(total, leg + velmarlib::geomath::ApproxDistance(b, c));
    EXPECT_EQ(toFoot, leg + candidates[1].along);
    velmarlib::position::DistanceAlongPolyline(candidates[0], toFoot, total);
    EXPECT_EQ(toFoot, candidates[0].along);

    // A zero point and an empty element list are both refused, and the vector still holds the two
    // earlier candidates afterwards.
    EXPECT_FALSE(velmarlib::position::CollectSnapCandidates(GeoPoint{}, candidates, 20000, {&near}));
    EXPECT_FALSE(velmarlib::position::CollectSnapCandidates(point, candidates, 20000, {}));
    EXPECT_EQ(candidates.size(), 2u);
}

} // namespace
