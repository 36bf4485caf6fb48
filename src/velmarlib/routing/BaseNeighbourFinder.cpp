/*
 * Builds the outgoing edges of a routing vertex from its road element. FillBaseSync loads the
 * element through _Init and runs _FillFromElement for pass 1, then pass 0. Each pass turns the
 * node's link words into edges through _AddNeighbour and adds one turn-around edge onto the
 * element itself. _AddEdge works out the target vertex and cost. For far links, _AddPath appends
 * the chain of intermediate segments and their costs. Elements come from a cache trimmed at the
 * start of each vertex, so element pointers held during one FillBaseSync stay valid. The mode is
 * read through a pointer on every use. Its low three bits pick the cost slot, and values below 8
 * or from 8 up pick the rules.
 */
#include "velmarlib/routing/BaseNeighbourFinder.h"

#include "libs/common/debug/Log.h"
#include "libs/data/elements/ElementReader.h"
#include "velmarlib/routing/VertexOfElement.h"

namespace velmarlib::routing
{

namespace
{

constexpr std::size_t kKeptElements = 8192;
constexpr std::size_t kRecentElementBlocks = 8;
constexpr std::uint32_t kTurnAround = 36000;
constexpr std::uint32_t kZoneBit = 1u << 23;

std::uint32_t SaturatingAdd(std::uint32_t a, std::uint32_t b)
{
    // Unsigned addition wraps, and a wrapped sum is smaller than a. Both a wrap and an exact
    // kNoCost become kNoCost - 1, so a real cost never reads as "no cost".
    const std::uint32_t sum = a + b;
    return sum < a || sum == kNoCost ? kNoCost - 1 : sum;
}

RoadWords WordsOf(const CachedRoad& element)
{
    return element.Words();
}

} // namespace

NeighbourFinderBase::NeighbourFinderBase(const std::uint32_t* mode)
    : m_mode(mode), m_reader(std::make_unique<ElementReader>()), m_elements(kKeptElements)
{
    // Only the road attributes of the elements are used: their names, geometry and extra records are
    // passed over.
    m_reader->SetWantExtras(false);
    m_reader->SetWantGeometry(false);
    m_reader->SetWantNames(false);
    // A search reads the roads around it, from a few blocks, back and forth.
    m_reader->KeepRecentBlocks(kRecentElementBlocks);
}

NeighbourFinderBase::~NeighbourFinderBase() = default;

const CachedRoad* NeighbourFinderBase::_ReadNeighbour(std::uint32_t mapIndex, std::uint32_t segmentId)
{
    return m_elements.Get(*m_reader, mapIndex, segmentId);
}

void NeighbourFinderBase::_AddPathSegment(OverlayEdge& edge, std::uint32_t mapIndex, std::uint32_t word)
{
    // The low 27 bits of the link word are the segment id; an unreadable element, or one without
    // attributes, adds nothing.
    const CachedRoad* element = _ReadNeighbour(mapIndex, word & kLinkSegment);
    if (element == nullptr || element->attributes == nullptr)
    {
        return;
    }
    // The via keeps segment id and direction bit; viaCount mirrors the list's size.
    edge.vias.push_back(word & kLinkKeyMask);
    edge.viaCount = static_cast<std::int16_t>(edge.vias.size());
    std::int32_t& slot = edge.costs[Mode() & 7];
    // Adds the segment's cost, in the link word's direction, into the slot of the current mode
    // only.
    slot = static_cast<std::int32_t>(SaturatingAdd(
        static_cast<std::uint32_t>(slot), EdgeCost(Mode(), WordsOf(*element), (word & kLinkAgainst) != 0)));
}

void NeighbourFinderBase::_AddPath(OverlayEdge& edge, std::uint32_t mapIndex, const RoadWords& road,
                                   std::uint32_t nodeIndex, std::uint32_t key)
{
    const std::uint32_t first = nodeIndex + 1;
    // The link words follow the node word directly; the node word gives how many there are.
    const std::uint32_t end = first + RoadWords::LinkCount(road.Word(nodeIndex));
    std::uint32_t remembered = 0;
    bool hasRemembered = false;
    std::uint32_t found = end;
    // road.Has(i) stops the scan at the end of the words even if the count claims more.
    for (std::uint32_t i = first; i < end && road.Has(i); ++i)
    {
        const std::uint32_t word = road.Word(i);
        if ((word & kLinkKeyMask) == key)
        {
            found = i;
            break;
        }
        // Bits 27–28 equal to 1 mean continuation set and far clear. The last such word before the
        // key becomes the path's first segment.
        if ((word >> 27 & 3) == 1)
        {
            remembered = word;
            hasRemembered = true;
        }
    }
    if (found == end)
    {
        // In each failure case an error is logged and no via is added; the caller still pushes the
        // edge with its base cost.
        LOG_ERROR(common::debug::channels::NeighbourFinder,
                  "Assertion \"pDD->GetNeighboursEnd() != pN\" failed");
        return;
    }
    if ((road.Word(found) & kLinkFar) == 0)
    {
        LOG_ERROR(common::debug::channels::NeighbourFinder,
                  "Assertion \"pN->Is(geomath::NEIGHBOUR_FAR)\" failed");
        return;
    }
    if (!hasRemembered || (remembered & kLinkProhibitedPass0) != 0)
    {
        LOG_ERROR(common::debug::channels::NeighbourFinder,
                  "Assertion \"second.IsNot(geomath::NEIGHBOUR_PROHIBITED_TO)\" failed");
        return;
    }
    _AddPathSegment(edge, mapIndex, remembered);
    std::uint32_t chain = found;
    // Walks back over words that have both continuation and far set, to the start of the run that
    // ends at the key.
    while (chain > first && (road.Word(chain - 1) >> 27 & 3) == 3)
    {
        --chain;
    }
    // Adds words forward while the continuation bit holds. Links A (bits 1), B (bits 3) and key C
    // (bits 3) give vias A, B, C, plus any later words still carrying continuation.
    for (; chain < end && (road.Word(chain) & kLinkContinuation) != 0; ++chain)
    {
        _AddPathSegment(edge, mapIndex, road.Word(chain));
    }
}

BaseNeighbourFinder::BaseNeighbourFinder(const std::uint32_t* mode) : NeighbourFinderBase(mode) {}

bool BaseNeighbourFinder::_Init(std::uint32_t mapIndex, OverlayVertex& vertex)
{
    _TrimElements();
    m_mapIndex = mapIndex;
    // The vertex value holds the segment id in its low 31 bits and the direction in the top bit.
    m_segment = velmarlib::journey::RouteSegment(mapIndex, vertex.value & 0x7FFFFFFFu,
                                                 static_cast<std::uint8_t>(vertex.value >> 31));
    m_element = _ReadNeighbour(mapIndex, m_segment.segmentId);
    if (m_element == nullptr || m_element->attributes == nullptr || !WordsOf(*m_element).IsComplete())
    {
        return false;
    }
    // The cost of the vertex's own element in its direction; it becomes the base cost of every
    // pass-0 edge.
    m_cost = EdgeCost(Mode(), WordsOf(*m_element), m_segment.direction != 0);
    m_vertex = &vertex;
    return true;
}

void BaseNeighbourFinder::FillBaseSync(std::uint32_t mapIndex, OverlayVertex& vertex, int)
{
    if (!_Init(mapIndex, vertex))
    {
        LOG_ERROR(common::debug::channels::NeighbourFinder, "Assertion \"_Init(mapId, vertex)\" failed");
        return;
    }
    const bool against = m_segment.direction != 0;
    // The pass that runs with the vertex's direction gets mark set; mark decides the zone rule in
    // _AddNeighbour.
    _FillFromElement(1, !against);
    _FillFromElement(0, against);
    const RoadWords road = WordsOf(*m_element);
    // Bit 0 comes from the start node's border flag and bit 1 from the end node's.
    vertex.borderFlags =
        static_cast<std::uint8_t>(((road.Word(road.StartNodeIndex()) & kNodeBorder) != 0 ? 1 : 0) |
                                  ((road.Word(road.EndNodeIndex()) & kNodeBorder) != 0 ? 2 : 0));
    // m_vertex is set only for the duration of one fill.
    m_vertex = nullptr;
}

void BaseNeighbourFinder::_FillFromElement(int pass, bool mark)
{
    const bool against = m_segment.direction != 0;
    const RoadWords road = WordsOf(*m_element);
    // Along the element, pass 0 reads the start node's links and pass 1 the end node's; against
    // it, they swap.
    const std::uint32_t node = (against == (pass != 0)) ? road.StartNodeIndex() : road.EndNodeIndex();
    const std::uint32_t count = RoadWords::LinkCount(road.Word(node));
    // Link words beyond the attribute bits do not exist: the count is checked against them.
    for (std::uint32_t i = node + 1; i <= node + count && road.Has(i); ++i)
    {
        _AddNeighbour(road.Word(i), pass, mark);
    }
    std::uint32_t extra = 0;
    if (Mode() < 8)
    {
        // Turning round enters the reverse direction going forwards, and this vertex's own direction
        // coming backwards: the surcharge belongs to the direction entered, so both searches price
        // the same turn alike.
        extra = kTurnAround;
        const bool entered = pass == 0 ? !against : against;
        // Pass 0 along the element checks bit 13; if the bit is clear, the turn-around costs the
        // forbidden surcharge too.
        if ((road.Flags() & (entered ? (1u << 13) : (1u << 14))) == 0)
        {
            extra += kForbiddenSurcharge;
        }
    }
    // The turn-around edge leads onto the vertex's own element and never carries a path.
    _AddEdge(*m_element, pass, extra, against == (pass != 0), false);
}

void BaseNeighbourFinder::_AddNeighbour(std::uint32_t word, int pass, bool mark)
{
    bool allowed = (word & (pass != 0 ? kLinkProhibitedPass1 : kLinkProhibitedPass0)) == 0;
    if (Mode() < 8)
    {
        // Below mode 8, a prohibited far link is dropped and pass 0 ignores continuation links.
        // From 8 up, every far link is dropped.
        if ((!allowed && (word & kLinkFar) != 0) || (pass == 0 && (word & kLinkContinuation) != 0))
        {
            return;
        }
    }
    else if ((word & kLinkFar) != 0)
    {
        return;
    }
    const CachedRoad* neighbour = _ReadNeighbour(m_mapIndex, word & kLinkSegment);
    if (neighbour == nullptr || neighbour->attributes == nullptr || !WordsOf(*neighbour).IsComplete())
    {
        return;
    }
    const bool ownZone = (WordsOf(*m_element).Flags() & kZoneBit) != 0;
    const bool neighbourZone = (WordsOf(*neighbour).Flags() & kZoneBit) != 0;
    // Marked and in the zone, a turn is allowed only into the zone. Unmarked and outside it,
    // entering the zone is forbidden.
    if (mark && ownZone)
    {
        allowed = allowed && neighbourZone;
    }
    else if (!mark && !ownZone && neighbourZone)
    {
        allowed = false;
    }
    // Forbidden turns are kept with a surcharge below mode 8, and from 8 up they carry none.
    const std::uint32_t extra = allowed || Mode() >= 8 ? 0 : kForbiddenSurcharge;
    _AddEdge(*neighbour, pass, extra, (word & kLinkAgainst) != 0, (word & kLinkFar) != 0);
}

void BaseNeighbourFinder::_AddEdge(const CachedRoad& element, int pass, std::uint32_t extra, bool againstFlag,
                                   bool withPath)
{
    const bool against = m_segment.direction != 0;
    const std::uint32_t target =
        VertexOfRoad(element.Words(), element.id, (pass != 0) != againstFlag, Mode() >= 8);
    // An element with no vertex for that direction yields no edge.
    if (target == kNoVertex)
    {
        return;
    }
    OverlayEdge edge;
    edge.target = target;
    edge.targetMap = m_mapIndex;
    std::uint32_t cost = 0;
    std::uint32_t pathNode = 0;
    std::uint32_t pathKey = 0;
    const RoadWords own = WordsOf(*m_element);
    const RoadWords other = WordsOf(element);
    if (pass == 0)
    {
        edge.directionBits = 1;
        // Pass 0 costs the vertex's own element; pass 1 costs the neighbour in the direction
        // opposite its link flag.
        cost = m_cost;
        pathNode = against ? own.EndNodeIndex() : own.StartNodeIndex();
        // Pass 0 looks for the path at this element's node under the neighbour's key; pass 1 looks
        // at the neighbour's node under this vertex's key.
        pathKey = (againstFlag ? kLinkAgainst : 0) | (static_cast<std::uint32_t>(element.id) & kLinkSegment);
    }
    else
    {
        edge.directionBits = 2;
        cost = EdgeCost(Mode(), other, !againstFlag);
        pathNode = !againstFlag ? other.EndNodeIndex() : other.StartNodeIndex();
        pathKey = (against ? kLinkAgainst : 0) | (m_segment.segmentId & kLinkSegment);
    }
    // The extra goes in first, so path segments added afterwards accumulate on top of it in the
    // same slot.
    edge.costs[Mode() & 7] = static_cast<std::int32_t>(SaturatingAdd(extra, cost));
    if (withPath)
    {
        _AddPath(edge, m_mapIndex, pass == 0 ? own : other, pathNode, pathKey);
    }
    m_vertex->edges.push_back(std::move(edge));
}

} // namespace velmarlib::routing
