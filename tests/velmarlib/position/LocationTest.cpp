// Locations as values: the point resolved from given road positions, the address read from the map,
// the names and display name of every kind of location, their debug text (also through the log)
// and copies that keep their own elements.
#include "velmarlib/position/Location.h"
#include "RoadMap.h"
#include "libs/common/debug/Log.h"
#include "libs/common/translation/MoWriter.h"
#include "libs/common/translation/TranslationDomain.h"
#include "support/LogCapture.h"
#include "libs/data/elements/ARelement.h"
#include "libs/geomath/Distance.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace
{

using position_test::At;
using velmarlib::geomath::ApproxDistance;
using velmarlib::geomath::GeoPoint;
using velmarlib::position::AddressRecord;
using velmarlib::position::Location;
using velmarlib::position::PoiRecord;
using velmarlib::position::RoadPosition;

// Takes a non-const reference because Print can snap a bare point to roads, as the print test
// further down shows.
std::string Printed(Location& location)
{
    std::ostringstream text;
    location.Print(text);
    return text.str();
}

std::string Text(const common::string::Utf8String& text)
{
    // The string is built from the byte length rather than by searching for a terminator.
    return std::string(text.c_str(), text.ByteLength());
}

// An empty crossStreet, the default, means that the address is not a crossing.
AddressRecord Address(const char* municipality, const char* street, const char* houseNumber,
                      const char* crossStreet = "")
{
    AddressRecord address;
    address.municipality = municipality;
    address.street = street;
    address.houseNumber = houseNumber;
    address.crossStreet = crossStreet;
    return address;
}

// texts[1] is what the debug text prints as cat=, while texts[2] is the category name the display
// names use; an empty texts[2] makes the record count as a plain point.
PoiRecord Record(std::int32_t id, std::int32_t favourite, const char* name, const char* categoryName,
                 const char* detail)
{
    PoiRecord record;
    record.id = id;
    record.favourite = favourite;
    record.texts[0] = name;
    record.texts[1] = "category";
    record.texts[2] = categoryName;
    record.texts[9] = detail;
    return record;
}

// Puts the category in the top byte and the point in the low 24 bits; point must fit in 24 bits to
// stay apart from the category. FavouriteId(3, 9) is 50331648 + 9 = 50331657, and FavouriteId(253,
// 1) wraps to -50331647.
constexpr std::int32_t FavouriteId(std::uint32_t category, std::uint32_t point)
{
    return static_cast<std::int32_t>(category << 24 | point);
}

// A road bending twice: 100 units east, 100 north, 150 east.
class ResolvedPoint : public ::testing::Test
{
protected:
    const std::vector<GeoPoint> bends{At(0, 0), At(100, 0), At(100, 100), At(250, 100)};
    // The map is declared after bends because its initializer reads bends.
    position_test::RoadMap map{{{21, bends}}};
};

TEST_F(ResolvedPoint, FromTheOffsetOfTheFirstGivenPosition)
{
    // The offsets below are sums of these lengths, so an offset equal to a sum must land exactly
    // on a bend.
    const std::int32_t first = ApproxDistance(bends[0], bends[1]);
    const std::int32_t second = ApproxDistance(bends[1], bends[2]);
    const std::int32_t third = ApproxDistance(bends[2], bends[3]);
    struct Case
    {
        const char* what;
        std::int32_t offset;
        GeoPoint expected;
        int latitudeSlack;
    };
    // The 37 % case allows a latitude slack of 1 for rounding; offsets below zero or past the end
    // are clamped to the end points.
    const Case cases[] = {
        {"offset 0: the first point", 0, bends[0], 0},
        {"the end of the first segment", first, bends[1], 0},
        {"the sum of the first two segments: the third point, not interpolated", first + second, bends[2], 0},
        {"37 % up the second segment", first + second * 37 / 100, At(100, 37), 1},
        {"the whole length: the last point", first + second + third, bends[3], 0},
        {"beyond the end: the last point", first + second + third + 500, bends[3], 0},
        {"a negative offset: the first point", -40, bends[0], 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Location location;
        // Map 0, element 21, with the case's offset and all other fields zero.
        location.SetRoadPositions({{0, 21, c.offset, 0, 0, 0}});
        EXPECT_TRUE(location.ResolveGeoPoint());
        EXPECT_EQ(location.GetGeoPoint().x, c.expected.x);
        EXPECT_NEAR(location.GetGeoPoint().Latitude(), c.expected.Latitude(), c.latitudeSlack);
        // Resolving sets only kPointResolved; no road positions count as computed.
        EXPECT_EQ(location.GetFlags(), Location::kPointResolved);
    }

    // An element that cannot be read leaves the point empty; the positions still make it valid.
    Location unreadable;
    // Element 999 does not exist in the map.
    unreadable.SetRoadPositions({{0, 999, 0, 0, 0, 0}});
    EXPECT_FALSE(unreadable.ResolveGeoPoint());
    // Validity comes from the given positions, not from a resolved point.
    EXPECT_TRUE(unreadable.IsValid());
}

TEST_F(ResolvedPoint, AddressAndNamesFromTheMap)
{
    Location location;
    location.SetRoadPositions({{0, 21, 300, 0, 0, 0}});
    // The code AUT is the area RoadMap writes, and the hand map stores no municipality.
    const AddressRecord& address = location._ReadAddress();
    EXPECT_STREQ(address.Code(), "AUT");
    EXPECT_EQ(Text(address.street), "Street21") << "the name is cut at its first '|'";
    EXPECT_TRUE(address.municipality.IsEmpty());
    EXPECT_EQ(location.GetFlags() & Location::kAddressRead, Location::kAddressRead);

    const velmarlib::position::LocationNames& names = location.GetNames();
    // Without a municipality the main name is empty, and the street fills the detail, the third
    // name and the display name.
    EXPECT_EQ(Text(names.main), "");
    EXPECT_EQ(Text(names.detail), "Street21");
    EXPECT_EQ(Text(names.third), "Street21");
    EXPECT_EQ(location.GetName(), "Street21");

    // A position on no open map gives no code and no street; the names fall back to the point.
    Location nowhere;
    // Only map index 0 is open, so index 3 gives an empty address.
    nowhere.SetRoadPositions({{3, 21, 0, 0, 0, 0}});
    EXPECT_TRUE(nowhere._ReadAddress().IsEmpty());
}

// The display names of every kind of location, with a catalogue installed for the texts that are
// translated.
class Names : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The catalogue must load, or every translated expectation below would fail.
        ASSERT_TRUE(
            domain.LoadLanguage("de_DE", folder.Write("de.mo", translation::test::MakeCatalogue({
                                                                   {"Home", "Zuhause"},
                                                                   {"Municipality centre", "Ortsmitte"},
                                                                   {"My POI", "Mein Ort"},
                                                                   {"Work", "Arbeit"},
                                                               }))));
        TranslationDomain::SetGlobal(&domain);
    }
    // The global is cleared before domain is destroyed, so no dangling pointer is left behind.
    void TearDown() override { TranslationDomain::SetGlobal(nullptr); }

    tv::test::TempFolder folder;
    TranslationDomain domain;
};

