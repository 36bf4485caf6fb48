/*
 * Finds a route between m_start and m_destination over an overlay graph in the three steps of
 * kSteps. First a bidirectional A* search is seeded with source and target vertices whose costs
 * reflect where each position lies on its road element; then the search is stepped; then the found
 * path's edges, shortcuts included, are unpacked into route segments. _CheckEndpoints resets the
 * search and the per-calculation maps and runs _CheckSource before _CheckTarget, because target
 * seeding reads the start offsets that source seeding records. Via lists stay undecoded during the
 * search and are decoded again for unpacking. Each outcome goes out as a RouteEvent through
 * m_signal.
 */
#include "velmarlib/journey/RouteCalculator.h"

#include "libs/common/debug/Log.h"
#include "libs/common/eventloop/SignalBase.h"
#include "libs/data/elements/ARelement.h"
#include "velmarlib/routing/RoadCosts.h"
#include "velmarlib/routing/VertexOfElement.h"

#include <algorithm>

namespace velmarlib::routing
{

namespace
{

using velmarlib::journey::Route;
using velmarlib::journey::RouteEvent;
using velmarlib::journey::RouteSegment;

// Lengths from this on are halved before scaling, so that the product stays within 32 bits.
constexpr std::uint32_t kScaleLimit = 0x4000;
// Deeper nesting of single via vertices than this cannot come from a sound graph.
constexpr int kMaxViaDepth = 64;

// The routing attributes of a road element that can be travelled; null for anything else.
const std::uint8_t* RoadAttributes(const ARelement* element)
{
    // Only road-type elements with a complete set of road words qualify. Null, other types and
    // partial attributes give null.
    if (element == nullptr || element->type != ElementData::kTypeRoad)
    {
        return nullptr;
    }
    const std::uint8_t* attributes = element->GetRoadAttributes();
    if (attributes == nullptr || !RoadWords(attributes, element->GetAttributeCount()).IsComplete())
    {
        return nullptr;
    }
    return attributes;
}

// The value's low 31 bits are the segment id; the kAgainst bit gives direction 1, otherwise 0.
RouteSegment SegmentOfValue(std::uint32_t map, std::uint32_t value)
{
    return RouteSegment(map, value & 0x7FFFFFFFu, (value & kAgainst) != 0 ? 1 : 0);
}

} // namespace

// Endpoints, search and unpacking, in the order the calculation needs them. Each entry pairs a
// step function with two numbers and a name.
const std::array<RouteCalculator::Step, 3> RouteCalculator::kSteps = {{
    {&RouteCalculator::_CheckEndpoints, 5, 100, "initialization"},
    {&RouteCalculator::_SearchStep, 95, 100, "searching"},
    {&RouteCalculator::_Unpack, 10, 100, "unpacking"},
}};

RouteCalculator::RouteCalculator() = default;
RouteCalculator::~RouteCalculator() = default;

// Cost of the whole element in direction d, with a non-zero d passed to EdgeCost as true. A null
// element costs 0, and missing attributes are passed on as zero road words.
std::uint32_t RouteCalculator::_ElementCost(const ARelement* element, int d) const
{
    if (element == nullptr)
    {
        return 0;
    }
    const std::uint8_t* attributes = element->GetRoadAttributes();
    return EdgeCost(m_graph.GetMode(), RoadWords(attributes, attributes ? element->GetAttributeCount() : 0),
                    d != 0);
}

// Cost of the part of the element behind offset o in direction d. The plain part (the
// kPlainCostMask bits) is scaled by the fraction behind, while the other bits stay whole. With
// plain cost 1000, length 200 and offset 50: d 0 gives ahead 150 and 1000 - 1000*150/200 = 250; d
// 1 gives ahead 50 and 750. Offsets are clamped to 0..length.
std::uint32_t RouteCalculator::_PartialCost(const ARelement* element, int d, std::int32_t o) const
{
    const std::uint32_t c = _ElementCost(element, d);
    if (element == nullptr)
    {
        return c;
    }
    const std::uint8_t* attributes = element->GetRoadAttributes();
    std::uint32_t length = RoadWords(attributes, attributes ? element->GetAttributeCount() : 0).Length();
    if (length == 0)
    {
        // Nothing of a zero-length element lies on either side of a position: its cost carries no
        // scaled part, only surcharges, and those stay whole as they do for any other length.
        return c;
    }
    const std::uint32_t offset = std::min(static_cast<std::uint32_t>(std::max(o, 0)), length);
    std::uint32_t ahead = d == 0 ? length - offset : offset;
    // Both values are halved together, so their ratio stays about the same. A length of 40000
    // becomes 20000, then 10000, which is below 0x4000, and ahead shrinks by a factor of four with
    // it.
    while (length >= kScaleLimit)
    {
        length >>= 1;
        ahead >>= 1;
    }
    return c - (c & kPlainCostMask) * ahead / length;
}

// Extra cost for a target at offset t when a start at offset s may share its element. An s of -1
// means there is no start on the element, so the target costs the part behind it. When the target
// lies behind the start in direction d (d non-zero with s < t, or d zero with t < s), the cost is
// the partial cost plus the whole element plus kTurnRoundCost. Otherwise nothing is added; d 0, s
// 30, t 80 is such a case.
std::uint32_t RouteCalculator::_SameElementCost(std::int32_t s, std::int32_t t, const ARelement* element,
                                                int d) const
{
    if (s == -1)
    {
        return _PartialCost(element, d, t);
    }
    if ((d != 0 && s < t) || (d == 0 && t < s))
    {
        return AddCosts(AddCosts(_PartialCost(element, d, t), _ElementCost(element, d)), kTurnRoundCost);
    }
    return 0;
}

// Seeds the search's sources from every travellable start element, in its position's direction and
// also in the other one when the position allows both. Returns false when nothing could be seeded.
bool RouteCalculator::_CheckSource()
{
    m_start.GetRoadSegment(0); // computes the road positions when there are none
    const std::size_t count = m_start.GetRoadSegmentCount();
    const bool baseOnly = m_graph.GetMode() >= 8;

    // The largest plain cost among the travellable start elements is found first, so that the
    // second loop can offset every seed by it.
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const ARelement* element = m_start.GetElement(i);
        if (RoadAttributes(element) != nullptr)
        {
            const auto& position = m_start.GetRoadSegment(i);
            largest = std::max(largest, _ElementCost(element, position.reverse != 0) & kPlainCostMask);
        }
    }

