#pragma once

#include "libs/common/string/Utf8String.h"
#include "libs/geomath/BoundingBox.h"
#include "libs/data/elements/ElementData.h"
#include "libs/geomath/GeoPoint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The kept copy of a decoded element that locations and route segments hold: the header, the names,
// only the geometry bytes in use, the extra records and the attribute block (extra bytes, width value,
// attribute count and the attribute bits).
class ARelement
{
public:
    // Attribute block: 8 extra bytes, the width value (4 bytes), the attribute count (2 bytes), then
    // the attribute bits.
    static constexpr std::uint32_t kAttributeHeader = 14;

    explicit ARelement(const ElementData& element);
    ARelement(const ARelement& other);
    ARelement& operator=(const ARelement&) = delete;
    ~ARelement();

    // Replaces this element with a copy of the other.
    void CopyFrom(const ARelement& other);

    // The attribute bits of a road whose flags bit 2 is set; null otherwise.
    const std::uint8_t* GetRoadAttributes() const;
    std::uint32_t GetAttributeCount() const { return attributeCount; }

    // The geometry bytes (the polyline buffer layout), null when the element has none.
    const std::uint8_t* GetGeometry() const { return geometry.get(); }
    std::uint32_t GetGeometrySize() const { return geometrySize; }
    // The points of the first part and their number (0 without geometry).
    const velmarlib::geomath::GeoPoint* FirstPartPoints(std::uint32_t& count) const;

    std::uint16_t flags = 0;
    std::vector<std::uint32_t> addressRefs;
    std::string text;
    std::uint8_t type = 0;
    std::uint8_t classByte = 0;
    std::uint8_t levelNibble = 0;
    common::string::Utf8String cachedName;
    ElementNames names;
    std::int32_t id = -1;
    velmarlib::geomath::BoundingBox bounds;
    std::unique_ptr<std::uint8_t[]> geometry;
    std::uint32_t geometrySize = 0;
    std::vector<std::uint32_t> extraRecords;
    std::uint32_t reserved = 0;
    std::unique_ptr<std::uint8_t[]> attributeBlock;
    std::uint32_t attributeCount = 0; // up to 510
    // Roads: bits 0-1 (A0 >> 13) & 3, bit 2 A0 bit 24, bit 3 A0 bit 27, bit 4 A0 bit 23, bit 5 A0
    // bits 2, 3 and 4 all set. The top two bits are not set here.
    std::uint8_t roadFlags = 0;
    std::uint8_t marker = 8;
    std::uint32_t mapNumber = 0; // the map list index, never cut to 8 bits
    std::uint8_t extraByte = 0;
    std::vector<std::uint32_t> extraValues;

private:
    void _CopyGeometry(const std::uint8_t* bytes);
    void _CopyAttributeBlock(const std::uint8_t* block, std::uint32_t count);
};