TEST_F(Names, OfEveryKindOfLocation)
{
    const GeoPoint point = At(100, 40);
    struct Case
    {
        const char* what;
        std::function<void(Location&)> make;
        const char* main;
        const char* detail;
        const char* third;
        const char* name;
    };
    // Notable cases: a bare point shows latitude;longitude, a house number "0" is dropped, a
    // street equal to its town merges into the main name, "My POI" is translated only for
    // favourites, and a main name of Coordinates gives way to the detail.
    const Case cases[] = {
        {"a point with no map data: the coordinates", [&](Location& l) { l.SetGeoPoint(point); }, "",
         "0.000356;0.000889", "", "0.000356;0.000889"},
        {"a point of interest named by its category, house number 0 left out",
         [&](Location& l)
         {
             l.SetPoi(point, Record(7, 0, "", "Cafés", ""));
             l.SetAddress(Address("Town", "Main", "0"));
         },
         "Cafés", "Main, Town", "Cafés", "Cafés"},
        {"a point of interest with a house number",
         [&](Location& l)
         {
             l.SetPoi(point, Record(7, 0, "", "Cafés", ""));
             l.SetAddress(Address("Town", "Main", "12"));
         },
         "Cafés", "Main 12, Town", "Cafés", "Cafés"},
        {"street and house number",
         [&](Location& l) { l.SetGeoPoint(point), l.SetAddress(Address("Town", "Main", "12")); }, "Town",
         "Main 12", "Main 12", "Main 12, Town"},
        {"a street named like its town",
         [&](Location& l) { l.SetGeoPoint(point), l.SetAddress(Address("Town", "Town", "3")); }, "Town 3", "",
         "", "Town 3"},
        {"a crossing",
         [&](Location& l) { l.SetGeoPoint(point), l.SetAddress(Address("Town", "Main", "", "Side")); },
         "Town", "Main / Side", "Main / Side", "Main / Side, Town"},
        {"a street without a house number",
         [&](Location& l) { l.SetGeoPoint(point), l.SetAddress(Address("Town", "Main", "")); }, "Town",
         "Main", "Main", "Main, Town"},
        {"a town only, not read from a map",
         [&](Location& l) { l.SetGeoPoint(point), l.SetAddress(Address("Town", "", "")); }, "Town",
         "Ortsmitte", "Town", "Ortsmitte, Town"},
        {"home with a detail: translated, then the detail",
         [&](Location& l) { l.SetPoi(point, Record(FavouriteId(253, 1), 1, "Home", "Home", "Elm Road 5")); },
         "Home", "Elm Road 5", "Home", "Zuhause, Elm Road 5"},
        {"work without a detail",
         [&](Location& l) { l.SetPoi(point, Record(FavouriteId(254, 1), 1, "Work", "Work", "")); }, "Work",
         "", "Work", "Arbeit"},
        {"a favourite named My POI is translated",
         [&](Location& l) { l.SetPoi(point, Record(FavouriteId(3, 9), 1, "My POI", "Mine", "")); }, "My POI",
         "", "My POI", "Mein Ort"},
        {"a point of interest named My POI is not",
         [&](Location& l) { l.SetPoi(point, Record(9, 0, "My POI", "Mine", "")); }, "My POI", "", "My POI",
         "My POI"},
        {"a favourite without a name shows its detail",
         [&](Location& l) { l.SetPoi(point, Record(FavouriteId(3, 9), 1, "", "Mine", "Elm Road 5")); }, "",
         "Elm Road 5", "", "Elm Road 5"},
        {"a record without a category name counts as a plain point",
         [&](Location& l) { l.SetPoi(point, Record(FavouriteId(3, 9), 1, "Lone", "", "")); }, "Lone", "",
         "Lone", "Lone"},
        {"a main name of Coordinates is not shown",
         [&](Location& l) { l.SetPoi(point, Record(5, 0, "Coordinates", "", "1.5;2.5")); }, "Coordinates",
         "1.5;2.5", "Coordinates", "1.5;2.5"},
        {"a default location", [](Location&) {}, "", "", "", ""},
    };
    // Each case starts from a fresh Location, so no names or flags carry over.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Location location;
        c.make(location);
        const velmarlib::position::LocationNames& names = location.GetNames();
        EXPECT_EQ(Text(names.main), c.main);
        EXPECT_EQ(Text(names.detail), c.detail);
        EXPECT_EQ(Text(names.third), c.third);
        EXPECT_EQ(location.GetName(), c.name);
    }
}

