// Overlay records assembled bit by bit, and the overlay graph between them and stand-in finders.
#include "velmarlib/routing/OverlayGraph.h"
#include "support/HandMap.h"
#include "support/LogCapture.h"
#include "velmarlib/routing/RoadCosts.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

namespace
{

using namespace velmarlib::routing;

// Bits least significant first into little-endian 32-bit words, as routing records are stored.
class LsbBits
{
public:
    LsbBits& Put(std::uint64_t value, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            m_word |= ((value >> i) & 1) << m_used;
            if (++m_used == 32)
                Flush();
        }
        return *this;
    }
    std::string Bytes()
    {
        Flush();
        return m_bytes;
    }

private:
    void Flush()
    {
        if (m_used == 0)
            return;
        m_bytes += hand::U32(static_cast<std::uint32_t>(m_word));
        m_word = 0;
        m_used = 0;
    }
    std::string m_bytes;
    std::uint64_t m_word = 0;
    int m_used = 0;
};

struct EdgeBits
{
    std::uint32_t target;
    std::uint32_t direction;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs; // mask, cost
    bool single = false;
    std::vector<std::uint32_t> vias;
};

std::string Record(std::uint32_t value, std::uint32_t level, std::uint32_t border,
                   const std::vector<std::uint32_t>& incoming, const std::vector<EdgeBits>& edges)
{
    LsbBits bits;
    bits.Put(value, 32).Put(edges.size(), 12).Put(level, 2).Put(border, 2).Put(incoming.size(), 16);
    for (std::uint32_t id : incoming)
        bits.Put(id, 32);
    for (const EdgeBits& edge : edges)
    {
        bits.Put(edge.target, 30).Put(edge.direction, 2).Put(edge.pairs.size(), 4);
        for (const auto& [mask, cost] : edge.pairs)
            bits.Put(mask, 8).Put(cost, 24);
        bits.Put(edge.single ? 1 : 0, 1);
        if (edge.single)
            bits.Put(edge.vias.at(0), 32);
        else
        {
            bits.Put(edge.vias.size(), 7);
            for (std::uint32_t via : edge.vias)
                bits.Put(via, 32);
        }
    }
    return bits.Bytes();
}

// The two bit readers, each over bytes of its own: the one over a stream and the one over memory.
struct StreamBits
{
    explicit StreamBits(std::string bytes) : stream(std::move(bytes)), reader(stream) {}
    std::stringbuf stream;
    RecordBitReader reader;
};

struct MemoryBits
{
    explicit MemoryBits(std::string data) : bytes(std::move(data)), reader(bytes.data(), bytes.size()) {}
    std::string bytes;
    MemoryBitReader reader;
};

template <class Bits> class BitReaders : public ::testing::Test
{
};
using BitReaderKinds = ::testing::Types<StreamBits, MemoryBits>;
TYPED_TEST_SUITE(BitReaders, BitReaderKinds);

