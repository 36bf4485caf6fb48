#pragma once

#include "libs/common/ui/CacheList.h"
#include "libs/data/map/CacheAllocator.h"
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"

#include <string>

namespace tv::fuzz
{

// One fuzz input opened as a map archive (over a page pool kept for the whole run) and installed as
// map 0 of the process-wide map list while the object lives.
class FuzzMap
{
public:
    explicit FuzzMap(const std::string& path)
    {
        static common::util::CacheList cacheList;
        static data::map::CacheAllocator pool(8u << 20, nullptr, &cacheList);
        if (m_map.Open(path, {&pool, &cacheList, 4u << 20, true}))
        {
            m_list.Add(&m_map);
            data::map::SetMapList(&m_list);
        }
    }
    ~FuzzMap() { data::map::SetMapList(nullptr); }
    FuzzMap(const FuzzMap&) = delete;
    FuzzMap& operator=(const FuzzMap&) = delete;

    bool IsOpen() const { return m_map.GetState() == MapArchive::kStateOpen; }
    MapArchive& Map() { return m_map; }

private:
    MapArchive m_map;
    data::map::MapList m_list;
};

} // namespace tv::fuzz
