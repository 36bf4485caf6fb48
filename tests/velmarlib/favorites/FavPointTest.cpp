/*
 * Tests FavCat's point storage on a fresh database in a temp folder: inserting, reading, updating
 * and deleting FavPoint rows. It also covers name searches that ignore case and accents,
 * highlighting of the matched part, and box queries that fill NearbyPoint lists sorted by distance
 * from a centre. A box query can take a seen-set of uids, formed from the category index set by
 * SetIndex shifted left by 24 bits, or-ed with the low bits of the point id. Points already in
 * that set are skipped. Expected positions come from PointAt, so they follow GeoPoint's
 * fixed-point scaling.
 */
#include "FavoritesTestSupport.h"

#include "support/TempFolder.h"
#include "velmarlib/favorites/FavCat.h"
#include "libs/geomath/Distance.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

using common::string::Utf8String;
using favorites_test::PointAt;
using favorites_test::Query;
using tv::test::TempFolder;
using velmarlib::favorites::FavCat;
using velmarlib::favorites::FavPoint;
using velmarlib::favorites::NearbyPoint;
using velmarlib::geomath::BoundingBox;
using velmarlib::geomath::GeoPoint;
using Rows = std::vector<std::string>;

class FavPointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The database file lives in the test's own temp folder, so tests never share rows.
        category.SetPath(Utf8String(temp.File("Points").c_str()));
        ASSERT_TRUE(category._CreateTables());
    }

    // Stores the point and returns its id.
    std::int32_t Store(FavPoint point)
    {
        EXPECT_TRUE(category.GetLastInsertId(point));
        EXPECT_EQ(point.category, &category);
        return point.id;
    }

    TempFolder temp;
    FavCat category;
};

TEST_F(FavPointTest, PointsAreStoredReadUpdatedAndDeleted)
{
    FavPoint empty;
    // An empty table has no first point.
    EXPECT_FALSE(category.GetFirstPoint(empty));

    FavPoint point = PointAt("Café Müller", 13.4, 52.5);
    // The two top bits of y are set here and come back cleared on read.
    point.position.y |= 0xC0000000; // flag bits are not stored
    point.comments = "Kuchen";
    point.address = "Hauptstraße 1";
    point.phone = "+49 30 1";
    point.mail = "cafe@example.org";
    point.web = "example.org";
    const std::int32_t id = Store(point);
    // The first insert into a new table gets id 1.
    EXPECT_EQ(id, 1);

    FavPoint read;
    ASSERT_TRUE(category.GetPoint(read, id));
    EXPECT_EQ(read.id, id);
    EXPECT_EQ(read.category, &category);
    EXPECT_EQ(read.name, "Café Müller");
    EXPECT_EQ(read.position.x, point.position.x);
    EXPECT_EQ(read.position.y, point.position.y & 0x3FFFFFFF);
    EXPECT_EQ(read.comments, "Kuchen");
    EXPECT_EQ(read.address, "Hauptstraße 1");
    EXPECT_EQ(read.phone, "+49 30 1");
    EXPECT_EQ(read.mail, "cafe@example.org");
    EXPECT_EQ(read.web, "example.org");
    // The search column holds the name in upper case without accents; type defaults to 0.
    EXPECT_EQ(Query(temp.File("Points"), "select sname, type from fav"), Rows{"CAFE MULLER|0"});

    FavPoint first;
    ASSERT_TRUE(category.GetFirstPoint(first));
    EXPECT_EQ(first.id, id);

    read.name = "Bäckerei";
    read.position = PointAt("", 13.5, 52.6).position;
    // Updating the name also updates the search column, which the next CountMatching call
    // confirms.
    ASSERT_TRUE(category.UpdatePoint(id, read));
    FavPoint updated;
    ASSERT_TRUE(category.GetPoint(updated, id));
    EXPECT_EQ(updated.name, "Bäckerei");
    EXPECT_EQ(updated.position, read.position);
    EXPECT_EQ(category.CountMatching("backerei"), 1);

    ASSERT_TRUE(category.DeletePoint(id));
    EXPECT_FALSE(category.GetPoint(updated, id));
    // An empty text matches every row, so 0 means the table is empty.
    EXPECT_EQ(category.CountMatching(""), 0);
}

