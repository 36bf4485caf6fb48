#pragma once

#include "libs/common/ui/CacheList.h"
#include "libs/data/map/CacheAllocator.h"
#include "libs/data/map/MapArchive.h"

#include <cstdint>

namespace test_support
{

// What map archives read into in a test: a page pool and the cache list shared by the archives.
struct MapStorage
{
    explicit MapStorage(std::uint32_t poolBytes = 16u << 20, std::uint32_t cacheLimit = 8u << 20)
        : allocator(poolBytes, nullptr, &cacheList), limit(cacheLimit)
    {
    }

    MapArchive::Storage Get(bool mapped = true) { return {&allocator, &cacheList, limit, mapped}; }

    common::util::CacheList cacheList;
    data::map::CacheAllocator allocator;
    std::uint32_t limit;
};

} // namespace test_support
