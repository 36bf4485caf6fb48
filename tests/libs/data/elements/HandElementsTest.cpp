// Element records assembled byte by byte, for the cases the format's edges and our mends turn on.
#include "support/HandMap.h"
#include "libs/data/elements/ARelement.h"
#include "libs/data/elements/ElementReader.h"
#include "libs/common/util/LittleEndian.h"

#include <gtest/gtest.h>

namespace
{

using data::map::MapItem;
using hand::Bits;
using hand::Record;
using hand::U16;
using hand::U32;
using velmarlib::geomath::GeoPoint;

std::vector<GeoPoint> FirstPoints(const ElementData& element)
{
    // Reads only the first part: the count at +4 under kLatitudeMask, then 8-byte points from +24;
    // an empty first part gives no points.
    std::vector<GeoPoint> points;
    const std::uint8_t* bytes = element.geometry.Data();
    const std::uint32_t count = common::util::LoadLe32(bytes + 4) & velmarlib::geomath::kLatitudeMask;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        points.push_back(GeoPoint{static_cast<std::int32_t>(common::util::LoadLe32(bytes + 24 + 8 * i)),
                                  common::util::LoadLe32(bytes + 28 + 8 * i)});
    }
    return points;
}

// Positions the reader on the element at offset 0 of the map's "GRAF" and decodes it.
ElementData& DecodeFirst(ElementReader& reader, MapArchive* map)
{
    // A node ending at 1 covers just the element at offset 0; the returned reference is the
    // reader's own data, replaced when the reader moves.
    TileNode node;
    node.archive = map;
    node.end = 1;
    reader._SetPosition(node);
    return reader.GetElementData();
}

TEST(HandElements, RoadWithLongAttributesAndPointWidths)
{
    // Type 10, class 0xA5, level 3, flags 0x04; 255 + 3 = 258 attribute bytes; road id 0x030201.
    // Geometry: 000 with prefixes 0 and 0 (6-bit deltas +3, -2), 100 with prefixes 10 and 110 (8-bit
    // +100, 10-bit -300), then the end command.
    const std::string body = std::string("\x0A\x05\x3A\x04\xFF\x03", 6) + std::string(258, '\xFF') +
                             "\x01\x02\x03" +
                             Bits("000 0 0 000011 111110  100 10 110 01100100 1011010100  111");
    hand::Maps maps;
    // GIDX holds a single word of 0, so id 1 leads to the record at offset 0 of GRAF.
    maps.Add(hand::NewerMap(), {{"GIDX", {U32(0)}}, {"GRAF", {Record(body)}}});
    ElementReader reader;
    ASSERT_TRUE(reader.FindElement(0, 1)) << "id 1 is GIDX bytes 0 to 3";
    ElementData& e = reader.GetElementData();
    EXPECT_EQ(e.type, 10);
    EXPECT_EQ(e.classByte, 0xA5);
    EXPECT_EQ(e.levelNibble, 3);
    EXPECT_EQ(e.attributeCount, 258u);
    EXPECT_EQ(e.attributes[257], 0xFF);
    EXPECT_EQ(e.attributes[6], 0xF7) << "bit 51 follows the map's road-attribute flag (absent: cleared)";
    EXPECT_EQ(e.attributes[258], 0) << "zero-filled behind the count";
    EXPECT_EQ(e.id, 0x030201);
    // The deltas start from (1000, 2000): +3 and -2 give (1003, 1998), then +100 and -300 give
    // (1103, 1698).
    EXPECT_EQ(FirstPoints(e), (std::vector<GeoPoint>{{1003, 1998}, {1103, 1698}}));
    EXPECT_EQ(e.bounds, (velmarlib::geomath::BoundingBox{1003, 1698, 1103, 1998}));
    const ARelement kept(e);
    EXPECT_EQ(kept.roadFlags, 0x3F) << "every bit derived from A0 = 0xFFFFFFFF";
}

TEST(HandElements, TypeSevenTakesItsClassFromTheMapAndWidth40)
{
    tools::map_writer::MapArchiveWriter writer = hand::NewerMap();
    writer.SetNumberItem(MapItem::ClassValue7, 0x0B04);
    hand::Maps maps;
    maps.Add(std::move(writer), {{"GRAF", {Record(std::string("\x07\x02\x00", 3) + Bits("111"))}}});
    ElementReader reader;
    ElementData& e = DecodeFirst(reader, maps.List().Get(0));
    // The record's class byte 2 is the low nibble and the map value's low nibble 4 the high one;
    // the level is bits 8 to 11 of 0x0B04.
    EXPECT_EQ(e.classByte, 0x42);
    EXPECT_EQ(e.levelNibble, 0x0B);
    // The record has no width flag, so 0x80 and the width 40 are supplied by the reader.
    EXPECT_EQ(e.flags, 0x80);
    EXPECT_EQ(e.widthValue, 40);
    EXPECT_EQ(e.id, 0) << "not a road: the id is the element's offset";
}

