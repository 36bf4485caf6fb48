/*
 * Builds a location's display names once, on demand. The names come from the point-of-interest or
 * favourite record when there is one, otherwise from the address read for the point, otherwise
 * from the formatted coordinates. GetNames fills main, detail and third the first time it is
 * asked. GetName then joins them into one string. The order of that string depends on whether a
 * record is shown, on its favourite kind and category, and on whether main equals the stored
 * address's municipality.
 */
#include "libs/common/translation/TranslationDomain.h"
#include "libs/geomath/FormatGeoPoint.h"
#include "velmarlib/position/Location.h"

namespace velmarlib::position
{

using common::string::Utf8String;

namespace
{

// Sends the text to the global translation domain and builds a new UTF-8 string from the returned
// C string.
Utf8String Translated(const Utf8String& text)
{
    return Utf8String(TranslationDomain::TranslateGlobal(text.c_str()).c_str());
}

Utf8String Joined(const Utf8String& a, const char* separator, const Utf8String& b)
{
    Utf8String out = a;
    out += separator;
    out += b;
    return out;
}

} // namespace

const LocationNames& Location::GetNames()
{
    // Names are computed only while both main and detail are empty, so a computation that leaves
    // both empty runs again on the next call.
    if (m_names.main.IsEmpty() && m_names.detail.IsEmpty() && IsValid())
    {
        _ComputeNames();
    }
    return m_names;
}

void Location::_ComputeNames()
{
    // The address is read before the branch because a record also takes its street and
    // municipality as detail.
    const AddressRecord address = _ReadAddress();
    if (m_record.HasRecord())
    {
        // Takes the record's name (text 0), or the category display name (text 2) when the name is
        // empty.
        m_names.main = m_record.texts[m_record.texts[0].empty() ? 2 : 0].c_str();
        if (!address.IsEmpty())
        {
            if (!address.street.IsEmpty())
            {
                m_names.detail = address.street;
                // A house number "0" is dropped: street "Main St" with "0" gives "Main St", with
                // "12" gives "Main St 12".
                if (!address.houseNumber.IsEmpty() && !(address.houseNumber == "0"))
                {
                    m_names.detail = Joined(address.street, " ", address.houseNumber);
                }
            }
            if (!address.municipality.IsEmpty())
            {
                // The comma goes in only when street text comes before the municipality, giving
                // "Main St 12, Springfield" or just "Springfield".
                if (!m_names.detail.IsEmpty())
                {
                    m_names.detail += ", ";
                }
                m_names.detail += address.municipality;
            }
        }
        m_names.third = m_names.main;
        return;
    }
    if (address.IsEmpty())
    {
        // With no record and no address, detail becomes the formatted point and main stays empty.
        m_names.detail = geomath::FormatGeoPoint(m_point);
        return;
    }
    _NamesFromAddress(address);
}

void Location::_NamesFromAddress(const AddressRecord& address)
{
    m_names.main = address.municipality;
    if (address.street.IsEmpty())
    {
        m_names.third = m_names.main;
        // "Municipality centre" is appended to detail only while the kAddressRead flag is clear.
        if ((m_flags & kAddressRead) == 0)
        {
            m_names.detail += Translated("Municipality centre");
        }
        return;
    }
    if (!address.houseNumber.IsEmpty())
    {
        // When the street's name equals the municipality, the number joins main ("Village 5") and
        // detail is not set.
        if (address.street == address.municipality)
        {
            m_names.main = Joined(address.municipality, " ", address.houseNumber);
        }
        else
        {
            m_names.detail = Joined(address.street, " ", address.houseNumber);
        }
    }
    else if (!address.crossStreet.IsEmpty())
    {
        // Without a house number, a cross street gives "Street / Cross".
        m_names.detail = Joined(address.street, " / ", address.crossStreet);
    }
    else
    {
        m_names.detail = address.street;
    }
    // Here third follows detail; in the street-less case above it follows main.
    m_names.third = m_names.detail;
}

std::string Location::GetName()
{
    const LocationNames& names = GetNames();
    Utf8String name;
    // A shown point of interest uses main, or the category display name when main is empty.
    if (m_record.IsShown() && m_record.favourite == 0)
    {
        name = names.main.IsEmpty() ? Utf8String(m_record.texts[2].c_str()) : names.main;
    }
    else if (m_record.IsShown())
    {
        const std::uint32_t category = m_record.Category();
        if (category == PoiRecord::kHomeCategory || category == PoiRecord::kWorkCategory)
        {
            // Home and work favourites translate main and append detail after a comma.
            name = Translated(names.main);
            if (!names.detail.IsEmpty())
            {
                name += ", ";
                name += names.detail;
            }
        }
        else
        {
            name = names.main.IsEmpty() ? names.detail : names.main;
            // Other favourites use main, or detail if main is empty; only the literal "My POI" is
            // translated.
            if (name == "My POI")
            {
                name = Translated(name);
            }
        }
    }
    else if (m_address.municipality == names.main)
    {
        name = names.detail;
        if (!names.main.IsEmpty())
        {
            if (!names.detail.IsEmpty())
            {
                name += ", ";
            }
            name += names.main;
        }
    }
    else
    {
        // Otherwise main leads, unless it is the literal "Coordinates"; in that case only detail
        // remains.
        if (!(names.main == "Coordinates"))
        {
            name = names.main;
        }
        if (!name.IsEmpty() && !names.detail.IsEmpty())
        {
            name += ", ";
        }
        name += names.detail;
    }
    // Built with the byte length so that every byte of the UTF-8 text is kept.
    return std::string(name.c_str(), name.ByteLength());
}

} // namespace velmarlib::position