TEST(LocationPrint, TextsOfEveryKindWithoutMapData)
{
    const GeoPoint point = At(100, 40);
    AddressRecord address = Address("Town", "Main", "12");
    address.SetCode(0x554544);
    struct Case
    {
        const char* what;
        std::function<void(Location&)> make;
        const char* text;
    };
    // Without an installed map nothing snaps, so each list prints as []; a POI prints (null) for
    // its unset map, and text quotes are escaped only in POI names.
    const Case cases[] = {
        {"a point of interest",
         [&](Location& l) { l.SetPoi(point, Record(7, 0, "Café \"Zur Post\"", "Cafés", "Main 1")); },
         "POI((0.000889;0.000356), (null), id=7, n=\"Café \\\"Zur Post\\\"\", cat=\"category\", a=\"Main "
         "1\")[]"},
        {"a point of interest without a detail",
         [&](Location& l) { l.SetPoi(point, Record(7, 0, "", "Cafés", "")); },
         "POI((0.000889;0.000356), (null), id=7, n=\"\", cat=\"category\")[]"},
        {"a favourite: texts unquoted",
         [&](Location& l)
         { l.SetPoi(point, Record(FavouriteId(3, 9), 1, "Elm \"5\"", "Mine", "Elm Road 5")); },
         "Favorite((0.000889;0.000356), id=50331657, n=Elm \"5\", cat=category, a=\"Elm Road 5\")[]"},
        {"home: the id is signed",
         [&](Location& l) { l.SetPoi(point, Record(FavouriteId(253, 1), 1, "Home", "Home", "")); },
         "Favorite((0.000889;0.000356), id=-50331647, n=Home, cat=category)[]"},
        {"a point with a radius and an address",
         [&](Location& l)
         {
             l.SetGeoPoint(point, 25);
             l.SetAddress(address);
         },
         "Point((0.000889;0.000356), r=25, a=Address(DEU,\"Town\", \"Main\", \"12\", \"\"))[]"},
        {"a record without a category name prints as its point",
         [&](Location& l) { l.SetPoi(point, Record(7, 1, "Lone", "", "")); }, "Point((0.000889;0.000356))[]"},
        {"road positions on no open map",
         [&](Location& l) {
             // Map 4, element 17, offset 30, reverse; no such map is open, so the point prints as
             // the empty point.
             l.SetRoadPositions({{4, 17, 30, 1, 0, 0}});
         },
         "RoadPos([(null):17r@30])(-180.000000;-90.000000)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Location location;
        c.make(location);
        EXPECT_EQ(Printed(location), c.text);
    }
}

TEST(LocationPrint, SnappedPointAndPointOfInterestOnAMap)
{
    position_test::RoadMap map{{{1, {At(0, 0), At(1000, 0)}}}};
    Location location;
    // Printing this bare point snaps it: afterwards it has one road position, printed as element
    // 1, both directions (u), its offset and a penalty of 13 for about 40 m.
    location.SetGeoPoint(At(100, 40));
    const std::string text = Printed(location);
    ASSERT_EQ(location.GetRoadSegmentCount(), 1u);
    const RoadPosition& position = location.GetRoadSegment(0);
    EXPECT_EQ(text, "Point((0.000889;0.000356))[" + map.MapKey() + ":1u@" + std::to_string(position.offset) +
                        "+pen13]");

    Location poi;
    poi.SetPoi(At(100, 40), Record(7, 0, "Kiosk", "Shops", ""));
    // With its map set, the POI prints the map key where it otherwise prints (null).
    poi.SetPoiMap(map.map.get());
    const std::string poiText = Printed(poi);
    EXPECT_EQ(poiText, "POI((0.000889;0.000356), " + map.MapKey() +
                           ", id=7, n=\"Kiosk\", cat=\"category\")[" + map.MapKey() + ":1u@" +
                           std::to_string(position.offset) + "+pen13]");

    // The log writes the same text and leaves the location as it was.
    Location fresh;
    fresh.SetGeoPoint(At(100, 40));
    // Captures the Location channel from Info upwards; each captured line carries the channel, the
    // level and the message.
    auto* log = new test_support::LogCapture("Location", common::debug::LevelInfo);
    LOG_INFO(common::debug::channels::Location, "at %s") % fresh;
    EXPECT_EQ(log->Take(), std::vector<std::string>{"Location|3|at " + text});
    delete log;
    // The log formats a copy, so the original stays unsnapped with no flags set.
    EXPECT_EQ(fresh.GetFlags(), 0) << "logging snaps a copy";
}

TEST(LocationCopy, KeepsTheElementsInTheSourceAndEmptySlotsInTheCopy)
{
    position_test::RoadMap map{{{1, {At(0, 0), At(1000, 0)}}, {2, {At(0, 50), At(1000, 50)}}}};
    Location source;
    source.SetRoadPositions({{0, 1, 10, 0, 0, 0}, {0, 2, 20, 0, 0, 0}});
    // The first call reads the element and keeps it in the source.
    const ARelement* first = source.GetElement(0);
    ASSERT_NE(first, nullptr);

    // Copying leaves the source's element pointer untouched; the copy reads its own element when
    // asked.
    auto copy = std::make_unique<Location>(source);
    EXPECT_EQ(source.GetElement(0), first);
    EXPECT_EQ(copy->GetRoadPositions(), source.GetRoadPositions());
    EXPECT_EQ(copy->GetFlags(), source.GetFlags());
    const ARelement* copied = copy->GetElement(0);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, first) << "the copy reads its own element";
    EXPECT_EQ(copied->id, 1);

    Location assigned;
    // Assignment must replace this point and its radius of 40, so the radius reads 0 afterwards.
    assigned.SetGeoPoint(At(5, 5), 40);
    assigned = *copy;
    // copy is destroyed before assigned reads its elements, which shows that assigned does not use
    // elements owned by copy.
    copy.reset();
    EXPECT_EQ(assigned.GetRadius(), 0u);
    EXPECT_EQ(assigned.GetRoadSegmentCount(), 2u);
    const ARelement* second = assigned.GetElement(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->id, 2);
    EXPECT_EQ(source.GetElement(0), first) << "the source still owns its element";

    const Location& self = assigned;
    // Self-assignment must not drop the element that is already read.
    assigned = self;
    EXPECT_EQ(assigned.GetElement(1), second) << "assigning a location to itself keeps it";

    // Clear removes the positions and the kept elements and leaves the location invalid.
    assigned.Clear();
    EXPECT_EQ(assigned.GetRoadSegmentCount(), 0u);
    EXPECT_EQ(assigned.GetElement(0), nullptr);
    EXPECT_FALSE(assigned.IsValid());
}

} // namespace
