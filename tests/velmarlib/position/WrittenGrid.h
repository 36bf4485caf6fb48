#pragma once

// A grid city written to real map archives, opened and installed as the process-wide map list for
// the life of the object.
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "support/MapStorage.h"
#include "support/TempFolder.h"
#include "tools/map_writer/GridCity.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace position_test
{

class WrittenGrid
{
public:
    explicit WrittenGrid(const tools::map_writer::GridOptions& options) : city(options), m_options(options)
    {
        std::vector<std::string> paths;
        for (int map = 0; map < city.MapCount(); ++map)
            paths.push_back(folder.File("grid" + std::to_string(map) + ".vel"));
        std::string error;
        written = city.Write(paths, {}, &error);
        EXPECT_TRUE(written) << error;
        for (const std::string& path : paths)
        {
            maps.push_back(std::make_unique<MapArchive>());
            EXPECT_TRUE(maps.back()->Open(path, storage.Get()));
            list.Add(maps.back().get());
        }
        data::map::SetMapList(&list);
    }
    ~WrittenGrid() { data::map::SetMapList(nullptr); }
    WrittenGrid(const WrittenGrid&) = delete;
    WrittenGrid& operator=(const WrittenGrid&) = delete;

    // The element id of the grid road from junction (i, j) to its right (horizontal) or upper
    // neighbour.
    std::uint32_t RoadId(int i, int j, bool horizontal, int map = 0) const
    {
        std::uint32_t road = 0;
        EXPECT_TRUE(city.FindRoad(map, i, j, horizontal, road));
        return city.Network(map).GetRoad(road).id;
    }

    // The junction (i, j) as a point.
    velmarlib::geomath::GeoPoint Junction(int i, int j) const
    {
        const tools::map_writer::GridOptions& o = options();
        return {o.origin.x + i * o.spacing, o.origin.y + static_cast<std::uint32_t>(j * o.spacing)};
    }

    std::string MapKey(int map = 0) const
    {
        std::ostringstream key;
        maps[static_cast<std::size_t>(map)]->GetMapKey(key);
        return key.str();
    }

    const tools::map_writer::GridOptions& options() const { return m_options; }

    tools::map_writer::GridCity city;
    tv::test::TempFolder folder;
    test_support::MapStorage storage{16u << 20, 8u << 20};
    data::map::MapList list;
    std::vector<std::unique_ptr<MapArchive>> maps;
    bool written = false;

private:
    tools::map_writer::GridOptions m_options;
};

} // namespace position_test