// Fields of every width, long skips at odd bit positions across the reader's byte runs, and bytes
// that end inside a word: what the writer put is what is read, and a field the bytes cannot fill
// fails the reader for good.
TYPED_TEST(BitReaders, FieldsSkipsAndTheEnd)
{
    std::mt19937 random(7);
    struct Field
    {
        int width;
        std::uint32_t value;
        std::uint64_t skipAfter;
    };
    std::vector<Field> fields;
    LsbBits bits;
    for (int i = 0; i < 600; ++i)
    {
        const int width = 1 + static_cast<int>(random() % 32);
        const std::uint32_t value = width == 32 ? random() : random() & ((1u << width) - 1);
        const std::uint64_t skip = i % 50 == 0 ? 32 * (random() % 130) + random() % 9 : 0;
        fields.push_back({width, value, skip});
        bits.Put(value, width);
        for (std::uint64_t k = 0; k < skip; ++k)
            bits.Put(random() & 1, 1);
    }
    TypeParam whole(bits.Bytes());
    auto& reader = whole.reader;
    for (const Field& field : fields)
    {
        ASSERT_EQ(reader.Read(field.width), field.value);
        reader.Skip(field.skipAfter);
    }
    EXPECT_FALSE(reader.Failed());

    // A stream of 5 bytes: a 32-bit field and 8 bits more can be read, a further bit cannot.
    TypeParam shortBytes(std::string("\x78\x56\x34\x12\x9A", 5));
    auto& end = shortBytes.reader;
    EXPECT_EQ(end.Read(32), 0x12345678u);
    EXPECT_EQ(end.Read(8), 0x9Au);
    EXPECT_FALSE(end.Failed());
    EXPECT_EQ(end.Read(1), 0u);
    EXPECT_TRUE(end.Failed());
    EXPECT_EQ(end.Read(1), 0u) << "a failed reader stays failed";

    // A field or a skip past the end fails; widths outside 1 to 32 fail.
    TypeParam three(std::string("\xFF\xFF\xFF", 3));
    auto& wide = three.reader;
    EXPECT_EQ(wide.Read(25), 0u);
    EXPECT_TRUE(wide.Failed());
    TypeParam four(std::string(4, '\x01'));
    auto& skipping = four.reader;
    skipping.Skip(33);
    EXPECT_TRUE(skipping.Failed());
    for (int width : {0, 33})
    {
        TypeParam any(std::string(8, '\x01'));
        auto& bad = any.reader;
        EXPECT_EQ(bad.Read(width), 0u);
        EXPECT_TRUE(bad.Failed()) << width;
    }
}

// Finders that record their calls and add one marked edge.
struct Calls
{
    int base = 0;
    int foreign = 0;
};

class FakeBase : public IBaseNeighbourFinder
{
public:
    explicit FakeBase(Calls& calls) : m_calls(calls) {}
    void FillBaseSync(std::uint32_t, OverlayVertex& vertex, int) override
    {
        ++m_calls.base;
        OverlayEdge edge;
        edge.target = 0xBA5E;
        edge.directionBits = 3;
        edge.costs[0] = 1;
        vertex.edges.push_back(edge);
        vertex.borderFlags = 1;
    }

private:
    Calls& m_calls;
};

class FakeForeign : public IForeignNeighbourFinder
{
public:
    explicit FakeForeign(Calls& calls) : m_calls(calls) {}
    void Fill(std::uint32_t, OverlayVertex&, int) override { ++m_calls.foreign; }

private:
    Calls& m_calls;
};

struct OverlayGraphTest : ::testing::Test
{
    // Records: 0 a vertex of three edges; then one without edges; then one usable in slot 1 only,
    // with a border at its `to` end; then one whose edge count runs past the section.
    void SetUp() override
    {
        const std::string first = Record(5 | kAgainst, 1, 2, {0x40},
                                         {{100, 1, {{0xFF, 500}}, true, {0x77}},
                                          {200, 2, {{0x01, 10}, {0x00, 999}}, false, {0x80000009, 0x0A}},
                                          {300, 3, {}, false, {}}});
        empty = static_cast<std::uint32_t>(first.size());
        const std::string none = Record(6, 1, 0, {}, {});
        slotOne = empty + static_cast<std::uint32_t>(none.size());
        const std::string onlyOne = Record(7, 2, 2, {}, {{0, 1, {{0x02, 20}}, false, {}}});
        cut = slotOne + static_cast<std::uint32_t>(onlyOne.size());
        const std::string truncated = Record(8, 1, 0, {}, {{0, 1, {}, false, {}}}).substr(0, 8);
        maps.Add(hand::NewerMap(), {{"ROUT", {first + none + onlyOne + truncated}}});
        graph.SetFinders(std::make_unique<FakeBase>(calls), std::make_unique<FakeForeign>(calls));
    }

    hand::Maps maps;
    OverlayGraph graph;
    Calls calls;
    std::uint32_t empty = 0;
    std::uint32_t slotOne = 0;
    std::uint32_t cut = 0;
};

