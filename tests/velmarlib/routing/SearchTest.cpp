// The bidirectional search over small graphs of our own, for the cases its rules turn on.
#include "support/LogCapture.h"
#include "velmarlib/routing/BidirectionalAStar.h"
#include "velmarlib/routing/KeyTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{

using namespace velmarlib::routing;

// A graph given as arcs. An arc u -> v of cost c is a forward edge of u and a backward edge of v,
// unless the test keeps one of them out (as an overlay record may). Vertex ids with bit 30 are base
// vertices, the others overlay vertices of level 1 (or 2 when listed).
class FakeGraph
{
public:
    void Arc(std::uint32_t from, std::uint32_t to, std::uint32_t cost, bool forward = true,
             bool backward = true)
    {
        if (forward)
            Add(from, to, cost, 1);
        if (backward)
            Add(to, from, cost, 2);
    }
    void SetLevel(std::uint32_t id, std::uint8_t level) { m_levels[id] = level; }

    std::uint32_t GetMode() const { return mode; }
    OverlayVertex* GetVertex(int, std::uint32_t map, std::uint32_t id)
    {
        ++fetched;
        m_current = m_vertices[id];
        m_current.level = m_levels.count(id) ? m_levels[id] : (IsBaseVertex(id) ? 0 : 1);
        for (OverlayEdge& edge : m_current.edges)
            edge.targetMap = map;
        return &m_current;
    }
    std::uint32_t EdgeCost(int direction, const OverlayVertex& vertex, std::size_t index, std::uint32_t,
                           std::uint32_t) const
    {
        const OverlayEdge& edge = vertex.edges[index];
        return (edge.directionBits & (direction == 0 ? 1 : 2)) == 0
                   ? kNoCost
                   : static_cast<std::uint32_t>(edge.costs[0]);
    }
    int GetLevel(const OverlayVertex& vertex, std::uint32_t id) const
    {
        return mode > 7 ? 2 : (IsBaseVertex(id) ? 0 : vertex.level);
    }

    VertexSlots& Slots() { return m_slots; }

    std::uint32_t mode = 0;
    int fetched = 0;

private:
    void Add(std::uint32_t owner, std::uint32_t target, std::uint32_t cost, std::uint16_t bits)
    {
        OverlayEdge edge;
        edge.target = target;
        edge.directionBits = bits;
        edge.costs[0] = static_cast<std::int32_t>(cost);
        m_vertices[owner].edges.push_back(edge);
    }
    std::map<std::uint32_t, OverlayVertex> m_vertices;
    std::map<std::uint32_t, std::uint8_t> m_levels;
    OverlayVertex m_current;
    VertexSlots m_slots;
};

constexpr std::uint32_t B(std::uint32_t n)
{
    return n | kBaseVertex;
}

VertexKey K(std::uint32_t id)
{
    return VertexKey{0, id};
}

void RunToEnd(BidirectionalAStar<FakeGraph>& search)
{
    while (search.Step())
    {
    }
}

TEST(Search, ChainFindsItsCostAndOriginMayBeDestination)
{
    FakeGraph graph;
    graph.Arc(B(1), B(2), 5);
    graph.Arc(B(2), B(3), 7);
    BidirectionalAStar<FakeGraph> search(graph);
    search.AddSource(K(B(1)), 0);
    search.AddTarget(K(B(3)), 0);
    RunToEnd(search);
    ASSERT_TRUE(search.Found());
    EXPECT_EQ(search.BestTotal(), 12u);

    search.Reset();
    search.AddSource(K(B(2)), 4);
    search.AddTarget(K(B(2)), 3);
    RunToEnd(search);
    ASSERT_TRUE(search.Found());
    EXPECT_EQ(search.BestTotal(), 7u);
    EXPECT_EQ(search.Meeting(), K(B(2)));
}

TEST(Search, OneWayDeadEndHasNoRoute)
{
    FakeGraph graph;
    graph.Arc(B(1), B(2), 5);
    graph.Arc(B(3), B(2), 5); // 2 leads nowhere: 3 cannot be reached from 1
    BidirectionalAStar<FakeGraph> search(graph);
    search.AddSource(K(B(1)), 0);
    search.AddTarget(K(B(3)), 0);
    RunToEnd(search);
    EXPECT_FALSE(search.Found());
}

