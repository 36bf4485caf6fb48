#pragma once

#include "libs/data/map/ArchiveReadBuffer.h"
#include "libs/data/elements/TileNode.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <streambuf>

class MapArchive;

// A breadth-first walk over one map's tile tree ("TREE", the root at offset 0): it reads a node and
// that node's children, and takes further nodes from a first-in first-out queue that its user fills
// with the children it wants to visit.
class TileWalk
{
public:
    // A node's child count is a 4-bit field: the walk keeps room for all of them.
    static constexpr int kMaxChildren = 15;

    explicit TileWalk(MapArchive* map);
    ~TileWalk();
    TileWalk(const TileWalk&) = delete;
    TileWalk& operator=(const TileWalk&) = delete;

    // Re-targets the walk: a different map gets a new buffer and its root; then the current node's
    // children are read again.
    void Reset(MapArchive* map);
    // Takes the next queued node and reads its children; false (the current node cleared) when the
    // queue is empty.
    bool Next();

    const TileNode& Current() const { return m_current; }
    const TileNode* ChildrenBegin() const { return m_children.data(); }
    const TileNode* ChildrenEnd() const { return m_childrenEnd; }
    std::deque<TileNode>& Queue() { return m_queue; }

    // Moves another walk's state into this one: its current node, children and queue.
    void TakeFrom(TileWalk& other);

    // Reads one node record at the stream's position with category sets of the given width.
    static bool ReadNode(std::streambuf& stream, TileNode& node, std::uint32_t categoryWidth);

private:
    static std::unique_ptr<data::map::ArchiveReadBuffer> _OpenTree(MapArchive* map);
    void _ReadRoot();
    void _ReadChildren();

    std::unique_ptr<data::map::ArchiveReadBuffer> m_tree;
    MapArchive* m_map = nullptr;
    TileNode m_current;
    std::array<TileNode, kMaxChildren> m_children;
    const TileNode* m_childrenEnd = m_children.data();
    std::deque<TileNode> m_queue;
};