TEST(HandElements, PresetPartBoxIsKeptExactly)
{
    // 011, then the box corners (1001, 2001) and (1021, 2021), then a point inside (1011, 2011), one
    // outside (1042, 2042), then the end.
    const std::string body = std::string("\x01\x00\x00\x00", 4) +
                             Bits("011 100 0 0 000001 000001 100 0 0 010100 010100 000 0 0 110110 110110 "
                                  "000 0 0 011111 011111 111");
    hand::Maps maps;
    maps.Add(hand::NewerMap(), {{"GRAF", {Record(body)}}});
    ElementReader reader;
    ElementData& e = DecodeFirst(reader, maps.List().Get(0));
    ASSERT_EQ(e.geometry.PartCount(), 2) << "an empty first part, then the box part";
    const std::uint8_t* part = e.geometry.Data() + 24;
    // The count of 2 covers both points, the outside one included, while the box words stay as
    // written.
    EXPECT_EQ(common::util::LoadLe32(part + 4), 2u);
    EXPECT_EQ(common::util::LoadLe32(part + 8), 1001u);
    EXPECT_EQ(common::util::LoadLe32(part + 12), 2001u);
    EXPECT_EQ(common::util::LoadLe32(part + 16), 1021u);
    EXPECT_EQ(common::util::LoadLe32(part + 20), 2021u) << "the point outside does not move the box";
    EXPECT_EQ(common::util::LoadLe32(part + 24), 1011u);
    EXPECT_EQ(common::util::LoadLe32(part + 32), 1042u);
    EXPECT_EQ(e.bounds, (velmarlib::geomath::BoundingBox{1001, 2001, 1021, 2021}))
        << "the empty first part does not stretch the bounds to 0";
}

TEST(HandElements, LevelsAreClampedByTheWorldMapExceptOnIt)
{
    const std::string typeOneLevel15 = Record(std::string("\x01\x00\xF0\x00", 4) + Bits("111"));
    hand::Maps maps;
    maps.Add(hand::NewerMap("DEU"), {{"GRAF", {typeOneLevel15}}});
    tools::map_writer::MapArchiveWriter world = hand::NewerMap("WOM");
    world.SetByteItem(MapItem::ClassLimit1, 3);
    maps.Add(std::move(world), {{"GRAF", {typeOneLevel15}}});
    ElementReader reader;
    for (std::size_t map = 0; map < 2; ++map)
    {
        // The same level-15 element decodes to level 2 on the DEU map and stays 15 on the WOM map,
        // whose ClassLimit1 is 3.
        EXPECT_EQ(DecodeFirst(reader, maps.List().Get(map)).levelNibble, map == 0 ? 2 : 15) << "map " << map;
    }
}

TEST(HandElements, RangesEndOnEqualBoundsAndOnBadLengths)
{
    hand::Maps maps;
    maps.Add(hand::NewerMap(),
             {{"GRAF", {Record(std::string("\x01\x00\x00\x00", 4) + Bits("111")) + U16(0) + "xx"}}});
    ElementReader reader;
    TileNode node;
    node.archive = maps.List().Get(0);
    node.start = 5;
    node.end = 5;
    reader._SetPosition(node);
    reader.Advance();
    // A range whose start equals its end leaves Advance where it is.
    EXPECT_EQ(reader.GetPosition().start, 5u) << "start equal to end leaves the position";

    node.start = 0;
    node.end = 100;
    reader._SetPosition(node);
    reader.Advance();
    EXPECT_EQ(reader.GetPosition().start, 7u);
    reader.Advance();
    // The U16(0) after the record is a length of 0, which ends the range instead of looping in
    // place.
    EXPECT_FALSE(reader.HasElement()) << "a length of 0 would never move on: the range ends";
}

TEST(HandElements, GeometryStopsAtTheElementEndWithoutAnEndCommand)
{
    // One point and no end command; the element ends at its chunk's end, or right before another
    // element whose bytes would decode as points.
    const std::string lonely = Record(std::string("\x01\x00\x00\x00", 4) + Bits("000 0 0 000001 000001"));
    const std::string next = Record(std::string("\x01\x00\x00\x00", 4) + Bits("100 0 0 000111 000111 111"));
    hand::Maps maps;
    maps.Add(hand::NewerMap(), {{"GRAF", {lonely, lonely + next}}});
    ElementReader reader;
    TileNode node;
    node.archive = maps.List().Get(0);
    // The range covers both chunks: lonely in the first, lonely then next in the second.
    node.end = static_cast<std::uint32_t>(2 * lonely.size() + next.size());
    for (reader._SetPosition(node); reader.HasElement(); reader.Advance())
    {
        const ElementData& e = reader.GetElementData();
        // Only the element at 2 * lonely.size() is next; each lonely element must stop with its
        // single point, before next's bytes.
        const std::vector<GeoPoint> expected = reader.GetPosition().start == 2 * lonely.size()
                                                   ? std::vector<GeoPoint>{{1007, 2007}}
                                                   : std::vector<GeoPoint>{{1001, 2001}};
        EXPECT_EQ(FirstPoints(e), expected) << "at " << reader.GetPosition().start;
    }
}

