/*
 * Finds elements of a map through its GIDX section, a table of 4-byte element offsets indexed by
 * id, and decodes them from its GRAF section into one reused ElementData. FindElement sets a
 * one-element range, and Advance steps that range on by the element's length word. Decoding is
 * lazy: it happens once per position, when GetElementData is called. Newer-format maps are read
 * from the stream header field by field, followed by a bit stream of geometry. Legacy maps are
 * parsed from the bytes already buffered in the stream, through a ByteCursor and then a BitReader
 * for ids, text, address references and geometry. The m_want flags decide whether names, extra
 * records and geometry are stored or skipped.
 */
#include "libs/data/elements/ElementReader.h"

#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "libs/data/map/StreamBytes.h"
#include "libs/data/elements/BitReader.h"
#include "libs/common/util/LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <string>

using data::map::MapItem;
using velmarlib::geomath::BitReader;
using velmarlib::geomath::GeoPoint;
namespace flag = element_flags;

namespace
{

constexpr std::uint32_t kWorldOceanMap = data::map::PackAreaCode("WOM");
constexpr int kMaxPrefixOnes = 13; // a width of 6 + 2 * 13 = 32 bits

// Sign-extends the low `width` bits.
std::int32_t SignExtend(std::uint32_t value, int width)
{
    if (width >= 32)
    {
        return static_cast<std::int32_t>(value);
    }
    // For example, width 6 with value 0x3F gives sign 0x20 and (0x1F - 0x20) = -1, while value
    // 0x1F stays 31. A width of 32 needs no extension, and its shift would be too wide.
    const std::uint32_t sign = 1u << (width - 1);
    return static_cast<std::int32_t>((value ^ sign) - sign);
}

// Reads whole bytes of an element that lies in memory, never past its limit.
class ByteCursor
{
public:
    // Each read fails without moving the cursor or writing its output once it would cross the
    // limit, and the failure stays recorded in m_ok.
    ByteCursor(const std::uint8_t* bytes, std::uint32_t limit) : m_bytes(bytes), m_limit(limit) {}
    bool U8(std::uint8_t& out)
    {
        if (m_at + 1 > m_limit)
            return m_ok = false;
        out = m_bytes[m_at++];
        return true;
    }
    bool U16(std::uint16_t& out)
    {
        if (m_at + 2 > m_limit)
            return m_ok = false;
        // The two bytes are read little-endian.
        out = static_cast<std::uint16_t>(m_bytes[m_at] | m_bytes[m_at + 1] << 8);
        m_at += 2;
        return true;
    }
    const std::uint8_t* Take(std::uint32_t n)
    {
        if (m_at + n > m_limit)
        {
            m_ok = false;
            return nullptr;
        }
        m_at += n;
        return m_bytes + m_at - n;
    }
    bool Ok() const { return m_ok; }
    std::uint32_t Offset() const { return m_at; }

private:
    const std::uint8_t* m_bytes;
    std::uint32_t m_limit;
    std::uint32_t m_at = 0;
    bool m_ok = true;
};

} // namespace

// The element lives on the heap because its inline geometry area alone is 128 KiB.
ElementReader::ElementReader() : m_element(std::make_unique<ElementData>()) {}

ElementReader::~ElementReader() = default;

bool ElementReader::FindElement(std::uint32_t mapIndex, std::int32_t id)
{
    return _Seek(data::map::GetMap(mapIndex), id);
}

