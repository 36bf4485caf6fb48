#pragma once

#include <cstdint>

namespace velmarlib::routing
{

// A cost that cannot be taken: an unknown mode, an unusable edge.
constexpr std::uint32_t kNoCost = 0xFFFFFFFFu;
// The part of a cost that scales with distance; surcharges lie above it.
constexpr std::uint32_t kPlainCostMask = 0x3FFFF;
constexpr std::uint32_t kAvoidSurcharge = 0x40000;
constexpr std::uint32_t kForbiddenSurcharge = 0x1000000;
constexpr std::uint32_t kRouteModes = 12;

// A road's attribute bits read as little-endian 32-bit words A0, A1, ...; a word beyond the bits
// reads as 0 and marks the attributes as short.
class RoadWords
{
public:
    RoadWords(const std::uint8_t* bytes, std::uint32_t byteCount) : m_bytes(bytes), m_count(byteCount / 4) {}

    std::uint32_t Word(std::uint32_t index) const;
    std::uint32_t Count() const { return m_count; }
    bool Has(std::uint32_t index) const { return m_bytes != nullptr && index < m_count; }
    // The words a road needs at least: A0 to A6.
    bool IsComplete() const { return Has(6); }

    std::uint32_t Flags() const { return Word(0); }
    // A2 and A3: the overlay vertex of travel along (d = 0) or against the element; negative: none.
    std::int32_t OverlayVertex(bool against) const
    {
        return static_cast<std::int32_t>(Word(against ? 3 : 2));
    }
    std::uint32_t Length() const { return Word(5); }
    // A6, the node word that travel along the element leaves through, then its link words.
    std::uint32_t StartNodeIndex() const { return 6; }
    // The other node word: 7 + (A6 & 0xf) * 2 + ((A6 >> 4) & 0x7f) + ((A6 >> 19) & 0x3f).
    std::uint32_t EndNodeIndex() const;
    // The number of link words that follow a node word.
    static std::uint32_t LinkCount(std::uint32_t nodeWord) { return (nodeWord >> 4) & 0x7F; }

private:
    const std::uint8_t* m_bytes;
    std::uint32_t m_count;
};

// The cost of travelling the road in one direction (against: d non-zero) in a route mode 0-11:
// travel time with the road's speed (0-3), at a fixed speed (4-7), or distance (8-11). kNoCost for
// other modes and for attributes shorter than seven words.
std::uint32_t EdgeCost(std::uint32_t mode, const RoadWords& road, bool against);
std::uint32_t TravelTimeCost(const RoadWords& road, bool against, bool flag);
std::uint32_t FixedSpeedCost(const RoadWords& road, bool against, bool flag);
std::uint32_t DistanceCost(const RoadWords& road);
// Bit 17 of the node word at the end that the travel direction leaves through.
bool RestrictionBit(const RoadWords& road, bool against);

} // namespace velmarlib::routing
