#pragma once

#include <cstdint>

namespace velmarlib::routing
{

struct OverlayVertex;

// What the overlay graph asks of the finder that makes a base vertex's edges from its road element.
class IBaseNeighbourFinder
{
public:
    virtual ~IBaseNeighbourFinder() = default;
    // Fills the vertex's edges (and border flags) for the search direction (0 forward, 1 backward).
    virtual void FillBaseSync(std::uint32_t mapIndex, OverlayVertex& vertex, int direction) = 0;
};

// What the overlay graph asks of the finder that adds the edges across map borders.
class IForeignNeighbourFinder
{
public:
    virtual ~IForeignNeighbourFinder() = default;
    virtual void Fill(std::uint32_t mapIndex, OverlayVertex& vertex, int direction) = 0;
};

} // namespace velmarlib::routing
