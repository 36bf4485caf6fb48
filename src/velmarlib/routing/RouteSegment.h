#pragma once

#include <cstdint>
#include <memory>

class ARelement;
class ElementReader;

namespace velmarlib::journey
{

// One road segment of a route: an element of a map, travelled along (direction 0) or against it.
// Copies share the element once it has been read.
struct RouteSegment
{
    std::uint32_t mapIndex = 0;
    std::uint32_t segmentId = 0; // 31 bits
    std::uint32_t one = 1;
    std::uint8_t direction = 0;
    std::shared_ptr<ARelement> elements[4]; // the second slot holds the element once read

    RouteSegment() = default;
    RouteSegment(std::uint32_t map, std::uint32_t segment, std::uint8_t against)
        : mapIndex(map), segmentId(segment & 0x7FFFFFFFu), direction(against)
    {
    }

    // The element, read on first use (logged on "Journey" when it cannot be); null on failure.
    std::shared_ptr<ARelement> GetElement();
    // The same, positioning a reader of the caller's.
    std::shared_ptr<ARelement> GetElement(ElementReader& reader);

    bool operator==(const RouteSegment& other) const
    {
        return mapIndex == other.mapIndex && segmentId == other.segmentId && direction == other.direction;
    }
};

} // namespace velmarlib::journey
