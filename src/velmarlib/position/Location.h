#pragma once

#include "libs/common/string/Utf8String.h"
#include "libs/geomath/GeoPoint.h"
#include "libs/geomath/SnapCandidate.h"
#include "velmarlib/position/AddressRecord.h"
#include "velmarlib/position/PoiRecord.h"
#include "velmarlib/position/RoadPosition.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ARelement;
class MapArchive;

namespace velmarlib::position
{

// The three display names of a location: main, detail (street, address line or coordinates) and a
// third that repeats one of them.
struct LocationNames
{
    common::string::Utf8String main;
    common::string::Utf8String detail;
    common::string::Utf8String third;
};

// A place a route can start from or lead to, given as a point (with an optional search radius), a
// point of interest or favourite, road positions or an address. The other forms are derived on
// first demand and cached: road positions by snapping the point to nearby roads, the point from the
// first road position, the map elements under the road positions, the address and the names.
// A plain value: copyable, no locking; one location is used by one thread at a time.
class Location
{
public:
    // Flag bits of GetFlags().
    static constexpr std::uint8_t kPointResolved = 0x01;
    static constexpr std::uint8_t kRoadPositionsComputed = 0x02;
    static constexpr std::uint8_t kAddressRead = 0x04;

    Location();
    // Copies everything but the elements: the copy gets as many empty element slots.
    Location(const Location& other);
    Location& operator=(const Location& other);
    ~Location();

    void swap(Location& other) noexcept;
    // Back to a default location, flags included.
    void Clear();

    // A point location; a nonzero radius (coordinate units) makes snapping take every road within it.
    void SetGeoPoint(velmarlib::geomath::GeoPoint point, std::uint32_t radius = 0);
    // A point of interest or favourite location at the point.
    void SetPoi(velmarlib::geomath::GeoPoint point, const PoiRecord& record);
    // Road positions given by the caller (not computed): the point is resolved from the first one.
    void SetRoadPositions(std::vector<RoadPosition> positions);
    void SetAddress(const AddressRecord& address);
    // The open map a point of interest comes from; prints write its key.
    void SetPoiMap(MapArchive* map) { m_poiMap = map; }

    // A non-empty point or road positions, computing them when neither is there yet.
    bool IsValid();

    // Road position n, computing positions first when there are none; the shared all-zero position
    // when n is not below the count.
    const RoadPosition& GetRoadSegment(std::size_t n);
    // The road positions there are now (nothing is computed).
    std::size_t GetRoadSegmentCount() const { return m_roadPositions.size(); }
    const std::vector<RoadPosition>& GetRoadPositions() const { return m_roadPositions; }
    // The element under road position n, read on first demand; null when n is beyond the positions
    // or the element cannot be read (the next call tries again).
    const ARelement* GetElement(std::size_t n);

    // Snaps the point to road positions once; true when road positions exist.
    bool _EnsureRoadSegments();
    // Sets the point from the first given road position once; true when the point is non-empty.
    bool ResolveGeoPoint();
    // The address, read from the map under the first road position once when it is empty.
    const AddressRecord& _ReadAddress();
    const LocationNames& GetNames();
    // The text a user sees for this location.
    std::string GetName();

    // Debug text of the location.
    void Print(std::ostream& os);
    static void PrintAddress(std::ostream& os, const AddressRecord& address);

    // Growing-radius snapping: the nearest road, or the preferred (map index, segment id) one.
    void _ConvertGeoPointToRoadSegments(const std::pair<std::uint32_t, std::uint32_t>* preferred);
    // Fixed-radius snapping: every road segment within the radius.
    void _SnapWithinRadius();
    // Appends the road position of a candidate and a copy of its element.
    void _AddRoadPosition(const SnapCandidate& candidate);

    // Returned for road positions beyond the list.
    static const RoadPosition& EmptyRoadPosition();

    velmarlib::geomath::GeoPoint GetGeoPoint() const { return m_point; }
    std::uint32_t GetRadius() const { return m_radius; }
    const PoiRecord& GetPoiRecord() const { return m_record; }
    const AddressRecord& GetAddress() const { return m_address; }
    MapArchive* GetPoiMap() const { return m_poiMap; }
    std::uint8_t GetFlags() const { return m_flags; }

private:
    void _PrintOpening(std::ostream& os);
    void _ComputeNames();
    void _NamesFromAddress(const AddressRecord& address);

    std::uint32_t m_radius = 0;
    velmarlib::geomath::GeoPoint m_point;
    LocationNames m_names;
    AddressRecord m_address;
    PoiRecord m_record;
    std::vector<RoadPosition> m_roadPositions;
    std::vector<std::unique_ptr<ARelement>> m_elements; // one slot per road position
    MapArchive* m_poiMap = nullptr;
    // Carried with the location and never interpreted here.
    std::int32_t m_carried1 = -1;
    std::string m_carriedText1;
    std::int32_t m_carried2 = -1;
    std::int32_t m_carried3 = -1;
    std::string m_carriedText2;
    std::uint8_t m_flags = 0;
};

inline void swap(Location& a, Location& b) noexcept
{
    a.swap(b);
}

// Log messages write a location with Print (on a copy, so that logging never changes the location).
std::ostream& operator<<(std::ostream& os, const Location& location);

} // namespace velmarlib::position
