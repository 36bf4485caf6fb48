// Written cities in the newer and two older element formats: every element decodes to what the writer
// was given, names resolve through the name trees and word lists, and region walks over the tile tree
// find exactly the elements a brute-force scan finds.
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "support/CityMap.h"
#include "support/MapStorage.h"
#include "support/RegionWalk.h"
#include "support/TempFolder.h"
#include "libs/data/address/NameReader.h"
#include "libs/data/elements/ARelement.h"
#include "libs/data/elements/ElementReader.h"
#include "libs/common/util/LittleEndian.h"
#include "libs/data/elements/TileWalk.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{

using test_support::City;
using test_support::MakeCity;
using tools::map_writer::ElementBounds;
using tools::map_writer::ElementSpec;
using velmarlib::geomath::BoundingBox;
using velmarlib::geomath::GeoPoint;

// One suite parameter: the name used in test names, the format version written, and whether GRAF
// is compressed.
struct Format
{
    const char* name;
    std::uint32_t version;
    bool compressed;
};

// gtest calls PrintTo to show a parameter in messages; printing the name replaces a raw byte dump.
void PrintTo(const Format& format, std::ostream* os)
{
    *os << format.name;
}

// The points of every part of a decoded geometry that has points.
std::vector<std::vector<GeoPoint>> DecodedParts(const std::uint8_t* bytes)
{
    std::vector<std::vector<GeoPoint>> parts;
    std::uint32_t offset = 0;
    while (bytes != nullptr)
    {
        // Each part's header holds its point count at offset + 4, masked with kLatitudeMask; its
        // points follow from offset + 24 as 8-byte pairs, the first word read as signed.
        const std::uint32_t count =
            common::util::LoadLe32(bytes + offset + 4) & velmarlib::geomath::kLatitudeMask;
        // Empty parts are skipped, so comparisons ignore them.
        if (count > 0)
        {
            std::vector<GeoPoint> points;
            for (std::uint32_t i = 0; i < count; ++i)
            {
                const std::uint8_t* p = bytes + offset + 24 + 8 * i;
                points.push_back(GeoPoint{static_cast<std::int32_t>(common::util::LoadLe32(p)),
                                          common::util::LoadLe32(p + 4)});
            }
            parts.push_back(points);
        }
        // NextPart moves offset to the next part and returns false after the last one.
        if (!velmarlib::geomath::GeometryBuffer::NextPart(bytes, offset))
            break;
    }
    return parts;
}

