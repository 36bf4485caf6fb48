/*
 * Builds a loose quadtree over element boxes and writes it as fixed-size records. The constructor
 * unites every box into the root area and recurses through _Build. _Build appends nodes to m_nodes
 * in depth-first preorder and appends the elements of unsplit nodes to m_order, so each node's
 * elements form one consecutive run. Serialize then walks the nodes breadth-first, turns each run
 * into start and end offsets taken from the caller's per-element offsets, and points each parent
 * at the byte offset of its first child.
 */
#include "tools/map_writer/TileTreeBuilder.h"

#include "tools/map_writer/ByteOut.h"

#include <deque>

namespace tools::map_writer
{

namespace
{

using velmarlib::geomath::BoundingBox;

// Grows box to cover other. While empty is set, the first box is copied instead, so the result
// never depends on a default-constructed box's values.
void Unite(BoundingBox& box, const BoundingBox& other, bool& empty)
{
    if (empty)
    {
        box = other;
        empty = false;
        return;
    }
    box.minX = std::min(box.minX, other.minX);
    box.minY = std::min(box.minY, other.minY);
    box.maxX = std::max(box.maxX, other.maxX);
    box.maxY = std::max(box.maxY, other.maxY);
}

} // namespace

TileTreeBuilder::TileTreeBuilder(const std::vector<BoundingBox>& boxes, const Options& options)
    : m_boxes(boxes), m_options(options)
{
    BoundingBox area;
    bool empty = true;
    std::vector<std::size_t> all(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i)
    {
        all[i] = i;
        Unite(area, boxes[i], empty);
    }
    _Build(std::move(all), area, 0);
}

std::size_t TileTreeBuilder::_Build(std::vector<std::size_t> elements, const BoundingBox& area, int depth)
{
    // The index is taken before any recursion. m_nodes[index] is re-read each time rather than
    // held by reference, because the children's push_back calls can reallocate the vector.
    const std::size_t index = m_nodes.size();
    m_nodes.push_back(Node{});
    m_nodes[index].depth = static_cast<std::uint8_t>(depth);
    std::vector<std::size_t> own;
    std::vector<std::size_t> quadrants[4];
    // Midpoints round toward the low corner: an area from 0 to 11 splits at 5.
    const std::int32_t midX = area.minX + (area.maxX - area.minX) / 2;
    const std::int32_t midY = area.minY + (area.maxY - area.minY) / 2;
    const BoundingBox areas[4] = {{area.minX, area.minY, midX, midY},
                                  {midX, area.minY, area.maxX, midY},
                                  {area.minX, midY, midX, area.maxY},
                                  {midX, midY, area.maxX, area.maxY}};
    // A node splits only when it holds more than leafElements, is above maxDepth and spans more
    // than one unit on some axis. With the default 32, 33 elements split and 32 do not. When a
    // node splits, own stays empty, so only unsplit nodes hold elements.
    const bool split = elements.size() > m_options.leafElements && depth < m_options.maxDepth &&
                       (area.maxX - area.minX > 1 || area.maxY - area.minY > 1);
    for (std::size_t element : elements)
    {
        if (!split)
        {
            own.push_back(element);
            continue;
        }
        // The quadrant of the box's centre: a node's box then reaches a little beyond its quadrant,
        // but no element that merely crosses a dividing line is kept high up in the tree.
        const BoundingBox& box = m_boxes[element];
        const std::int32_t x = box.minX + (box.maxX - box.minX) / 2;
        const std::int32_t y = box.minY + (box.maxY - box.minY) / 2;
        // Bit 0 selects the east half and bit 1 the upper half, matching the order of areas; a
        // centre at (midX, minY) goes to quadrant 1.
        quadrants[(x >= midX ? 1 : 0) + (y >= midY ? 2 : 0)].push_back(element);
    }
    // Own elements are appended before any child is built, so no descendant's elements can
    // interrupt this node's run in m_order.
    m_nodes[index].first = m_order.size();
    m_nodes[index].count = own.size();
    m_order.insert(m_order.end(), own.begin(), own.end());
    BoundingBox box;
    bool empty = true;
    for (std::size_t element : own)
    {
        Unite(box, m_boxes[element], empty);
    }
    for (int q = 0; q < 4; ++q)
    {
        if (!quadrants[q].empty())
        {
            const std::size_t child = _Build(std::move(quadrants[q]), areas[q], depth + 1);
            m_nodes[index].children.push_back(child);
            Unite(box, m_nodes[child].box, empty);
        }
    }
    m_nodes[index].box = box;
    return index;
}

std::string TileTreeBuilder::Serialize(const std::vector<std::uint32_t>& offsets,
                                       std::uint32_t sectionEnd) const
{
    if (m_nodes.empty())
    {
        return {};
    }
    // Each record holds six 4-byte words, three single bytes and a 4-byte child offset, 31 bytes
    // in all, followed by two category sets of categoryWidth bytes each.
    const std::uint32_t recordSize = 31 + 2 * m_options.categoryWidth;
    // Breadth-first: a node's children are laid out one after another where the queue reaches them.
    std::vector<std::size_t> order{0};
    std::vector<std::uint32_t> firstChild(m_nodes.size(), 0);
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        // This is set before the node's children are queued; they will sit at positions
        // order.size() onward. For example, the root's children start at byte 31 when
        // categoryWidth is 0.
        firstChild[order[i]] = static_cast<std::uint32_t>(order.size() * recordSize);
        for (std::size_t child : m_nodes[order[i]].children)
        {
            order.push_back(child);
        }
    }
    std::string bytes;
    for (std::size_t index : order)
    {
        const Node& node = m_nodes[index];
        std::uint32_t start = sectionEnd;
        std::uint32_t end = sectionEnd;
        // A node without elements gets an empty range at sectionEnd. Otherwise its range ends
        // where the next stored element starts: with m_order {7, 3, 5}, a node holding only
        // position 1 spans offsets[3] to offsets[5]. The last stored element ends at sectionEnd.
        if (node.count > 0)
        {
            start = offsets[m_order[node.first]];
            const std::size_t after = node.first + node.count;
            end = after < m_order.size() ? offsets[m_order[after]] : sectionEnd;
        }
        PutLe32(bytes, start);
        PutLe32(bytes, end);
        PutLe32(bytes, static_cast<std::uint32_t>(node.box.minX));
        PutLe32(bytes, static_cast<std::uint32_t>(node.box.minY));
        PutLe32(bytes, static_cast<std::uint32_t>(node.box.maxX));
        PutLe32(bytes, static_cast<std::uint32_t>(node.box.maxY));
        bytes.push_back(static_cast<char>(node.depth & 0x0F)); // nibbles
        bytes.push_back(static_cast<char>(node.depth));        // level byte
        const auto childCount = static_cast<std::uint32_t>(node.children.size());
        const std::uint32_t sets = m_options.categoryWidth > 0 ? 0xC0 : 0;
        // Bit 0 marks children, bit 1 marks own elements, bits 2 and up hold the child count, and
        // 0xC0 is added when category sets follow. Three children and no elements give 13.
        bytes.push_back(
            static_cast<char>((childCount > 0 ? 1 : 0) | (node.count > 0 ? 2 : 0) | childCount << 2 | sets));
        PutLe32(bytes, childCount > 0 ? firstChild[index] : 0);
        // Category sets: which element types lie in the subtree is not tracked; all bits set.
        bytes.append(2 * m_options.categoryWidth, static_cast<char>(0xFF));
    }
    return bytes;
}

} // namespace tools::map_writer
