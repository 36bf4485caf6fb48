#pragma once

#include "libs/geomath/BoundingBox.h"
#include "libs/data/elements/PoiCategories.h"

#include <cstdint>

class MapArchive;

// One node of a map's tile tree: its box, the range [start, end) of "GRAF" offsets of the elements it
// owns, and where its child records lie. The element reader uses a node as its position.
struct TileNode
{
    bool hasElements = false;
    bool hasChildren = false;
    std::uint8_t levelByte = 0;
    std::uint8_t nibbleA = 0;
    std::uint8_t nibbleB = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    velmarlib::geomath::BoundingBox box;
    velmarlib::geomath::PoiCategories categories[2];
    MapArchive* archive = nullptr;
    std::uint8_t childCount = 0;
    std::uint32_t childOffset = 0;
};
