// The neighbour finders over roads whose attribute words are assembled word by word.
#include "libs/data/elements/ElementReader.h"
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "support/HandMap.h"
#include "support/LogCapture.h"
#include "support/MapStorage.h"
#include "support/TempFolder.h"
#include "tools/map_writer/MapContent.h"
#include "velmarlib/routing/BaseNeighbourFinder.h"
#include "velmarlib/routing/ForeignNeighbourFinder.h"
#include "velmarlib/routing/RoadCosts.h"
#include "velmarlib/routing/RoadElementCache.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

using namespace velmarlib::routing;

constexpr std::uint32_t kRoad = 3u << 13 | 4u << 5 | 50u << 15 | 1u << 2 | 1u << 26; // both ways, speed 50
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

std::uint32_t Links(std::uint32_t count, std::uint32_t flags = 0)
{
    return count << 4 | flags;
}

// A road's words: A0, A1, A2, A3 (no overlay vertices), A4, A5, then the node word of its exit end
// with its links, then the other node word with its links.
std::vector<std::uint32_t> Words(std::uint32_t a0, std::uint32_t length, std::uint32_t exitNode,
                                 const std::vector<std::uint32_t>& exitLinks, std::uint32_t entryNode,
                                 const std::vector<std::uint32_t>& entryLinks)
{
    std::vector<std::uint32_t> words = {a0, 0, kNone, kNone, 0, length, exitNode};
    words.insert(words.end(), exitLinks.begin(), exitLinks.end());
    words.push_back(entryNode);
    words.insert(words.end(), entryLinks.begin(), entryLinks.end());
    return words;
}

class Finders : public ::testing::Test
{
protected:
    // Roads by id; each gets a two-point line.
    void Write(const std::map<std::uint32_t, std::vector<std::uint32_t>>& roads, std::string bord = {})
    {
        tools::map_writer::MapParams params;
        params.bounds = {1000, 1000, 100000, 100000};
        params.supplier = 1;
        params.name = "x";
        tools::map_writer::MapContent content(params);
        for (const auto& [id, words] : roads)
        {
            tools::map_writer::ElementSpec spec;
            spec.type = 10;
            spec.flags = 0x04;
            spec.roadId = id;
            for (std::uint32_t word : words)
                for (int b = 0; b < 4; ++b)
                    spec.attributes.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
            tools::map_writer::PartSpec part;
            part.points = {{static_cast<std::int32_t>(1000 + id * 10), 2000},
                           {static_cast<std::int32_t>(1005 + id * 10), 2000}};
            spec.parts.push_back(part);
            content.AddElement(spec);
        }
        if (!bord.empty())
            content.Archive().AddSection("BORD", bord, tools::map_writer::SectionLayout::Raw());
        ASSERT_TRUE(content.Write(folder.File("roads.vel")));
        ASSERT_TRUE(map.Open(folder.File("roads.vel"), storage.Get()));
        list.Add(&map);
        data::map::SetMapList(&list);
    }
    void TearDown() override { data::map::SetMapList(nullptr); }

    // The edges the base finder makes for a vertex, as target -> (direction bits, cost in the mode).
    std::map<std::pair<std::uint32_t, int>, OverlayEdge> Fill(std::uint32_t value, std::uint32_t mode,
                                                              OverlayVertex* out = nullptr)
    {
        BaseNeighbourFinder finder(&mode);
        OverlayVertex vertex;
        vertex.value = value;
        finder.FillBaseSync(0, vertex, 0);
        std::map<std::pair<std::uint32_t, int>, OverlayEdge> edges;
        for (const OverlayEdge& edge : vertex.edges)
            edges[{edge.target, edge.directionBits}] = edge;
        if (out != nullptr)
            *out = vertex;
        return edges;
    }

    static std::uint32_t Base(std::uint32_t id, bool against = false)
    {
        return id | kBaseVertex | (against ? kAgainst : 0);
    }

    tv::test::TempFolder folder;
    test_support::MapStorage storage;
    MapArchive map;
    data::map::MapList list;
};

