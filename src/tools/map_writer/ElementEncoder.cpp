/*
 * Serializes one map element into a byte record that starts with its own length, in one of two
 * layouts picked by the format version. Each layout writes a byte header (type, class, flags, then
 * fields chosen by flag bits and type), followed by a bit stream from BitWriter. In the older
 * layout that bit stream also carries the road id, text, number and address references, and in
 * both layouts it ends with the geometry written by GeometryWriter as delta-coded points with
 * variable-width prefixes. Any field that does not fit its encoding makes the result an empty
 * string. ElementBounds computes an element's box separately.
 */
#include "tools/map_writer/ElementEncoder.h"

#include "tools/map_writer/ByteOut.h"

#include "tools/map_writer/BitWriter.h"

#include <limits>

namespace tools::map_writer
{

namespace
{

using velmarlib::geomath::GeoPoint;
using velmarlib::geomath::kLatitudeMask;

void PutU8(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value));
}

// The number of one-bits of the width prefix: the smallest k with value fitting 6 + 2k bits.
int PrefixOnes(std::int64_t value)
{
    // For example, 20 fits 6 bits (-32..31) and gives k=0, and 100 needs 8 bits (-128..127) and
    // gives k=1. k=13 means 32 bits, and larger values also get 13.
    for (int k = 0; k <= 13; ++k)
    {
        const int width = 6 + 2 * k;
        const std::int64_t limit = std::int64_t{1} << (width - 1);
        if (value >= -limit && value < limit)
        {
            return k;
        }
    }
    return 13;
}

class GeometryWriter
{
public:
    // Deltas start from the format's origin and the flag state starts at 0, so a first point
    // without flags writes the "stays" command.
    GeometryWriter(BitWriter& bits, GeoPoint origin) : m_bits(bits), m_previous(origin) {}

    // A point command; keepFlags writes the point with the flag state unchanged.
    bool Point(GeoPoint p, bool keepFlags)
    {
        // The bits of y outside kLatitudeMask travel as flags. They are coded as a 3-bit command
        // and left out of the latitude delta.
        const std::uint32_t flags = p.y & ~kLatitudeMask;
        if (keepFlags || flags == m_flags)
        {
            m_bits.Write(4, 3); // 100: the flag state stays
        }
        else if (flags == 0)
        {
            m_bits.Write(0, 3);
        }
        else if (flags == 0xC0000000u)
        {
            m_bits.Write(1, 3);
        }
        else if (flags == 0x80000000u)
        {
            m_bits.Write(2, 3);
        }
        else
        {
            return false; // bit 30 alone has no command
        }
        // Box corners pass keepFlags, so they neither change the flag state nor are compared with
        // it.
        if (!keepFlags)
        {
            m_flags = flags;
        }
        // The deltas are taken in 64 bits so that subtracting two 32-bit coordinates cannot wrap.
        const std::int64_t dx = static_cast<std::int64_t>(p.x) - m_previous.x;
        const std::int64_t dy =
            static_cast<std::int64_t>(p.y & kLatitudeMask) - (m_previous.y & kLatitudeMask);
        const int kx = PrefixOnes(dx);
        const int ky = PrefixOnes(dy);
        // Layout: kx one-bits and a zero, ky one-bits and a zero, then each delta in two's
        // complement at 6+2k bits. For dx=100 and dy=-3 this gives "10", "0", 01100100, 111101: 17
        // bits.
        m_bits.Write((1u << kx) - 1, kx);
        m_bits.Write(0, 1);
        m_bits.Write((1u << ky) - 1, ky);
        m_bits.Write(0, 1);
        m_bits.Write(static_cast<std::uint32_t>(dx), 6 + 2 * kx);
        m_bits.Write(static_cast<std::uint32_t>(dy), 6 + 2 * ky);
        m_previous = p;
        return true;
    }

