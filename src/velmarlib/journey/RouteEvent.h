#pragma once

#include "libs/common/eventloop/Event.h"
#include "velmarlib/routing/RouteSegment.h"

#include <deque>
#include <memory>

namespace velmarlib::journey
{

// The road segments of a route in travel order.
using Route = std::deque<RouteSegment>;

// The outcome of a route calculation, delivered on the calculator's signal: the result code and, for
// a found route, the route itself, which the receiver may take over.
class RouteEvent : public common::eventloop::Event
{
public:
    static constexpr int kStartRejected = 0;
    static constexpr int kDestinationRejected = 1;
    static constexpr int kSearchFinished = 2;

    RouteEvent(int code, std::unique_ptr<Route> route) : m_route(std::move(route)), m_code(code) {}
    ~RouteEvent() override;

    // The route, null when none was found (or it was taken).
    const Route* GetRoute() const { return m_route.get(); }
    std::unique_ptr<Route> TakeRoute() { return std::move(m_route); }
    int GetCode() const { return m_code; }

private:
    std::unique_ptr<Route> m_route;
    int m_code;
};

} // namespace velmarlib::journey
