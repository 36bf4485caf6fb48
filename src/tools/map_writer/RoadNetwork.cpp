/*
 * Holds junctions, roads and banned turns, and derives from them both the attribute bytes written
 * into a map and the base-graph arcs that searches run over. Each road is listed at both of its
 * end junctions in index order, and that order fixes the order of link words and of arcs. A link
 * word encodes a neighbour's id, the direction that leaves the junction, and banned passes.
 * Forward and Backward read link words back, so the arcs agree with the written attributes. Costs
 * come from EdgeCost over a 32-byte record laid out like the attribute bytes, and all sums
 * saturate through Add.
 */
#include "tools/map_writer/RoadNetwork.h"

#include "libs/geomath/Distance.h"
#include "velmarlib/routing/BaseNeighbourFinder.h"
#include "velmarlib/routing/RoadCosts.h"

#include <stdexcept>

namespace tools::map_writer
{

namespace
{

using velmarlib::routing::kForbiddenSurcharge;

constexpr std::uint32_t kTurnAround = 36000;
constexpr std::uint32_t kZoneBit = 1u << 23;

// Saturating sum: a wrapped result (sum < a), or exactly 0xFFFFFFFF, becomes 0xFFFFFFFE, so a cost
// never reaches 0xFFFFFFFF. For example, 0xFFFFFFF0 + 0x20 wraps to 0x10 and yields 0xFFFFFFFE.
std::uint32_t Add(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t sum = a + b;
    return sum < a || sum == 0xFFFFFFFFu ? 0xFFFFFFFEu : sum;
}

// Appends the word little-endian, low byte first.
void PutWord(std::vector<std::uint8_t>& out, std::uint32_t word)
{
    for (int i = 0; i < 4; ++i)
    {
        out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
}

bool MayTravel(std::uint32_t flags, bool against)
{
    return (flags & (against ? kTravelAgainst : kTravelAlong)) != 0;
}

} // namespace

std::uint32_t RoadNetwork::AddJunction(velmarlib::geomath::GeoPoint point)
{
    m_junctions.push_back(point);
    m_incident.emplace_back();
    return static_cast<std::uint32_t>(m_junctions.size() - 1);
}

std::uint32_t RoadNetwork::AddRoad(Road road)
{
    // Throws on a loop, an unknown junction, or an id outside 1..kLinkSegment; nothing is changed
    // in that case.
    if (road.from == road.to || road.from >= m_junctions.size() || road.to >= m_junctions.size() ||
        road.id == 0 || road.id > velmarlib::routing::kLinkSegment)
    {
        throw std::invalid_argument("a road joins two different junctions and has an id of 27 bits");
    }
    if (road.points.empty())
    {
        // A road given without points runs straight between its two junctions.
        road.points = {m_junctions[road.from], m_junctions[road.to]};
    }
    const auto index = static_cast<std::uint32_t>(m_roads.size());
    // The road is listed at both of its ends; the order of these lists later becomes the order of
    // link words and arcs.
    m_incident[road.from].push_back(index);
    m_incident[road.to].push_back(index);
    m_roads.push_back(std::move(road));
    return index;
}

void RoadNetwork::BanTurn(DirectedRoad from, DirectedRoad to)
{
    m_banned.insert({from, to});
}

void RoadNetwork::AddRandomRestrictions(int closedRoads, int restrictedEnds, int bannedTurns,
                                        std::mt19937& random)
{
    const auto roads = static_cast<std::uint32_t>(m_roads.size());
    for (int k = 0; k < closedRoads && roads > 0; ++k)
    {
        // Each try draws from the generator in a fixed order, so the same seed gives the same
        // restrictions. Roads of level 1 or 2 are never closed.
        Road& road = m_roads[random() % roads];
        if (road.level == 0)
            road.flags &= ~(kTravelAlong | kTravelAgainst);
    }
    for (int k = 0; k < restrictedEnds && roads > 0; ++k)
    {
        m_roads[random() % roads].restricted[random() % 2] = true;
    }
    for (int k = 0; k < bannedTurns && roads > 0; ++k)
    {
        const DirectedRoad from{static_cast<std::uint32_t>(random() % roads), random() % 2 == 0};
        // The list at the exit junction always holds from.road itself, so it is never empty and
        // the modulo is defined.
        const std::vector<std::uint32_t>& at = RoadsAt(Exit(from));
        const std::uint32_t other = at[random() % at.size()];
        if (other != from.road)
        {
            // The other road leaves the junction along its points when its from end is that
            // junction, and against them otherwise.
            BanTurn(from, DirectedRoad{other, m_roads[other].from != Exit(from)});
        }
    }
}

std::uint32_t RoadNetwork::Length(std::uint32_t road) const
{
    const auto& points = m_roads[road].points;
    std::uint32_t length = 0;
    // A road with fewer than two points has length 0. Each segment's approximate distance is
    // truncated before it is summed.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        length += static_cast<std::uint32_t>(velmarlib::geomath::ApproxDistance(points[i + 1], points[i]));
    }
    return length;
}

std::uint32_t RoadNetwork::_LinkWord(std::uint32_t road, std::uint32_t junction, std::uint32_t other) const
{
    const Road& own = m_roads[road];
    const Road& neighbour = m_roads[other];
    // A direction arrives at the junction travelling along when the junction is the road's to end,
    // and leaves along when it is the from end; all four values follow from that.
    const DirectedRoad ownArriving{road, own.to != junction};
    const DirectedRoad ownLeaving{road, own.from != junction};
    const DirectedRoad otherArriving{other, neighbour.to != junction};
    const DirectedRoad otherLeaving{other, neighbour.from != junction};
    std::uint32_t word = neighbour.id;
    if (neighbour.to == junction)
    {
        word |= velmarlib::routing::kLinkAgainst; // leaving the junction travels the neighbour against
    }
    // Pass 0 marks a banned turn from this road into the neighbour, and pass 1 a banned turn from
    // the neighbour into this road.
    if (_Banned(ownArriving, otherLeaving))
    {
        word |= velmarlib::routing::kLinkProhibitedPass0;
    }
    if (_Banned(otherArriving, ownLeaving))
    {
        word |= velmarlib::routing::kLinkProhibitedPass1;
    }
    return word;
}

std::vector<std::uint8_t> RoadNetwork::Attributes(std::uint32_t road, std::uint32_t overlayAlong,
                                                  std::uint32_t overlayAgainst) const
{
    const Road& r = m_roads[road];
    std::vector<std::uint8_t> bytes;
    // Six header words (24 bytes): A0, A1, the two overlay vertices, A4 and the length.
    for (std::uint32_t word : {r.flags, 0u, overlayAlong, overlayAgainst, 0u, Length(road)})
    {
        PutWord(bytes, word);
    }
    // The node word that travel along leaves by (the `to` junction) carries the border mark of the
    // other end, and the other node word that of this end: the finder pairs them that way.
    const auto node = [&](std::uint32_t junction, bool restricted, bool borderElsewhere)
    {
        std::vector<std::uint32_t> links;
        for (std::uint32_t other : m_incident[junction])
        {
            if (other != road)
            {
                links.push_back(_LinkWord(road, junction, other));
            }
        }
        // The link count sits from bit 4 up. For example, three roads at the junction give two
        // links: a word of 0x20 plus the flag bits, followed by 8 bytes of link words.
        std::uint32_t word = static_cast<std::uint32_t>(links.size()) << 4;
        word |= restricted ? velmarlib::routing::kNodeRestriction : 0;
        word |= borderElsewhere ? velmarlib::routing::kNodeBorder : 0;
        PutWord(bytes, word);
        for (std::uint32_t link : links)
        {
            PutWord(bytes, link);
        }
    };
    node(r.to, r.restricted[0], r.border[0]);
    node(r.from, r.restricted[1], r.border[1]);
    return bytes;
}

std::uint32_t RoadNetwork::Cost(DirectedRoad r, std::uint32_t mode) const
{
    // The cost reads A0, A5 and the restriction bits of the two node words; links do not matter.
    const Road& road = m_roads[r.road];
    std::vector<std::uint8_t> bytes;
    bytes.reserve(32);
    // Same layout as Attributes with zero overlay words and no links, so the 32 bytes are exactly
    // six header words plus two node words with a link count of 0.
    for (std::uint32_t word : {road.flags, 0u, 0u, 0u, 0u, Length(r.road),
                               road.restricted[0] ? velmarlib::routing::kNodeRestriction : 0u,
                               road.restricted[1] ? velmarlib::routing::kNodeRestriction : 0u})
    {
        PutWord(bytes, word);
    }
    return velmarlib::routing::EdgeCost(mode, velmarlib::routing::RoadWords(bytes.data(), 32), r.against);
}

bool RoadNetwork::_ZoneAllows(std::uint32_t own, std::uint32_t neighbour, bool mark) const
{
    // With the mark set and this road in the zone, only zone neighbours are allowed. With the mark
    // clear and this road outside the zone, a zone neighbour is refused. Every other combination
    // is allowed.
    const bool ownZone = (m_roads[own].flags & kZoneBit) != 0;
    const bool neighbourZone = (m_roads[neighbour].flags & kZoneBit) != 0;
    if (mark && ownZone)
    {
        return neighbourZone;
    }
    return !(!mark && !ownZone && neighbourZone);
}

void RoadNetwork::Forward(DirectedRoad r, std::uint32_t mode, std::vector<RoadArc>& out) const
{
    out.clear();
    const std::uint32_t junction = Exit(r);
    const std::uint32_t own = Cost(r, mode);
    for (std::uint32_t other : m_incident[junction])
    {
        if (other == r.road)
        {
            continue;
        }
        const std::uint32_t word = _LinkWord(r.road, junction, other);
        bool allowed = (word & velmarlib::routing::kLinkProhibitedPass0) == 0;
        allowed = allowed && _ZoneAllows(r.road, other, r.against);
        // Modes 8 and above ignore bans and zones. Below mode 8, a disallowed turn stays in the
        // graph at the surcharge rather than being dropped.
        const std::uint32_t extra = allowed || mode >= 8 ? 0 : kForbiddenSurcharge;
        // A set kLinkAgainst means that leaving the junction travels the neighbour against its
        // points.
        out.push_back({DirectedRoad{other, (word & velmarlib::routing::kLinkAgainst) != 0}, Add(own, extra)});
    }
    std::uint32_t extra = 0;
    if (mode < 8)
    {
        // The turn-round arc is always appended last. Below mode 8 it costs 36000 more, plus the
        // surcharge when A0 closes the reversed direction it turns into.
        extra = kTurnAround + (MayTravel(m_roads[r.road].flags, !r.against) ? 0 : kForbiddenSurcharge);
    }
    out.push_back({DirectedRoad{r.road, !r.against}, Add(own, extra)});
}

void RoadNetwork::Backward(DirectedRoad r, std::uint32_t mode, std::vector<RoadArc>& out) const
{
    out.clear();
    const std::uint32_t junction = Entry(r);
    for (std::uint32_t other : m_incident[junction])
    {
        if (other == r.road)
        {
            continue;
        }
        const std::uint32_t word = _LinkWord(r.road, junction, other);
        bool allowed = (word & velmarlib::routing::kLinkProhibitedPass1) == 0;
        allowed = allowed && _ZoneAllows(r.road, other, !r.against);
        const std::uint32_t extra = allowed || mode >= 8 ? 0 : kForbiddenSurcharge;
        // Arriving at the junction along a neighbour needs its to end there, the opposite of the
        // leaving direction that the link word records.
        const DirectedRoad from{other, (word & velmarlib::routing::kLinkAgainst) == 0};
        // A backward arc costs the road it comes from, not r.
        out.push_back({from, Add(Cost(from, mode), extra)});
    }
    std::uint32_t extra = 0;
    if (mode < 8)
    {
        // The direction checked here is r itself, the one the turn round enters; this matches
        // Forward, which checks the reversed direction it turns into.
        extra = kTurnAround + (MayTravel(m_roads[r.road].flags, r.against) ? 0 : kForbiddenSurcharge);
    }
    const DirectedRoad from{r.road, !r.against};
    out.push_back({from, Add(Cost(from, mode), extra)});
}

} // namespace tools::map_writer
