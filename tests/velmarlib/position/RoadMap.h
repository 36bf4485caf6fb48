/*
 * Builds a small map archive from hand-placed elements and makes it the process-wide map list for
 * as long as a RoadMap lives. The constructor pads the elements' bounding box, gives each element
 * the name Street<id>|Alias, writes the archive into a temporary folder, opens it and installs a
 * list holding only that archive. The destructor uninstalls the list again. At turns unit offsets
 * from the origin into points, and HandElement describes one element, which is a road unless its
 * type is changed. A second RoadMap replaces the first one's list, and destroying either of them
 * clears the global list.
 */
#pragma once

// A map of hand-placed elements (roads and others) near the equator, where a coordinate unit is
// about a metre in both directions, written to a real archive, opened and installed as the
// process-wide map list for the life of the object.
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "support/MapStorage.h"
#include "support/TempFolder.h"
#include "tools/map_writer/MapContent.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace position_test
{

// Longitude 0, latitude 0.
constexpr velmarlib::geomath::GeoPoint kOrigin{20250000, 10125000};

// The point dx units east and dy units north of the origin.
inline velmarlib::geomath::GeoPoint At(int dx, int dy)
{
    // kOrigin.y is unsigned, so it is cast to int32 for a negative dy to subtract: At(0, -45)
    // gives a y of 10125000 - 45 = 10124955.
    return {kOrigin.x + dx, static_cast<std::uint32_t>(static_cast<std::int32_t>(kOrigin.y) + dy)};
}

struct HandElement
{
    std::uint32_t id = 0;
    std::vector<velmarlib::geomath::GeoPoint> points;
    // Type 10 is what the constructor writes as a road; other types get no road id.
    std::uint8_t type = 10;
    std::uint8_t classByte = 6;
};

class RoadMap
{
public:
    explicit RoadMap(const std::vector<HandElement>& elements)
    {
        tools::map_writer::MapParams params;
        params.name = "hand";
        params.area = "AUT";
        velmarlib::geomath::BoundingBox bounds;
        for (const HandElement& element : elements)
            for (velmarlib::geomath::GeoPoint p : element.points)
                bounds.Extend(p);
        // The 50-unit padding keeps points on the outermost elements inside the map's bounds.
        bounds.minX -= 50;
        bounds.minY -= 50;
        bounds.maxX += 50;
        bounds.maxY += 50;
        params.bounds = bounds;
        tools::map_writer::MapContent content(params);
        for (const HandElement& element : elements)
        {
            tools::map_writer::ElementSpec spec;
            spec.type = element.type;
            spec.classByte = element.classByte;
            // Roads get extra flags, their id as road id and 24 zero attribute bytes; other
            // elements get only flag 0x02.
            if (element.type == 10)
            {
                spec.flags = 0x04 | 0x02;
                spec.roadId = element.id;
                spec.attributes = std::vector<std::uint8_t>(24, 0);
            }
            else
            {
                spec.flags = 0x02;
            }
            ElementNameEntry name;
            name.primary = true;
            // Readers cut the name at its first '|', so element 21 reads as Street21.
            name.words = {content.Names().AddWord("Street" + std::to_string(element.id) + "|Alias")};
            spec.names.entries.push_back(name);
            tools::map_writer::PartSpec part;
            part.points = element.points;
            spec.parts.push_back(part);
            content.AddElement(std::move(spec));
        }
        const std::string path = folder.File("hand.vel");
        std::string error;
        // A write failure is reported with the writer's error text, and construction still goes
        // on.
        EXPECT_TRUE(content.Write(path, {}, &error)) << error;
        map = std::make_unique<MapArchive>();
        EXPECT_TRUE(map->Open(path, storage.Get()));
        list.Add(map.get());
        data::map::SetMapList(&list);
    }
    ~RoadMap() { data::map::SetMapList(nullptr); }
    // Copying is disabled because the installed list points at this object's list member, and the
    // archive is owned by a unique_ptr.
    RoadMap(const RoadMap&) = delete;
    RoadMap& operator=(const RoadMap&) = delete;

    std::string MapKey() const
    {
        std::ostringstream key;
        map->GetMapKey(key);
        return key.str();
    }

    tv::test::TempFolder folder;
    test_support::MapStorage storage;
    data::map::MapList list;
    // Declared last, the archive is destroyed before the list and the storage it was opened with.
    std::unique_ptr<MapArchive> map;
};

} // namespace position_test
