#pragma once

#include "velmarlib/journey/RouteEvent.h"
#include "velmarlib/routing/OverlayGraph.h"

#include <memory>

namespace velmarlib::routing
{

// The route being unpacked from a search's path: it grows at the front along the forward
// predecessors and at the back along the backward ones; front and back are the vertices it reaches
// so far, none ((0, -1)) until the first one is put in.
struct PathCollector
{
    explicit PathCollector(OverlayGraph& g) : graph(g) {}

    OverlayGraph& graph;
    std::unique_ptr<velmarlib::journey::Route> route = std::make_unique<velmarlib::journey::Route>();
    VertexKey front;
    VertexKey back;
};

} // namespace velmarlib::routing