    bool seeded = false;
    for (std::size_t i = 0; i < count; ++i)
    {
        const ARelement* element = m_start.GetElement(i);
        if (element == nullptr)
        {
            continue;
        }
        const velmarlib::position::RoadPosition position = m_start.GetRoadSegment(i);
        // Every start element's offset is kept, travellable or not, so _CheckTarget can find a
        // destination on the same element. For a repeated map and segment pair, the first offset
        // stays.
        m_startOffsets.emplace(std::make_pair(position.mapIndex, position.segmentId), position.offset);
        if (RoadAttributes(element) == nullptr)
        {
            continue;
        }
        const auto seed = [&](int d)
        {
            const std::uint32_t vertex = VertexOfElement(*element, d != 0, baseOnly);
            // The part already behind the position is taken off; the largest element cost keeps the
            // difference from going below zero.
            const std::uint32_t behind = _PartialCost(element, d, position.offset) & kPlainCostMask;
            // With largest 1000 and behind 250, the seed costs the penalty plus 750. A behind
            // above largest adds nothing.
            const std::uint32_t cost = AddCosts(position.penalty, largest > behind ? largest - behind : 0);
            m_search.AddSource(VertexKey{position.mapIndex, vertex}, cost);
            seeded = true;
        };
        // First in the position's own direction, then the opposite one when bothDirections is set.
        seed(position.reverse != 0 ? 1 : 0);
        if (position.bothDirections != 0)
        {
            seed(position.reverse != 0 ? 0 : 1);
        }
    }
    LOG_INFO(common::debug::channels::RouteSearch, "%p: Route start %s%s.") % static_cast<const void*>(this) %
        m_start % (seeded ? "" : " REJECTED");
    return seeded;
}