TEST_F(Finders, TurnsFarPathsAndTheTurnAround)
{
    // Road 1 leaves (along) by a node whose links are: 2 banned in pass 0; 3 starting a far chain
    // (bits 27-28 = 1); 4 a chain member (= 3); 5 the far neighbour (bit 28); 6 far and banned. It
    // enters by a node linking 7, banned in pass 1, and has the border bit on that node word.
    const std::uint32_t far = kLinkFar;
    Write({{1, Words(kRoad, 1000, Links(5, kNodeBorder),
                     {2 | kLinkProhibitedPass0, 3 | kLinkContinuation, 4 | kLinkContinuation | far, 5 | far,
                      6 | far | kLinkProhibitedPass0},
                     Links(1), {7 | kLinkProhibitedPass1 | kLinkAgainst})},
           {2, Words(kRoad, 1000, Links(0), {}, Links(0), {})},
           {3, Words(kRoad, 2000, Links(0), {}, Links(0), {})},
           {4, Words(kRoad, 3000, Links(0), {}, Links(0), {})},
           {5, Words(kRoad, 1000, Links(0), {}, Links(0), {})},
           {6, Words(kRoad, 1000, Links(0), {}, Links(0), {})},
           {7, Words(kRoad, 1500, Links(0), {}, Links(0), {})}});
    const std::uint32_t own = 72; // 1000 dm at 50
    OverlayVertex vertex;
    auto edges = Fill(1, 0, &vertex);
    EXPECT_EQ(edges.size(), 5u) << "2, 5 and the turn-around forward; 7 and the turn-around backward";
    EXPECT_EQ(edges.at({Base(2), 1}).costs[0], static_cast<std::int32_t>(own + kForbiddenSurcharge))
        << "banned";
    const OverlayEdge& path = edges.at({Base(5), 1});
    EXPECT_EQ(path.vias, (std::vector<std::uint32_t>{3, 4}));
    EXPECT_EQ(path.viaCount, 2);
    EXPECT_EQ(path.costs[0], static_cast<std::int32_t>(own + 144 + 216)) << "the roads in between are priced";
    EXPECT_EQ(edges.at({Base(1, true), 1}).costs[0], static_cast<std::int32_t>(own + 36000));
    // Backward: the road that leads in, travelled along (its word has bit 31), banned in pass 1.
    EXPECT_EQ(edges.at({Base(7), 2}).costs[0], static_cast<std::int32_t>(108 + kForbiddenSurcharge));
    EXPECT_EQ(vertex.borderFlags, 1);

    // Distance modes: far links are skipped, banned turns cost nothing more, no turn-around extra.
    edges = Fill(1, 8);
    EXPECT_EQ(edges.count({Base(5), 1}), 0u);
    EXPECT_EQ(edges.at({Base(2), 1}).costs[0], 80);
    EXPECT_EQ(edges.at({Base(1, true), 1}).costs[0], 80);
}

// Both searches price one movement alike: the backward search's edge from a vertex stands for the
// forward movement into it, so a turn round onto a one-way road costs the same either way.
TEST_F(Finders, TurningRoundOnAOneWayRoadCostsAlikeInBothSearches)
{
    const std::uint32_t alongOnly = kRoad & ~(1u << 13);
    Write({{1, Words(alongOnly, 1000, Links(0), {}, Links(0), {})}});
    const std::uint32_t own = 72; // 1000 dm at 50
    const auto along = Fill(1, 0);
    const auto against = Fill(1 | kAgainst, 0);
    struct Case
    {
        const char* movement;
        const OverlayEdge& forward;
        const OverlayEdge& backward;
        std::uint32_t cost;
    };
    const Case cases[] = {
        // Along, then round into the forbidden direction: the surcharge of the direction entered.
        {"along, then against", along.at({Base(1, true), 1}), against.at({Base(1), 2}),
         own + 36000 + kForbiddenSurcharge},
        // Against (forbidden, priced with the road), then round into the allowed direction.
        {"against, then along", against.at({Base(1), 1}), along.at({Base(1, true), 2}),
         own + kForbiddenSurcharge + 36000},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(static_cast<std::uint32_t>(c.forward.costs[0]), c.cost) << c.movement;
        EXPECT_EQ(static_cast<std::uint32_t>(c.backward.costs[0]), c.cost) << c.movement;
    }
}