void ExpectDecoded(ElementData& e, const ElementSpec& spec, const City& city, std::uint32_t offset)
{
    const auto& format = city.params.format;
    // The expected decoded form is built from the spec by the format's rules and then compared;
    // versions above 8 count as the newer format.
    const bool newer = format.version > 8;
    const bool road = spec.type == ElementData::kTypeRoad;
    // Types 7 and 13 take their class high nibble and level from the map's class value. With
    // classValue7 0x0B04 and a spec class byte of 2, classByte is 2 | 0x4 << 4 = 0x42 and the
    // level is (0x0B04 >> 8) & 0x0F = 0x0B.
    const bool houseClass = (spec.type == 7 || spec.type == 13);
    EXPECT_EQ(e.type, spec.type);
    if (houseClass)
    {
        const std::uint32_t v = spec.type == 7 ? format.classValue7 : format.classValue13;
        EXPECT_EQ(e.classByte, (spec.classByte & 0x0F) | (v & 0x0F) << 4);
        EXPECT_EQ(e.levelNibble, (v >> 8) & 0x0F);
    }
    else
    {
        EXPECT_EQ(e.classByte, spec.classByte);
        EXPECT_EQ(e.levelNibble, spec.levelNibble);
    }
    // The width byte is used by newer type 12 and by older elements with flag 0x08. Flag 0x80
    // overrides it with widthTimesFour * 4. Type 7 without 0x80 gets that flag added and a width
    // of 40.
    std::uint16_t flags = spec.flags;
    std::int32_t width = 0;
    if (newer && spec.type == 12)
        width = spec.widthByte;
    if (!newer && (flags & 0x08) != 0)
        width = spec.widthByte;
    if ((flags & 0x80) != 0)
        width = spec.widthTimesFour * 4;
    else if (spec.type == 7)
        flags |= 0x80, width = 40;
    EXPECT_EQ(e.flags, flags);
    EXPECT_EQ(e.widthValue, width);
    if ((flags & 0x20) != 0)
    {
        EXPECT_EQ(e.extraBytes, spec.extraBytes);
    }

    // Zero-filled, so bytes beyond the count must decode as zero.
    std::array<std::uint8_t, ElementData::kMaxAttributes> attributes{};
    std::size_t count = 0;
    // Older elements with flag 0x01 carry an attribute run.
    if (!newer && (flags & 0x01) != 0)
    {
        std::copy(spec.attributeRun.begin(), spec.attributeRun.end(), attributes.begin());
        count = spec.attributeRun.size();
    }
    if (road && (flags & 0x04) != 0)
    {
        // A road's attribute bits replace an older element's first run.
        std::copy(spec.attributes.begin(), spec.attributes.end(), attributes.begin());
        count = spec.attributes.size();
        attributes[6] |= 0x08; // bit 51: the map's road-attribute flag is set
    }
    EXPECT_EQ(e.attributeCount, count);
    EXPECT_EQ(e.attributes, attributes);
    if ((flags & 0x40) != 0)
    {
        ASSERT_EQ(e.extraRecordCount, spec.extraRecords.size());
        EXPECT_TRUE(std::equal(spec.extraRecords.begin(), spec.extraRecords.end(), e.extraRecords.begin()));
    }
    // Roads, and older type 12 before version 8, carry their own id; every other element's id is
    // its offset.
    const bool hasId = road || (!newer && spec.type == 12 && format.version < 8);
    EXPECT_EQ(e.id, hasId ? static_cast<std::int32_t>(spec.roadId) : static_cast<std::int32_t>(offset));
    std::string text;
    // Text comes from type 12 with flag 0x04, or for older types 16 and 17 with 0x04 from the
    // number written in decimal.
    if ((flags & 0x04) != 0 && spec.type == 12)
        text = spec.text;
    if (!newer && (flags & 0x04) != 0 && (spec.type == 16 || spec.type == 17))
        text = std::to_string(spec.number);
    EXPECT_EQ(e.text, text);
    if (newer)
    {
        ElementNames names = spec.names;
        // When the two low flag bits are exactly 2, the entries are cut to the first one, made
        // primary with kind 0, and cut to one word.
        if ((flags & 3) == 2)
        {
            names.entries.resize(1);
            names.entries[0].primary = true;
            names.entries[0].kind = 0;
            names.entries[0].words.resize(1);
        }
        EXPECT_EQ(e.names, names);
        EXPECT_TRUE(e.addressRefs.empty());
    }
    else
    {
        std::vector<std::uint32_t> references;
        // Older formats carry address references under flag 0x02; house classes with an odd class
        // byte set the top bit of the first reference.
        if ((flags & 0x02) != 0)
        {
            references = spec.addressRefs;
            if (houseClass && (spec.classByte & 1) != 0)
                references[0] |= 0x80000000u;
        }
        EXPECT_EQ(e.addressRefs, references);
    }
    std::vector<std::vector<GeoPoint>> parts;
    for (const auto& part : spec.parts)
        parts.push_back(part.points);
    EXPECT_EQ(DecodedParts(e.geometry.Data()), parts);
    // Bounds must equal what ElementBounds derives from the spec.
    EXPECT_EQ(e.bounds, ElementBounds(spec));
}