// Seeds the search's targets much as _CheckSource seeds its sources, but with costs from
// _SameElementCost. It also records in m_sameElement the elements that hold both endpoints at
// different offsets.
bool RouteCalculator::_CheckTarget()
{
    m_destination.GetRoadSegment(0);
    const std::size_t count = m_destination.GetRoadSegmentCount();
    const bool baseOnly = m_graph.GetMode() >= 8;

    bool seeded = false;
    for (std::size_t i = 0; i < count; ++i)
    {
        const ARelement* element = m_destination.GetElement(i);
        if (element == nullptr)
        {
            continue;
        }
        const velmarlib::position::RoadPosition position = m_destination.GetRoadSegment(i);
        const std::int32_t t = position.offset;
        const int d = position.reverse != 0 ? 1 : 0;
        const auto start = m_startOffsets.find(std::make_pair(position.mapIndex, position.segmentId));
        // -1 tells _SameElementCost that the start is not on this element.
        const std::int32_t s = start == m_startOffsets.end() ? -1 : start->second;
        if (start != m_startOffsets.end() && s != t)
        {
            // The stored direction is the one in which the destination lies behind the start, by
            // the same rule _SameElementCost uses: 1 when s < t, 0 when t < s. Equal offsets store
            // nothing.
            m_sameElement.emplace(position.mapIndex, position.segmentId, s < t ? 1 : 0);
        }
        if (RoadAttributes(element) == nullptr)
        {
            continue;
        }
        const auto seed = [&](int direction)
        {
            const std::uint32_t vertex = VertexOfElement(*element, direction != 0, baseOnly);
            const std::uint32_t cost = AddCosts(_SameElementCost(s, t, element, direction), position.penalty);
            m_search.AddTarget(VertexKey{position.mapIndex, vertex}, cost);
            seeded = true;
        };
        seed(d);
        if (position.bothDirections != 0)
        {
            // The opposite direction: 1 - d turns 0 into 1 and 1 into 0.
            seed(1 - d);
        }
    }
    LOG_INFO(common::debug::channels::RouteSearch, "%p: Route destination %s%s.") %
        static_cast<const void*>(this) % m_destination % (seeded ? "" : " REJECTED");
    return seeded;
}

// The per-calculation state is cleared before seeding, so each calculation starts without the
// previous one's sources, targets and offsets. A rejected endpoint is delivered as its own event
// and ends the calculation with kStop.
int RouteCalculator::_CheckEndpoints()
{
    m_graph.ResetCurrent();
    // Searching needs only the targets and costs of edges; unpacking decodes the via lists again.
    m_graph.SetDecodeVias(false);
    m_search.Reset();
    m_startOffsets.clear();
    m_sameElement.clear();
    // The source goes first because _CheckTarget reads the start offsets that _CheckSource fills.
    if (!_CheckSource())
    {
        _Deliver(RouteEvent::kStartRejected, nullptr);
        return kStop;
    }
    if (!_CheckTarget())
    {
        _Deliver(RouteEvent::kDestinationRejected, nullptr);
        return kStop;
    }
    return kNextStep;
}

int RouteCalculator::_SearchStep()
{
    // Runs one search step per call and asks to be called again while Step reports more to do.
    return m_search.Step() ? kCallAgain : kNextStep;
}

int RouteCalculator::_Unpack()
{
    // The via lists that _CheckEndpoints left undecoded are needed now to expand edges into
    // segments.
    m_graph.SetDecodeVias(true);
    m_graph.ResetCurrent();
    PathCollector collector(m_graph);
    if (_CollectPath(collector, m_search))
    {
        Route& route = *collector.route;
        if (route.size() == 1 &&
            m_sameElement.count({route[0].mapIndex, route[0].segmentId, route[0].direction}) != 0)
        {
            // The destination lies behind the start on its element: along, turned round, along again.
            RouteSegment turned = route[0];
            turned.direction = turned.direction != 0 ? 0 : 1;
            route.push_back(turned);
            route.push_back(route[0]);
        }
        _Deliver(RouteEvent::kSearchFinished, std::move(collector.route));
        LOG_INFO(common::debug::channels::RouteSearch, "%p: Found route %s -> %s.") %
            static_cast<const void*>(this) % m_start % m_destination;
    }
    else
    {
        // A failed search or unpacking still finishes the calculation, with a null route.
        _Deliver(RouteEvent::kSearchFinished, nullptr);
        LOG_INFO(common::debug::channels::RouteSearch, "%p: DID NOT find route %s -> %s.") %
            static_cast<const void*>(this) % m_start % m_destination;
    }
    return kNextStep;
}

