#pragma once

#include "tools/map_writer/RoadNetwork.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tools::map_writer
{

// The routing section of a map: one record per directed road of level 1 or 2 (the overlay vertices;
// the others stay base vertices). A vertex of level L gets, for each of the eight cost slots (route
// modes 0-7), shortcut edges to the vertices of level L or above that it reaches through vertices of
// lower levels only: forward edges (bit 0) to those it leads to, backward edges (bit 1) to those
// that lead to it, each with the road segments it stands for and the cheapest such cost. Level 2
// shortcuts are found over the level 1 ones. A vertex whose cheapest way to a target costs 2^24 or
// more (which a record cannot hold: forbidden directions and banned turns) or passes more than 127
// roads keeps no usable edge in that slot, so the search makes its edges from its road. The searches stay
// local when every road that touches a junction of a higher level is itself of that level (GridCity's
// portals).
class OverlayBuilder
{
public:
    explicit OverlayBuilder(const RoadNetwork& network);

    // Builds the records; false when a record would lie beyond the 30 bits of a vertex id.
    bool Build();

    // The overlay vertex of a directed road; 0xFFFFFFFF for a base vertex.
    std::uint32_t VertexOf(DirectedRoad road) const;
    const std::string& Section() const { return m_section; }
    std::size_t VertexCount() const { return m_vertices.size(); }
    std::size_t EdgeCount() const { return m_edgeCount; }

private:
    struct Edge
    {
        std::uint32_t target; // vertex index
        std::uint16_t directionBits;
        std::vector<std::uint32_t> vias; // segment ids with the direction in bit 31, in travel order
        std::int32_t costs[8];
    };
    struct Vertex
    {
        DirectedRoad road;
        std::uint8_t level;
        std::vector<Edge> edges;
        std::vector<std::uint32_t> incoming; // vertex indexes with forward edges into this one
        std::uint32_t id = 0;
        bool baseOnly[8] = {}; // per slot: no usable edge, so the search makes base edges for it
    };
    // A shortcut found for one slot: target vertex, cost and the directed roads in between.
    struct Shortcut
    {
        std::uint32_t target;
        std::uint32_t cost;
        std::vector<DirectedRoad> interior;
    };

    std::uint32_t _Index(DirectedRoad road) const { return road.road * 2 + (road.against ? 1 : 0); }
    // The shortcuts of a vertex in the current slot and search direction.
    // The shortcuts of a vertex in the current slot and search direction: over the base arcs through
    // base vertices (level 1), or over the level 1 shortcuts through level 1 vertices (level 2).
    void _Search(bool backward, int level, std::uint32_t source, std::vector<Shortcut>& out);
    // Leaves out the shortcuts that another pair of the same sets covers at no more cost.
    void _Prune(std::vector<std::vector<Shortcut>>& sets, int level);
    // Whether a record can hold all of the shortcuts (costs below 2^24, at most 127 roads between).
    static bool _Holds(const std::vector<Shortcut>& shortcuts);
    void _AddShortcuts(std::uint32_t vertex, std::uint32_t slot, bool backward,
                       const std::vector<Shortcut>& found);
    std::string _Encode();

    const RoadNetwork& m_network;
    std::vector<Vertex> m_vertices;
    std::vector<std::uint32_t> m_vertexOf; // directed road index -> vertex index or 0xFFFFFFFF
    // Per slot and direction: the arcs of every directed road; the search's labels by directed road.
    std::vector<std::vector<RoadArc>> m_arcs;
    std::vector<std::uint32_t> m_dist;
    std::vector<std::vector<Shortcut>> m_levelOne; // per vertex, for the current slot and direction
    std::vector<std::uint32_t> m_hop;
    std::vector<std::uint8_t> m_settled;
    std::vector<std::uint32_t> m_parent;
    std::vector<std::uint32_t> m_touched;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_heap;
    std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>> m_witnessHeap;
    std::string m_section;
    std::size_t m_edgeCount = 0;
};

} // namespace tools::map_writer