// SetUp writes a city in the parameter's format, opens it, and installs the list and name reader
// through SetMapList and SetNameReader for the readers to use. TearDown resets both to nullptr,
// because list and names are destroyed with the fixture. byOffset maps each element's start offset
// back to its index in city.elements.
class CityElements : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        city = MakeCity(GetParam().version, GetParam().version > 8 ? 200 : 100);
        tools::map_writer::ContentLayout layout;
        layout.grafChunk = 4096;
        layout.grafCompressed = GetParam().compressed;
        layout.namesChunk = 64; // words and names straddle chunk ends
        layout.tree.leafElements = 16;
        std::string error;
        ASSERT_TRUE(city.content->Write(folder.File("city.vel"), layout, &error)) << error;
        ASSERT_TRUE(map.Open(folder.File("city.vel"), storage.Get()));
        list.Add(&map);
        data::map::SetMapList(&list);
        velmarlib::address::SetNameReader(&names);
        for (std::size_t i = 0; i < city.elements.size(); ++i)
            byOffset[city.content->GetOffset(i)] = i;
    }
    void TearDown() override
    {
        velmarlib::address::SetNameReader(nullptr);
        data::map::SetMapList(nullptr);
    }

    // Every node of the tree, breadth-first.
    std::vector<TileNode> AllNodes()
    {
        std::vector<TileNode> nodes;
        // Each node's children are queued before Next moves on, so starting from Current, every
        // node is visited once in breadth-first order.
        TileWalk walk(&map);
        do
        {
            nodes.push_back(walk.Current());
            for (const TileNode* child = walk.ChildrenBegin(); child != walk.ChildrenEnd(); ++child)
                walk.Queue().push_back(*child);
        } while (walk.Next());
        return nodes;
    }

    tv::test::TempFolder folder;
    test_support::MapStorage storage{64u << 20, 32u << 20};
    City city;
    MapArchive map;
    data::map::MapList list;
    velmarlib::address::NameReader names;
    std::map<std::uint32_t, std::size_t> byOffset;
};

TEST_P(CityElements, EveryElementDecodesToWhatWasWritten)
{
    std::set<std::size_t> seen;
    ElementReader reader;
    for (const TileNode& node : AllNodes())
    {
        // _SetPosition limits the reader to the node's range; Advance steps through it until
        // HasElement is false.
        for (reader._SetPosition(node); reader.HasElement(); reader.Advance())
        {
            const std::uint32_t offset = reader.GetPosition().start;
            // Every place the reader stops must be a start the writer recorded.
            ASSERT_EQ(byOffset.count(offset), 1u) << "an element starts at " << offset;
            const std::size_t index = byOffset[offset];
            SCOPED_TRACE(testing::Message()
                         << "element " << index << " type " << int(city.elements[index].spec.type));
            // A false second would mean the element was reached from two nodes.
            EXPECT_TRUE(seen.insert(index).second);
            ElementData& element = reader.GetElementData();
            ExpectDecoded(element, city.elements[index].spec, city, offset);
            EXPECT_EQ(element.GetName(0), city.elements[index].name.c_str());
            const ARelement kept(element);
            // A copy of a copy must keep the first part's points, the geometry's full size and the
            // bounds.
            const ARelement copy(kept);
            std::uint32_t count = 0;
            const GeoPoint* points = copy.FirstPartPoints(count);
            ASSERT_GT(count, 0u);
            EXPECT_EQ(points[0], city.elements[index].spec.parts[0].points[0]);
            EXPECT_EQ(copy.GetGeometrySize(),
                      velmarlib::geomath::GeometryBuffer::TotalSize(element.geometry.Data()));
            EXPECT_EQ(copy.bounds, element.bounds);
        }
    }
    EXPECT_EQ(seen.size(), city.elements.size()) << "the tree reaches every element once";

    // Roads are also found by id through "GIDX".
    for (std::size_t i = 0; i < city.elements.size(); ++i)
    {
        const ElementSpec& spec = city.elements[i].spec;
        if (spec.type != ElementData::kTypeRoad)
            continue;
        // FindElement takes the map index and the id.
        ASSERT_TRUE(reader.FindElement(0, static_cast<std::int32_t>(spec.roadId)));
        EXPECT_EQ(reader.GetPosition().start, city.content->GetOffset(i));
        EXPECT_EQ(reader.GetElementData().id, static_cast<std::int32_t>(spec.roadId));
        const ARelement kept(reader.GetElementData());
        EXPECT_EQ(kept.GetRoadAttributes() != nullptr, (spec.flags & 0x04) != 0);
        EXPECT_EQ(kept.mapNumber, 0u);
    }
    EXPECT_FALSE(reader.FindElement(0, 0));
    EXPECT_FALSE(reader.FindElement(0, 1 << 20)) << "beyond GIDX";
    EXPECT_FALSE(reader.FindElement(1, 1)) << "no map at index 1";
    // A failed FindElement leaves the reader without an element.
    EXPECT_FALSE(reader.HasElement());
}