// Builds the route outward from the meeting vertex. _UnpackBackward puts the meeting vertex in as
// the first one; then the forward predecessors are prepended back to a source and the backward
// ones appended on to a target. Returns false when the search found nothing or any vertex or edge
// cannot be unpacked.
bool RouteCalculator::_CollectPath(PathCollector& collector, BidirectionalAStar<OverlayGraph>& search)
{
    if (!search.Found())
    {
        return false;
    }
    const VertexKey meeting = search.Meeting();
    if (!_UnpackBackward(collector, meeting))
    {
        return false;
    }
    // A predecessor chain longer than the records cannot be a path: it would loop.
    const auto follow = [&](SearchRecordMap& records, bool forward)
    {
        std::size_t steps = 0;
        const SearchRecord* record = records.Find(meeting);
        while (record != nullptr)
        {
            const VertexKey vertex = records.Predecessor(*record);
            // A none predecessor ends the chain at its source or target.
            if (vertex.IsNone())
            {
                break;
            }
            if (++steps > records.Size() ||
                !(forward ? _UnpackForward(collector, vertex) : _UnpackBackward(collector, vertex)))
            {
                return false;
            }
            _UpdateProgress(collector);
            record = records.Find(vertex);
        }
        return true;
    };
    if (!follow(search.ForwardRecords(), true) || !follow(search.BackwardRecords(), false))
    {
        LOG_ERROR(common::debug::channels::RouteSearch, "Cannot unpack the path through the vertex %u") %
            meeting.id;
        return false;
    }
    return true;
}

// Raises the search's progress from the number of route segments collected so far, scaled by the
// best total cost: the divisor is best / 1000 (at least 1) and 90 is added. With best 25000 and
// 100 segments, progress is 100 / 25 + 90 = 94. A lower value never replaces a higher one.
void RouteCalculator::_UpdateProgress(const PathCollector& collector)
{
    const std::uint32_t best = m_search.BestTotal();
    const std::size_t divisor = best < 1000 ? 1 : best / 1000;
    const auto progress = static_cast<std::int32_t>(collector.route->size() / divisor + 90);
    if (progress > m_search.Progress())
    {
        m_search.SetProgress(progress);
    }
}

// A base vertex carries its segment value in its own id once the kBaseVertex bit is cleared. Other
// vertices are fetched from the graph in the given direction and give their stored value. Returns
// false when the fetch fails.
bool RouteCalculator::_SegmentOf(const VertexKey& vertex, int direction, RouteSegment& segment)
{
    if (IsBaseVertex(vertex.id))
    {
        segment = SegmentOfValue(vertex.map, vertex.id & ~kBaseVertex);
        return true;
    }
    const OverlayVertex* fetched = m_graph.GetVertex(direction, vertex.map, vertex.id);
    if (fetched == nullptr)
    {
        return false;
    }
    segment = SegmentOfValue(vertex.map, fetched->value);
    return true;
}

// The first vertex starts the route with its own segment and becomes both front and back. Later
// vertices are joined by unpacking the edge from them to the current front, which prepends its
// segments.
bool RouteCalculator::_UnpackForward(PathCollector& collector, const VertexKey& vertex)
{
    if (collector.front.IsNone())
    {
        RouteSegment segment;
        if (!_SegmentOf(vertex, 0, segment))
        {
            return false;
        }
        collector.front = collector.back = vertex;
        collector.route->push_front(segment);
        return true;
    }
    if (!_UnpackShortcutForward(collector, 0, vertex, collector.front))
    {
        return false;
    }
    collector.front = vertex;
    return true;
}

// Mirrors _UnpackForward at the back: the backward edge from the new vertex to the current back is
// unpacked, appending its segments.
bool RouteCalculator::_UnpackBackward(PathCollector& collector, const VertexKey& vertex)
{
    if (collector.back.IsNone())
    {
        RouteSegment segment;
        if (!_SegmentOf(vertex, 1, segment))
        {
            return false;
        }
        collector.front = collector.back = vertex;
        collector.route->push_back(segment);
        return true;
    }
    if (!_UnpackShortcutBackward(collector, 1, vertex, collector.back))
    {
        return false;
    }
    collector.back = vertex;
    return true;
}

bool RouteCalculator::_FindEdge(int direction, int flag, const VertexKey& from, const VertexKey& to,
                                OverlayEdge& edge, RouteSegment& fromSegment)
{
    OverlayVertex* vertex = m_graph.GetVertex(direction, from.map, from.id);
    if (vertex == nullptr)
    {
        return false;
    }
    // The cheapest edge to the target, the first of equal ones. An edge that this direction cannot take
    // (cost -1) still stands for the roads between the two: it is taken when no other one leads there.
    std::size_t chosen = vertex->EdgeCount();
    std::uint32_t cheapest = kNoCost;
    for (std::size_t i = 0; i < vertex->EdgeCount(); ++i)
    {
        const OverlayEdge& candidate = vertex->Edge(i);
        if (candidate.targetMap != to.map || candidate.target != to.id)
        {
            continue;
        }
        const std::uint32_t cost = m_graph.EdgeCost(flag, *vertex, i, from.map, from.id);
        // The first matching edge is taken whatever its cost and later ones only when strictly
        // cheaper, so equal costs keep the earliest.
        if (chosen == vertex->EdgeCount() || cost < cheapest)
        {
            cheapest = cost;
            chosen = i;
        }
    }
    if (chosen == vertex->EdgeCount())
    {
        LOG_ERROR(common::debug::channels::RouteSearch, "No edge from the vertex %u to the vertex %u") %
            from.id % to.id;
        return false;
    }
    // The graph may hand out another vertex in this place on its next fetch: keep copies.
    edge = vertex->Edge(chosen);
    // The from vertex's own segment, used by the unpacking when its flag asks for that end.
    fromSegment = SegmentOfValue(from.map, vertex->value);
    return true;
}