TEST_F(OverlayGraphTest, RecordsDecodeFieldByField)
{
    OverlayVertex vertex;
    ASSERT_TRUE(graph.ReadVertex(vertex, 0, 0));
    EXPECT_EQ(vertex.value, 5 | kAgainst);
    EXPECT_EQ(vertex.level, 1);
    EXPECT_EQ(vertex.borderFlags, 2);
    EXPECT_EQ(vertex.incoming, std::vector<std::uint32_t>{0x40});
    ASSERT_EQ(vertex.edges.size(), 3u);
    const OverlayEdge& all = vertex.edges[0];
    EXPECT_EQ(all.target, 100u);
    EXPECT_EQ(all.directionBits, 1);
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(all.costs[slot], 500) << "mask 0xff sets every slot";
    EXPECT_EQ(all.viaCount, -1);
    EXPECT_EQ(all.via, 0x77u);
    EXPECT_TRUE(all.vias.empty()) << "a single via vertex needs no list";
    const OverlayEdge& some = vertex.edges[1];
    EXPECT_EQ(some.costs[0], 10);
    EXPECT_EQ(some.costs[1], -1) << "mask 0 sets no slot";
    EXPECT_EQ(some.vias, (std::vector<std::uint32_t>{0x80000009, 0x0A}));
    EXPECT_EQ(vertex.edges[2].directionBits, 3);
    EXPECT_EQ(vertex.edges[2].costs[0], -1);
    const OverlayEdge copy = some;
    EXPECT_EQ(copy.vias, some.vias) << "copying an edge copies its list";

    auto* log = new test_support::LogCapture("RouteSearch", 1);
    EXPECT_FALSE(graph.ReadVertex(vertex, 0, cut)) << "the section ends inside the record";
    EXPECT_EQ(graph.GetVertex(0, 0, cut), nullptr);
    EXPECT_FALSE(graph.ReadVertex(vertex, 3, 0)) << "no map 3";
    const std::string line = "RouteSearch|1|Cannot read the vertex ";
    EXPECT_EQ(log->Take(),
              (std::vector<std::string>{line + std::to_string(cut), line + std::to_string(cut), line + "0"}));
    delete log;
}

// A section stored in small chunks: records run on from one chunk into the next and still decode as
// from one piece (the part in the exposed chunk is not enough, so the stream reads on).
TEST_F(OverlayGraphTest, RecordsAcrossChunksDecodeAsFromOnePiece)
{
    hand::Maps chunked;
    const std::string first = Record(5 | kAgainst, 1, 2, {0x40},
                                     {{100, 1, {{0xFF, 500}}, true, {0x77}},
                                      {200, 2, {{0x01, 10}, {0x00, 999}}, false, {0x80000009, 0x0A}}});
    const std::string second = Record(6, 2, 0, {}, {{0, 1, {{0x03, 20}}, false, {1, 2, 3}}});
    const std::string whole = first + second;
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < whole.size(); at += 7)
        pieces.push_back(whole.substr(at, 7));
    chunked.Add(hand::NewerMap(), {{"ROUT", pieces}});
    OverlayGraph split;
    for (const std::uint32_t id : {0u, static_cast<std::uint32_t>(first.size())})
    {
        SCOPED_TRACE(id);
        std::stringbuf stream(whole.substr(id));
        OverlayVertex expected;
        ASSERT_TRUE(expected.ReadFrom(stream, 0));
        OverlayVertex vertex;
        ASSERT_TRUE(split.ReadVertex(vertex, 0, id));
        EXPECT_EQ(vertex.value, expected.value);
        EXPECT_EQ(vertex.incoming, expected.incoming);
        ASSERT_EQ(vertex.edges.size(), expected.edges.size());
        for (std::size_t e = 0; e < vertex.edges.size(); ++e)
        {
            EXPECT_EQ(vertex.edges[e].target, expected.edges[e].target);
            EXPECT_TRUE(std::equal(std::begin(vertex.edges[e].costs), std::end(vertex.edges[e].costs),
                                   std::begin(expected.edges[e].costs)));
            EXPECT_EQ(vertex.edges[e].via, expected.edges[e].via);
            EXPECT_EQ(vertex.edges[e].vias, expected.edges[e].vias);
        }
    }
}

