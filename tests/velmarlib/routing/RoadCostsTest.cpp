/*
 * Checks that EdgeCost prices a road's attribute words as each mode's rules expect, and that
 * RoadWords finds the end node word after the start links. Road packs eight attribute words into
 * bytes, and the small bit helpers build the flags word A0 for it. Cost wraps those bytes in
 * RoadWords before pricing, so each table row needs only a mode, a road and a direction.
 */
#include "velmarlib/routing/RoadCosts.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace velmarlib::routing;

// Attribute words A0..A7: flags, four unused words, the length, the start node word and (with no
// links) the end node word right after it.
std::vector<std::uint8_t> Road(std::uint32_t a0, std::uint32_t length, std::uint32_t startNode = 0,
                               std::uint32_t endNode = 0, std::size_t words = 8)
{
    const std::uint32_t values[8] = {a0, 0, 0, 0, 0, length, startNode, endNode};
    // Each word goes out low byte first, four bytes per word; a `words` below 8 drops the trailing
    // words, as the short-road case needs.
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < words; ++i)
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<std::uint8_t>(values[i] >> (8 * b)));
    return bytes;
}

// Bits 13 and 14 open both directions; the forbidden-direction case clears bit 13 alone.
constexpr std::uint32_t kBoth = 3u << 13;
constexpr std::uint32_t Speed(std::uint32_t s)
{
    // The speed sits in bits 15 and up, so masking with Speed(255) zeroes it for the speed 0
    // cases.
    return s << 15;
}
constexpr std::uint32_t Factor(std::uint32_t index)
{
    // The class factor index uses bits 5 to 8, cleared by Factor(15) before another index is set.
    return index << 5;
}
constexpr std::uint32_t Category(std::uint32_t c)
{
    // The category takes bits 2 to 4; Category(7) serves as both the mask and the top category.
    return c << 2;
}
// Mode 10 adds kForbiddenSurcharge to a road without this bit.
constexpr std::uint32_t kNoDistanceSurcharge = 1u << 26;

std::uint32_t Cost(std::uint32_t mode, const std::vector<std::uint8_t>& road, bool against = false)
{
    // RoadWords is given the size in bytes, not in words.
    return EdgeCost(mode, RoadWords(road.data(), static_cast<std::uint32_t>(road.size())), against);
}

TEST(RoadCosts, EdgeCasesOfThePricingRules)
{
    struct Case
    {
        const char* name;
        std::uint32_t mode;
        std::vector<std::uint8_t> road;
        bool against;
        std::uint32_t cost;
    };
    // Both directions, factor index 4, speed 50, category 1 and bit 26: this prices at 72 in mode
    // 0.
    const std::uint32_t plain = kBoth | Factor(4) | Speed(50) | Category(1) | kNoDistanceSurcharge;
    const Case cases[] = {
        // 1000 dm at 50: 1000 * 36 / 500 = 72, factor 256 + 0.
        {"plain travel time", 0, Road(plain, 1000), false, 72},
        {"speed 0 with bit 25 uses 115", 0, Road((plain & ~Speed(255)) | 1u << 25, 1150), false, 36},
        {"speed 0 without bit 25 uses 30", 0, Road(plain & ~Speed(255), 900), false, 108},
        {"class factor index 12 is neutral", 0, Road((plain & ~Factor(15)) | Factor(12), 1000), false, 72},
        {"class factor index 9 quadruples", 0, Road((plain & ~Factor(15)) | Factor(9), 1000), false, 288},
        {"category 7 adds 256", 0, Road(plain | Category(7), 1000), false, 144},
        {"forbidden direction is surcharged", 0, Road(plain & ~(1u << 13), 1000), true,
         72 + kForbiddenSurcharge},
        {"fixed speed", 4, Road(plain, 1000), false, 80},
        {"distance", 8, Road(plain, 1000), false, 80},
        {"distance ignores the direction", 8, Road(plain & ~kBoth, 1000), true, 80},
        {"distance of category 7 is 5/6", 9, Road(plain | Category(7), 1200), false, 80},
        {"distance without bit 26", 10, Road(plain & ~kNoDistanceSurcharge, 1000), false,
         80 + kForbiddenSurcharge},
        {"mode 1 surcharges category 0", 1, Road(plain & ~Category(7), 1000), false, 72 + kAvoidSurcharge},
        {"mode 1 spares other categories", 1, Road(plain, 1000), false, 72},
        {"mode 2 surcharges a restriction when leaving by it", 2, Road(plain, 1000, 1u << 17), false,
         72 + kAvoidSurcharge},
        {"mode 2 ignores the other end's restriction", 2, Road(plain, 1000, 1u << 17), true, 72},
        {"mode 3 surcharges either", 3, Road(plain & ~Category(7), 1000), false, 72 + kAvoidSurcharge},
        {"mode 12 is unknown", 12, Road(plain, 1000), false, kNoCost},
        {"fewer than seven words", 0, Road(plain, 1000, 0, 0, 6), false, kNoCost},
    };
    for (const Case& c : cases)
    {
        // The case name labels whichever row fails.
        EXPECT_EQ(Cost(c.mode, c.road, c.against), c.cost) << c.name;
    }
}

TEST(RoadCosts, TheEndNodeWordFollowsTheStartLinks)
{
    // A6 with 2 link words and counts in bits 0-3 (x2) and 19-24: the end node word is at 7 + 2 * 1 +
    // 2 + 3 = 14.
    const std::uint32_t a6 = 1 | 2 << 4 | 3u << 19;
    // Sixteen words fill indices 0 to 15, so index 14 holds the end node word and 16 lies past the
    // end.
    std::vector<std::uint32_t> words(16, 0);
    words[6] = a6;
    // Bit 17 is set here and not in A6, so the two RestrictionBit calls show which word each side
    // reads.
    words[14] = 1u << 17;
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : words)
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
    const RoadWords road(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    EXPECT_EQ(road.EndNodeIndex(), 14u);
    EXPECT_TRUE(RestrictionBit(road, true));
    EXPECT_FALSE(RestrictionBit(road, false));
    // A word past the end reads as 0 and Has reports it absent.
    EXPECT_EQ(road.Word(16), 0u) << "beyond the words";
    EXPECT_FALSE(road.Has(16));
}

} // namespace
