#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmarlib::routing
{

// One edge of an overlay record as a search walks it: the target's vertex id (in the record's map)
// and the edge's cost in the searched slot.
struct RecordEdge
{
    std::uint32_t target;
    std::uint32_t cost;
};

// What one direction of a search needs of an overlay record in one cost slot: the edges usable in
// its direction (relaxed) and those usable in the other (the stall test's), each in record order,
// without the edges whose slot is -1; and what decides whether the record is all the vertex has.
struct RecordSearchEdges
{
    std::uint32_t value = 0; // segment id in bits 0-30, direction in bit 31
    std::uint8_t level = 0;
    std::uint8_t borderFlags = 0;
    bool usable = false; // some edge has a cost in the slot, whatever its directions
    std::vector<RecordEdge> relax;
    std::vector<RecordEdge> stall;
};

// Decodes the record that begins the bytes for the cost slot (0-7) and the search direction (0
// forward, 1 backward), passing over incoming lists and via lists. False when the bytes end inside
// the record; the edges are then incomplete.
bool DecodeSearchEdges(const char* bytes, std::size_t size, int slot, int direction, RecordSearchEdges& out);

} // namespace velmarlib::routing