TEST(Search, EqualHeapsSettleForwardFirstAndEqualCostsChangeNothing)
{
    FakeGraph graph;
    graph.Arc(B(1), B(2), 5);
    BidirectionalAStar<FakeGraph> search(graph);
    search.AddSource(K(B(1)), 0);
    search.AddTarget(K(B(2)), 0);
    EXPECT_TRUE(search.Step());
    EXPECT_EQ(search.ForwardRecords().Find(K(B(1)))->Key(), 0u) << "forward settled first";
    EXPECT_EQ(search.BackwardRecords().Find(K(B(2)))->Key(), 0u + 0u);
    EXPECT_EQ(search.BackwardQueue().Size(), 1u);

    search.ForwardQueue().PushOrDecrease(5, 0, K(B(2)), K(B(9)));
    const auto predecessor = [&]
    { return search.ForwardRecords().Predecessor(*search.ForwardRecords().Find(K(B(2)))); };
    EXPECT_EQ(predecessor(), K(B(1))) << "the same cost again changes nothing";
    search.ForwardQueue().PushOrDecrease(4, 0, K(B(2)), K(B(9)));
    EXPECT_EQ(predecessor(), K(B(9)));
}

TEST(Search, StalledVerticesPassTheirFlagOnAndNeverMeet)
{
    // 1 -> 2 costs 10 forward; 1 -> 3 costs 1, and 3 -> 2 (cost 2) is known only backwards, as an
    // upward record leaves it out. Settled at 10, vertex 2 finds 3 + 2 = 3 through that backward
    // edge: it is stalled, and vertex 4, reached first from it, carries the flag.
    FakeGraph graph;
    graph.Arc(1, 2, 10);
    graph.Arc(1, 3, 1);
    graph.Arc(3, 2, 2, false, true);
    graph.Arc(2, 4, 1);
    BidirectionalAStar<FakeGraph> search(graph);
    search.AddSource(K(1), 0);
    RunToEnd(search);
    const SearchRecord* stalled = search.ForwardRecords().Find(K(2));
    ASSERT_NE(stalled, nullptr);
    EXPECT_EQ(stalled->cost, 3u) << "the stall lowers the cost";
    const SearchRecord* child = search.ForwardRecords().Find(K(4));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->stalledOrigin, 1);
    EXPECT_EQ(child->cost, 4u);

    // A destination behind the stalled vertex is not met through it, but the backward search finds
    // the way the forward one could not see.
    search.Reset();
    search.AddSource(K(1), 0);
    search.AddTarget(K(4), 0);
    RunToEnd(search);
    ASSERT_TRUE(search.Found());
    EXPECT_EQ(search.BestTotal(), 4u);
    EXPECT_NE(search.Meeting(), K(4));
}

TEST(Search, InconsistentWeightAtThePredecessorIsLoggedNotStalled)
{
    FakeGraph graph;
    graph.Arc(1, 2, 10, true, false);
    graph.Arc(1, 2, 2, false, true); // backward the same arc claims 2
    auto* log = new test_support::LogCapture("RouteSearch", 3);
    BidirectionalAStar<FakeGraph> search(graph);
    search.AddSource(K(1), 0);
    RunToEnd(search);
    EXPECT_EQ(search.ForwardRecords().Find(K(2))->cost, 10u);
    EXPECT_EQ(log->Take(), std::vector<std::string>{
                               "RouteSearch|3|Stalling 2 via previous node 1 => edge weight inconsistency!"});
    delete log;
}

TEST(Search, MeetingsAndTheBestTotal)
{
    // Two ways of 10 from 1 to 4, through 2 and through 3. Vertices settled with a key equal to the
    // best total are still processed, and among equal totals the one settled last is the meeting:
    // here the source itself, reached backwards at 10.
    FakeGraph graph;
    graph.Arc(1, 2, 5);
    graph.Arc(2, 4, 5);
    graph.Arc(1, 3, 4);
    graph.Arc(3, 4, 6);
    BidirectionalAStar<FakeGraph> search(graph);
    search.AddSource(K(1), 0);
    search.AddTarget(K(4), 0);
    RunToEnd(search);
    ASSERT_TRUE(search.Found());
    EXPECT_EQ(search.BestTotal(), 10u);
    EXPECT_EQ(search.Meeting(), K(1));
}

