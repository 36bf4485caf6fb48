#pragma once

#include "velmarlib/routing/OverlayVertex.h"

#include <cstddef>
#include <cstdint>

namespace velmarlib::routing
{

// A vertex named by its map index and id.
struct VertexKey
{
    std::uint32_t map = 0;
    std::uint32_t id = kNoVertex;
    bool operator==(const VertexKey&) const = default;
    bool IsNone() const { return map == 0 && id == kNoVertex; }
};

struct VertexKeyHash
{
    std::size_t operator()(const VertexKey& key) const { return key.map + key.id; }
};

} // namespace velmarlib::routing
