#pragma once

#include "libs/data/map/ArchiveReadBuffer.h"

#include <cstdint>
#include <utility>

class MapArchive;

namespace velmarlib::address
{

// A reader of name-tree nodes ("AIMU", "AIST", "AIHN") in the current layout, with its own section
// buffer and a text area of 1000 UTF-16 units whose last unit is always 0. A node at offset p is a
// type byte, a unit count n, n little-endian UTF-16 units and the 32-bit distance back to its parent.
// A node whose type has bit 0 or bit 1 set ends the name; the root has both.
class Node
{
public:
    static constexpr int kTextUnits = 1000;

    // A node's type in this layout: both low bits the root, bits 0 and 1 two terminal marks, bits
    // 2 to 6 five flags.
    class NodeType
    {
    public:
        explicit NodeType(std::uint8_t stored = 0) : m_value(stored) {}
        virtual ~NodeType() = default;
        // The type value and its width in bits.
        virtual std::pair<std::uint32_t, int> Pack() const { return {m_value, 7}; }
        virtual void Clear() { m_value = 0; }
        virtual bool EndsName() const { return (m_value & 3) != 0; }

    protected:
        std::uint32_t m_value;
    };

    Node() = default;
    virtual ~Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Opens the reader's buffer on a section of the map; false (and detached) when it is missing.
    bool Attach(MapArchive* map, const data::map::SectionTag& tag);
    MapArchive* GetArchive() const { return m_archive; }

    // The stored type byte of the node at offset; false when it cannot be read.
    bool ReadNodeType(std::int64_t offset, std::uint8_t& stored);
    // Whether a stored type byte ends the name in this layout.
    virtual bool EndsName(std::uint8_t stored) const { return NodeType(stored).EndsName(); }

    // Writes the name that ends at the node at offset into the text area, from the unit before
    // `index` downwards, and leaves `index` at the first unit written. False when a node cannot be
    // read, a parent distance does not lead back inside the section, or the name does not fit the
    // area.
    bool ReadName(std::int64_t offset, int& index);

    char16_t* Text() { return m_text; }
    // The section buffer, for reads of other records in the same section.
    data::map::ArchiveReadBuffer& Buffer() { return m_buffer; }

private:
    data::map::ArchiveReadBuffer m_buffer;
    MapArchive* m_archive = nullptr;
    char16_t m_text[kTextUnits] = {};
};

// The older layout: the stored byte's bit 0 stays, bits 1 to 7 move up by one; internal bit 0 or 2
// ends the name (the same stored bytes as in the current layout).
class NodeDeprecated : public Node
{
public:
    class NodeType : public Node::NodeType
    {
    public:
        explicit NodeType(std::uint8_t stored = 0)
            : Node::NodeType(static_cast<std::uint8_t>(0)),
              m_internal(static_cast<std::uint32_t>((stored >> 1) << 2 | (stored & 1)))
        {
        }
        std::pair<std::uint32_t, int> Pack() const override { return {m_internal, 9}; }
        void Clear() override { m_internal = 0; }
        bool EndsName() const override { return (m_internal & 5) != 0; }

    private:
        std::uint32_t m_internal;
    };

    bool EndsName(std::uint8_t stored) const override { return NodeType(stored).EndsName(); }
};

} // namespace velmarlib::address
