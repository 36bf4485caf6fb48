#pragma once

#include "velmarlib/routing/NeighbourFinders.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmarlib::routing
{

// A record of a map's border section ("BORD", 20 bytes, sorted by the first field): the directed
// segment whose end lies on the border (segment id, bit 31 the direction that leaves through that
// end), the crossing point, and the vertex that leaves through it (used when a search arrives
// backwards) and the vertex that enters through it (used forwards).
struct BorderCrossing
{
    std::uint32_t key = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t backwardVertex = 0xFFFFFFFFu;
    std::uint32_t forwardVertex = 0xFFFFFFFFu;
};

// One crossing of one map in the table of all open maps' crossings.
struct BorderLink
{
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t mapIndex = 0;
    std::uint32_t backwardVertex = 0;
    std::uint32_t forwardVertex = 0;
};

// Adds the edges that cross map borders: a vertex whose segment touches a border finds its crossing
// in its map's border section, and every other map's link at the same point becomes an edge of cost
// 30. Optionally, crossings of different countries a little apart are linked to each other.
class ForeignNeighbourFinder : public IForeignNeighbourFinder
{
public:
    explicit ForeignNeighbourFinder(const std::uint32_t* mode) : m_mode(mode) {}

    void Fill(std::uint32_t mapIndex, OverlayVertex& vertex, int direction) override;

    // The crossing of the vertex value in the map for the direction; an empty record (vertex ids -1)
    // when there is none ("Coordinates not found ..." logged).
    BorderCrossing _GetBorderCrossing(std::uint32_t value, std::uint32_t mapIndex, int direction);

    // Fills the link table: one link per crossing of the map's border section.
    void AddMapCrossings(std::uint32_t mapIndex);
    void AddLink(const BorderLink& link);
    void SetCrossLinking(bool enabled) { m_crossLinking = enabled; }
    const std::vector<BorderLink>& Links() const { return m_links; }

private:
    void _Sort();
    void _BuildBorderIndex();

    const std::uint32_t* m_mode;
    std::vector<BorderLink> m_links;
    bool m_sorted = false;
    bool m_crossLinking = false;
};

// The map's key for log lines, or "(NO MAP)".
std::string FormatMapName(std::uint32_t mapIndex);

} // namespace velmarlib::routing
