#pragma once

#include "libs/geomath/BoundingBox.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools::map_writer
{

// Builds a map's tile tree over element boxes: a loose quadtree in which each element belongs to the
// quadrant of its box's centre, down to nodes of at most `leafElements` elements. The elements must then be
// stored in Order(), so each node's elements are consecutive; the tree is written breadth-first with the root
// at offset 0 and every node's children one after another, each node's box the tight box of its subtree.
class TileTreeBuilder
{
public:
    struct Options
    {
        std::size_t leafElements = 32; // a node with more elements is split
        int maxDepth = 12;
        std::uint32_t categoryWidth = 0; // bytes of each category set written (0: none)
    };

    TileTreeBuilder(const std::vector<velmarlib::geomath::BoundingBox>& boxes, const Options& options);

    // Element indices in storage order.
    const std::vector<std::size_t>& Order() const { return m_order; }
    // The "TREE" bytes, given each element's "GRAF" offset (indexed like the boxes) and the section's
    // end offset.
    std::string Serialize(const std::vector<std::uint32_t>& offsets, std::uint32_t sectionEnd) const;

    std::size_t NodeCount() const { return m_nodes.size(); }

private:
    struct Node
    {
        velmarlib::geomath::BoundingBox box; // tight: its elements and all its children
        std::size_t first = 0;               // into m_order
        std::size_t count = 0;
        std::vector<std::size_t> children; // into m_nodes
        std::uint8_t depth = 0;
    };

    std::size_t _Build(std::vector<std::size_t> elements, const velmarlib::geomath::BoundingBox& area,
                       int depth);

    const std::vector<velmarlib::geomath::BoundingBox>& m_boxes;
    Options m_options;
    std::vector<Node> m_nodes;
    std::vector<std::size_t> m_order;
};

} // namespace tools::map_writer
