#pragma once

#include "libs/geomath/BoundingBox.h"
#include "libs/data/elements/ElementData.h"
#include "libs/geomath/GeoPoint.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools::map_writer
{

// What the element encoding depends on in the map's header items.
struct ElementFormat
{
    std::uint32_t version = 9;              // above 8: the newer format
    std::uint32_t roadIdWidth = 32;         // bits (newer: whole bytes of it)
    std::uint32_t referenceWidth = 24;      // older, version below 7: one reference
    std::uint32_t houseReferenceWidth = 24; // older types 7 and 13 with class bit 0
    std::uint16_t referenceCountWidth = 8;  // older, version 7 or more
    std::uint32_t classValue7 = 0;
    std::uint32_t classValue13 = 0;
    velmarlib::geomath::GeoPoint origin; // the map box's minimum corner
};

// One polyline part; with a box the part is announced by command 011 and its box starts as given.
struct PartSpec
{
    std::vector<velmarlib::geomath::GeoPoint> points; // y may carry flag bits 31 (+30)
    std::optional<velmarlib::geomath::BoundingBox> box;
};

// An element as the encoder writes it. `flags` is stored as given and decides which fields follow,
// exactly as the reader decides.
struct ElementSpec
{
    std::uint8_t type = 1;
    std::uint8_t classByte = 0;   // types 7 and 13 keep only the low nibble (the map gives the rest)
    std::uint8_t levelNibble = 0; // not stored for types 7 and 13
    std::uint8_t flags = 0;
    std::array<std::uint8_t, 8> extraBytes{}; // flags bit 5
    std::uint8_t widthByte = 0;               // newer type 12, older flags bit 3
    std::uint8_t widthTimesFour = 0;          // flags bit 7
    std::vector<std::uint8_t> attributeRun;   // older flags bit 0
    // Roads with flags bit 2: all of the road's attribute bits. An older road with flags bit 0 as well
    // stores them after a count that the run's count completes: they replace the run.
    std::vector<std::uint8_t> attributes;
    std::vector<std::uint32_t> extraRecords;  // flags bit 6, 24-bit values
    std::uint32_t roadId = 0;                 // roads (older also type 12 below version 8)
    std::string text;                         // type 12 with flags bit 2
    std::uint32_t number = 0;                 // older types 16 and 17 with flags bit 2
    ElementNames names;                       // newer, by flags & 3
    std::vector<std::uint32_t> addressRefs;   // older flags bit 1
    std::vector<PartSpec> parts;
};

// The element's record in the map's format; empty when it does not fit (more than 65535 bytes, more
// attribute bytes, extra records or name words than the format holds, or point flags that no command
// expresses).
std::string EncodeElement(const ElementSpec& spec, const ElementFormat& format);

// The box the reader computes for the element: the union of its parts' boxes, each its preset box or
// the box of its points.
velmarlib::geomath::BoundingBox ElementBounds(const ElementSpec& spec);

} // namespace tools::map_writer
