/*
 * Holds the decoded data of one map element, reused element after element through Reset, and works
 * out its name on demand. The geometry is a view over the object's own geometryArea buffer.
 * GetName computes the name once into cachedName and keeps it until the next Reset.
 */
#include "velmarlib/geomath/ElementData.h"

#include "velmarlib/address/NameReader.h"
#include "velmarlib/address/WordIndex.h"

ElementData::ElementData() : geometry(geometryArea.data(), kGeometryCapacity) {}

// Reset must clear nameComputed, else GetName would hand the previous element's name to this one.
// Geometry is pointed back at the own buffer, and origin and current both begin at start.
void ElementData::Reset(velmarlib::geomath::GeoPoint start)
{
    flags = 0;
    addressRefs.clear();
    text.clear();
    type = 0;
    classByte = 0;
    levelNibble = 0;
    cachedName.Clear();
    nameComputed = false;
    names = ElementNames();
    geometry.Attach(geometryArea.data(), kGeometryCapacity);
    bounds = {};
    id = -1;
    extraBytes.fill(0);
    widthValue = 0;
    attributes.fill(0);
    attributeCount = 0;
    mapNumber = 0;
    extraRecordCount = 0;
    origin = start;
    current = start;
}

// Tries the sources in this order. First the fallback, when flag bit 0 is set and there are no
// name entries and no number. Then the address reader on the first address reference: municipality
// for type 11, house number for 13, street otherwise. Then the number as a decimal, then the first
// primary entry's words. Later calls ignore their mapIndex and fallback until Reset.
const common::string::Utf8String& ElementData::GetName(std::uint32_t mapIndex, const char* fallback)
{
    if (nameComputed)
    {
        return cachedName;
    }
    nameComputed = true;
    cachedName.Clear();
    if (fallback != nullptr && (flags & 1) != 0 && names.entries.empty() && names.number == 0)
    {
        cachedName = fallback;
        return cachedName;
    }
    velmarlib::address::NameReader* reader = velmarlib::address::GetNameReader();
    if (!addressRefs.empty() && reader != nullptr)
    {
        if (type == 11)
        {
            reader->GetMunicipalityName(mapIndex, addressRefs[0], cachedName);
        }
        else
        {
            cachedName = type == 13 ? reader->GetHouseNumber(addressRefs[0], mapIndex)
                                    : reader->GetStreetName(addressRefs[0], mapIndex);
        }
    }
    if (!cachedName.IsEmpty())
    {
        return cachedName;
    }
    if (names.number != 0)
    {
        cachedName.Format("%d", static_cast<int>(names.number));
        return cachedName;
    }
    for (const ElementNameEntry& entry : names.entries)
    {
        if (entry.primary)
        {
            velmarlib::address::JoinWords(mapIndex, entry.words, cachedName);
            break;
        }
    }
    return cachedName;
}
