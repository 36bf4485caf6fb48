/*
 * Walks a map's tile tree by reading fixed node records from its "TREE" section. The root comes
 * from offset 0, and each node that becomes current has its child records read from its
 * childOffset into a fixed array. The user chooses which children go into the queue, and Next pops
 * them in order, so the queue decides the traversal. A null archive marks the current node as
 * empty, and _ReadChildren then reads nothing.
 */
#include "libs/data/elements/TileWalk.h"

#include "libs/data/map/MapArchive.h"
#include "libs/data/map/StreamBytes.h"

TileWalk::TileWalk(MapArchive* map)
{
    Reset(map);
}

TileWalk::~TileWalk() = default;

std::unique_ptr<data::map::ArchiveReadBuffer> TileWalk::_OpenTree(MapArchive* map)
{
    if (map == nullptr || map->GetState() != MapArchive::kStateOpen)
    {
        return nullptr;
    }
    return MapArchive::OpenSection("TREE", map);
}

void TileWalk::_ReadRoot()
{
    m_current = TileNode();
    m_childrenEnd = m_children.data();
    // m_tree is checked first, so m_map is used for the width only when a tree buffer exists,
    // which needs an open map. On any failure the node is cleared, so its null archive stops child
    // reading.
    if (m_tree == nullptr || m_tree->pubseekpos(0) != std::streampos(0) ||
        !ReadNode(*m_tree, m_current, m_map->GetNumberItem(data::map::MapItem::CategorySetWidth)))
    {
        m_current = TileNode();
        return;
    }
    m_current.archive = m_map;
}

void TileWalk::Reset(MapArchive* map)
{
    // With the same map and a tree already open, the current node is kept and only its children
    // are read again.
    if (map != m_map || m_tree == nullptr)
    {
        m_map = map;
        m_tree = _OpenTree(map);
        _ReadRoot();
    }
    _ReadChildren();
}

bool TileWalk::Next()
{
    if (m_queue.empty())
    {
        // Resetting the children end makes ChildrenBegin equal ChildrenEnd once the walk is over.
        m_current = TileNode();
        m_childrenEnd = m_children.data();
        return false;
    }
    m_current = m_queue.front();
    m_queue.pop_front();
    _ReadChildren();
    return true;
}

void TileWalk::TakeFrom(TileWalk& other)
{
    m_current = other.m_current;
    m_children = other.m_children;
    // m_childrenEnd points into the other walk's array, so it is rebuilt as the same offset into
    // this one. The tree buffer and the map are not taken.
    m_childrenEnd = m_children.data() + (other.m_childrenEnd - other.m_children.data());
    m_queue = std::move(other.m_queue);
    // A moved-from deque is valid but not necessarily empty, so it is cleared.
    other.m_queue.clear();
}

void TileWalk::_ReadChildren()
{
    m_childrenEnd = m_children.data();
    if (m_current.archive == nullptr || m_tree == nullptr || m_current.childCount == 0 ||
        m_tree->pubseekpos(m_current.childOffset) != std::streampos(m_current.childOffset))
    {
        return;
    }
    const std::uint32_t width = m_map->GetNumberItem(data::map::MapItem::CategorySetWidth);
    for (int i = 0; i < m_current.childCount && i < kMaxChildren; ++i)
    {
        TileNode& child = m_children[static_cast<std::size_t>(i)];
        child = TileNode();
        if (!ReadNode(*m_tree, child, width))
        {
            // A failed read keeps the children read so far; the child being read is not counted.
            break;
        }
        child.archive = m_current.archive;
        ++m_childrenEnd;
    }
}

// Record layout: six 32-bit values (start, end, then the four box coordinates), a byte holding two
// nibbles, the level byte, a flag byte, the 32-bit child offset, and then each category set that
// is flagged.
bool TileWalk::ReadNode(std::streambuf& stream, TileNode& node, std::uint32_t categoryWidth)
{
    std::uint32_t values[6] = {};
    for (std::uint32_t& value : values)
    {
        if (!data::map::ReadU32(stream, value))
        {
            return false;
        }
    }
    std::uint8_t nibbles = 0;
    std::uint8_t flags = 0;
    if (!data::map::ReadU8(stream, nibbles) || !data::map::ReadU8(stream, node.levelByte) ||
        !data::map::ReadU8(stream, flags) || !data::map::ReadU32(stream, node.childOffset))
    {
        return false;
    }
    node.start = values[0];
    node.end = values[1];
    node.box = {static_cast<std::int32_t>(values[2]), static_cast<std::int32_t>(values[3]),
                static_cast<std::int32_t>(values[4]), static_cast<std::int32_t>(values[5])};
    node.nibbleA = nibbles >> 4;
    node.nibbleB = nibbles & 0x0F;
    node.hasChildren = (flags & 0x01) != 0;
    node.hasElements = (flags & 0x02) != 0;
    // Bits 2 to 5 hold the child count, at most 15; bits 6 and 7 say which category sets follow.
    node.childCount = (flags >> 2) & 0x0F;
    if ((flags & 0x40) != 0 && !node.categories[0].Set(stream, categoryWidth))
    {
        return false;
    }
    if ((flags & 0x80) != 0 && !node.categories[1].Set(stream, categoryWidth))
    {
        return false;
    }
    return true;
}
