/*
 * Writes a location to a stream as debug text. _PrintOpening describes what the location was made
 * from: a shown POI or favourite, its own point and radius, or road positions it was given. Print
 * closes that part, then appends the point and the road positions that were derived. If either is
 * missing, Print first resolves the point or computes the road segments, so printing can change
 * the location.
 */
#include "libs/common/debug/WriteQuoted.h"
#include "libs/data/map/MapArchive.h"
#include "velmarlib/position/Location.h"

#include <ostream>

namespace velmarlib::position
{

namespace
{

void Quoted(std::ostream& os, const common::string::Utf8String& text)
{
    // Hands over a view with the byte length rather than relying on a terminator.
    common::debug::WriteQuoted(os, std::string_view(text.c_str(), text.ByteLength()));
}

} // namespace

void Location::PrintAddress(std::ostream& os, const AddressRecord& address)
{
    os << "Address(" << address.Code() << ',';
    Quoted(os, address.municipality);
    os << ", ";
    Quoted(os, address.street);
    os << ", ";
    Quoted(os, address.houseNumber);
    os << ", ";
    Quoted(os, address.crossStreet);
    os << ')';
}

void Location::_PrintOpening(std::ostream& os)
{
    // The point counts as the location's own when it is set and was not filled in by resolving.
    const bool ownPoint = !m_point.IsUnset() && (m_flags & kPointResolved) == 0;
    if (m_record.IsShown())
    {
        const bool poi = m_record.favourite == 0;
        // Only POIs add their map key, or "(null)" when they have no map.
        os << (poi ? "POI(" : "Favorite(") << m_point;
        if (poi)
        {
            os << ", ";
            if (m_poiMap != nullptr)
            {
                m_poiMap->GetMapKey(os);
            }
            else
            {
                os << "(null)";
            }
        }
        os << ", id=" << m_record.id << ", n=";
        if (poi)
        {
            // POI texts are quoted; favourite texts are written raw.
            common::debug::WriteQuoted(os, std::string_view(m_record.texts[0]));
            os << ", cat=";
            common::debug::WriteQuoted(os, std::string_view(m_record.texts[1]));
        }
        else
        {
            os << m_record.texts[0] << ", cat=" << m_record.texts[1];
        }
        // Detail appears only if the names were already computed; printing never computes them.
        if (!m_names.detail.IsEmpty())
        {
            os << ", a=";
            Quoted(os, m_names.detail);
        }
        return;
    }
    if (ownPoint)
    {
        os << "Point(" << m_point;
        if (m_radius != 0)
        {
            os << ", r=" << m_radius;
        }
    }
    else if (!m_roadPositions.empty() && (m_flags & kRoadPositionsComputed) == 0)
    {
        os << "RoadPos(";
        PrintRoadPositions(os, m_roadPositions);
    }
    else
    {
        // Nothing from this method; Print still writes the closing parenthesis.
        return;
    }
    if (!m_address.IsEmpty())
    {
        os << ", a=";
        PrintAddress(os, m_address);
    }
}

void Location::Print(std::ostream& os)
{
    _PrintOpening(os);
    os << ')';
    // Unset or resolved points are written after the parenthesis; an unset one is resolved first.
    if (m_point.IsUnset() || (m_flags & kPointResolved) != 0)
    {
        if (m_point.IsUnset())
        {
            ResolveGeoPoint();
        }
        os << m_point;
    }
    // Likewise, computed road positions are written, and empty ones are filled by
    // _EnsureRoadSegments first.
    if (m_roadPositions.empty() || (m_flags & kRoadPositionsComputed) != 0)
    {
        if (m_roadPositions.empty())
        {
            _EnsureRoadSegments();
        }
        PrintRoadPositions(os, m_roadPositions);
    }
}

} // namespace velmarlib::position
