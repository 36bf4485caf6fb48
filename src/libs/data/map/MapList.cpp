/*
 * Keeps the ordered list of open maps and one process-wide pointer to the current list.
 */
#include "libs/data/map/MapList.h"

#include "libs/data/map/MapArchive.h"

#include <atomic>

namespace data::map
{

namespace
{

std::atomic<MapList*> g_mapList{nullptr};

} // namespace

std::size_t MapList::Add(MapArchive* map)
{
    m_maps.push_back(map);
    const std::size_t index = m_maps.size() - 1;
    if (map != nullptr)
    {
        // Null entries still take a slot, so each map's number stays equal to its position.
        map->SetMapNumber(static_cast<std::int32_t>(index));
    }
    return index;
}

MapList* GetMapList()
{
    // Acquire pairs with SetMapList's release store, so the reader also sees the list as filled
    // before it was set.
    return g_mapList.load(std::memory_order_acquire);
}

void SetMapList(MapList* list)
{
    g_mapList.store(list, std::memory_order_release);
}

MapArchive* GetMap(std::size_t index)
{
    const MapList* list = GetMapList();
    return list != nullptr ? list->Get(index) : nullptr;
}

} // namespace data::map
