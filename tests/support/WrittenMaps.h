#pragma once

#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "support/MapStorage.h"
#include "support/TempFolder.h"
#include "tools/map_writer/GridCity.h"
#include "tools/map_writer/TownNetwork.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tv::test
{

// A place of roads as a test parameter: how it is made and how many pairs of roads to try; printed
// by name.
struct CityCase
{
    const char* name;
    std::function<std::unique_ptr<tools::map_writer::RoadMaps>()> make;
    int pairs;
};

inline void PrintTo(const CityCase& city, std::ostream* os)
{
    *os << city.name;
}

inline CityCase GridCase(const char* name, const tools::map_writer::GridOptions& options, int pairs)
{
    return {name, [options] { return std::make_unique<tools::map_writer::GridCity>(options); }, pairs};
}

inline CityCase TownCase(const char* name, const tools::map_writer::TownOptions& options, int pairs)
{
    return {name, [options] { return std::make_unique<tools::map_writer::TownNetwork>(options); }, pairs};
}

// The grid cities the route tests share: a small one of 12 x 12 junctions with every level, banned
// turns, closed roads, restricted ends and an island; a medium one of 32 x 32 (with or without the
// island); one of 24 x 24 cut into two maps.
inline tools::map_writer::GridOptions SmallGrid()
{
    tools::map_writer::GridOptions o;
    o.size = 12;
    o.arterialEvery = 4;
    o.motorwayEvery = 8;
    o.bannedTurns = 10;
    o.closedRoads = 3;
    o.restrictedEnds = 6;
    o.island = true;
    return o;
}

inline tools::map_writer::GridOptions MediumGrid(bool island)
{
    tools::map_writer::GridOptions o;
    o.size = 32;
    o.motorwayEvery = 16;
    o.bannedTurns = 30;
    o.closedRoads = 8;
    o.restrictedEnds = 20;
    o.island = island;
    o.seed = 5;
    return o;
}

inline tools::map_writer::GridOptions TwoMapGrid()
{
    tools::map_writer::GridOptions o;
    o.size = 24;
    o.bannedTurns = 20;
    o.maps = 2;
    o.seed = 4;
    return o;
}

// Nine towns of 6 x 6 junctions: a hub row and column with level-2 chains around a block of four
// towns joined by level-1 chains; one-way streets, banned turns, closed streets, restricted ends.
inline tools::map_writer::TownOptions SmallTowns()
{
    tools::map_writer::TownOptions o;
    o.towns = 3;
    o.streets = 6;
    o.gap = 600;
    o.chainRoads = 3;
    o.missingStreets = 10;
    o.bannedTurns = 25;
    o.closedRoads = 4;
    o.restrictedEnds = 10;
    o.seed = 7;
    return o;
}

// A place written to archives in a folder of its own and installed as the open maps for as long as it
// lives. A place that cannot be written or opened fails the running test.
class WrittenMaps
{
    std::unique_ptr<tools::map_writer::RoadMaps> m_made; // first: `city` refers to it

public:
    WrittenMaps(std::unique_ptr<tools::map_writer::RoadMaps> made, std::uint32_t poolBytes,
                std::uint32_t cacheLimit)
        : m_made(std::move(made)), city(*m_made), storage(poolBytes, cacheLimit)
    {
        std::vector<std::string> paths;
        for (int map = 0; map < city.MapCount(); ++map)
            paths.push_back(folder.File("map" + std::to_string(map) + ".vel"));
        std::string error;
        EXPECT_TRUE(m_made->Write(paths, {}, &error)) << error;
        for (const std::string& path : paths)
        {
            maps.push_back(std::make_unique<MapArchive>());
            EXPECT_TRUE(maps.back()->Open(path, storage.Get())) << path;
            list.Add(maps.back().get());
        }
        data::map::SetMapList(&list);
    }
    WrittenMaps(const tools::map_writer::GridOptions& options, std::uint32_t poolBytes,
                std::uint32_t cacheLimit)
        : WrittenMaps(std::make_unique<tools::map_writer::GridCity>(options), poolBytes, cacheLimit)
    {
    }
    ~WrittenMaps() { data::map::SetMapList(nullptr); }
    WrittenMaps(const WrittenMaps&) = delete;
    WrittenMaps& operator=(const WrittenMaps&) = delete;

    const tools::map_writer::RoadMaps& city;
    TempFolder folder;
    test_support::MapStorage storage;
    data::map::MapList list;
    std::vector<std::unique_ptr<MapArchive>> maps;
};

} // namespace tv::test
