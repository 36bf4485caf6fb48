#pragma once

#include "velmarlib/routing/NeighbourFinders.h"
#include "velmarlib/routing/OverlayVertex.h"
#include "velmarlib/routing/RoadCosts.h"
#include "velmarlib/routing/RoadElementCache.h"
#include "velmarlib/routing/RouteSegment.h"

#include <cstdint>
#include <memory>

class ElementReader;

namespace velmarlib::routing
{

// Link word bits: the neighbouring segment id, and the flags of a link.
constexpr std::uint32_t kLinkSegment = 0x07FFFFFFu;
constexpr std::uint32_t kLinkContinuation = 1u << 27;
constexpr std::uint32_t kLinkFar = 1u << 28; // geomath::NEIGHBOUR_FAR
constexpr std::uint32_t kLinkProhibitedPass1 = 1u << 29;
constexpr std::uint32_t kLinkProhibitedPass0 = 1u << 30; // geomath::NEIGHBOUR_PROHIBITED_TO
constexpr std::uint32_t kLinkAgainst = 1u << 31;
constexpr std::uint32_t kLinkKeyMask = 0x87FFFFFFu; // segment id and direction
constexpr std::uint32_t kNodeBorder = 1u << 18;
constexpr std::uint32_t kNodeRestriction = 1u << 17;

// The common part of the neighbour finders: reading road elements of the open maps (kept for a
// while, as the search asks for the same roads again and again) and the far paths whose segments an
// edge stands for.
class NeighbourFinderBase
{
public:
    explicit NeighbourFinderBase(const std::uint32_t* mode);
    virtual ~NeighbourFinderBase();

protected:
    // The road element with the segment id in the map; null when it cannot be read. It stays until
    // the next _TrimElements.
    const CachedRoad* _ReadNeighbour(std::uint32_t mapIndex, std::uint32_t segmentId);
    // Lets go of the kept elements when there are too many; only between two vertices.
    void _TrimElements() { m_elements.Trim(); }
    // Adds the intermediate segments of a far link: the chain listed among the node word's links that
    // ends at the link equal to `key` (segment id and direction).
    void _AddPath(OverlayEdge& edge, std::uint32_t mapIndex, const RoadWords& road, std::uint32_t nodeIndex,
                  std::uint32_t key);
    void _AddPathSegment(OverlayEdge& edge, std::uint32_t mapIndex, std::uint32_t word);
    std::uint32_t Mode() const { return *m_mode; }

    const std::uint32_t* m_mode;
    std::unique_ptr<ElementReader> m_reader;

private:
    RoadElementCache m_elements;
};

// Makes the edges of a base vertex (or of an overlay vertex without usable edges) from its road
// element: the turns at the end it leaves through (forward, pass 0) and at the end it enters through
// (backward, pass 1), the turn-around onto the element itself, and far neighbours.
class BaseNeighbourFinder : public IBaseNeighbourFinder, public NeighbourFinderBase
{
public:
    explicit BaseNeighbourFinder(const std::uint32_t* mode);

    void FillBaseSync(std::uint32_t mapIndex, OverlayVertex& vertex, int direction) override;

    bool _Init(std::uint32_t mapIndex, OverlayVertex& vertex);

private:
    void _FillFromElement(int pass, bool mark);
    void _AddNeighbour(std::uint32_t word, int pass, bool mark);
    void _AddEdge(const CachedRoad& element, int pass, std::uint32_t extra, bool againstFlag, bool withPath);

    OverlayVertex* m_vertex = nullptr;
    std::uint32_t m_mapIndex = 0;
    velmarlib::journey::RouteSegment m_segment;
    const CachedRoad* m_element = nullptr;
    std::uint32_t m_cost = 0;
};

} // namespace velmarlib::routing