// Id n is at byte (n - 1) * 4 of the index, so id 3 reads bytes 8 to 11; id 0 and negative ids are
// refused. An offset of 0xFFFFFFFF marks an id with no element.
bool ElementReader::_Seek(MapArchive* map, std::int32_t id)
{
    if (map != nullptr && id > 0)
    {
        // The index stays open between finds: most finds look into the map of the one before.
        std::uint32_t offset = 0;
        if ((m_index.GetArchive() == map || m_index.Open(map, data::map::SectionTag("GIDX"))) &&
            data::map::ReadLeAt(m_index, (static_cast<std::int64_t>(id) - 1) * 4, 4, offset) &&
            offset < 0xFFFFFFFFu)
        {
            TileNode node;
            node.archive = map;
            node.start = offset;
            // The range ends one byte after the start, so it covers just this element; Advance
            // moves the start on by at least 4 bytes, past the end.
            node.end = offset + 1;
            _SetPosition(node);
            return HasElement();
        }
    }
    // On any failure the position is emptied, so a later GetElementData decodes nothing.
    m_position = TileNode();
    m_decoded = false;
    return false;
}

void ElementReader::_SetPosition(const TileNode& node)
{
    // The GRAF stream is reopened only when the archive changes or the stream was opened on
    // another archive; a null archive gives an empty position.
    if (node.archive != m_position.archive || m_graf.GetArchive() != node.archive)
    {
        m_graf.Open(node.archive, data::map::SectionTag("GRAF"));
    }
    m_position = node.archive != nullptr ? node : TileNode();
    m_decoded = false;
}

void ElementReader::Advance()
{
    m_decoded = false;
    if (!HasElement())
    {
        return;
    }
    std::uint32_t word = 0;
    // The low 16 bits of the first word at the element's start are its length in bytes, counted
    // from that start.
    if (!data::map::ReadLeAt(m_graf, m_position.start, 4, word))
    {
        // The length cannot be read: nothing further of the range can be.
        m_position.start = m_position.end;
        return;
    }
    const std::uint32_t length = word & 0xFFFF;
    // A length too short for any element would never move on.
    if (length < 4)
    {
        m_position.start = m_position.end;
        return;
    }
    // The next element starts right after this element's bytes.
    m_position.start += length;
}

ElementData& ElementReader::GetElementData()
{
    ElementData& element = *m_element;
    if (m_decoded)
    {
        return element;
    }
    MapArchive* map = m_position.archive;
    // Geometry is delta-coded from the map's minimum corner, so Reset takes that corner as the
    // origin; with no map, the default box's corner is used.
    const auto& box = map != nullptr ? map->GetBounds() : velmarlib::geomath::BoundingBox{};
    element.Reset(GeoPoint{box.minX, static_cast<std::uint32_t>(box.minY)});
    // Decoding needs the GRAF stream open on this map and a successful seek to the element's
    // start; otherwise the element stays as Reset left it.
    if (map != nullptr && m_position.start < m_position.end && m_graf.GetArchive() == map &&
        m_graf.pubseekpos(m_position.start) == std::streampos(m_position.start))
    {
        _Decode();
    }
    // The map number and id are set even when decoding fails or is skipped. The element counts as
    // decoded either way, so the same position is not decoded again.
    element.mapNumber = map != nullptr ? map->GetMapNumber() : 0;
    // Elements that the header gave no id keep -1, and are then identified by their byte offset in
    // the GRAF section instead.
    if (element.id == -1)
    {
        element.id = static_cast<std::int32_t>(m_position.start);
    }
    m_decoded = true;
    return element;
}

const std::uint8_t* ElementReader::_ExposedBytes(std::uint32_t& available)
{
    // When the stream's buffer is drained, sgetc makes it refill; only at the end of the section
    // is there nothing to expose.
    if (m_graf.ReadPointer() == m_graf.ReadEnd() && m_graf.sgetc() == std::char_traits<char>::eof())
    {
        available = 0;
        return nullptr;
    }
    // Only the bytes already in the stream's buffer are exposed, so an element that crosses the
    // end of the buffer is cut off there.
    available = static_cast<std::uint32_t>(m_graf.ReadEnd() - m_graf.ReadPointer());
    return reinterpret_cast<const std::uint8_t*>(m_graf.ReadPointer());
}