// The edges a search walks, decoded straight from a record, are those the decoded vertex gives
// through EdgeCost, in every mode and direction, for records in one piece and across chunks; a vertex
// that needs more than its record (no usable edge, border edges, penalties, a base vertex, a record
// cut short) is left to GetVertex.
TEST_F(OverlayGraphTest, RecordEdgesAreThoseTheDecodedVertexGivesTheSearch)
{
    const auto edgesOf = [](OverlayGraph& g, int direction, std::uint32_t map, std::uint32_t id)
    {
        RecordSearchEdges expected;
        const OverlayVertex* vertex = g.GetVertex(direction, map, id);
        for (int pass = 0; vertex != nullptr && pass < 2; ++pass)
        {
            for (std::size_t i = 0; i < vertex->EdgeCount(); ++i)
            {
                const std::uint32_t cost =
                    g.EdgeCost(pass == 0 ? direction : 1 - direction, *vertex, i, map, id);
                if (cost != kNoCost)
                    (pass == 0 ? expected.relax : expected.stall).push_back({vertex->edges[i].target, cost});
            }
        }
        expected.level = vertex != nullptr ? static_cast<std::uint8_t>(g.GetLevel(*vertex, id)) : 0;
        return expected;
    };
    const std::string record = Record(9, 2, 0, {1, 2},
                                      {{100, 1, {{0xFF, 500}, {0x0C, 7}}, true, {0x77}},
                                       {200, 3, {{0x01, 10}}, false, {0x80000009, 0x0A, 3}},
                                       {300, 2, {{0xF0, 30}}, false, {}}});
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < record.size(); at += 5)
        pieces.push_back(record.substr(at, 5));
    maps.Add(hand::NewerMap(), {{"ROUT", pieces}}); // map 1
    struct Case
    {
        const char* name;
        std::uint32_t map;
        std::uint32_t id;
        bool fromRecord; // in modes 0 and 1, forward
    };
    const Case cases[] = {
        {"three edges", 0, 0, true},
        {"no edges", 0, empty, false},
        {"usable in slot 1 only", 0, slotOne, false},
        {"cut short", 0, cut, false},
        {"across chunks", 1, 0, true},
        {"base vertex", 0, 3 | kBaseVertex, false},
    };
    for (const Case& c : cases)
        for (std::uint32_t mode = 0; mode < 12; ++mode)
            for (int direction = 0; direction < 2; ++direction)
            {
                SCOPED_TRACE(testing::Message()
                             << c.name << ", mode " << mode << ", direction " << direction);
                OverlayGraph g;
                g.SetFinders(std::make_unique<FakeBase>(calls), std::make_unique<FakeForeign>(calls));
                g.SetMode(mode);
                RecordSearchEdges edges;
                const bool fromRecord = g.FetchSearchEdges(direction, c.map, c.id, edges);
                if (mode < 2 && direction == 0)
                {
                    EXPECT_EQ(fromRecord, c.fromRecord);
                }
                if (!fromRecord)
                    continue;
                OverlayGraph reference;
                reference.SetFinders(std::make_unique<FakeBase>(calls), std::make_unique<FakeForeign>(calls));
                reference.SetMode(mode);
                const RecordSearchEdges expected = edgesOf(reference, direction, c.map, c.id);
                EXPECT_EQ(edges.level, expected.level);
                for (const auto& [got, want] :
                     {std::pair{&edges.relax, &expected.relax}, {&edges.stall, &expected.stall}})
                {
                    ASSERT_EQ(got->size(), want->size());
                    for (std::size_t i = 0; i < got->size(); ++i)
                    {
                        EXPECT_EQ((*got)[i].target, (*want)[i].target);
                        EXPECT_EQ((*got)[i].cost, (*want)[i].cost);
                    }
                }
            }
    RecordSearchEdges edges;
    graph.overlayPenalties[{0, 5}] = 1;
    EXPECT_FALSE(graph.FetchSearchEdges(0, 0, 0, edges)) << "penalties are added by EdgeCost";
}