// A direction ends when the vertex it takes off its heap costs more than the best total: that vertex
// is not settled and no longer in the heap. Pushed again (a caller seeding anew), it goes back in.
TEST(Search, AVertexLeftOverWhenItsDirectionEndedCanBePushedAgain)
{
    FakeGraph graph;
    graph.Arc(B(1), B(2), 1);
    graph.Arc(B(1), B(3), 100);
    BidirectionalAStar<FakeGraph> search(graph);
    search.AddSource(K(B(1)), 0);
    search.AddTarget(K(B(2)), 0);
    RunToEnd(search);
    ASSERT_TRUE(search.Found());
    EXPECT_EQ(search.BestTotal(), 1u);
    const SearchRecord* left = search.ForwardRecords().Find(K(B(3)));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->Key(), 100u) << "taken off the heap, not settled";
    EXPECT_EQ(search.ForwardQueue().Size(), 0u);

    search.ForwardQueue().PushOrDecrease(50, 0, K(B(3)), K(B(1)));
    EXPECT_EQ(search.ForwardQueue().Size(), 1u);
    EXPECT_EQ(search.ForwardRecords().Find(K(B(3)))->cost, 50u);
    EXPECT_EQ(search.ForwardQueue().PopMin(), graph.Slots().Find(K(B(3))));
}

TEST(Search, DistanceModesStopAtTheFirstMeeting)
{
    FakeGraph graph;
    for (std::uint32_t i = 1; i < 40; ++i)
        graph.Arc(B(i), B(i + 1), 1);
    graph.Arc(B(1), B(40), 100);
    graph.mode = 8;
    BidirectionalAStar<FakeGraph> search(graph);
    search.AddSource(K(B(1)), 0);
    search.AddTarget(K(B(40)), 0);
    RunToEnd(search);
    ASSERT_TRUE(search.Found());
    EXPECT_LE(search.SettledCount(), 45u) << "nothing is expanded once a meeting exists";
}

TEST(Search, ProgressWithoutEstimateOrMeetingDividesBy2To24)
{
    FakeGraph graph;
    graph.Arc(B(1), B(2), 0x200000);
    BidirectionalAStar<FakeGraph> search(graph);
    search.AddSource(K(B(1)), 0);
    search.Step(); // settles 1 (cost 0), pushes 2 at 0x200000
    search.Step();
    EXPECT_EQ(search.Progress(), static_cast<std::int32_t>(0x200000u * 90u / 0x1000000u));
}