void ElementReader::_Decode()
{
    MapArchive* map = m_position.archive;
    if (!map->IsNewerFormat())
    {
        _DecodeLegacy();
        return;
    }
    std::uint16_t length = 0;
    // The 16-bit length counts from the element's start and includes the length field itself.
    if (!data::map::ReadU16(m_graf, length) || !_DecodeHeader(m_wantExtras))
    {
        return;
    }
    // The geometry runs to the element's end, and never past the block that holds it.
    const auto position = static_cast<std::int64_t>(m_graf.pubseekoff(0, std::ios_base::cur));
    // For example, a start of 1000, a length of 60 and a header ending at 1024 leave 36 bytes of
    // geometry, or fewer if the buffer holds less.
    const std::int64_t elementLeft = static_cast<std::int64_t>(m_position.start) + length - position;
    std::uint32_t available = 0;
    const std::uint8_t* bytes = elementLeft > 0 ? _ExposedBytes(available) : nullptr;
    // With no bytes the bit reader has no bits, and geometry decoding adds no points.
    BitReader bits(bytes, bytes == nullptr
                              ? 0
                              : static_cast<std::uint32_t>(std::min<std::int64_t>(available, elementLeft)));
    _DecodeGeometry(bits, m_wantGeometry);
}

bool ElementReader::_DecodeHeader(bool wantExtras)
{
    ElementData& e = *m_element;
    MapArchive* map = m_position.archive;
    std::uint8_t byte = 0;
    if (!data::map::ReadU8(m_graf, e.type) || !data::map::ReadU8(m_graf, byte))
    {
        return false;
    }
    // Only the low nibble of the second byte is used; it becomes the class's low nibble.
    e.classByte = byte & 0x0F;
    if (e.type == 7 || e.type == 13)
    {
        // Types 7 and 13 take their level and class high nibble from the map instead of from a
        // byte: bits 8-11 and 0-3 of the class value. For example, 0x0305 gives level 3 and class
        // high nibble 5.
        const std::uint32_t v = map->GetClassValue(e.type);
        byte = static_cast<std::uint8_t>(((v >> 8) & 0x0F) << 4 | (v & 0x0F));
    }
    else if (!data::map::ReadU8(m_graf, byte))
    {
        return false;
    }
    e.levelNibble = byte >> 4;
    e.classByte |= static_cast<std::uint8_t>((byte & 0x0F) << 4);
    // Levels are clamped against the world ocean map's limits, except in that map itself.
    if (map->GetNumberItem(MapItem::AreaCode) != kWorldOceanMap)
    {
        _ClampLevel();
    }
    std::uint8_t flags = 0;
    if (!data::map::ReadU8(m_graf, flags))
    {
        return false;
    }
    // The newer format has a one-byte flag word, so bits 8 and up are never set here.
    e.flags = flags;
    if ((e.flags & flag::kExtraBytes) != 0 &&
        m_graf.sgetn(reinterpret_cast<char*>(e.extraBytes.data()), 8) != 8)
    {
        return false;
    }
    if (e.type == 12)
    {
        if (!data::map::ReadU8(m_graf, byte))
            return false;
        e.widthValue = byte;
    }
    // The width-times-four byte replaces the width that a type 12 element read just before it. A
    // type 7 element without that byte gets the flag and a width of 40.
    if ((e.flags & flag::kWidthTimesFour) != 0)
    {
        if (!data::map::ReadU8(m_graf, byte))
            return false;
        e.widthValue = byte * 4;
    }
    else if (e.type == 7)
    {
        e.flags |= flag::kWidthTimesFour;
        e.widthValue = 40;
    }
    if ((e.flags & flag::kAttributes) != 0 && e.type == ElementData::kTypeRoad)
    {
        std::uint8_t count = 0;
        std::uint8_t more = 0;
        // A count of 255 takes one more byte that adds to it, so at most 510 bytes follow, which
        // fits both the stack buffer and kMaxAttributes.
        if (!data::map::ReadU8(m_graf, count) || (count == 255 && !data::map::ReadU8(m_graf, more)))
        {
            return false;
        }
        const std::uint32_t total = count + (count == 255 ? more : 0);
        std::uint8_t bytes[ElementData::kMaxAttributes];
        if (m_graf.sgetn(reinterpret_cast<char*>(bytes), total) != static_cast<std::streamsize>(total) ||
            !_ReadAttributes(total, bytes))
        {
            return false;
        }
        // The map's setting overwrites one bit of the attribute bits after they are stored.
        _SetAttributeFlag(map->GetRoadAttributeFlag());
    }
    if ((e.flags & flag::kExtraRecords) != 0)
    {
        std::uint16_t count = 0;
        if (!data::map::ReadU16(m_graf, count) || count > ElementData::kMaxExtraRecords)
        {
            return false; // more records than the element has room for are refused
        }
        // When wanted, records are read as 3-byte little-endian values; otherwise they are
        // skipped. Either way the count is kept.
        if (wantExtras)
        {
            std::uint8_t record[3];
            for (std::uint32_t i = 0; i < count; ++i)
            {
                if (m_graf.sgetn(reinterpret_cast<char*>(record), 3) != 3)
                    return false;
                e.extraRecords[i] = static_cast<std::uint32_t>(record[0] | record[1] << 8 | record[2] << 16);
            }
        }
        else if (m_graf.pubseekoff(3 * count, std::ios_base::cur) == std::streampos(-1))
        {
            return false;
        }
        e.extraRecordCount = count;
    }
    e.id = -1;
    if (e.type == ElementData::kTypeRoad)
    {
        e.id = 0;
        // The road id's width comes from the map in bits and is read as whole bytes, at most 4; a
        // width of 0 leaves the id at 0.
        const std::uint32_t width = map->GetNumberItem(MapItem::RoadIdWidth) / 8;
        std::uint32_t id = 0;
        if (width > 4 || (width > 0 && !data::map::ReadLe(m_graf, static_cast<int>(width), id)))
        {
            return false;
        }
        e.id = static_cast<std::int32_t>(id);
    }
    // A type 12 text is a 16-bit length followed by that many bytes.
    if ((e.flags & flag::kAttributes) != 0 && e.type == 12)
    {
        std::uint16_t length = 0;
        if (!data::map::ReadU16(m_graf, length))
            return false;
        e.text.resize(length);
        if (m_graf.sgetn(e.text.data(), length) != length)
            return false;
    }
    // When names are not wanted, forms 2 and 3 are skipped; form 1, a number, is still read.
    if (!m_wantNames && (e.flags & 3) >= 2)
    {
        return _SkipNames(e.flags & 3);
    }
    switch (e.flags & 3)
    {
    case 1:
        return data::map::ReadU32(m_graf, e.names.number);
    // Form 2 is a single primary name of one word.
    case 2:
    {
        ElementNameEntry entry;
        entry.primary = true;
        entry.words.resize(1);
        if (!data::map::ReadU32(m_graf, entry.words[0]))
            return false;
        e.names.entries.push_back(std::move(entry));
        return true;
    }
    case 3:
    {
        // Form 3 is a count, then for each entry a byte (bit 0 primary, the rest the kind), a word
        // count and that many 32-bit word ids.
        std::uint8_t count = 0;
        if (!data::map::ReadU8(m_graf, count))
            return false;
        for (int i = 0; i < count; ++i)
        {
            ElementNameEntry entry;
            std::uint8_t words = 0;
            if (!data::map::ReadU8(m_graf, byte) || !data::map::ReadU8(m_graf, words))
                return false;
            entry.primary = (byte & 1) != 0;
            entry.kind = byte >> 1;
            entry.words.resize(words);
            for (std::uint32_t& word : entry.words)
            {
                if (!data::map::ReadU32(m_graf, word))
                    return false;
            }
            e.names.entries.push_back(std::move(entry));
        }
        return true;
    }
    default:
        return true;
    }
}