TEST_F(OverlayGraphTest, VerticesFallBackToBaseEdgesAndAskForBorders)
{
    // No edges at all: base edges, level 0.
    OverlayVertex* vertex = graph.GetVertex(0, 0, empty);
    ASSERT_NE(vertex, nullptr);
    EXPECT_EQ(calls.base, 1);
    EXPECT_EQ(vertex->level, 0);
    // Usable in slot 1 only: mode 0 falls back to base edges, mode 1 does not.
    graph.SetMode(0);
    vertex = graph.GetVertex(0, 0, slotOne);
    EXPECT_EQ(calls.base, 2);
    EXPECT_EQ(vertex->level, 0);
    EXPECT_EQ(calls.foreign, 1) << "border at the end forward travel leaves by";
    graph.SetMode(1);
    graph.ResetCurrent();
    vertex = graph.GetVertex(1, 0, slotOne);
    EXPECT_EQ(calls.base, 2);
    EXPECT_EQ(vertex->level, 2);
    EXPECT_EQ(calls.foreign, 1) << "the backward search enters by the other end";
    // The same key and direction reuse the vertex; the other direction makes it anew.
    graph.GetVertex(1, 0, slotOne);
    EXPECT_EQ(graph.VerticesDecoded(), 3u);
    graph.GetVertex(0, 0, slotOne);
    EXPECT_EQ(graph.VerticesDecoded(), 4u);
    // A base vertex: its value is the id without bit 30, its edges come from the base finder, and
    // the border flags that finder sets decide about the foreign one.
    vertex = graph.GetVertex(1, 0, 12 | kBaseVertex);
    EXPECT_EQ(vertex->value, 12u);
    EXPECT_EQ(calls.base, 3);
    EXPECT_EQ(calls.foreign, 3) << "flag bit 0 and a backward search along the road";
}

// A graph that keeps its vertices hands out, after each change that drops them, the vertex made
// anew for the same key and direction: for the new mode, with the via lists now asked for.
TEST_F(OverlayGraphTest, ChangesThatDropKeptVerticesMakeTheNextOneAnew)
{
    struct Change
    {
        const char* name;
        std::uint32_t id;
        std::function<void(OverlayGraph&)> apply;
        std::function<void(const OverlayVertex&)> check;
    };
    const Change changes[] = {
        {"mode", slotOne, [](OverlayGraph& g) { g.SetMode(1); },
         [](const OverlayVertex& v) { EXPECT_EQ(v.level, 2) << "usable in slot 1: no base fallback"; }},
        {"via lists", 0, [](OverlayGraph& g) { g.SetDecodeVias(true); },
         [](const OverlayVertex& v)
         {
             ASSERT_EQ(v.edges.size(), 3u);
             EXPECT_EQ(v.edges[1].vias, (std::vector<std::uint32_t>{0x80000009, 0x0A}));
         }},
        {"cleared", 0, [](OverlayGraph& g) { g.ClearKeptVertices(); },
         [](const OverlayVertex& v) { EXPECT_EQ(v.value, 5 | kAgainst); }},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        OverlayGraph kept;
        kept.SetFinders(std::make_unique<FakeBase>(calls), std::make_unique<FakeForeign>(calls));
        kept.SetDecodeVias(false);
        kept.SetKeepVertices(true);
        ASSERT_NE(kept.GetVertex(0, 0, change.id), nullptr);
        change.apply(kept);
        const std::uint64_t decoded = kept.VerticesDecoded();
        const OverlayVertex* vertex = kept.GetVertex(0, 0, change.id);
        ASSERT_NE(vertex, nullptr);
        EXPECT_EQ(kept.VerticesDecoded(), decoded + 1) << "decoded again";
        change.check(*vertex);
    }
}