TEST_F(FavPointTest, NegativeLongitudesAreRefusedOnInsertAndUpdate)
{
    const std::int32_t id = Store(PointAt("valid", 10, 50));
    FavPoint negative = PointAt("negative", 10, 50);
    // A negative fixed-point x is refused by both InsertPoint and UpdatePoint, and the stored row
    // stays untouched.
    negative.position.x = -1;
    EXPECT_FALSE(category.InsertPoint(negative));
    EXPECT_FALSE(category.UpdatePoint(id, negative));
    EXPECT_EQ(category.CountMatching(""), 1);
    FavPoint read;
    ASSERT_TRUE(category.GetPoint(read, id));
    EXPECT_EQ(read.name, "valid");
}

TEST_F(FavPointTest, SearchTextsMatchWithoutCaseAndAccents)
{
    for (const char* name : {"Café Müller", "CAFE ZENTRAL", "Kaffeehaus", "Bar-Café", "Tankstelle"})
        Store(PointAt(name, 10, 50));
    struct Case
    {
        const char* text;
        int count;
    };
    // A text matches as a part of the name, regardless of case and accents: "cafe" finds all three
    // cafés, and "kaffee" finds the longer word. "bar cafe" finds only the hyphenated name.
    for (const Case& c : {Case{"", 5}, Case{"cafe", 3}, Case{"CAFÉ", 3}, Case{"bar cafe", 1},
                          Case{"müller", 1}, Case{"kaffee", 1}, Case{"none", 0}})
    {
        EXPECT_EQ(category.CountMatching(c.text), c.count) << c.text;
    }
}

TEST_F(FavPointTest, HighlightEnclosesTheMatchedPart)
{
    const std::int32_t id = Store(PointAt("Café Müller", 10, 50));
    struct Case
    {
        const char* text;
        const char* name;
    };
    // The matched part is enclosed in marker bytes, keeping the name's own spelling with accents.
    // An empty text or a text that does not match leaves the name as it was.
    for (const Case& c : {Case{"cafe", "\x01"
                                       "Café\x01 Müller"},
                          Case{"MULL", "Café \x01Müll\x01"
                                       "er"},
                          Case{"", "Café Müller"}, Case{"tea", "Café Müller"}})
    {
        FavPoint read;
        const Utf8String highlight(c.text);
        ASSERT_TRUE(category.GetPoint(read, id, &highlight));
        EXPECT_EQ(read.name, c.name) << c.text;
    }
}

TEST_F(FavPointTest, BoxQueriesAreSortedByDistanceAndSkipSeenPoints)
{
    // With index 3, each uid is (3 << 24) | id, as the seen-set check below shows.
    category.SetIndex(3);
    const GeoPoint centre = PointAt("", 10, 50).position;
    const std::int32_t near = Store(PointAt("near", 10.001, 50));
    const std::int32_t middle = Store(PointAt("middle", 10, 50.01));
    const std::int32_t far = Store(PointAt("far Café", 10.05, 50.05));
    const std::int32_t outside = Store(PointAt("outside", 10.2, 50));

    BoundingBox box{
        PointAt("", 9.9, 49.9).position.x, static_cast<std::int32_t>(PointAt("", 9.9, 49.9).position.y),
        PointAt("", 10.1, 50.1).position.x, static_cast<std::int32_t>(PointAt("", 10.1, 50.1).position.y)};
    std::vector<NearbyPoint> results;
    std::set<std::uint32_t> seen;
    // The point at 10.2 lies outside the box's east edge of 10.1. The others come back nearest
    // first: 0.001 degrees east, then 0.01 north, then the farther one.
    EXPECT_EQ(category.GetPointsInBox(&seen, "", centre, box, results, 10), 3);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].id, near);
    EXPECT_EQ(results[1].id, middle);
    EXPECT_EQ(results[2].id, far);
    EXPECT_EQ(results[0].category, &category);
    EXPECT_EQ(results[0].distance, static_cast<std::uint32_t>(velmarlib::geomath::ApproxDistance(
                                       centre, PointAt("", 10.001, 50).position)));
    EXPECT_EQ(seen, (std::set<std::uint32_t>{(3u << 24) | 1u, (3u << 24) | 2u, (3u << 24) | 3u}));

    // An overlapping box with the same seen-set adds nothing twice; the whole list is sorted by the
    // distance from the new centre.
    BoundingBox wider = box;
    wider.maxX = PointAt("", 10.25, 50).position.x;
    const GeoPoint east = PointAt("", 10.2, 50).position;
    // From 10.2,50 the new point is at distance 0. The earlier points are re-sorted, with the one
    // at 10,50.01 farthest, being both 0.2 west and 0.01 north.
    EXPECT_EQ(category.GetPointsInBox(&seen, "", east, wider, results, 10), 1);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].id, outside);
    EXPECT_EQ(results[0].distance, 0u);
    EXPECT_EQ(results[1].id, far);
    EXPECT_EQ(results[3].id, middle);

    // With a search text only matching names; the limit bounds the rows.
    std::vector<NearbyPoint> found;
    // A null seen-set disables skipping; the text filter leaves only the name containing Café.
    EXPECT_EQ(category.GetPointsInBox(nullptr, "cafe", centre, box, found, 10), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, far);
    found.clear();
    EXPECT_EQ(category.GetPointsInBox(nullptr, "", centre, box, found, 2), 2);
}