// A reader that keeps no name entries reads past them: everything after them (the geometry) and
// before them decodes as a full reader has it, and a name number is still kept.
TEST_P(CityElements, ANamelessReaderDecodesTheRestAlike)
{
    ElementReader full;
    ElementReader nameless;
    nameless.SetWantNames(false);
    int named = 0;
    for (const TileNode& node : AllNodes())
    {
        // Both readers start on the same node and advance in step, so each pair compares the same
        // element.
        nameless._SetPosition(node);
        for (full._SetPosition(node); full.HasElement(); full.Advance(), nameless.Advance())
        {
            ASSERT_TRUE(nameless.HasElement());
            const ElementData& a = full.GetElementData();
            const ElementData& b = nameless.GetElementData();
            SCOPED_TRACE(testing::Message() << "element at " << full.GetPosition().start);
            EXPECT_EQ(b.type, a.type);
            EXPECT_EQ(b.flags, a.flags);
            EXPECT_EQ(b.id, a.id);
            EXPECT_EQ(b.attributeCount, a.attributeCount);
            EXPECT_EQ(b.attributes, a.attributes);
            EXPECT_EQ(b.text, a.text);
            EXPECT_EQ(DecodedParts(b.geometry.Data()), DecodedParts(a.geometry.Data()));
            EXPECT_EQ(b.bounds, a.bounds);
            EXPECT_EQ(b.names.number, a.names.number);
            EXPECT_TRUE(b.names.entries.empty());
            // Counts the elements that carry name entries under the full reader.
            named += a.names.entries.empty() ? 0 : 1;
        }
        EXPECT_FALSE(nameless.HasElement());
    }
    // Named elements appear exactly when the format is newer.
    EXPECT_EQ(named > 0, GetParam().version > 8) << "the older formats have no name entries";
}

TEST_P(CityElements, RegionWalksMatchABruteForceScan)
{
    // A fixed seed makes the 60 queries the same on every run.
    std::mt19937 random(5);
    const BoundingBox& bounds = city.params.bounds;
    ElementReader reader;
    reader.SetWantExtras(false);
    std::vector<BoundingBox> boxes;
    for (const auto& element : city.elements)
        boxes.push_back(ElementBounds(element.spec));
    for (int query = 0; query < 60; ++query)
    {
        // A square with sides from 20 to 1519, its corner 0 to 5999 past the city's minimum corner
        // less half its size, so some squares reach outside the city.
        const std::int32_t size = 20 + static_cast<std::int32_t>(random() % 1500);
        const std::int32_t x = bounds.minX + static_cast<std::int32_t>(random() % 6000) - size / 2;
        const std::int32_t y = bounds.minY + static_cast<std::int32_t>(random() % 6000) - size / 2;
        const BoundingBox region{x, y, x + size, y + size};
        // The brute-force answer is every element whose spec bounds intersect the region.
        std::set<std::size_t> expected;
        for (std::size_t i = 0; i < city.elements.size(); ++i)
        {
            if (velmarlib::geomath::Intersects(boxes[i], region))
                expected.insert(i);
        }
        std::set<std::size_t> found;
        test_support::WalkRegion(&map, region, reader,
                                 [&](ElementReader& at) { found.insert(byOffset[at.GetPosition().start]); });
        ASSERT_EQ(found, expected) << "region " << query;
    }
}

// Four formats: version 9 plain and compressed, version 8, and version 6 compressed; the lambda
// names each instance after Format::name.
INSTANTIATE_TEST_SUITE_P(Formats, CityElements,
                         ::testing::Values(Format{"Newer", 9, false}, Format{"NewerLzma", 9, true},
                                           Format{"Counted", 8, false}, Format{"SingleRef", 6, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
