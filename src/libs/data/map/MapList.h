#pragma once

#include <cstddef>
#include <vector>

class MapArchive;

namespace data::map
{

// The open maps, in order; a map index is a position in it. Filled by whatever opens maps before
// readers use it, and not changed while they do.
class MapList
{
public:
    // Appends the map and makes its map number its position; returns that position.
    std::size_t Add(MapArchive* map);
    // The map at the index; null at or beyond the end.
    MapArchive* Get(std::size_t index) const { return index < m_maps.size() ? m_maps[index] : nullptr; }
    std::size_t Size() const { return m_maps.size(); }
    const std::vector<MapArchive*>& Maps() const { return m_maps; }
    void Clear() { m_maps.clear(); }

private:
    std::vector<MapArchive*> m_maps;
};

// The process-wide map list; null until something sets it.
MapList* GetMapList();
void SetMapList(MapList* list);
// The map of an index of the process-wide list; null without a list or beyond its end.
MapArchive* GetMap(std::size_t index);

} // namespace data::map
