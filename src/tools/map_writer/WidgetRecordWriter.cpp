/*
 * Encodes widget records. Static encoders produce little-endian words, NUL-terminated strings and
 * packed pairs, and the setters store one encoded group per bit in ordered maps. Because m_fields
 * and m_extended are keyed by bit, Bytes writes the groups in ascending bit order whatever order
 * the setters ran in. Setting a bit again replaces its group.
 */
#include "tools/map_writer/WidgetRecordWriter.h"

namespace tools::map_writer
{

std::string WidgetRecordWriter::U8(std::uint8_t v)
{
    return std::string(1, static_cast<char>(v));
}

std::string WidgetRecordWriter::U32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

std::string WidgetRecordWriter::Pair(std::uint32_t first, std::uint32_t second)
{
    return U32(first) + U32(second);
}

std::string WidgetRecordWriter::Str(const std::string& text)
{
    return text + std::string(1, '\0');
}

std::string WidgetRecordWriter::Packed(std::int16_t low, std::int16_t high)
{
    // Each half goes through uint16_t first, so a negative low value cannot sign-extend into the
    // high half: Packed(-1, 2) gives 0x0002FFFF.
    return U32(std::uint32_t(std::uint16_t(low)) | (std::uint32_t(std::uint16_t(high)) << 16));
}

WidgetRecordWriter& WidgetRecordWriter::Field(std::uint32_t bit, std::string bytes)
{
    m_fields[bit] = std::move(bytes);
    return *this;
}

WidgetRecordWriter& WidgetRecordWriter::Ext(std::uint32_t bit, std::string bytes)
{
    m_extended[bit] = std::move(bytes);
    return *this;
}

WidgetRecordWriter& WidgetRecordWriter::Binding(std::uint16_t flags)
{
    m_binding = flags;
    return *this;
}

WidgetRecordWriter& WidgetRecordWriter::Trailer(std::string bytes)
{
    m_trailer = std::move(bytes);
    return *this;
}

// The layout is the action count, the total word count, all targets, all triggers, all argument
// offsets, then the arguments themselves. Two actions with 2 and 1 arguments give offsets 0 and 2
// and words 3 * 2 + 3 = 9.
WidgetRecordWriter& WidgetRecordWriter::Actions(const std::vector<Action>& actions)
{
    std::string targets;
    std::string triggers;
    std::string offsets;
    std::string arguments;
    std::uint32_t offset = 0;
    for (const Action& action : actions)
    {
        targets += U32(action.target);
        triggers += U32(action.trigger);
        offsets += U32(offset);
        for (std::uint32_t argument : action.arguments)
            arguments += U32(argument);
        offset += static_cast<std::uint32_t>(action.arguments.size());
    }
    const auto words = static_cast<std::uint32_t>(3 * actions.size() + offset);
    return Field(0x4, U32(static_cast<std::uint32_t>(actions.size())) + U32(words) + targets + triggers +
                          offsets + arguments);
}

WidgetRecordWriter& WidgetRecordWriter::Children(const std::vector<std::uint32_t>& ids)
{
    std::string bytes = U32(static_cast<std::uint32_t>(ids.size()));
    for (std::uint32_t id : ids)
        bytes += U32(id);
    return Field(0x8, bytes);
}

WidgetRecordWriter& WidgetRecordWriter::Margins(std::int16_t top, std::int16_t bottom, std::int16_t left,
                                                std::int16_t right)
{
    std::string bytes;
    for (std::int16_t m : {top, bottom, left, right})
        bytes += U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(m)));
    return Ext(0x1, bytes);
}

WidgetRecordWriter& WidgetRecordWriter::Style(int state, std::uint32_t styleId, const std::string& name)
{
    // States 0, 1 and 2 select bits 0x4, 0x8 and 0x10.
    return Ext(0x4u << state, U32(styleId) + Str(name));
}

WidgetRecordWriter& WidgetRecordWriter::Attach(bool top, bool bottom, bool left, bool right)
{
    return Ext(0x400, Bool(top) + Bool(bottom) + Bool(left) + Bool(right));
}

WidgetRecordWriter& WidgetRecordWriter::BorderSides(bool top, bool bottom, bool left, bool right)
{
    return Ext(0x10000, Bool(top) + Bool(bottom) + Bool(left) + Bool(right));
}

std::string WidgetRecordWriter::Bytes() const
{
    std::uint32_t mask = 0;
    for (const auto& field : m_fields)
        mask |= field.first;
    std::uint32_t extendedMask = 0;
    for (const auto& group : m_extended)
        extendedMask |= group.first;
    // The top mask bit tells a reader that the extended mask and its groups follow the main
    // fields.
    if (extendedMask != 0)
        mask |= 0x80000000;
    std::string bytes =
        U32(mask) + std::string{static_cast<char>(m_binding), static_cast<char>(m_binding >> 8)};
    // A group stored under bit 0x80000000 is skipped; that bit's place in the record is taken by
    // the extended block.
    for (const auto& field : m_fields)
        if (field.first != 0x80000000)
            bytes += field.second;
    if (extendedMask != 0)
    {
        bytes += U32(extendedMask);
        for (const auto& group : m_extended)
            bytes += group.second;
    }
    // The trailer is always appended; it is empty when Trailer was never called.
    return bytes + m_trailer;
}

} // namespace tools::map_writer