TEST_F(OverlayGraphTest, EdgeCostsAddPenaltiesAndRefuseWraps)
{
    OverlayVertex vertex;
    OverlayEdge edge;
    edge.target = 9 | kBaseVertex;
    edge.directionBits = 3;
    edge.costs[0] = 100;
    edge.costs[3] = static_cast<std::int32_t>(0xFFFFFF00u);
    vertex.edges.push_back(edge);
    const std::uint32_t current = 0x80;
    EXPECT_EQ(graph.EdgeCost(0, vertex, 0, 0, current), 100u);
    graph.overlayPenalties[{0, current}] = 0x40000001u; // a top bit: the flat penalty
    EXPECT_EQ(graph.EdgeCost(0, vertex, 0, 0, current), 100u + 0x100000u) << "forward: the current vertex";
    graph.basePenalties[{0, 9}] = 0x00400007u; // the base table ignores bits 29 and 30 of ids
    EXPECT_EQ(graph.EdgeCost(1, vertex, 0, 0, current), 107u) << "backward: the target, low 22 bits";
    graph.edgePenalties[{0, current}][0] = EdgePenalty{1, 5, 0, 3};
    EXPECT_EQ(graph.EdgeCost(0, vertex, 0, 0, current), 100u + 0x100000u + (3u << 20));
    graph.SetMode(3);
    graph.overlayPenalties[{0, current}] = 0x3FFFFF;
    EXPECT_EQ(graph.EdgeCost(0, vertex, 0, 0, current), kNoCost) << "a sum that wraps";
    graph.SetMode(8);
    EXPECT_EQ(graph.EdgeCost(0, vertex, 0, 0, current), 100u) << "no penalties from mode 8 on";
    vertex.edges[0].directionBits = 2;
    EXPECT_EQ(graph.EdgeCost(0, vertex, 0, 0, current), kNoCost);
}

TEST_F(OverlayGraphTest, ReverseEdgesAreMadeForVerticesWithEdgePenalties)
{
    hand::Maps own;
    // X (at 0) lists Y as incoming, and Y has two edges to X; W lists a vertex that is no record.
    // X's record has the same size whatever ids it holds, so Y's position is known beforehand.
    const auto yAt =
        static_cast<std::uint32_t>(Record(1, 1, 0, {0}, {{0, 1, {{0x01, 5}}, false, {}}}).size());
    const std::string xWithIncoming = Record(1, 1, 0, {yAt}, {{yAt, 1, {{0x01, 5}}, false, {}}});
    const std::string yRecord =
        Record(2, 2, 0, {}, {{0, 1, {{0x01, 7}}, false, {}}, {0, 2, {{0x01, 8}}, false, {}}});
    const auto wAt = yAt + static_cast<std::uint32_t>(yRecord.size());
    const std::string wRecord = Record(3, 1, 0, {yAt + 1000}, {{0, 1, {{0x01, 5}}, false, {}}});
    own.Add(hand::NewerMap(), {{"ROUT", {xWithIncoming + yRecord + wRecord}}});
    OverlayGraph reverse;
    reverse.SetFinders(std::make_unique<FakeBase>(calls), std::make_unique<FakeForeign>(calls));
    reverse.edgePenalties[{0, 0}][0] = EdgePenalty{};
    const OverlayVertex* vertex = reverse.GetVertex(0, 0, 0);
    ASSERT_NE(vertex, nullptr);
    ASSERT_EQ(vertex->extraEdges.size(), 2u) << "both of Y's edges to X";
    EXPECT_EQ(vertex->extraEdges[0].target, yAt);
    EXPECT_EQ(vertex->extraEdges[0].directionBits, 2) << "the direction bits are swapped";
    EXPECT_EQ(vertex->extraEdges[1].directionBits, 1);
    EXPECT_EQ(vertex->extraEdges[1].backReference, 1u + 2u * 65536u);
    EXPECT_EQ(vertex->EdgeCount(), 3u);

    auto* log = new test_support::LogCapture("RouteSearch", 1);
    reverse.edgePenalties[{0, wAt}][0] = EdgePenalty{};
    EXPECT_EQ(reverse.GetVertex(0, 0, wAt), nullptr);
    const auto lines = log->Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "RouteSearch|1|Cannot find backedge from vertex " + std::to_string(yAt + 1000) +
                                " to vertex " + std::to_string(wAt));
    delete log;
}

} // namespace
