#include "velmarlib/routing/BidirectionalAStar.h"

#include "velmarlib/routing/OverlayGraph.h"

namespace velmarlib::routing
{

// The search over the overlay graph, built once here.
template class BidirectionalAStar<OverlayGraph>;

} // namespace velmarlib::routing
