#pragma once

#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "support/MapStorage.h"
#include "support/TempFolder.h"
#include "tools/map_writer/GridCity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tv::test
{

// A grid city as a test parameter: its options and how many pairs of roads to try; printed by name.
struct GridCase
{
    const char* name;
    tools::map_writer::GridOptions options;
    int pairs;
};

inline void PrintTo(const GridCase& grid, std::ostream* os)
{
    *os << grid.name;
}

// A grid city written to archives in a folder of its own and installed as the open maps for as long
// as it lives. A city that cannot be written or opened fails the running test.
class WrittenGrid
{
public:
    WrittenGrid(const tools::map_writer::GridOptions& options, std::uint32_t poolBytes,
                std::uint32_t cacheLimit)
        : city(options), storage(poolBytes, cacheLimit)
    {
        std::vector<std::string> paths;
        for (int map = 0; map < city.MapCount(); ++map)
            paths.push_back(folder.File("grid" + std::to_string(map) + ".vel"));
        std::string error;
        EXPECT_TRUE(city.Write(paths, {}, &error)) << error;
        for (const std::string& path : paths)
        {
            maps.push_back(std::make_unique<MapArchive>());
            EXPECT_TRUE(maps.back()->Open(path, storage.Get())) << path;
            list.Add(maps.back().get());
        }
        data::map::SetMapList(&list);
    }
    ~WrittenGrid() { data::map::SetMapList(nullptr); }
    WrittenGrid(const WrittenGrid&) = delete;
    WrittenGrid& operator=(const WrittenGrid&) = delete;

    tools::map_writer::GridCity city;
    TempFolder folder;
    test_support::MapStorage storage;
    data::map::MapList list;
    std::vector<std::unique_ptr<MapArchive>> maps;
};

} // namespace tv::test
