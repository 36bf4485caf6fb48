#pragma once

#include "velmarlib/journey/PathCollector.h"
#include "velmarlib/journey/RouteEvent.h"
#include "velmarlib/position/Location.h"
#include "velmarlib/routing/BidirectionalAStar.h"
#include "velmarlib/routing/OverlayGraph.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

class ARelement;

namespace common::eventloop
{
class SignalBase;
}

namespace velmarlib::routing
{

// Calculates one route between a start and a destination location over the overlay graph, in steps
// that a caller runs one after another from the step table: checking the endpoints (seeding both
// searches), searching (one settled vertex per call) and unpacking the path into road segments. The
// outcome goes out as a RouteEvent on the signal the caller sets. A calculator lives on one thread.
class RouteCalculator
{
public:
    // What a step returns.
    static constexpr int kCallAgain = 0;
    static constexpr int kNextStep = 1;
    static constexpr int kStop = 2;
    // Added to a destination behind the start on the same element: the cost of turning round.
    static constexpr std::uint32_t kTurnRoundCost = 72000;

    using StepOperation = int (RouteCalculator::*)();
    struct Step
    {
        StepOperation operation;
        int weight;
        int total;
        const char* name;
    };
    static const std::array<Step, 3> kSteps;

    RouteCalculator();
    ~RouteCalculator();
    RouteCalculator(const RouteCalculator&) = delete;
    RouteCalculator& operator=(const RouteCalculator&) = delete;

    // The graph: its route mode selects the costs; its finders may be set up before the first step.
    OverlayGraph& Graph() { return m_graph; }
    void SetMode(std::uint32_t mode) { m_graph.SetMode(mode); }
    void SetStart(const velmarlib::position::Location& start) { m_start = start; }
    void SetDestination(const velmarlib::position::Location& destination) { m_destination = destination; }
    velmarlib::position::Location& Start() { return m_start; }
    velmarlib::position::Location& Destination() { return m_destination; }
    // The signal that receives the route events; it must outlive the calculation.
    void SetSignal(common::eventloop::SignalBase* signal) { m_signal = signal; }
    BidirectionalAStar<OverlayGraph>& Search() { return m_search; }

    // The steps.
    int _CheckEndpoints();
    int _SearchStep();
    int _Unpack();

    // Seed the forward and the backward search; true when at least one seed was added.
    bool _CheckSource();
    bool _CheckTarget();

    // Builds the route of the search's path in the collector; false when the search met nowhere or a
    // vertex or edge of the path cannot be fetched.
    bool _CollectPath(PathCollector& collector, BidirectionalAStar<OverlayGraph>& search);
    bool _UnpackForward(PathCollector& collector, const VertexKey& vertex);
    bool _UnpackBackward(PathCollector& collector, const VertexKey& vertex);
    bool _UnpackShortcutForward(PathCollector& collector, int flag, const VertexKey& from,
                                const VertexKey& to, int depth = 0);
    bool _UnpackShortcutBackward(PathCollector& collector, int flag, const VertexKey& from,
                                 const VertexKey& to, int depth = 0);

    // Costs of travelling an element in direction d (nonzero: against it) in the graph's mode: whole,
    // the part before offset o, and from a start offset s to a destination offset t (s -1: no start on
    // the element).
    std::uint32_t _ElementCost(const ARelement* element, int d) const;
    std::uint32_t _PartialCost(const ARelement* element, int d, std::int32_t o) const;
    std::uint32_t _SameElementCost(std::int32_t s, std::int32_t t, const ARelement* element, int d) const;

private:
    // The road segment a vertex stands for; false when the vertex cannot be fetched.
    bool _SegmentOf(const VertexKey& vertex, int direction, velmarlib::journey::RouteSegment& segment);
    // Picks the cheapest edge of `from` (fetched for `direction`) to `to` for the cost direction `flag`.
    bool _FindEdge(int direction, int flag, const VertexKey& from, const VertexKey& to, OverlayEdge& edge,
                   velmarlib::journey::RouteSegment& fromSegment);
    void _UpdateProgress(const PathCollector& collector);
    void _Deliver(int code, std::unique_ptr<velmarlib::journey::Route> route);

    OverlayGraph m_graph;
    BidirectionalAStar<OverlayGraph> m_search{m_graph};
    common::eventloop::SignalBase* m_signal = nullptr;
    velmarlib::position::Location m_start;
    velmarlib::position::Location m_destination;
    // Keys (map index, segment id).
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::int32_t> m_startOffsets;
    // Start and destination on one element: (map index, segment id, the direction of travel in which the
    // destination lies behind the start: 1 when the start offset is the smaller, else 0).
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint8_t>> m_sameElement;
};

} // namespace velmarlib::routing