bool ElementReader::_SkipNames(int form)
{
    // Form 2 is treated as one entry of one word, the header's default. For example, form 3 with
    // two entries of 3 and 1 words reads the count byte and both headers, and skips 12 and then 4
    // bytes.
    std::uint8_t count = 1;
    if (form == 3 && !data::map::ReadU8(m_graf, count))
    {
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        std::uint8_t header[2] = {0, 1}; // a single name is one word
        if ((form == 3 && m_graf.sgetn(reinterpret_cast<char*>(header), 2) != 2) ||
            m_graf.pubseekoff(4 * header[1], std::ios_base::cur) == std::streampos(-1))
        {
            return false;
        }
    }
    return true;
}

bool ElementReader::_ReadAttributes(std::uint32_t count, const std::uint8_t* bytes)
{
    ElementData& e = *m_element;
    // A refused run copies nothing and leaves the count as it was.
    if (e.attributeCount + count > ElementData::kMaxAttributes)
    {
        return false; // more attribute bytes than the element has room for are refused
    }
    std::memcpy(e.attributes.data() + e.attributeCount, bytes, count);
    e.attributeCount += count;
    return true;
}

void ElementReader::_SetAttributeFlag(bool set)
{
    // Bit 51 of the attribute bits: bit 19 of the second 32-bit word.
    std::uint8_t& byte = m_element->attributes[6];
    byte = static_cast<std::uint8_t>(set ? (byte | 0x08) : (byte & ~0x08));
}