TEST(HandElements, OlderElementNeverReadsPastItsBlock)
{
    // An older element whose length (200) reaches past its 9-byte chunk; the next chunk holds
    // bytes that would decode as points.
    tools::map_writer::MapArchiveWriter writer = hand::NewerMap("DEU", 8);
    const std::string head = U16(200) + std::string("\x10\x00\x00", 3) + Bits("000 0 0 000001 000001");
    hand::Maps maps;
    maps.Add(std::move(writer), {{"GRAF", {head, std::string(191, '\x40')}}});
    ElementReader reader;
    // Only the one point inside the element's own chunk is decoded, though the length claims 200
    // bytes.
    EXPECT_EQ(FirstPoints(DecodeFirst(reader, maps.List().Get(0))), (std::vector<GeoPoint>{{1001, 2001}}));
}

TEST(HandElements, OlderRoadAttributesReplaceTheFirstRun)
{
    // Type 10, flags bits 0 and 2: a run of 2 bytes, then the count 3, which the run's count completes
    // to 5 attribute bytes; then the 24-bit road id 7 and the end of the geometry.
    const std::string body = std::string("\xA0\x00\x05", 3) + "\x02\x11\x22" + "\x03\xA1\xA2\xA3\xA4\xA5" +
                             Bits("000000000000000000000111 111");
    hand::Maps maps;
    maps.Add(hand::NewerMap("DEU", 8), {{"GRAF", {Record(body)}}});
    ElementReader reader;
    ElementData& e = DecodeFirst(reader, maps.List().Get(0));
    EXPECT_EQ(e.id, 7);
    ASSERT_EQ(e.attributeCount, 5u);
    EXPECT_EQ(std::vector<std::uint8_t>(e.attributes.begin(), e.attributes.begin() + 6),
              (std::vector<std::uint8_t>{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0}));
    const ARelement kept(e);
    ASSERT_NE(kept.GetRoadAttributes(), nullptr);
    // The first four attribute bytes read little-endian: A1 A2 A3 A4 become 0xA4A3A2A1.
    EXPECT_EQ(common::util::LoadLe32(kept.GetRoadAttributes()), 0xA4A3A2A1u) << "routing's first word";
}

TEST(HandElements, CountsBeyondTheRecordAreRefused)
{
    struct Case
    {
        const char* name;
        std::uint32_t version;
        std::string body;
    };
    const Case cases[] = {
        // Newer: flags 0x40 with 2049 extra records, then a names number that must not be read.
        {"2049 extra records", 9,
         std::string("\x01\x00\x00\x41", 4) + U16(2049) + std::string(3 * 2049, '\x01') + U32(7)},
        // Older road: a run of 255 bytes (bit 0) and 256 more attribute bytes (bit 2): 511 in all.
        {"511 attribute bytes", 8,
         std::string("\xA0\x00\x05", 3) + '\xFF' + std::string(255, '\x02') + "\xFF\x01" +
             std::string(256, '\x03')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        hand::Maps maps;
        maps.Add(hand::NewerMap("DEU", c.version), {{"GRAF", {Record(c.body)}}});
        ElementReader reader;
        // Each over-long count is refused as a whole: no extra records, no names number, at most
        // 255 attributes, and no points.
        ElementData& e = DecodeFirst(reader, maps.List().Get(0));
        EXPECT_EQ(e.extraRecordCount, 0u);
        EXPECT_EQ(e.names.number, 0u);
        EXPECT_LE(e.attributeCount, 255u);
        EXPECT_EQ(e.geometry.PointCount(), 0u);
    }
}

TEST(HandElements, MapNumbersAbove255AreKept)
{
    hand::Maps maps;
    MapArchive* map =
        maps.Add(hand::NewerMap(),
                 {{"GIDX", {U32(0)}}, {"GRAF", {Record(std::string("\x01\x00\x00\x00", 4) + Bits("111"))}}});
    // The list then holds 301 entries for the same archive, so index 300 exists.
    for (int i = 1; i <= 300; ++i)
        maps.List().Add(map);
    ElementReader reader;
    ASSERT_TRUE(reader.FindElement(300, 1));
    const ARelement kept(reader.GetElementData());
    // The map number survives past 255 without being cut to 8 bits.
    EXPECT_EQ(kept.mapNumber, 300u);
}

} // namespace