// Prepends the segments of the forward edge from `from` to `to`. An edge with viaCount -1 is a
// shortcut through one via vertex; it is split into two edges and unpacked recursively, at most
// kMaxViaDepth deep. Since both calls prepend, the second call's segments land in front of the
// first's. Any other edge prepends its decoded via list, then one end's segment: to's when flag is
// non-zero, from's otherwise.
bool RouteCalculator::_UnpackShortcutForward(PathCollector& collector, int flag, const VertexKey& from,
                                             const VertexKey& to, int depth)
{
    OverlayEdge edge;
    RouteSegment fromSegment;
    if (depth > kMaxViaDepth || !_FindEdge(0, flag, from, to, edge, fromSegment))
    {
        return false;
    }
    Route& route = *collector.route;
    if (edge.viaCount == -1)
    {
        const VertexKey via{from.map, edge.via};
        return flag != 0 ? _UnpackShortcutForward(collector, 0, via, from, depth + 1) &&
                               _UnpackShortcutForward(collector, flag, via, to, depth + 1)
                         : _UnpackShortcutForward(collector, 0, via, to, depth + 1) &&
                               _UnpackShortcutForward(collector, 1, via, from, depth + 1);
    }
    std::vector<RouteSegment> vias;
    vias.reserve(edge.vias.size());
    for (std::uint32_t value : edge.vias)
    {
        vias.push_back(SegmentOfValue(from.map, value));
    }
    // The via list keeps its order and is inserted as one block before the segments already in the
    // route.
    route.insert(route.begin(), vias.begin(), vias.end());
    if (flag != 0)
    {
        RouteSegment segment;
        if (!_SegmentOf(to, 0, segment))
        {
            return false;
        }
        route.push_front(segment);
    }
    else
    {
        route.push_front(fromSegment);
    }
    return true;
}

// Mirrors the forward unpacking but appends. A shortcut's two halves are unpacked in order, each
// one's segments after those of the one before. A plain edge appends its via list, then from's
// segment when flag is non-zero, or to's otherwise.
bool RouteCalculator::_UnpackShortcutBackward(PathCollector& collector, int flag, const VertexKey& from,
                                              const VertexKey& to, int depth)
{
    OverlayEdge edge;
    RouteSegment fromSegment;
    if (depth > kMaxViaDepth || !_FindEdge(1, flag, from, to, edge, fromSegment))
    {
        return false;
    }
    Route& route = *collector.route;
    if (edge.viaCount == -1)
    {
        const VertexKey via{from.map, edge.via};
        return flag != 0 ? _UnpackShortcutBackward(collector, flag, via, to, depth + 1) &&
                               _UnpackShortcutBackward(collector, 0, via, from, depth + 1)
                         : _UnpackShortcutBackward(collector, 1, via, from, depth + 1) &&
                               _UnpackShortcutBackward(collector, 0, via, to, depth + 1);
    }
    for (std::uint32_t value : edge.vias)
    {
        route.push_back(SegmentOfValue(from.map, value));
    }
    if (flag != 0)
    {
        route.push_back(fromSegment);
    }
    else
    {
        RouteSegment segment;
        if (!_SegmentOf(to, 1, segment))
        {
            return false;
        }
        route.push_back(segment);
    }
    return true;
}

void RouteCalculator::_Deliver(int code, std::unique_ptr<Route> route)
{
    // The route moves into the event before the signal is checked, so with no signal the event and
    // its route are freed on return.
    auto event = std::make_unique<RouteEvent>(code, std::move(route));
    if (m_signal == nullptr)
    {
        return; // nobody to tell
    }
    // Posted as the event message to the signal's owner loop (and deleted when that fails), or emitted
    // here and now when the signal has no owner.
    m_signal->Publish(event.release());
}

} // namespace velmarlib::routing