// A vertex in the form the search walks: the edges usable in its direction (relaxed), then those
// usable in the other (looked along by the stall test), each with its cost and its target's slot,
// overlay targets marked. Kept vertices are made once per direction, up to the limit.
TEST(VertexSlots, VerticesAreMadeOncePerDirectionUpToTheLimit)
{
    FakeGraph graph;
    graph.Arc(B(1), 2, 5);                 // forward edge of B(1), backward edge of 2
    graph.Arc(3, B(1), 7);                 // backward edge of B(1)
    graph.Arc(B(1), B(4), 9, true, false); // forward only
    VertexSlots& slots = graph.Slots();
    slots.SetKeep(true, 4);
    const std::uint32_t one = slots.SlotOf(K(B(1)));
    SlotVertex vertex;
    ASSERT_TRUE(slots.Fetch(graph, 0, one, vertex));
    EXPECT_EQ(vertex.level, 0);
    ASSERT_EQ(vertex.relaxCount, 2u);
    ASSERT_EQ(vertex.stallCount, 1u);
    EXPECT_EQ(slots.KeyOf(vertex.RelaxBegin()[0].Slot()), K(2));
    EXPECT_NE(vertex.RelaxBegin()[0].target & kOverlayTarget, 0u) << "an overlay target";
    EXPECT_EQ(vertex.RelaxBegin()[0].cost, 5u);
    EXPECT_EQ(vertex.RelaxBegin()[1].target, slots.Find(K(B(4)))) << "a base target, unmarked";
    EXPECT_EQ(slots.KeyOf(vertex.StallBegin()[0].Slot()), K(3));
    EXPECT_EQ(vertex.StallBegin()[0].cost, 7u);

    // Backward, the same edges change roles.
    ASSERT_TRUE(slots.Fetch(graph, 1, one, vertex));
    EXPECT_EQ(vertex.relaxCount, 1u);
    EXPECT_EQ(vertex.stallCount, 2u);
    EXPECT_EQ(graph.fetched, 2);
    ASSERT_TRUE(slots.Fetch(graph, 0, one, vertex));
    EXPECT_EQ(graph.fetched, 2) << "kept";
    EXPECT_EQ(vertex.relaxCount, 2u);

    // Beyond the limit every kept vertex is dropped and made again when asked for.
    for (std::uint32_t id : {2u, 3u, B(4)})
        ASSERT_TRUE(slots.Fetch(graph, 0, slots.SlotOf(K(id)), vertex));
    EXPECT_EQ(graph.fetched, 5);
    ASSERT_TRUE(slots.Fetch(graph, 0, one, vertex));
    EXPECT_EQ(graph.fetched, 6);
    EXPECT_EQ(vertex.relaxCount, 2u);
    slots.DropVertices();
    ASSERT_TRUE(slots.Fetch(graph, 0, one, vertex));
    EXPECT_EQ(graph.fetched, 7);
}

// The table behind the numbering, from its smallest size through several doublings: every key keeps
// its value, keys that differ only in the map half or sit 4 apart (as record offsets do) stay apart,
// a miss says where the key goes, and clearing forgets everything.
TEST(KeyTable, KeysSurviveEveryGrowthAndClearing)
{
    KeyTable table;
    const auto key = [](std::uint32_t i) { return std::uint64_t{i % 3} << 32 | std::uint64_t{i / 3} * 4; };
    for (std::uint32_t i = 0; i < 20000; ++i)
    {
        const KeyTable::Probe probe = table.Look(key(i));
        ASSERT_EQ(probe.value, KeyTable::kNone) << i;
        table.Put(probe, key(i), i);
    }
    for (std::uint32_t i = 0; i < 20000; ++i)
        ASSERT_EQ(table.Look(key(i)).value, i) << i;
    EXPECT_EQ(table.Look(key(20000)).value, KeyTable::kNone);
    EXPECT_EQ(table.Look(std::uint64_t{3} << 32).value, KeyTable::kNone);

    table.Clear();
    EXPECT_EQ(table.Look(key(7)).value, KeyTable::kNone);
    const KeyTable::Probe probe = table.Look(key(7));
    table.Put(probe, key(7), 1);
    EXPECT_EQ(table.Look(key(7)).value, 1u);
    EXPECT_EQ(table.Look(key(8)).value, KeyTable::kNone);
}

// Records are found by the slots the graph's numbering gives; clearing them past a limit of numbered
// vertices starts the numbering anew, and the records found afterwards are those made afterwards.
TEST(SearchRecords, ClearingBeyondTheLimitStartsTheNumberingAnew)
{
    VertexSlots slots;
    SearchRecordStore store(slots);
    SearchRecordMap forward(store, 0);
    SearchRecordMap backward(store, 1);
    for (std::uint32_t id = 0; id < 100; ++id)
        forward.FindOrInsert(K(B(id))).cost = id;
    backward.FindOrInsert(K(B(7))).cost = 70;
    EXPECT_EQ(forward.Size(), 100u);
    EXPECT_EQ(backward.Size(), 1u);
    EXPECT_EQ(forward.Find(K(B(42)))->cost, 42u);

    store.Clear(100);
    EXPECT_EQ(slots.Count(), 100u) << "within the limit the numbering stays";
    EXPECT_EQ(forward.Find(K(B(42))), nullptr);
    EXPECT_EQ(forward.Size(), 0u);

    forward.FindOrInsert(K(B(5))).cost = 5;
    store.Clear(99);
    EXPECT_EQ(slots.Count(), 0u);
    EXPECT_EQ(slots.Find(K(B(5))), kNoSlot);
    EXPECT_EQ(forward.Find(K(B(5))), nullptr);
    SearchRecord& again = backward.FindOrInsert(K(B(9)));
    EXPECT_EQ(slots.SlotOf(K(B(9))), 0u) << "numbered from 0 again";
    EXPECT_EQ(again.cost, kUnset);
    EXPECT_EQ(forward.Find(K(B(9))), nullptr);
    EXPECT_EQ(backward.Size(), 1u);
}