TEST_F(Finders, BrokenFarPathsAndLinkCountsAreCaught)
{
    // Road 1's far link 5 with no chain start before it; road 3's entry links reach far to road 2,
    // whose exit-side list (read backwards: its other node word) lacks road 3, and to road 4, whose
    // list holds road 3 without the far bit; road 8 whose link count runs past its words.
    Write({{1, Words(kRoad, 1000, Links(1), {5 | kLinkFar}, Links(0), {})},
           {5, Words(kRoad, 1000, Links(0), {}, Links(0), {})},
           {3, Words(kRoad, 1000, Links(0), {}, Links(2), {2 | kLinkFar, 4 | kLinkFar})},
           {2, Words(kRoad, 1000, Links(1), {9}, Links(0), {})},
           {4, Words(kRoad, 1000, Links(0), {}, Links(1), {3})},
           {9, Words(kRoad, 1000, Links(0), {}, Links(0), {})},
           {8, {kRoad, 0, kNone, kNone, 0, 1000, Links(100), 5, 9}}});
    auto* log = new test_support::LogCapture("NeighbourFinder", 1);
    Fill(1, 0);
    Fill(3, 0);
    const auto lines = log->Take();
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "NeighbourFinder|1|Assertion \"second.IsNot(geomath::NEIGHBOUR_PROHIBITED_TO)\" failed",
                  "NeighbourFinder|1|Assertion \"pDD->GetNeighboursEnd() != pN\" failed",
                  "NeighbourFinder|1|Assertion \"pN->Is(geomath::NEIGHBOUR_FAR)\" failed"}));
    const auto bounded = Fill(8, 0);
    EXPECT_EQ(bounded.size(), 4u) << "the two links that exist and the turn-around both ways";
    Fill(77, 0);
    EXPECT_EQ(log->Take(),
              std::vector<std::string>{"NeighbourFinder|1|Assertion \"_Init(mapId, vertex)\" failed"});
    delete log;
}

TEST_F(Finders, BorderCrossingsAreFoundByTheirDirectedKey)
{
    std::string bord;
    for (std::uint32_t key : {5u, 9u, 7u | kAgainst}) // sorted by key
        bord += hand::U32(key) + hand::U32(key * 10) + hand::U32(key * 100) + hand::U32(key + 1000) +
                hand::U32(key + 2000);
    Write({{1, Words(kRoad, 1000, Links(0), {}, Links(0), {})}}, bord);
    std::uint32_t mode = 0;
    ForeignNeighbourFinder finder(&mode);
    EXPECT_EQ(finder._GetBorderCrossing(7 | kAgainst, 0, 0).backwardVertex, (7u | kAgainst) + 1000);
    EXPECT_EQ(finder._GetBorderCrossing(7, 0, 1).forwardVertex, (7u | kAgainst) + 2000)
        << "backward flips bit 31";
    auto* log = new test_support::LogCapture("ForeignNeighbourFinder", 1);
    EXPECT_EQ(finder._GetBorderCrossing(8, 0, 0).backwardVertex, kNone);
    EXPECT_EQ(finder._GetBorderCrossing(5, 3, 1).backwardVertex, kNone);
    EXPECT_EQ(
        log->Take(),
        (std::vector<std::string>{
            "ForeignNeighbourFinder|1|Coordinates not found for border crossing at TA_DEU_x:8f for forward",
            "ForeignNeighbourFinder|1|Assertion \"-1 != reader.pubseekoff(0, std::ios::beg)\" failed"}));
    delete log;

    // Links of map 0 (this map) and of another map at the crossing of 5: an edge of cost 30 to the
    // other map's forward vertex.
    finder.AddMapCrossings(0);
    finder.AddLink({50, 500, 1, 111, 222});
    OverlayVertex vertex;
    vertex.value = 5;
    finder.Fill(0, vertex, 0);
    ASSERT_EQ(vertex.edges.size(), 1u);
    EXPECT_EQ(vertex.edges[0].target, 222u);
    EXPECT_EQ(vertex.edges[0].targetMap, 1u);
    EXPECT_EQ(vertex.edges[0].costs[0], 30);
    EXPECT_EQ(vertex.edges[0].directionBits, 1);
}

