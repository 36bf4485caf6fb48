/*
 * Builds the kept copy of an element from a decoded ElementData, or from another kept copy, with
 * heap buffers sized to what is in use. The decoded attribute fields are packed into one block:
 * kAttributeHeader header bytes followed by the attribute bytes. The geometry is copied only up to
 * the size GeometryBuffer::TotalSize reports. CopyFrom replaces the header, names, geometry,
 * bounds, extra records, map number and, when the other element has one, the attribute block. The
 * copy constructor then adds the road flags, marker, extra byte and extra values, which CopyFrom
 * does not touch.
 */
#include "libs/data/elements/ARelement.h"

#include "libs/geomath/GeometryBuffer.h"
#include "libs/common/util/LittleEndian.h"

#include <cstring>

ARelement::ARelement(const ElementData& element)
    : flags(element.flags), addressRefs(element.addressRefs), text(element.text), type(element.type),
      classByte(element.classByte), levelNibble(element.levelNibble), cachedName(element.cachedName),
      names(element.names), id(element.id), mapNumber(static_cast<std::uint32_t>(element.mapNumber))
{
    // A block is kept whenever any flag other than the address-references bit is set, even with an
    // attribute count of 0, in which case the block is only the 14-byte header.
    if ((flags & ~static_cast<std::uint16_t>(2)) != 0)
    {
        std::uint8_t block[kAttributeHeader + ElementData::kMaxAttributes] = {};
        std::memcpy(block, element.extraBytes.data(), 8);
        // Bytes 0-7 hold the extra bytes, 8-11 the width value little-endian, and 12-13 the count
        // low byte first. The count never exceeds 510 because the decoder refuses more, so the
        // local array always fits.
        common::util::StoreLe32(block + 8, static_cast<std::uint32_t>(element.widthValue));
        block[12] = static_cast<std::uint8_t>(element.attributeCount);
        block[13] = static_cast<std::uint8_t>(element.attributeCount >> 8);
        std::memcpy(block + kAttributeHeader, element.attributes.data(), element.attributeCount);
        _CopyAttributeBlock(block, element.attributeCount);
    }
    if (type == ElementData::kTypeRoad && (flags & element_flags::kAttributes) != 0)
    {
        const std::uint32_t w = common::util::LoadLe32(element.attributes.data());
        // For example, a first attribute word of 0x0100601C gives 3 from bits 13-14, 4 from bit 24
        // and 32 from bits 2-4 all being set, so roadFlags is 39.
        roadFlags = static_cast<std::uint8_t>(((w >> 13) & 3) | ((w >> 24) & 1) << 2 | ((w >> 27) & 1) << 3 |
                                              ((w >> 23) & 1) << 4 | ((w & 0x1C) == 0x1C ? 1 : 0) << 5);
    }
    // An element without points keeps a null geometry and default bounds.
    if (element.geometry.PointCount() > 0)
    {
        _CopyGeometry(element.geometry.Data());
        bounds = element.bounds;
    }
    // Only the records decoded for this element are kept, not the whole fixed array of
    // ElementData.
    extraRecords.assign(element.extraRecords.begin(),
                        element.extraRecords.begin() + element.extraRecordCount);
}

ARelement::ARelement(const ARelement& other)
{
    CopyFrom(other);
    roadFlags = other.roadFlags;
    marker = other.marker;
    extraByte = other.extraByte;
    extraValues = other.extraValues;
}

ARelement::~ARelement() = default;

void ARelement::CopyFrom(const ARelement& other)
{
    flags = other.flags;
    addressRefs = other.addressRefs;
    text = other.text;
    type = other.type;
    classByte = other.classByte;
    levelNibble = other.levelNibble;
    cachedName = other.cachedName;
    names = other.names;
    id = other.id;
    if (other.attributeBlock != nullptr)
    {
        _CopyAttributeBlock(other.attributeBlock.get(), other.attributeCount);
    }
    // The old buffer is released first, so copying from an element without geometry leaves this
    // one with none.
    geometry.reset();
    geometrySize = 0;
    if (other.geometry != nullptr)
    {
        _CopyGeometry(other.geometry.get());
    }
    bounds = other.bounds;
    extraRecords = other.extraRecords;
    // reserved is cleared rather than copied.
    reserved = 0;
    mapNumber = other.mapNumber;
}

void ARelement::_CopyGeometry(const std::uint8_t* bytes)
{
    // TotalSize reads the sizes recorded in the buffer itself, so the copy holds exactly the parts
    // in use and none of the spare capacity of the decode area.
    geometrySize = velmarlib::geomath::GeometryBuffer::TotalSize(bytes);
    geometry = std::make_unique<std::uint8_t[]>(geometrySize);
    std::memcpy(geometry.get(), bytes, geometrySize);
}

void ARelement::_CopyAttributeBlock(const std::uint8_t* block, std::uint32_t count)
{
    attributeCount = count;
    // Allocates the header plus count bytes; with a count of 0 the block is only the header.
    attributeBlock = std::make_unique<std::uint8_t[]>(kAttributeHeader + count);
    std::memcpy(attributeBlock.get(), block, kAttributeHeader + count);
}

const std::uint8_t* ARelement::GetRoadAttributes() const
{
    if (type != ElementData::kTypeRoad || (flags & element_flags::kAttributes) == 0 ||
        attributeBlock == nullptr)
    {
        return nullptr;
    }
    return attributeBlock.get() + kAttributeHeader;
}

const velmarlib::geomath::GeoPoint* ARelement::FirstPartPoints(std::uint32_t& count) const
{
    static_assert(sizeof(velmarlib::geomath::GeoPoint) == 8, "points are stored as two 32-bit values");
    // At least one part header is needed. The point count is the 32-bit word at offset 4, with the
    // bits outside kLatitudeMask cleared.
    if (geometry == nullptr || geometrySize < velmarlib::geomath::GeometryBuffer::kPartHeaderSize)
    {
        count = 0;
        return nullptr;
    }
    count = common::util::LoadLe32(geometry.get() + 4) & velmarlib::geomath::kLatitudeMask;
    // The points are stored as little-endian (x, y) pairs, the layout of GeoPoint on this host.
    return reinterpret_cast<const velmarlib::geomath::GeoPoint*>(
        geometry.get() + velmarlib::geomath::GeometryBuffer::kPartHeaderSize);
}