void ElementReader::_DecodeGeometry(BitReader& bits, bool wanted)
{
    ElementData& e = *m_element;
    velmarlib::geomath::GeometryBuffer& geometry = e.geometry;
    // A first part is started before any command, so points that come before a 110 command go into
    // it.
    geometry.BeginPart();
    e.bounds = {};
    if (!wanted)
    {
        // Re-attaching empties the buffer again, so an element decoded without geometry has none.
        geometry.Attach(e.geometryArea.data(), ElementData::kGeometryCapacity);
        return;
    }
    GeoPoint previous = e.origin;
    std::uint32_t pointFlags = 0;
    int boxPoints = 0; // points still to come of a part box announced by command 011
    GeoPoint boxMin;
    for (;;)
    {
        // A command needs 3 real bits; zero bits past the end would decode as points.
        if (bits.BitsLeft() < 3)
        {
            break;
        }
        // Commands: 111 ends the geometry, 110 starts a part, and 011 announces a part box as the
        // next two points. 000, 001 and 010 set the flag bits put on each point's latitude, while
        // 100 and 101 keep the flags of the point before.
        const std::uint32_t command = bits.Peek() >> 29;
        bits.Skip(3);
        if (command == 7)
        {
            break;
        }
        if (command == 6)
        {
            if (!geometry.BeginPart())
                break;
            continue;
        }
        if (command == 3)
        {
            boxPoints = 2;
            continue;
        }
        if (command == 0)
            pointFlags = 0;
        else if (command == 1)
            pointFlags = 0xC0000000u;
        else if (command == 2)
            pointFlags = 0x80000000u;

        // Each delta has its own width, coded as a run of ones ended by a zero: the width is 6
        // plus twice the number of ones. For example, 110 gives 10 bits and 0 gives 6.
        int widths[2] = {};
        for (int& width : widths)
        {
            const std::uint32_t peek = bits.Peek();
            int ones = 0;
            // The count stops at 14 ones, all within the 32 peeked bits.
            while (ones <= kMaxPrefixOnes && (peek << ones & 0x80000000u) != 0)
            {
                ++ones;
            }
            if (ones > kMaxPrefixOnes)
            {
                width = 0;
                break;
            }
            bits.Skip(ones + 1);
            width = 6 + 2 * ones;
        }
        if (widths[0] == 0 || widths[1] == 0 ||
            bits.BitsLeft() < static_cast<std::uint64_t>(widths[0] + widths[1]))
        {
            break; // a corrupt prefix or a point cut off by the end of the element
        }
        // Deltas are signed. For x, the delta is added with unsigned wrap. The latitude is added
        // without its flag bits and masked back into range before the new flags go on.
        const std::int32_t dx = SignExtend(bits.Read(widths[0]), widths[0]);
        const std::int32_t dy = SignExtend(bits.Read(widths[1]), widths[1]);
        GeoPoint point;
        point.x = static_cast<std::int32_t>(static_cast<std::uint32_t>(previous.x) +
                                            static_cast<std::uint32_t>(dx));
        const std::uint32_t latitude =
            (previous.y & velmarlib::geomath::kLatitudeMask) + static_cast<std::uint32_t>(dy);
        point.y = (latitude & velmarlib::geomath::kLatitudeMask) | pointFlags;
        previous = point;
        // e.current tracks the last point read, box points included.
        e.current = point;
        if (boxPoints == 2)
        {
            // The first box point is held; together with the second it opens a new part through
            // BeginPartAt, and neither becomes a point of the part.
            boxMin = point;
            boxPoints = 1;
            continue;
        }
        if (boxPoints == 1)
        {
            boxPoints = 0;
            if (!geometry.BeginPartAt(point, boxMin))
                break;
            continue;
        }
        // A refused point ends decoding; the points already added are kept.
        if (!geometry.AddPoint(point))
        {
            break;
        }
    }
    // The union of the part boxes; a part that never got a box (no points, no 011 box) is left out,
    // as its zero box would stretch the bounds to the origin of the coordinates.
    std::uint32_t offset = 0;
    // Data() is null when there is no geometry, in which case the loop does not run.
    for (const std::uint8_t* data = geometry.Data(); data != nullptr;)
    {
        const std::uint8_t* part = data + offset;
        // Each part header holds its box as four 32-bit little-endian values at bytes 8 to 23.
        const velmarlib::geomath::BoundingBox box{
            static_cast<std::int32_t>(common::util::LoadLe32(part + 8)),
            static_cast<std::int32_t>(common::util::LoadLe32(part + 12)),
            static_cast<std::int32_t>(common::util::LoadLe32(part + 16)),
            static_cast<std::int32_t>(common::util::LoadLe32(part + 20))};
        if (!(box == velmarlib::geomath::BoundingBox{}))
        {
            e.bounds.Extend(GeoPoint{box.maxX, static_cast<std::uint32_t>(box.maxY)});
            e.bounds.Extend(GeoPoint{box.minX, static_cast<std::uint32_t>(box.minY)});
        }
        if (!velmarlib::geomath::GeometryBuffer::NextPart(data, offset))
        {
            break;
        }
    }
}

