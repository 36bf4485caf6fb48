#pragma once

#include "libs/common/string/Utf8String.h"
#include "libs/geomath/BoundingBox.h"
#include "libs/geomath/GeoPoint.h"
#include "libs/geomath/GeometryBuffer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One name of an element: its word ids (joined into text by the word store), whether it is the
// primary name, and its kind.
struct ElementNameEntry
{
    bool primary = false;
    std::uint8_t kind = 0;
    std::vector<std::uint32_t> words;
    bool operator==(const ElementNameEntry&) const = default;
};

// The names record of an element: name entries, or a number shown as decimal text.
struct ElementNames
{
    std::vector<ElementNameEntry> entries;
    std::uint32_t number = 0;
    bool operator==(const ElementNames&) const = default;
};

// Element flag word bits.
namespace element_flags
{
constexpr std::uint16_t kNameMask =
    0x03; // the names record's form (newer) / bit 0: a counted attribute run (older)
constexpr std::uint16_t kAddressRefs = 0x02;  // older: address references follow in the bit stream
constexpr std::uint16_t kAttributes = 0x04;   // roads: attribute bits; type 12: a text
constexpr std::uint16_t kWidthByte = 0x08;    // older: a width byte
constexpr std::uint16_t kSkipByte = 0x10;     // older: a byte that is skipped
constexpr std::uint16_t kExtraBytes = 0x20;   // 8 per-element bytes
constexpr std::uint16_t kExtraRecords = 0x40; // 3-byte extra records
constexpr std::uint16_t kWidthTimesFour = 0x80;
} // namespace element_flags

// An element's display name from its naming fields (see ElementData::GetName), written into `name`;
// shared by decoded elements and the kept copies that locations hold.
void ComposeElementName(std::uint8_t type, std::uint16_t flags, const std::vector<std::uint32_t>& addressRefs,
                        const ElementNames& names, std::uint32_t mapIndex, const char* fallback,
                        common::string::Utf8String& name);

// One decoded element, as the element reader fills it: header, names, attribute bits, extra records
// and the polyline in an inline area that never grows, so decoding allocates nothing for geometry.
struct ElementData
{
    static constexpr std::uint32_t kGeometryCapacity = 131072;
    static constexpr std::uint32_t kMaxAttributes = 510;
    static constexpr std::uint32_t kMaxExtraRecords = 2048;
    static constexpr std::uint8_t kTypeRoad = 10;

    ElementData();
    ElementData(const ElementData&) = delete;
    ElementData& operator=(const ElementData&) = delete;

    // Empties the element and sets the origin that geometry is delta-coded from.
    void Reset(velmarlib::geomath::GeoPoint origin);

    // The element's display name, computed once: a fallback text when flags bit 0 is set and the
    // names record is empty; else for elements with address references the municipality (type 11),
    // the house number (type 13) or the street name; else the names record's number; else the words
    // of the first primary name.
    const common::string::Utf8String& GetName(std::uint32_t mapIndex, const char* fallback = nullptr);

    std::uint16_t flags = 0;
    std::vector<std::uint32_t> addressRefs;
    std::string text;
    std::uint8_t type = 0;
    std::uint8_t classByte = 0;
    std::uint8_t levelNibble = 0;
    common::string::Utf8String cachedName;
    bool nameComputed = false;
    ElementNames names;
    std::array<std::uint8_t, kGeometryCapacity> geometryArea;
    velmarlib::geomath::GeometryBuffer geometry;
    velmarlib::geomath::BoundingBox bounds;
    std::int32_t id = -1;
    std::array<std::uint8_t, 8> extraBytes{};
    std::int32_t widthValue = 0;
    std::array<std::uint8_t, kMaxAttributes> attributes{};
    std::uint32_t attributeCount = 0;
    std::int32_t mapNumber = 0;
    std::array<std::uint32_t, kMaxExtraRecords> extraRecords{};
    std::uint32_t extraRecordCount = 0;
    velmarlib::geomath::GeoPoint origin;
    velmarlib::geomath::GeoPoint current;
};
