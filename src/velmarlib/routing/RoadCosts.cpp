/*
 * Prices one direction of a road for a route mode from its attribute words: a time cost at the
 * road's own speed or at a fixed one, scaled by a class factor, or a distance cost, each plus
 * surcharges that lie above kPlainCostMask. Every word is read through RoadWords, so short
 * attributes read as zeros.
 */
#include "velmarlib/routing/RoadCosts.h"

namespace velmarlib::routing
{

namespace
{

constexpr std::uint32_t kClassFactor[10] = {217, 217, 230, 243, 256, 256, 384, 512, 768, 1024};
constexpr std::uint32_t kCategoryAddition[8] = {0, 0, 0, 26, 13, 13, 26, 256};

std::uint32_t Factor(std::uint32_t a0)
{
    // Bits 5-8 of A0 pick the class factor and bits 2-4 the category addition, both in 256ths: a
    // sum of 256 leaves the units unchanged, and indices 10-15 use 256.
    const std::uint32_t index = (a0 >> 5) & 0x0F;
    return (index < 10 ? kClassFactor[index] : 256) + kCategoryAddition[(a0 >> 2) & 7];
}

std::uint32_t DirectionSurcharge(std::uint32_t a0, bool against)
{
    // Bit 13 of A0 allows travel against the element and bit 14 along it; a clear bit adds the
    // forbidden surcharge instead of refusing the edge.
    return ((a0 >> 13) & (against ? 1u : 2u)) == 0 ? kForbiddenSurcharge : 0;
}

std::uint32_t TimeCost(std::uint32_t units, std::uint32_t a0, bool against, bool flag)
{
    return ((units * Factor(a0)) >> 8) + DirectionSurcharge(a0, against) + (flag ? 0 : kAvoidSurcharge);
}

bool HasCategory(std::uint32_t a0)
{
    return ((a0 >> 2) & 7) != 0;
}

} // namespace

std::uint32_t RoadWords::Word(std::uint32_t index) const
{
    if (!Has(index))
    {
        return 0;
    }
    const std::uint8_t* p = m_bytes + 4 * index;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t RoadWords::EndNodeIndex() const
{
    const std::uint32_t a6 = Word(6);
    // Example: A6 with 2 in bits 0-3, 3 in bits 4-10 and 1 in bits 19-24 gives 7 + 4 + 3 + 1 = 15.
    return 7 + (a6 & 0x0F) * 2 + ((a6 >> 4) & 0x7F) + ((a6 >> 19) & 0x3F);
}

std::uint32_t TravelTimeCost(const RoadWords& road, bool against, bool flag)
{
    const std::uint32_t a0 = road.Flags();
    std::uint32_t speed = (a0 >> 15) & 0xFF;
    if (speed == 0)
    {
        // A zero speed field falls back on 115 or 30 by bit 25; example: length 1000 at speed 30
        // gives 1000 * 36 / 300 = 120 units.
        speed = (a0 & (1u << 25)) != 0 ? 115 : 30;
    }
    return TimeCost(road.Length() * 36 / (speed * 10), a0, against, flag);
}

std::uint32_t FixedSpeedCost(const RoadWords& road, bool against, bool flag)
{
    return TimeCost(road.Length() * 36 / 450, road.Flags(), against, flag);
}

std::uint32_t DistanceCost(const RoadWords& road)
{
    const std::uint32_t a0 = road.Flags();
    const std::uint32_t k = ((a0 >> 2) & 7) == 7 ? 5 : 6;
    // Category 7 scales the distance by 5/6 (length 4500: 360 becomes 300); a clear bit 26 adds
    // the forbidden surcharge.
    return (road.Length() * 36 / 450) * k / 6 + ((a0 & (1u << 26)) == 0 ? kForbiddenSurcharge : 0);
}

bool RestrictionBit(const RoadWords& road, bool against)
{
    return (road.Word(against ? road.EndNodeIndex() : road.StartNodeIndex()) & (1u << 17)) != 0;
}

std::uint32_t EdgeCost(std::uint32_t mode, const RoadWords& road, bool against)
{
    // A road without its first seven words (flags to the start node word) has no cost.
    if (!road.IsComplete())
    {
        return kNoCost;
    }
    const std::uint32_t a0 = road.Flags();
    // A false flag adds the avoid surcharge: modes 1, 3, 5 and 7 add it for category 0, and modes
    // 2, 3, 6 and 7 add it when the node word left through has bit 17 set.
    switch (mode)
    {
    case 0:
        return TravelTimeCost(road, against, true);
    case 1:
        return TravelTimeCost(road, against, HasCategory(a0));
    case 2:
        return TravelTimeCost(road, against, !RestrictionBit(road, against));
    case 3:
        return TravelTimeCost(road, against, HasCategory(a0) && !RestrictionBit(road, against));
    case 4:
        return FixedSpeedCost(road, against, true);
    case 5:
        return FixedSpeedCost(road, against, HasCategory(a0));
    case 6:
        return FixedSpeedCost(road, against, !RestrictionBit(road, against));
    case 7:
        return FixedSpeedCost(road, against, HasCategory(a0) && !RestrictionBit(road, against));
    case 8:
    case 9:
    case 10:
    case 11:
        return DistanceCost(road);
    default:
        return kNoCost;
    }
}

} // namespace velmarlib::routing