void ElementReader::_DecodeLegacy()
{
    ElementData& e = *m_element;
    MapArchive* map = m_position.archive;
    std::uint32_t available = 0;
    // Legacy elements are parsed in place from the stream's buffered bytes.
    const std::uint8_t* bytes = _ExposedBytes(available);
    if (bytes == nullptr || available < 2)
    {
        return;
    }
    // The first two bytes are the length, counted from the element's start.
    const std::uint32_t length = static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8);
    // The element's bytes end at its length, and never past the block that holds it.
    ByteCursor cursor(bytes, std::min(length, available));
    std::uint16_t skipLength = 0;
    std::uint8_t byte = 0;
    // The cursor starts at 0, so this read steps over the length field already taken above.
    cursor.U16(skipLength);
    if (!cursor.U8(byte))
        return;
    // The type is the high nibble of the first byte after the length, and the class low nibble is
    // its low nibble. Type 14 splits by that nibble into 16 (nibble 0) or 17 (any other value).
    e.type = byte >> 4;
    e.classByte = byte & 0x0F;
    if (e.type == 14)
    {
        e.type = (byte & 0x0F) == 0 ? 16 : 17;
    }
    if (e.type == 7 || e.type == 13)
    {
        const std::uint32_t v = map->GetClassValue(e.type);
        byte = static_cast<std::uint8_t>(((v >> 8) & 0x0F) << 4 | (v & 0x0F));
    }
    else if (!cursor.U8(byte))
    {
        return;
    }
    e.levelNibble = byte >> 4;
    e.classByte |= static_cast<std::uint8_t>((byte & 0x0F) << 4);
    if (map->GetNumberItem(MapItem::AreaCode) != kWorldOceanMap)
    {
        _ClampLevel();
    }
    // Type 13 has no flag byte and always has address references.
    if (e.type == 13)
    {
        e.flags = 2;
    }
    else if (cursor.U8(byte))
    {
        e.flags = byte;
    }
    else
    {
        return;
    }
    if ((e.flags & flag::kExtraBytes) != 0)
    {
        const std::uint8_t* extra = cursor.Take(8);
        if (extra == nullptr)
            return;
        std::memcpy(e.extraBytes.data(), extra, 8);
    }
    if ((e.flags & flag::kSkipByte) != 0 && cursor.Take(1) == nullptr)
        return;
    if ((e.flags & flag::kWidthByte) != 0)
    {
        if (!cursor.U8(byte))
            return;
        e.widthValue = byte;
    }
    if ((e.flags & flag::kWidthTimesFour) != 0)
    {
        if (!cursor.U8(byte))
            return;
        e.widthValue = byte * 4;
    }
    else if (e.type == 7)
    {
        e.flags |= flag::kWidthTimesFour;
        e.widthValue = 40;
    }
    // Flag bit 0 marks a counted run of attribute bytes.
    std::uint8_t firstRun = 0;
    if ((e.flags & 0x01) != 0)
    {
        const std::uint8_t* run = cursor.U8(firstRun) ? cursor.Take(firstRun) : nullptr;
        if (run == nullptr || !_ReadAttributes(firstRun, run))
            return;
    }
    if ((e.flags & flag::kAttributes) != 0 && e.type == ElementData::kTypeRoad)
    {
        std::uint8_t count = 0;
        std::uint8_t more = 0;
        if (!cursor.U8(count) || (count == 255 && !cursor.U8(more)))
            return;
        // The road's attribute bits follow, as many as both counts together, and replace the first
        // run from the start of the attribute bits.
        const std::uint32_t total = firstRun + count + (count == 255 ? more : 0u);
        const std::uint8_t* run = cursor.Take(total);
        // Resetting the count makes the combined run overwrite the first run. A total over 510,
        // such as 255 + 255 + 255 = 765, is refused by _ReadAttributes.
        e.attributeCount = 0;
        if (run == nullptr || !_ReadAttributes(total, run))
            return;
        // Legacy maps give the road attribute flag as a number item, where nonzero means set.
        _SetAttributeFlag(map->GetNumberItem(MapItem::RoadAttributeFlag) != 0);
    }
    if ((e.flags & flag::kExtraRecords) != 0)
    {
        std::uint16_t count = 0;
        if (!cursor.U16(count) || count > ElementData::kMaxExtraRecords)
            return;
        // Records are always stepped over, and stored with their count only when wanted; otherwise
        // the count stays 0, unlike in the newer format.
        const std::uint8_t* records = cursor.Take(3u * count);
        if (records == nullptr)
            return;
        if (m_wantExtras)
        {
            for (std::uint32_t i = 0; i < count; ++i)
                e.extraRecords[i] = static_cast<std::uint32_t>(records[3 * i] | records[3 * i + 1] << 8 |
                                                               records[3 * i + 2] << 16);
        }
        e.extraRecordCount = m_wantExtras ? count : 0;
    }

    const std::uint32_t version = map->GetNumberItem(MapItem::FormatVersion);
    // The rest of the element, after the byte fields, is read as a bit stream.
    BitReader bits(bytes + cursor.Offset(), std::min(length, available) - cursor.Offset());
    // Each field's width in bits comes from the map; the reference count width is a short item. A
    // width over 32, or wider than the bits left, fails, and a width of 0 reads 0.
    const auto readWidth = [&](MapItem item, std::uint32_t& out)
    {
        const std::uint32_t width =
            item == MapItem::ReferenceCountWidth ? map->GetShortItem(item) : map->GetNumberItem(item);
        if (width > 32 || bits.BitsLeft() < width)
            return false;
        out = bits.Read(static_cast<int>(width));
        return true;
    };
    e.id = -1;
    // Roads carry an id, and so do type 12 elements in format versions before 8.
    if (e.type == ElementData::kTypeRoad || (e.type == 12 && version < 8))
    {
        std::uint32_t id = 0;
        if (!readWidth(MapItem::RoadIdWidth, id))
            return;
        e.id = static_cast<std::int32_t>(id);
    }
    if ((e.flags & flag::kAttributes) != 0)
    {
        if (e.type == 12)
        {
            // The text length is two 8-bit reads, low byte first; for example, 0x05 then 0x01 give
            // 261.
            const std::uint32_t textLength = bits.Read(8) + bits.Read(8) * 256;
            if (bits.BitsLeft() < 8ull * textLength)
                return;
            e.text.resize(textLength);
            for (char& c : e.text)
                c = static_cast<char>(bits.Read(8));
        }
        else if (e.type == 16 || e.type == 17)
        {
            // Types 16 and 17 carry a 32-bit little-endian number, stored as decimal text.
            std::uint32_t number = 0;
            for (int i = 0; i < 4; ++i)
                number |= bits.Read(8) << (8 * i);
            e.text = std::to_string(number);
        }
    }
    if ((e.flags & flag::kAddressRefs) != 0)
    {
        std::uint32_t value = 0;
        // Types 7 and 13 with class bit 0 set hold one house reference, stored with its top bit
        // set.
        if ((e.type == 7 || e.type == 13) && (e.classByte & 1) != 0)
        {
            if (!readWidth(MapItem::HouseReferenceWidth, value))
                return;
            e.addressRefs.push_back(value | 0x80000000u);
        }
        else if (version >= 7)
        {
            // From version 7 there is a counted list of 32-bit little-endian references, checked
            // against the bits left before any is read. Before version 7 there is a single
            // reference of the map's reference width.
            std::uint32_t count = 0;
            if (!readWidth(MapItem::ReferenceCountWidth, count) || bits.BitsLeft() < 32ull * count)
                return;
            for (std::uint32_t i = 0; i < count; ++i)
            {
                std::uint32_t reference = 0;
                for (int b = 0; b < 4; ++b)
                    reference |= bits.Read(8) << (8 * b);
                e.addressRefs.push_back(reference);
            }
        }
        else
        {
            if (!readWidth(MapItem::ReferenceWidth, value))
                return;
            e.addressRefs.push_back(value);
        }
    }
    // Legacy names are not decoded, so the element keeps an empty names record.
    if (!m_wantGeometry)
    {
        e.geometry.Attach(e.geometryArea.data(), ElementData::kGeometryCapacity);
        return;
    }
    _DecodeGeometry(bits, true);
}

void ElementReader::_ClampLevel()
{
    ElementData& e = *m_element;
    // Only types 1 and 9 are clamped.
    if (e.type != 1 && e.type != 9)
    {
        return;
    }
    const data::map::MapList* list = data::map::GetMapList();
    if (list == nullptr)
    {
        return;
    }
    const std::size_t world = MapArchive::FindMapWithCountry(*list, kWorldOceanMap);
    if (world >= list->Size())
    {
        return;
    }
    // The limit is compared as a signed byte, and a level at or above it drops to one below it;
    // for example, a limit of 5 turns level 7 into 4.
    const auto limit = static_cast<std::int8_t>(list->Get(world)->GetClassLimit(e.type));
    if (limit <= static_cast<std::int8_t>(e.levelNibble))
    {
        e.levelNibble = static_cast<std::uint8_t>((limit - 1) & 0x0F);
    }
}
