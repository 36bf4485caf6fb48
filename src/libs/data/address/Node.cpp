#include "libs/data/address/Node.h"

#include "libs/data/map/StreamBytes.h"

namespace velmarlib::address
{

bool Node::Attach(MapArchive* map, const data::map::SectionTag& tag)
{
    m_archive = map;
    return m_buffer.Open(map, tag);
}

bool Node::ReadNodeType(std::int64_t offset, std::uint8_t& stored)
{
    return data::map::ReadU8At(m_buffer, offset, stored);
}

bool Node::ReadName(std::int64_t offset, int& index)
{
    m_text[kTextUnits - 1] = 0;
    std::int64_t p = offset;
    for (;;)
    {
        std::uint8_t type = 0;
        if (!ReadNodeType(p, type))
        {
            return false;
        }
        if (EndsName(type))
        {
            return true;
        }
        // The unit count, the units and the parent distance follow the type byte.
        std::uint8_t count = 0;
        unsigned char units[2 * 255];
        std::uint32_t parent = 0;
        if (!data::map::ReadU8(m_buffer, count) ||
            m_buffer.sgetn(reinterpret_cast<char*>(units), 2 * count) != 2 * count ||
            !data::map::ReadU32(m_buffer, parent))
        {
            return false;
        }
        // A distance of 0 would read this node for ever; one beyond the start leaves the section.
        if (parent == 0 || parent > p || count > index)
        {
            return false;
        }
        for (int unit = count - 1; unit >= 0; --unit)
        {
            m_text[--index] = static_cast<char16_t>(units[2 * unit] | units[2 * unit + 1] << 8);
        }
        p -= parent;
    }
}

} // namespace velmarlib::address