    // 011 opens a part with a preset box, 110 separates later parts without one, and the first
    // part needs no marker.
    bool Parts(const std::vector<PartSpec>& parts)
    {
        for (std::size_t i = 0; i < parts.size(); ++i)
        {
            const PartSpec& part = parts[i];
            if (part.box)
            {
                m_bits.Write(3, 3);
                const GeoPoint low{part.box->minX, static_cast<std::uint32_t>(part.box->minY)};
                const GeoPoint high{part.box->maxX, static_cast<std::uint32_t>(part.box->maxY)};
                Point(low, true);
                Point(high, true);
            }
            else if (i > 0)
            {
                m_bits.Write(6, 3);
            }
            for (const GeoPoint& p : part.points)
            {
                if (!Point(p, false))
                {
                    return false;
                }
            }
        }
        // The end command is written even when there are no parts.
        m_bits.Write(7, 3);
        return true;
    }

private:
    BitWriter& m_bits;
    GeoPoint m_previous;
    std::uint32_t m_flags = 0;
};

// Counts below 255 take one byte; larger ones take 255 followed by the remainder, so 300 becomes
// 255, 45.
bool PutAttributeCount(std::string& out, std::size_t count)
{
    if (count > ElementData::kMaxAttributes)
    {
        return false;
    }
    if (count < 255)
    {
        PutU8(out, static_cast<std::uint32_t>(count));
    }
    else
    {
        PutU8(out, 255);
        PutU8(out, static_cast<std::uint32_t>(count - 255));
    }
    return true;
}

// A 2-byte count, then the low 3 bytes of each record, low byte first.
bool PutExtraRecords(std::string& out, const std::vector<std::uint32_t>& records)
{
    if (records.size() > ElementData::kMaxExtraRecords)
    {
        return false;
    }
    PutLe(out, static_cast<std::uint32_t>(records.size()), 2);
    for (std::uint32_t record : records)
    {
        PutLe(out, record, 3);
    }
    return true;
}

bool IsWithoutClassByte(std::uint8_t type)
{
    return type == 7 || type == 13;
}

// Fills the two reserved bytes with the whole record's length, those bytes included, low byte
// first. For example, 300 gives 0x2C, 0x01. Anything above 65535 gives an empty string.
std::string Finish(std::string out)
{
    if (out.size() > std::numeric_limits<std::uint16_t>::max())
    {
        return {};
    }
    out[0] = static_cast<char>(out.size());
    out[1] = static_cast<char>(out.size() >> 8);
    return out;
}

std::string EncodeNewer(const ElementSpec& spec, const ElementFormat& format)
{
    std::string out(2, '\0');
    PutU8(out, spec.type);
    PutU8(out, spec.classByte & 0x0F);
    if (!IsWithoutClassByte(spec.type))
    {
        // The level nibble goes high and the class byte's high nibble goes low.
        PutU8(out, static_cast<std::uint32_t>(spec.levelNibble << 4 | spec.classByte >> 4));
    }
    PutU8(out, spec.flags);
    if ((spec.flags & element_flags::kExtraBytes) != 0)
    {
        out.append(reinterpret_cast<const char*>(spec.extraBytes.data()), 8);
    }
    if (spec.type == 12)
    {
        PutU8(out, spec.widthByte);
    }
    if ((spec.flags & element_flags::kWidthTimesFour) != 0)
    {
        PutU8(out, spec.widthTimesFour);
    }
    if ((spec.flags & element_flags::kAttributes) != 0 && spec.type == ElementData::kTypeRoad)
    {
        if (!PutAttributeCount(out, spec.attributes.size()))
            return {};
        out.append(spec.attributes.begin(), spec.attributes.end());
    }
    if ((spec.flags & element_flags::kExtraRecords) != 0 && !PutExtraRecords(out, spec.extraRecords))
    {
        return {};
    }
    if (spec.type == ElementData::kTypeRoad)
    {
        // The road id takes roadIdWidth/8 bytes, at most 4, rounded down. For example, 24 gives 3
        // bytes and 20 gives 2.
        PutLe(out, spec.roadId, static_cast<int>(std::min<std::uint32_t>(format.roadIdWidth / 8, 4)));
    }
    if ((spec.flags & element_flags::kAttributes) != 0 && spec.type == 12)
    {
        if (spec.text.size() > std::numeric_limits<std::uint16_t>::max())
            return {};
        PutLe(out, static_cast<std::uint32_t>(spec.text.size()), 2);
        out += spec.text;
    }
    // The low two flag bits choose how names are stored: 1 a single number, 2 the first word of
    // the first entry, 3 the full list, 0 none.
    switch (spec.flags & 3)
    {
    case 1:
        PutLe(out, spec.names.number, 4);
        break;
    case 2:
        if (spec.names.entries.empty() || spec.names.entries[0].words.empty())
            return {};
        PutLe(out, spec.names.entries[0].words[0], 4);
        break;
    case 3:
        if (spec.names.entries.size() > 255)
            return {};
        PutU8(out, static_cast<std::uint32_t>(spec.names.entries.size()));
        for (const ElementNameEntry& entry : spec.names.entries)
        {
            if (entry.words.size() > 255)
                return {};
            PutU8(out, static_cast<std::uint32_t>((entry.primary ? 1 : 0) | entry.kind << 1));
            PutU8(out, static_cast<std::uint32_t>(entry.words.size()));
            for (std::uint32_t word : entry.words)
                PutLe(out, word, 4);
        }
        break;
    default:
        break;
    }
    BitWriter bits;
    // In this layout the bit stream holds only the geometry and starts on a fresh byte after the
    // header.
    if (!GeometryWriter(bits, format.origin).Parts(spec.parts))
    {
        return {};
    }
    return Finish(out + bits.Finish());
}

