/*
 * Resets a reusable decoded element and derives its display name from its naming fields, caching
 * the result in the element.
 */
#include "libs/data/elements/ElementData.h"

#include "libs/data/address/NameReader.h"
#include "libs/data/address/WordIndex.h"

// The geometry buffer writes straight into the inline area; Reset re-attaches it, which empties
// it.
ElementData::ElementData() : geometry(geometryArea.data(), kGeometryCapacity) {}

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
    // Only extraRecordCount is reset, not the extraRecords array, so readers must go by the count.
    extraBytes.fill(0);
    widthValue = 0;
    attributes.fill(0);
    attributeCount = 0;
    mapNumber = 0;
    extraRecordCount = 0;
    origin = start;
    current = start;
}

void ComposeElementName(std::uint8_t type, std::uint16_t flags, const std::vector<std::uint32_t>& addressRefs,
                        const ElementNames& names, std::uint32_t mapIndex, const char* fallback,
                        common::string::Utf8String& name)
{
    name.Clear();
    // The fallback is used only when the names record is wholly empty, with no entries and a
    // number of 0.
    if (fallback != nullptr && (flags & 1) != 0 && names.entries.empty() && names.number == 0)
    {
        name = fallback;
        return;
    }
    velmarlib::address::NameReader* reader = velmarlib::address::GetNameReader();
    // Only the first address reference is looked up.
    if (!addressRefs.empty() && reader != nullptr)
    {
        if (type == 11)
        {
            reader->GetMunicipalityName(mapIndex, addressRefs[0], name);
        }
        else
        {
            name = type == 13 ? reader->GetHouseNumber(addressRefs[0], mapIndex)
                              : reader->GetStreetName(addressRefs[0], mapIndex);
        }
    }
    if (!name.IsEmpty())
    {
        return;
    }
    // A nonzero number takes precedence over the words; for example, number 42 gives the text
    // "42".
    if (names.number != 0)
    {
        name.Format("%d", static_cast<int>(names.number));
        return;
    }
    // Entries that are not primary are never used; with no primary entry the name stays empty.
    for (const ElementNameEntry& entry : names.entries)
    {
        if (entry.primary)
        {
            velmarlib::address::JoinWords(mapIndex, entry.words, name);
            break;
        }
    }
}

const common::string::Utf8String& ElementData::GetName(std::uint32_t mapIndex, const char* fallback)
{
    // The name is computed once per Reset: later calls return the cached text even when they pass
    // another map index or fallback.
    if (!nameComputed)
    {
        nameComputed = true;
        ComposeElementName(type, flags, addressRefs, names, mapIndex, fallback, cachedName);
    }
    return cachedName;
}
