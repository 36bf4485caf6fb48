#pragma once

#include "libs/geomath/GeoPoint.h"

#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace tools::map_writer
{

// The travel-direction bits of a road's A0: travel along its points, and against them.
constexpr std::uint32_t kTravelAlong = 1u << 14;
constexpr std::uint32_t kTravelAgainst = 1u << 13;

// A road travelled in one direction: along its points (from its `from` junction to its `to`
// junction) or against them.
struct DirectedRoad
{
    std::uint32_t road = 0; // index in the network
    bool against = false;
    bool operator==(const DirectedRoad&) const = default;
    auto operator<=>(const DirectedRoad&) const = default;
};

// One arc of the base graph: entering `to` after travelling the arc's source (forward) or, for a
// backward arc, coming from `to`; `cost` in the route mode it was made for.
struct RoadArc
{
    DirectedRoad to;
    std::uint32_t cost = 0;
};

// One road element of a map's road network.
struct Road
{
    std::uint32_t id = 0;   // segment id (also its road id): 1 to 2^27 - 1
    std::uint32_t from = 0; // junction at the first point
    std::uint32_t to = 0;   // junction at the last point
    std::vector<velmarlib::geomath::GeoPoint> points;
    std::uint32_t flags = 0; // attribute word A0: category, class factor, travel bits, speed, zone
    std::uint8_t level = 0;  // 0: base only; 1 and 2: overlay levels
    bool restricted[2] = {}; // bit 17 of the node word that travel along [0] / against [1] leaves by
    bool border[2] = {};     // the road ends on a map border at its `from` [0] / `to` [1] junction
};

// A map's roads and junctions, and the base graph they make exactly as the base neighbour finder
// makes it from the attribute words: at the junction a directed road leaves by, every other road of
// that junction is a neighbour (a banned turn costs the forbidden-direction surcharge in the modes
// below 8), and turning round onto the road itself costs 36000 more in those modes. A forward arc
// costs the source road's cost; a backward arc the cost of the road it comes from.
class RoadNetwork
{
public:
    std::uint32_t AddJunction(velmarlib::geomath::GeoPoint point);
    // Adds a road between two junctions (its points run from `from` to `to`); returns its index.
    std::uint32_t AddRoad(Road road);
    // Bans turning from one directed road into another at the junction the first leaves by.
    void BanTurn(DirectedRoad from, DirectedRoad to);
    // Closes roads of level 0 in both directions, sets the restriction bit at road ends and bans
    // turns, each picked at random (so many tries each; a try that picks a road of a higher level to
    // close, or a turn onto the same road, does nothing).
    void AddRandomRestrictions(int closedRoads, int restrictedEnds, int bannedTurns, std::mt19937& random);

    const Road& GetRoad(std::uint32_t index) const { return m_roads[index]; }
    Road& GetRoad(std::uint32_t index) { return m_roads[index]; }
    std::uint32_t RoadCount() const { return static_cast<std::uint32_t>(m_roads.size()); }
    velmarlib::geomath::GeoPoint Junction(std::uint32_t index) const { return m_junctions[index]; }
    std::uint32_t JunctionCount() const { return static_cast<std::uint32_t>(m_junctions.size()); }
    const std::vector<std::uint32_t>& RoadsAt(std::uint32_t junction) const { return m_incident[junction]; }

    // The junction a directed road leaves by, and the one it enters by.
    std::uint32_t Exit(DirectedRoad r) const { return r.against ? m_roads[r.road].from : m_roads[r.road].to; }
    std::uint32_t Entry(DirectedRoad r) const
    {
        return r.against ? m_roads[r.road].to : m_roads[r.road].from;
    }

    // The road's length in decimetres (the sum of its segments).
    std::uint32_t Length(std::uint32_t road) const;
    // The attribute bytes of a road: A0, A1 0, A2 and A3 the overlay vertices (0xFFFFFFFF: none), A4
    // 0, A5 the length, then the node word of its `to` junction with its links and the node word of
    // its `from` junction with its links.
    std::vector<std::uint8_t> Attributes(std::uint32_t road, std::uint32_t overlayAlong,
                                         std::uint32_t overlayAgainst) const;
    // The cost of travelling the directed road in a mode.
    std::uint32_t Cost(DirectedRoad r, std::uint32_t mode) const;

    // Forward arcs (the directed roads one may turn into after r) and backward arcs (those one may
    // come from into r), each with its cost in the mode.
    void Forward(DirectedRoad r, std::uint32_t mode, std::vector<RoadArc>& out) const;
    void Backward(DirectedRoad r, std::uint32_t mode, std::vector<RoadArc>& out) const;

private:
    // The link word of road `other` in `road`'s list at junction j.
    std::uint32_t _LinkWord(std::uint32_t road, std::uint32_t junction, std::uint32_t other) const;
    bool _Banned(DirectedRoad from, DirectedRoad to) const { return m_banned.count({from, to}) != 0; }
    // The zone rule of the neighbour finder: whether a turn between roads with and without the zone
    // bit stays allowed.
    bool _ZoneAllows(std::uint32_t own, std::uint32_t neighbour, bool mark) const;

    std::vector<velmarlib::geomath::GeoPoint> m_junctions;
    std::vector<std::vector<std::uint32_t>> m_incident;
    std::vector<Road> m_roads;
    std::set<std::pair<DirectedRoad, DirectedRoad>> m_banned;
};

} // namespace tools::map_writer
