// The costs the route calculator seeds its searches with, on road elements built here: the part of an
// element before a position, and the cost from a start to a destination on the same element.
#include "libs/data/elements/ARelement.h"
#include "velmarlib/journey/RouteCalculator.h"
#include "velmarlib/routing/RoadCosts.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using velmarlib::routing::kAvoidSurcharge;
using velmarlib::routing::kForbiddenSurcharge;
using velmarlib::routing::RouteCalculator;

constexpr std::uint32_t kAgainstAllowed = 1u << 13;
constexpr std::uint32_t kAlongAllowed = 1u << 14;
// Speed 30, class factor 256 and no category: mode 0 costs length * 36 / 300.
constexpr std::uint32_t kPlainRoad = 30u << 15 | 4u << 5 | kAlongAllowed | kAgainstAllowed;

// A road element whose attribute words are A0 = flags, no overlay vertices, A5 = length and empty
// node words.
std::unique_ptr<ARelement> MakeRoad(std::uint32_t flags, std::uint32_t length)
{
    auto data = std::make_unique<ElementData>();
    data->type = ElementData::kTypeRoad;
    data->flags = element_flags::kAttributes;
    data->id = 7;
    const std::uint32_t words[] = {flags, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, length, 0, 0};
    for (std::uint32_t word : words)
    {
        for (int shift = 0; shift < 32; shift += 8)
            data->attributes[data->attributeCount++] = static_cast<std::uint8_t>(word >> shift);
    }
    return std::make_unique<ARelement>(*data);
}

struct PartialCase
{
    const char* name;
    std::uint32_t mode;
    std::uint32_t flags;
    std::uint32_t length;
    int direction;
    std::int32_t offset;
    std::uint32_t expected;
};

TEST(RouteCosts, PartialCostIsThePartBeforeThePositionInTheDirectionOfTravel)
{
    const PartialCase cases[] = {
        {"along, at the first point", 0, kPlainRoad, 10000, 0, 0, 0},
        {"along, at the last point", 0, kPlainRoad, 10000, 0, 10000, 1200},
        {"along, a quarter in", 0, kPlainRoad, 10000, 0, 2500, 300},
        {"against, a quarter in", 0, kPlainRoad, 10000, 1, 2500, 900},
        {"against, at the first point", 0, kPlainRoad, 10000, 1, 0, 1200},
        {"offset beyond the element", 0, kPlainRoad, 10000, 0, 15000, 1200},
        {"negative offset", 0, kPlainRoad, 10000, 0, -5, 0},
        // Only the low 18 bits are scaled: the forbidden-direction surcharge stays whole.
        {"against a one-way road", 0, kPlainRoad & ~kAgainstAllowed, 10000, 1, 2500,
         kForbiddenSurcharge + 900},
        {"along a one-way road", 0, kPlainRoad & ~kAgainstAllowed, 10000, 0, 2500, 300},
        // 20000 and 9 ahead are halved once to 10000 and 4: 2400 * 4 / 10000 scales to nothing, where
        // the unhalved 2400 * 9 / 20000 would take 1 off.
        {"20000 long, along", 0, kPlainRoad, 20000, 0, 19991, 2400},
        {"20000 long, against", 0, kPlainRoad, 20000, 1, 9, 2400},
        {"20000 long, halfway", 0, kPlainRoad, 20000, 0, 10000, 1200},
        // A zero-length element counts whole: it has no scaled part, and its surcharges stay.
        {"zero length, along", 0, kPlainRoad, 0, 0, 0, 0},
        {"zero length, against a one-way road", 0, kPlainRoad & ~kAgainstAllowed, 0, 1, 40,
         kForbiddenSurcharge},
        {"zero length, avoided road", 1, kPlainRoad, 0, 0, 7, kAvoidSurcharge},
        {"zero length, distance mode", 8, kPlainRoad, 0, 1, 3, kForbiddenSurcharge},
    };
    for (const PartialCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RouteCalculator calculator;
        calculator.SetMode(c.mode);
        const auto road = MakeRoad(c.flags, c.length);
        EXPECT_EQ(calculator._PartialCost(road.get(), c.direction, c.offset), c.expected);
    }
}

TEST(RouteCosts, MissingElementCostsNothing)
{
    RouteCalculator calculator;
    EXPECT_EQ(calculator._ElementCost(nullptr, 0), 0u);
    EXPECT_EQ(calculator._PartialCost(nullptr, 1, 50), 0u);
    const auto road = MakeRoad(kPlainRoad, 10000);
    EXPECT_EQ(calculator._ElementCost(road.get(), 0), 1200u);
    EXPECT_EQ(calculator._ElementCost(road.get(), 1), 1200u);
}

TEST(RouteCosts, SameElementCostTurnsRoundOnlyForADestinationBehindTheStart)
{
    struct Case
    {
        const char* name;
        std::int32_t s;
        std::int32_t t;
        int direction;
        std::uint32_t expected;
    };
    const std::uint32_t turn = RouteCalculator::kTurnRoundCost;
    const Case cases[] = {
        {"no start on the element", -1, 2500, 0, 300},
        {"no start on the element, against", -1, 2500, 1, 900},
        {"ahead along", 1000, 2500, 0, 0},
        {"ahead against", 2500, 1000, 1, 0},
        {"at the start", 2500, 2500, 0, 0},
        {"behind along", 2500, 1000, 0, 120 + 1200 + turn},
        {"behind against", 1000, 2500, 1, 900 + 1200 + turn},
    };
    RouteCalculator calculator;
    const auto road = MakeRoad(kPlainRoad, 10000);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(calculator._SameElementCost(c.s, c.t, road.get(), c.direction), c.expected);
    }
}

} // namespace
