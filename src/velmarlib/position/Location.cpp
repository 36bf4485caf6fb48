/*
 * Implements Location as a value whose forms are filled in lazily. Copy construction copies every
 * field but the elements and leaves one empty slot per road position; assignment and Clear both
 * work by swapping with a copy or a default object. Each Set method except SetAddress clears
 * first, so flags and derived data of an earlier form never survive. _EnsureRoadSegments snaps the
 * point to roads and ResolveGeoPoint places the point on the first caller-given road position,
 * each at most once per flag; GetElement reads and caches elements, and _ReadAddress fills the
 * address from the map and the first element.
 */
#include "velmarlib/position/Location.h"

#include "libs/common/debug/Log.h"
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "libs/data/address/NameReader.h"
#include "libs/data/address/WordIndex.h"
#include "libs/data/elements/ARelement.h"
#include "libs/geomath/Distance.h"
#include "libs/data/elements/ElementReader.h"

namespace velmarlib::position
{

using geomath::GeoPoint;

namespace
{

// The point at offset decimetres along the polyline: a vertex when the offset lands on one exactly,
// else interpolated in whole percent of the segment it falls in; the last point beyond the end.
GeoPoint PointAtOffset(const GeoPoint* points, std::uint32_t count, std::int32_t offset)
{
    // An offset at or before the start gives the first point.
    if (offset <= 0)
    {
        return points[0];
    }
    std::int64_t sum = 0;
    for (std::uint32_t i = 0; i + 1 < count; ++i)
    {
        const GeoPoint a = points[i];
        const GeoPoint b = points[i + 1];
        const std::int32_t length = geomath::ApproxDistance(a, b);
        // An offset that ends exactly on a vertex returns that vertex without interpolating.
        if (sum + length == offset)
        {
            return b;
        }
        if (sum + length > offset)
        {
            // Percent is truncated to a whole number: with sum 100, length 40 and offset 130 it is
            // 30*100/40 = 75, so the point lies 75% of the way from a to b.
            const auto percent = static_cast<std::int64_t>(static_cast<std::uint32_t>(offset - sum) * 100u /
                                                           static_cast<std::uint32_t>(length));
            GeoPoint p;
            p.x = static_cast<std::int32_t>(a.x + (static_cast<std::int64_t>(b.x) - a.x) * percent / 100);
            p.y = static_cast<std::uint32_t>(
                a.Latitude() + (static_cast<std::int64_t>(b.Latitude()) - a.Latitude()) * percent / 100);
            return p;
        }
        sum += length;
    }
    // An offset past the summed length gives the last point; count must be nonzero here.
    return points[count - 1];
}

} // namespace

Location::Location() = default;

// GetElement fills the copy's empty slots by reading the elements again.
Location::Location(const Location& other)
    : m_radius(other.m_radius), m_point(other.m_point), m_names(other.m_names), m_address(other.m_address),
      m_record(other.m_record), m_roadPositions(other.m_roadPositions), m_elements(other.m_elements.size()),
      m_poiMap(other.m_poiMap), m_carried1(other.m_carried1), m_carriedText1(other.m_carriedText1),
      m_carried2(other.m_carried2), m_carried3(other.m_carried3), m_carriedText2(other.m_carriedText2),
      m_flags(other.m_flags)
{
}

Location& Location::operator=(const Location& other)
{
    if (this != &other)
    {
        // Copy and swap: if the copy throws, this location is left unchanged; the old contents are
        // destroyed with the copy.
        Location copy(other);
        swap(copy);
    }
    return *this;
}

Location::~Location() = default;

void Location::swap(Location& other) noexcept
{
    using std::swap;
    swap(m_radius, other.m_radius);
    swap(m_point, other.m_point);
    swap(m_names, other.m_names);
    swap(m_address, other.m_address);
    swap(m_record, other.m_record);
    swap(m_roadPositions, other.m_roadPositions);
    swap(m_elements, other.m_elements);
    swap(m_poiMap, other.m_poiMap);
    swap(m_carried1, other.m_carried1);
    swap(m_carriedText1, other.m_carriedText1);
    swap(m_carried2, other.m_carried2);
    swap(m_carried3, other.m_carried3);
    swap(m_carriedText2, other.m_carriedText2);
    swap(m_flags, other.m_flags);
}

void Location::Clear()
{
    Location empty;
    swap(empty);
}

void Location::SetGeoPoint(GeoPoint point, std::uint32_t radius)
{
    // Clearing resets the flags, so the new point can be snapped and its address read again.
    Clear();
    m_point = point;
    m_radius = radius;
}

void Location::SetPoi(GeoPoint point, const PoiRecord& record)
{
    Clear();
    m_point = point;
    m_record = record;
    m_names.main = record.texts[0].c_str();
    m_names.detail = record.texts[9].c_str();
    m_names.third = record.texts[0].c_str();
}

void Location::SetRoadPositions(std::vector<RoadPosition> positions)
{
    Clear();
    m_roadPositions = std::move(positions);
    // Keeps one empty element slot per position, which GetElement relies on.
    m_elements.resize(m_roadPositions.size());
}

void Location::SetAddress(const AddressRecord& address)
{
    // Nothing is cleared, so the other forms stay; a non-empty address is then returned by
    // _ReadAddress without reading the map.
    m_address = address;
}

bool Location::IsValid()
{
    if (!m_point.IsUnset() || !m_roadPositions.empty())
    {
        return true;
    }
    // Both calls run regardless of the other's result.
    const bool positions = _EnsureRoadSegments();
    const bool point = ResolveGeoPoint();
    return positions || point;
}

const RoadPosition& Location::EmptyRoadPosition()
{
    // One shared default position, created once; _ReadAddress compares against it to detect a
    // missing position.
    static const RoadPosition empty;
    return empty;
}

const RoadPosition& Location::GetRoadSegment(std::size_t n)
{
    if (m_roadPositions.empty())
    {
        _EnsureRoadSegments();
    }
    // An index beyond the count yields the shared empty position instead of failing.
    return n < m_roadPositions.size() ? m_roadPositions[n] : EmptyRoadPosition();
}

const ARelement* Location::GetElement(std::size_t n)
{
    if (m_elements.empty())
    {
        _EnsureRoadSegments();
    }
    // Positions and slots grow together; a request beyond them has no element.
    if (n >= m_elements.size() || n >= m_roadPositions.size())
    {
        return nullptr;
    }
    // A reference to the slot, so the element read below stays cached in place.
    std::unique_ptr<ARelement>& slot = m_elements[n];
    if (slot == nullptr)
    {
        const RoadPosition& position = m_roadPositions[n];
        // Geometry is requested because ResolveGeoPoint reads the element's points.
        auto reader = std::make_unique<ElementReader>();
        reader->SetWantGeometry(true);
        if (!reader->FindElement(position.mapIndex, static_cast<std::int32_t>(position.segmentId)))
        {
            LOG_ERROR(common::debug::channels::Location,
                      "Could not read element with map id %u and segment id %u.") %
                position.mapIndex % position.segmentId;
            // The slot stays null, so a later call tries the read again.
            return nullptr;
        }
        slot = std::make_unique<ARelement>(reader->GetElementData());
    }
    return slot.get();
}

bool Location::_EnsureRoadSegments()
{
    // Positions given by the caller stay given: they are never replaced or marked as computed.
    if (!m_roadPositions.empty())
    {
        return true;
    }
    // The flag is set before snapping, so snapping runs at most once even when it finds no road.
    if ((m_flags & kRoadPositionsComputed) == 0)
    {
        m_flags |= kRoadPositionsComputed;
        // Once ResolveGeoPoint has run, its flag stays set until Clear and this location is never
        // snapped.
        if (!m_point.IsUnset() && (m_flags & kPointResolved) == 0)
        {
            // A nonzero radius takes every road within it; zero uses growing-radius snapping to
            // the nearest road.
            if (m_radius != 0)
            {
                _SnapWithinRadius();
            }
            else
            {
                _ConvertGeoPointToRoadSegments(nullptr);
            }
        }
    }
    return !m_roadPositions.empty();
}

bool Location::ResolveGeoPoint()
{
    if ((m_flags & kPointResolved) == 0)
    {
        // The flag is set first, so the point is derived at most once.
        m_flags |= kPointResolved;
        // Only caller-given positions are used; positions computed by snapping came from the point
        // itself.
        if (!m_roadPositions.empty() && (m_flags & kRoadPositionsComputed) == 0)
        {
            if (const ARelement* element = GetElement(0))
            {
                std::uint32_t count = 0;
                const GeoPoint* points = element->FirstPartPoints(count);
                if (points != nullptr && count != 0)
                {
                    // With offset 0, for example, the point is the element's first point.
                    m_point = PointAtOffset(points, count, m_roadPositions[0].offset);
                }
            }
        }
    }
    return !m_point.IsUnset();
}

const AddressRecord& Location::_ReadAddress()
{
    // A non-empty address, whether set by a caller or read earlier, is returned as is; the cross
    // street does not count towards non-empty.
    if (!m_address.IsEmpty())
    {
        return m_address;
    }
    // This may compute road positions by snapping the point.
    const RoadPosition position = GetRoadSegment(0);
    // Without a road position the address stays empty and kAddressRead stays clear.
    if (position == EmptyRoadPosition())
    {
        return m_address;
    }
    // The flag is set before reading, so a partly filled address still counts as read.
    m_flags |= kAddressRead;
    if (const MapArchive* map = data::map::GetMap(position.mapIndex))
    {
        // The code is set even when the element below cannot be read.
        m_address.SetCode(map->GetCountryCode());
    }
    const ARelement* element = GetElement(0);
    // Only road elements that have road attributes supply a municipality and a street.
    if (element == nullptr || element->type != ElementData::kTypeRoad ||
        element->GetRoadAttributes() == nullptr)
    {
        return m_address;
    }
    if (address::NameReader* names = address::GetNameReader();
        names != nullptr && !element->addressRefs.empty())
    {
        // The municipality comes from the element's first address reference.
        names->GetMunicipalityName(position.mapIndex, element->addressRefs[0], m_address.municipality);
    }
    // The street is the element's name, composed from the kept element's naming fields.
    common::string::Utf8String name;
    ComposeElementName(element->type, element->flags, element->addressRefs, element->names, position.mapIndex,
                       nullptr, name);
    address::SplitAtBar(name.c_str(), m_address.street);
    return m_address;
}

std::ostream& operator<<(std::ostream& os, const Location& location)
{
    // Each write copies the location, elements excluded, and whatever Print computes is discarded
    // with the copy.
    Location copy(location);
    copy.Print(os);
    return os;
}

} // namespace velmarlib::position