TEST(ForeignCrossLinks, NearCrossingsOfOtherCountriesAreJoined)
{
    hand::Maps maps;
    maps.Add(hand::NewerMap("DEU"), {});
    maps.Add(hand::NewerMap("AUT"), {});
    maps.Add(hand::NewerMap("DEU"), {});
    struct Case
    {
        const char* name;
        std::vector<BorderLink> links;
        std::uint32_t probeX; // the crossing whose edges are counted
        std::size_t edges;
    };
    const Case cases[] = {
        {"700 apart, nothing better", {{1000, 0, 0, 1, 2}, {1700, 0, 1, 3, 4}}, 1000, 1},
        {"700 apart, a better match at 100",
         {{1000, 0, 0, 1, 2}, {1700, 0, 1, 3, 4}, {1100, 0, 1, 5, 6}},
         1700,
         0},
        {"same country, however close", {{1000, 0, 0, 1, 2}, {1010, 0, 2, 3, 4}}, 1000, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::uint32_t mode = 0;
        ForeignNeighbourFinder finder(&mode);
        finder.SetCrossLinking(true);
        for (const BorderLink& link : c.links)
            finder.AddLink(link);
        // The vertex is a crossing of map 0 or 1 found through a stand-in border section lookup:
        // count the links at its point from other maps after the table is built.
        OverlayVertex vertex;
        finder.Fill(0, vertex, 0); // builds the table (this vertex has no crossing)
        std::size_t found = 0;
        const std::uint32_t probeMap = c.probeX == 1000 ? 0 : 1;
        for (const BorderLink& link : finder.Links())
            if (link.x == c.probeX && link.y == 0 && link.mapIndex != probeMap)
                ++found;
        EXPECT_EQ(found, c.edges);
    }
}

TEST_F(Finders, KeptRoadsStayWhereTheyAreUntilTrimmed)
{
    // 300 roads of 100 words each: more attribute bytes than one storage chunk holds, and a table
    // that grows many times while the roads handed out before are still in use.
    std::map<std::uint32_t, std::vector<std::uint32_t>> roads;
    for (std::uint32_t id = 1; id <= 300; ++id)
    {
        std::vector<std::uint32_t> words = Words(kRoad, id, Links(0), {}, Links(0), {});
        words.resize(100, id * 1000);
        roads[id] = words;
    }
    Write(roads);
    ElementReader reader;
    reader.SetWantGeometry(false);
    RoadElementCache cache(100);
    const auto same = [&](const CachedRoad* road, std::uint32_t id)
    {
        ASSERT_NE(road, nullptr);
        EXPECT_EQ(road->id, static_cast<std::int32_t>(id));
        ASSERT_EQ(road->attributeCount, 400u);
        const RoadWords words = road->Words();
        EXPECT_EQ(words.Length(), id);
        EXPECT_EQ(words.Word(99), id * 1000);
    };
    std::vector<const CachedRoad*> handed;
    for (std::uint32_t id = 1; id <= 300; ++id)
        handed.push_back(cache.Get(reader, 0, id));
    for (std::uint32_t id = 1; id <= 300; ++id)
    {
        same(handed[id - 1], id);
        EXPECT_EQ(cache.Get(reader, 0, id), handed[id - 1]) << "read once, then kept";
    }
    EXPECT_EQ(cache.Get(reader, 0, 301), nullptr);
    EXPECT_EQ(cache.Size(), 300u);

    cache.Trim();
    EXPECT_EQ(cache.Size(), 0u) << "beyond the limit, every road goes";
    for (std::uint32_t id : {300u, 7u, 150u})
        same(cache.Get(reader, 0, id), id);
    cache.Trim();
    EXPECT_EQ(cache.Size(), 3u) << "within the limit, the roads stay";
}

} // namespace