// The queue against a plain model: pushes, strict decreases and pops, interleaved over a few
// thousand vertices, pop in key order, and every record's heap position stays right (a decrease
// finds its entry however often the entry moved). Each lowered key keeps its predecessor; a record
// made present again after clearing has none.
TEST(SearchRecords, TheQueuePopsInKeyOrderThroughDecreasesAndClearing)
{
    VertexSlots slots;
    SearchRecordStore store(slots);
    SearchRecordMap records(store, 1);
    SearchQueue queue(records);
    std::map<std::uint32_t, std::uint32_t> waiting; // vertex id -> key
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t below)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int round = 0; round < 2; ++round)
    {
        std::uint32_t lastPopped = 0;
        for (int step = 0; step < 20000; ++step)
        {
            if (next(3) != 0 || waiting.empty())
            {
                const std::uint32_t id = next(3000);
                const std::uint32_t cost = lastPopped + next(1000);
                const SearchRecord* record = records.Find(K(B(id)));
                const bool lowers = (record == nullptr || cost < record->Key());
                queue.PushOrDecrease(cost, 0, K(B(id)), K(B(id + 5000)));
                if (lowers)
                {
                    waiting[id] = cost;
                    EXPECT_EQ(records.Predecessor(*records.Find(K(B(id)))), K(B(id + 5000)));
                }
                continue;
            }
            const std::uint32_t slot = queue.PopMin();
            ASSERT_NE(slot, kNoSlot);
            const std::uint32_t id = slots.KeyOf(slot).id & ~kBaseVertex;
            ASSERT_EQ(waiting.count(id), 1u) << id;
            std::uint32_t smallest = kUnset;
            for (const auto& entry : waiting)
                smallest = std::min(smallest, entry.second);
            ASSERT_EQ(waiting[id], smallest);
            lastPopped = smallest;
            waiting.erase(id);
            records.Store().At(1, slot).settled = 1;
        }
        EXPECT_EQ(queue.Size(), waiting.size());
        queue.Clear();
        store.Clear();
        waiting.clear();
        ASSERT_EQ(records.Find(K(B(7))), nullptr);
        EXPECT_EQ(records.Predecessor(records.FindOrInsert(K(B(7)))), VertexKey{})
            << "cleared with its record";
        store.Clear();
    }
}

TEST(Search, BasePruningWaitsForAnOverlayVertexAndSaturates)
{
    // A chain of 10050 base vertices, each step costing 1000: without an overlay vertex settled the
    // base level is never pruned (a starting smallest cost of 2^32 - 1 must not wrap to 5999).
    FakeGraph graph;
    const std::uint32_t n = 10050;
    for (std::uint32_t i = 1; i < n; ++i)
        graph.Arc(B(i), B(i + 1), 1000, true, false);
    BidirectionalAStar<FakeGraph> search(graph);
    search.AddSource(K(B(1)), 0);
    RunToEnd(search);
    EXPECT_NE(search.ForwardRecords().Find(K(B(n))), nullptr);

    // With an overlay vertex settled first, base vertices beyond its cost + 6000 stop being
    // expanded 10000 base vertices later.
    FakeGraph pruned;
    pruned.Arc(B(1), 7, 1, true, false);
    for (std::uint32_t i = 1; i < n; ++i)
        pruned.Arc(B(i), B(i + 1), 1000, true, false);
    BidirectionalAStar<FakeGraph> second(pruned);
    second.AddSource(K(B(1)), 0);
    RunToEnd(second);
    EXPECT_EQ(second.ForwardRecords().Find(K(B(n))), nullptr);
    EXPECT_NE(second.ForwardRecords().Find(K(B(10002))), nullptr);
}

} // namespace