TEST_F(FavPointTest, SeenRowsCountAgainstTheLimit)
{
    category.SetIndex(0);
    for (int i = 0; i < 4; ++i)
        Store(PointAt("p", 10 + i * 0.001, 50));
    const BoundingBox box{
        PointAt("", 9, 49).position.x, static_cast<std::int32_t>(PointAt("", 9, 49).position.y),
        PointAt("", 11, 51).position.x, static_cast<std::int32_t>(PointAt("", 11, 51).position.y)};
    std::set<std::uint32_t> seen{1, 2};
    std::vector<NearbyPoint> results;
    // The two rows read first are known: they use up the limit of 2.
    EXPECT_EQ(category._QueryBox(&seen, "", box, results, 2), 0);
    EXPECT_EQ(category._QueryBox(&seen, "", box, results, 4), 2);
}

TEST_F(FavPointTest, BoxesAcrossTheAntimeridianFindPointsOnBothSides)
{
    const std::int32_t west = Store(PointAt("west of the line", 179.99, 0));
    const std::int32_t east = Store(PointAt("east of the line", -179.98, 0));
    Store(PointAt("far east", -170, 0));
    // A box from 179.9 E reaching 0.2 degrees past the line.
    const std::int32_t fullTurn = velmarlib::geomath::kFullTurn;
    // The east edge is raised by a full turn, so the box runs from 179.9 east past the line to
    // 179.9 west. The point at -170 stays outside.
    const BoundingBox box{PointAt("", 179.9, -1).position.x,
                          static_cast<std::int32_t>(PointAt("", 0, -1).position.y),
                          fullTurn + PointAt("", -179.9, 1).position.x,
                          static_cast<std::int32_t>(PointAt("", 0, 1).position.y)};
    const GeoPoint centre = PointAt("", 179.995, 0).position;
    std::vector<NearbyPoint> results;
    EXPECT_EQ(category.GetPointsInBox(nullptr, "", centre, box, results, 10), 2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].id, west);
    EXPECT_EQ(results[1].id, east);
    for (const NearbyPoint& point : results)
        EXPECT_TRUE(box.Contains(point.position));
    EXPECT_EQ(results[1].distance, 27824u); // 0.025 degrees of longitude at the equator: 2.8 km
}

TEST_F(FavPointTest, IdsFromTwoToTheTwentyFourShareTheirUid)
{
    // The uid keeps 24 bits of the id: such points hide behind the point of the same low bits.
    Store(PointAt("first", 10, 50));
    ASSERT_TRUE(category.ExecuteNonQuery(
        "insert into fav(id, sname, name, lat, lon) values(16777217, 'HIGH', 'high', 15750000, 21375000)"));
    EXPECT_EQ(velmarlib::favorites::MakeUid(0, 16777217), velmarlib::favorites::MakeUid(0, 1));
    category.SetIndex(0);
    const BoundingBox box{0, 0, 40500000, 20250000};
    std::set<std::uint32_t> seen;
    std::vector<NearbyPoint> results;
    // The row with id 16777217 has the same uid as id 1, so the seen-set lets only one of the two
    // through.
    EXPECT_EQ(category.GetPointsInBox(&seen, "", PointAt("", 10, 50).position, box, results, 10), 1);
}

} // namespace