std::string EncodeOlder(const ElementSpec& spec, const ElementFormat& format)
{
    std::string out(2, '\0');
    std::uint8_t typeNibble = spec.type;
    std::uint8_t classLow = spec.classByte & 0x0F;
    // Types 16 and 17 share nibble 14 and are told apart by the class nibble: 16 needs it 0, 17
    // needs it nonzero. Other types from 14 up cannot be stored.
    if (spec.type == 16 || spec.type == 17)
    {
        typeNibble = 14;
        if ((spec.type == 16) != (classLow == 0))
            return {}; // the class nibble tells the two apart
    }
    else if (spec.type >= 14)
    {
        return {};
    }
    PutU8(out, static_cast<std::uint32_t>(typeNibble << 4 | classLow));
    if (!IsWithoutClassByte(spec.type))
    {
        PutU8(out, static_cast<std::uint32_t>(spec.levelNibble << 4 | spec.classByte >> 4));
    }
    if (spec.type == 13)
    {
        if (spec.flags != 2)
            return {}; // type 13 stores no flags: they are always 2
    }
    else
    {
        PutU8(out, spec.flags);
    }
    if ((spec.flags & element_flags::kExtraBytes) != 0)
        out.append(reinterpret_cast<const char*>(spec.extraBytes.data()), 8);
    if ((spec.flags & element_flags::kSkipByte) != 0)
        PutU8(out, 0);
    if ((spec.flags & element_flags::kWidthByte) != 0)
        PutU8(out, spec.widthByte);
    if ((spec.flags & element_flags::kWidthTimesFour) != 0)
        PutU8(out, spec.widthTimesFour);
    std::size_t run = 0;
    // Flag bit 0 adds a counted attribute run before the road attributes.
    if ((spec.flags & 0x01) != 0)
    {
        if (spec.attributeRun.size() > 255)
            return {};
        run = spec.attributeRun.size();
        PutU8(out, static_cast<std::uint32_t>(run));
        out.append(spec.attributeRun.begin(), spec.attributeRun.end());
    }
    // A road's attribute bits come whole after a count that the first run's count completes.
    if ((spec.flags & element_flags::kAttributes) != 0 && spec.type == ElementData::kTypeRoad)
    {
        // For example, a run of 3 with 10 attributes writes the count 7 and then all 10 bytes.
        if (spec.attributes.size() < run || spec.attributes.size() > ElementData::kMaxAttributes ||
            !PutAttributeCount(out, spec.attributes.size() - run))
            return {};
        out.append(spec.attributes.begin(), spec.attributes.end());
    }
    if ((spec.flags & element_flags::kExtraRecords) != 0 && !PutExtraRecords(out, spec.extraRecords))
    {
        return {};
    }
    BitWriter bits;
    // The road id goes in as bits at roadIdWidth, for roads and for type 12 before version 8.
    if (spec.type == ElementData::kTypeRoad || (spec.type == 12 && format.version < 8))
    {
        bits.Write(spec.roadId, static_cast<int>(format.roadIdWidth));
    }
    if ((spec.flags & element_flags::kAttributes) != 0)
    {
        if (spec.type == 12)
        {
            if (spec.text.size() > std::numeric_limits<std::uint16_t>::max())
                return {};
            // The bit stream may not be byte-aligned here, so the length and each character go in
            // as 8-bit groups, the length's low byte first.
            bits.Write(static_cast<std::uint32_t>(spec.text.size()) & 0xFF, 8);
            bits.Write(static_cast<std::uint32_t>(spec.text.size()) >> 8, 8);
            for (char c : spec.text)
                bits.Write(static_cast<unsigned char>(c), 8);
        }
        else if (spec.type == 16 || spec.type == 17)
        {
            // The number's four bytes go in, low byte first.
            for (int i = 0; i < 4; ++i)
                bits.Write(spec.number >> (8 * i), 8);
        }
    }
    if ((spec.flags & element_flags::kAddressRefs) != 0)
    {
        if (IsWithoutClassByte(spec.type) && (spec.classByte & 1) != 0)
        {
            if (spec.addressRefs.size() != 1)
                return {};
            // Exactly one house reference, with bit 31 cleared, at houseReferenceWidth bits.
            bits.Write(spec.addressRefs[0] & 0x7FFFFFFFu, static_cast<int>(format.houseReferenceWidth));
        }
        else if (format.version >= 7)
        {
            // The count must fit referenceCountWidth bits; a width of 4 allows up to 15. Each
            // reference then takes 32 bits, low byte first.
            if (format.referenceCountWidth < 32 &&
                spec.addressRefs.size() >= (std::size_t{1} << format.referenceCountWidth))
                return {};
            bits.Write(static_cast<std::uint32_t>(spec.addressRefs.size()), format.referenceCountWidth);
            for (std::uint32_t reference : spec.addressRefs)
                for (int i = 0; i < 4; ++i)
                    bits.Write(reference >> (8 * i), 8);
        }
        else
        {
            // Before version 7, exactly one reference is written at referenceWidth bits.
            if (spec.addressRefs.size() != 1)
                return {};
            bits.Write(spec.addressRefs[0], static_cast<int>(format.referenceWidth));
        }
    }
    // Unlike the newer layout, the geometry continues the same bit stream without byte alignment.
    if (!GeometryWriter(bits, format.origin).Parts(spec.parts))
    {
        return {};
    }
    return Finish(out + bits.Finish());
}

} // namespace

std::string EncodeElement(const ElementSpec& spec, const ElementFormat& format)
{
    // BitWriter writes at most 32 bits at once, so wider fields are refused.
    if (format.roadIdWidth > 32 || format.referenceWidth > 32 || format.houseReferenceWidth > 32 ||
        format.referenceCountWidth > 32)
    {
        return {};
    }
    // Version 9 and above use the newer layout.
    return format.version > 8 ? EncodeNewer(spec, format) : EncodeOlder(spec, format);
}

velmarlib::geomath::BoundingBox ElementBounds(const ElementSpec& spec)
{
    velmarlib::geomath::BoundingBox box;
    for (const PartSpec& part : spec.parts)
    {
        // A preset box is the part's box, whatever its points.
        if (part.box)
        {
            // A part's preset box stands in for its points, which are not looked at.
            box.Extend(GeoPoint{part.box->maxX, static_cast<std::uint32_t>(part.box->maxY)});
            box.Extend(GeoPoint{part.box->minX, static_cast<std::uint32_t>(part.box->minY)});
            continue;
        }
        for (const GeoPoint& p : part.points)
        {
            box.Extend(p);
        }
    }
    return box;
}

} // namespace tools::map_writer
