#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tools::map_writer
{

// Builds the bytes of one widget record: the property mask, the binding flags, then the field group of
// every present property bit in bit order, the extended groups and an optional trailer (a Set's own
// section). The writer does not check type conditions: the field encodings are chosen by the caller
// (the named setters pick the encoding their name says), so tests can also write records that a
// reader must refuse or read past.
class WidgetRecordWriter
{
public:
    struct Action
    {
        std::uint32_t target = 0;
        std::uint32_t trigger = 0;
        std::vector<std::uint32_t> arguments;
    };

    // Field encoders.
    static std::string U8(std::uint8_t v);
    static std::string U32(std::uint32_t v);
    static std::string Pair(std::uint32_t first, std::uint32_t second);
    static std::string Str(const std::string& text);
    static std::string Bool(bool v) { return U8(v ? 1 : 0); }
    static std::string Packed(std::int16_t low, std::int16_t high);

    // Any group by its bit, main mask or extended mask.
    WidgetRecordWriter& Field(std::uint32_t bit, std::string bytes);
    WidgetRecordWriter& Ext(std::uint32_t bit, std::string bytes);
    WidgetRecordWriter& Binding(std::uint16_t flags);
    WidgetRecordWriter& Trailer(std::string bytes);

    WidgetRecordWriter& Id(std::uint32_t id) { return Field(0x1, U32(id)); }
    WidgetRecordWriter& Type(std::uint8_t type) { return Field(0x2, U8(type)); }
    WidgetRecordWriter& Actions(const std::vector<Action>& actions);
    WidgetRecordWriter& Children(const std::vector<std::uint32_t>& ids);
    WidgetRecordWriter& Text(const std::string& text) { return Field(0x20, Str(text)); }
    WidgetRecordWriter& Sound(const std::string& name) { return Field(0x40, Str(name)); }
    // state 0 normal, 1 pressed, 2 disabled
    WidgetRecordWriter& Bitmap(int state, const std::string& name)
    {
        return Field(0x80u << state, Str(name));
    }
    WidgetRecordWriter& Option(std::uint8_t v) { return Field(0x400, U8(v)); }
    WidgetRecordWriter& Colour(std::uint32_t c) { return Field(0x800, Pair(c, c)); }
    WidgetRecordWriter& Maximum(std::uint32_t n) { return Field(0x800, U32(n)); }
    WidgetRecordWriter& Placement(std::uint32_t x, std::uint32_t y) { return Field(0x2000, U32(x) + U32(y)); }
    WidgetRecordWriter& Size(std::int16_t w, std::int16_t h) { return Field(0x4000, Packed(w, h)); }
    WidgetRecordWriter& Neighbour1(std::uint32_t id) { return Field(0x8000, U32(id)); }
    // The second neighbour, or a list's row template.
    WidgetRecordWriter& Neighbour2(std::uint32_t id) { return Field(0x10000, U32(id)); }
    WidgetRecordWriter& Value(std::uint32_t v) { return Field(0x40000, U32(v)); }
    WidgetRecordWriter& BackgroundColour(std::uint32_t c) { return Field(0x80000, Pair(c, c)); }
    WidgetRecordWriter& BackgroundColour2(std::uint32_t c) { return Field(0x100000, Pair(c, c)); }
    WidgetRecordWriter& Vertical(bool on) { return Field(0x200000, U32(on ? 1 : 0)); }
    WidgetRecordWriter& Enabled(std::uint32_t v) { return Field(0x20000000, U32(v)); }

    WidgetRecordWriter& Margins(std::int16_t top, std::int16_t bottom, std::int16_t left, std::int16_t right);
    WidgetRecordWriter& Style(int state, std::uint32_t styleId, const std::string& name);
    WidgetRecordWriter& SizeFromContent(bool on) { return Ext(0x80, Bool(on)); }
    WidgetRecordWriter& FixedSize(bool on) { return Ext(0x100, Bool(on)); }
    WidgetRecordWriter& LimitByContent(bool on) { return Ext(0x200, Bool(on)); }
    WidgetRecordWriter& Attach(bool top, bool bottom, bool left, bool right);
    WidgetRecordWriter& BorderSides(bool top, bool bottom, bool left, bool right);

    std::string Bytes() const;

private:
    std::uint16_t m_binding = 0;
    std::map<std::uint32_t, std::string> m_fields;
    std::map<std::uint32_t, std::string> m_extended;
    std::string m_trailer;
};

} // namespace tools::map_writer
