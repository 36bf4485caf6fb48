// Route searches on two places our writer makes: a 256 x 256 grid city (arterials every 8th line,
// motorways every 32nd, overlay levels 1 and 2) and a town network (18 x 18 towns of 15 x 15 streets
// joined by chains of faster roads at levels 1 and 2, overlay cells following the towns), each with
// 1,000 fixed-seed pairs of directed roads in mode 0.
//
// Queries: every pair is one round of five searches: ours over the written archive with a graph that
// keeps its vertices (warm: every pair was searched once before the rounds), ours with a new graph
// and search that keep nothing, as a new calculator has them (cold: each record decoded and each
// road read by the graph for the first time; the archive's block cache stays warm), our
// plain Dijkstra over the same base graph held in memory (stopping at the destination), and Boost
// Graph Library's Dijkstra over the same graph twice: set up for one-to-one queries ("boost 1:1": a
// compressed sparse row graph, a visitor that stops when the destination is examined, only the
// touched distances reset after each query), and dijkstra_shortest_paths over an adjacency list
// ("boost all": a full one-to-all run with no stop at the destination). The order of the five is
// reversed every other round, and their five costs must be equal: the run fails when they are not.
// Printed for each: min, median, mean and 99th percentile per query, settled vertices per query
// (examined for Boost 1:1, reached for the full run) and microseconds per settled vertex, then the
// ratios of the medians: against the one-to-one Boost baseline (no goal), and against their goals.
//
// Also, per route mode on both places: the ratio of our summed costs to the cheapest ones. And on the
// grid, whole routes as the application makes them (points beside two roads snapped, the route
// calculated and unpacked by a fresh calculator) beside plain Dijkstras between both directions of
// the two roads, order swapped every round; the route's cost between its end segments must equal the
// plain one.
//
// --size N, --towns N and --pairs N change the grid's side, the towns per side and the pairs.
#include "../support/Interleaved.h"
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "support/MapStorage.h"
#include "support/RouteDriver.h"
#include "support/RouteQueries.h"
#include "tools/map_writer/GridCity.h"
#include "tools/map_writer/TownNetwork.h"
#include "velmarlib/journey/RouteCalculator.h"
#include "velmarlib/position/Location.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using test_support::BaseGraphArrays;
using test_support::kNoRoute;
using test_support::NodeOf;
using tools::map_writer::RoadMaps;
using velmarlib::routing::BidirectionalAStar;
using velmarlib::routing::OverlayGraph;

int g_size = 256;
int g_towns = 18;
int g_pairs = 1000;
constexpr int g_pairsPerMode = 100;
bool g_failed = false;

// Reports a benchmark whose sides disagree: on stderr, in the benchmark's state, and in the exit code.
void Fail(benchmark::State& state, const std::string& reason)
{
    std::fprintf(stderr, "FAILED: %s\n", reason.c_str());
    state.SkipWithError(reason.c_str());
    g_failed = true;
}

// One place written to an archive of its own, with its pairs; installed as the open map while a
// benchmark uses it.
struct Place
{
    std::string name;
    std::unique_ptr<RoadMaps> roads;
    std::string path;
    test_support::MapStorage storage;
    MapArchive map;
    data::map::MapList list;
    std::vector<test_support::RoadPair> pairs;

    Place(std::string placeName, std::unique_ptr<RoadMaps> made, std::uint32_t poolBytes)
        : name(std::move(placeName)), roads(std::move(made)), storage(poolBytes, poolBytes / 5 * 4)
    {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/routing_bench_" + name + "_" +
               std::to_string(getpid()) + ".vel";
        std::fprintf(stderr, "%s: building the overlay and writing %s...\n", name.c_str(), path.c_str());
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        if (!roads->Write({path}, {}, &error))
            throw std::runtime_error(error);
        std::fprintf(stderr, "written in %.1f s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!map.Open(path, storage.Get()))
            throw std::runtime_error("cannot open " + path);
        list.Add(&map);
        pairs = test_support::RandomRoadPairs(*roads, g_pairs, 2024);
    }
    ~Place()
    {
        data::map::SetMapList(nullptr);
        map.Close();
        unlink(path.c_str());
    }
    void Install() { data::map::SetMapList(&list); }
};

std::unique_ptr<Place> g_grid;
std::unique_ptr<Place> g_townPlace;

enum class Where
{
    Grid,
    Towns
};

// The place, written when first asked for and installed as the open map.
Place& PlaceOf(Where where)
{
    if (where == Where::Grid && g_grid == nullptr)
    {
        tools::map_writer::GridOptions grid;
        grid.size = g_size;
        grid.bannedTurns = 400;
        grid.closedRoads = 100;
        grid.restrictedEnds = 300;
        grid.seed = 17;
        g_grid =
            std::make_unique<Place>("grid", std::make_unique<tools::map_writer::GridCity>(grid), 512u << 20);
    }
    if (where == Where::Towns && g_townPlace == nullptr)
    {
        tools::map_writer::TownOptions towns;
        towns.towns = g_towns;
        towns.bannedTurns = 2000;
        towns.closedRoads = 300;
        towns.restrictedEnds = 1000;
        towns.seed = 23;
        g_townPlace = std::make_unique<Place>(
            "towns", std::make_unique<tools::map_writer::TownNetwork>(towns), 128u << 20);
    }
    Place& place = where == Where::Grid ? *g_grid : *g_townPlace;
    place.Install();
    return place;
}

struct Times
{
    std::vector<double> values; // ms
    double seconds = 0;
    std::uint64_t settled = 0;
    void Add(double time)
    {
        values.push_back(time * 1e3);
        seconds += time;
    }
    double Mean() const { return values.empty() ? 0 : seconds * 1e3 / static_cast<double>(values.size()); }
    double Min() const { return tv::bench::Interleaved::Min(values); }
    double Median() const { return tv::bench::Interleaved::Median(values); }
    double P99() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    }
    double SettledPerQuery() const
    {
        return values.empty() ? 0 : static_cast<double>(settled) / values.size();
    }
    double MicrosecondsPerSettled() const
    {
        return settled == 0 ? 0 : seconds * 1e6 / static_cast<double>(settled);
    }
};

// A graph and search in one route mode; a warm one keeps the vertices it makes between queries.
struct ModeSearch
{
    ModeSearch(std::uint32_t mode, bool keep) : search(graph)
    {
        graph.SetMode(mode);
        graph.SetDecodeVias(false);
        graph.SetKeepVertices(keep, 16u << 20);
    }
    OverlayGraph graph;
    BidirectionalAStar<OverlayGraph> search;
};

void PrintRow(const char* name, const Times& times)
{
    std::printf("%-10s %10.3f %10.3f %10.3f %10.3f %14.0f %14.3f\n", name, times.Min(), times.Median(),
                times.Mean(), times.P99(), times.SettledPerQuery(), times.MicrosecondsPerSettled());
}

// A ratio with what it aims at: at least (`atLeast`) or at most the goal.
void PrintGoal(const char* what, double ratio, double goal, bool atLeast)
{
    const bool met = atLeast ? ratio >= goal : ratio <= goal;
    std::printf("  %-58s %8.2f  (goal %s %.1f: %s)\n", what, ratio, atLeast ? ">=" : "<=", goal,
                met ? "met" : "missed");
}

void BM_Queries(benchmark::State& state, Where where)
{
    Place& place = PlaceOf(where);
    const bool towns = where == Where::Towns;
    BaseGraphArrays arrays(*place.roads, 0);
    const BaseGraphArrays::BoostGraph boostGraph = arrays.MakeBoostGraph();
    std::vector<std::uint32_t> boostDist(arrays.NodeCount());
    test_support::BoostOneToOne boostOneToOne(arrays);
    ModeSearch warmSearch(0, true);

    for (auto _ : state)
    {
        // The warm graph meets every pair once before the rounds.
        for (const auto& pair : place.pairs)
            test_support::SearchCost(*place.roads, warmSearch.graph, warmSearch.search, pair, 0);

        Times warm, cold, plain, boostTimes, boostOne;
        int mismatches = 0;
        int unreachable = 0;
        for (std::size_t round = 0; round < place.pairs.size(); ++round)
        {
            const auto& pair = place.pairs[round];
            const std::uint32_t a = NodeOf(pair.first);
            const std::uint32_t b = NodeOf(pair.second);
            std::array<std::uint32_t, 5> costs{};
            std::uint64_t boostReached = 0;
            const std::array<std::function<void()>, 5> sides = {
                [&]
                {
                    warm.Add(tv::bench::Interleaved::Time(
                        [&]
                        {
                            costs[0] = test_support::SearchCost(*place.roads, warmSearch.graph,
                                                                warmSearch.search, pair, 0, &warm.settled);
                        }));
                },
                [&]
                {
                    cold.Add(tv::bench::Interleaved::Time(
                        [&]
                        {
                            ModeSearch fresh(0, false);
                            costs[1] = test_support::SearchCost(*place.roads, fresh.graph, fresh.search, pair,
                                                                0, &cold.settled);
                        }));
                },
                [&] {
                    plain.Add(
                        tv::bench::Interleaved::Time([&] { costs[2] = arrays.Cost(a, b, &plain.settled); }));
                },
                [&]
                {
                    boostTimes.Add(tv::bench::Interleaved::Time(
                        [&] { BaseGraphArrays::BoostRun(boostGraph, a, boostDist); }));
                    costs[3] = boostDist[b];
                    boostReached = static_cast<std::uint64_t>(std::count_if(
                        boostDist.begin(), boostDist.end(), [](std::uint32_t d) { return d != kNoRoute; }));
                },
                [&]
                {
                    boostOne.Add(tv::bench::Interleaved::Time(
                        [&] { costs[4] = boostOneToOne.Cost(a, b, &boostOne.settled); }));
                },
            };
            if (round % 2 == 0)
                for (const auto& side : sides)
                    side();
            else
                for (auto side = sides.rbegin(); side != sides.rend(); ++side)
                    (*side)();
            boostTimes.settled += boostReached;
            unreachable += costs[2] == kNoRoute ? 1 : 0;
            if (costs[0] != costs[2] || costs[1] != costs[2] || costs[3] != costs[2] || costs[4] != costs[2])
            {
                if (++mismatches <= 5)
                    std::fprintf(stderr,
                                 "%s pair %zu: warm %u, cold %u, plain %u, boost all %u, boost 1:1 %u\n",
                                 place.name.c_str(), round, costs[0], costs[1], costs[2], costs[3], costs[4]);
            }
        }
        state.SetIterationTime(warm.seconds);

        std::printf(
            "\n%s: %u directed road segments, %zu turn arcs, %zu pairs (%d without a route), mode 0, one "
            "round per pair\n",
            place.name.c_str(), arrays.NodeCount(), arrays.ArcCount(), place.pairs.size(), unreachable);
        std::printf("%-10s %10s %10s %10s %10s %14s %14s\n", "query", "min ms", "median ms", "mean ms",
                    "p99 ms", "settled/query", "us/settled");
        PrintRow("ours warm", warm);
        PrintRow("ours cold", cold);
        PrintRow("plain", plain);
        PrintRow("boost 1:1", boostOne);
        PrintRow("boost all", boostTimes);
        std::printf(
            "ratios of the medians against Boost one-to-one (min in brackets; no goal): boost 1:1/warm "
            "%.2f (%.2f), boost 1:1/cold %.2f (%.2f), boost 1:1/plain %.2f (%.2f), boost all/boost 1:1 "
            "%.2f (%.2f)\n",
            boostOne.Median() / warm.Median(), boostOne.Min() / warm.Min(), boostOne.Median() / cold.Median(),
            boostOne.Min() / cold.Min(), boostOne.Median() / plain.Median(), boostOne.Min() / plain.Min(),
            boostTimes.Median() / boostOne.Median(), boostTimes.Min() / boostOne.Min());
        std::printf("other ratios of the medians (min in brackets): boost all/warm %.2f (%.2f), plain/warm "
                    "%.2f (%.2f), cold/warm %.2f (%.2f)\n",
                    boostTimes.Median() / warm.Median(), boostTimes.Min() / warm.Min(),
                    plain.Median() / warm.Median(), plain.Min() / warm.Min(), cold.Median() / warm.Median(),
                    cold.Min() / warm.Min());
        if (towns)
        {
            PrintGoal("warm median faster than Boost's one-to-all run by",
                      boostTimes.Median() / warm.Median(), 20, true);
            PrintGoal("warm median faster than the plain Dijkstra by", plain.Median() / warm.Median(), 5,
                      true);
        }
        else
        {
            PrintGoal("warm median faster than Boost's one-to-all run by",
                      boostTimes.Median() / warm.Median(), 1, true);
        }
        PrintGoal("cold median over warm median", cold.Median() / warm.Median(), 3, false);
        PrintGoal("us per settled vertex, warm over plain",
                  warm.MicrosecondsPerSettled() / plain.MicrosecondsPerSettled(), 2, false);
        std::printf("cost mismatches: %d\n", mismatches);

        state.counters["rounds"] = static_cast<double>(warm.values.size());
        state.counters["warm_med_ms"] = warm.Median();
        state.counters["cold_med_ms"] = cold.Median();
        state.counters["plain_med_ms"] = plain.Median();
        state.counters["boost_all_med_ms"] = boostTimes.Median();
        state.counters["boost_1to1_med_ms"] = boostOne.Median();
        state.counters["warm_us_per_settled"] = warm.MicrosecondsPerSettled();
        state.counters["plain_us_per_settled"] = plain.MicrosecondsPerSettled();
        state.counters["cost_mismatches"] = mismatches;
        if (mismatches > 0)
            Fail(state, place.name + ": " + std::to_string(mismatches) + " pairs with differing costs");
    }
}

// For each mode, 100 of the pairs: the ratio of the summed costs we find to the cheapest ones (the
// exact modes 0-7 give 1; the modes from 8 on stop at the first meeting of the two searches).
void BM_CostRatioPerMode(benchmark::State& state, Where where)
{
    Place& place = PlaceOf(where);
    for (auto _ : state)
    {
        std::printf("\n%s\nmode  pairs  found  ratio(ours/cheapest)  worst pair  settled/query\n",
                    place.name.c_str());
        for (std::uint32_t mode = 0; mode < 12; ++mode)
        {
            BaseGraphArrays arrays(*place.roads, mode);
            ModeSearch warmSearch(mode, true);
            double ours = 0;
            double cheapest = 0;
            double worst = 1;
            int found = 0;
            std::uint64_t settled = 0;
            for (int i = 0; i < g_pairsPerMode && i < static_cast<int>(place.pairs.size()); ++i)
            {
                const auto& pair = place.pairs[static_cast<std::size_t>(i)];
                const std::uint32_t expected = arrays.Cost(NodeOf(pair.first), NodeOf(pair.second));
                const std::uint32_t result = test_support::SearchCost(
                    *place.roads, warmSearch.graph, warmSearch.search, pair, mode, &settled);
                if (mode < 8 && result != expected)
                    Fail(state, place.name + ": mode " + std::to_string(mode) + " pair " + std::to_string(i) +
                                    " costs " + std::to_string(result) + ", the cheapest " +
                                    std::to_string(expected));
                if (expected == kNoRoute || result == kNoRoute)
                    continue;
                ++found;
                ours += result;
                cheapest += expected;
                if (expected > 0)
                    worst = std::max(worst, static_cast<double>(result) / expected);
            }
            std::printf("%4u  %5d  %5d  %20.4f  %10.4f  %13.0f\n", mode, g_pairsPerMode, found,
                        cheapest > 0 ? ours / cheapest : 0.0, worst,
                        static_cast<double>(settled) / g_pairsPerMode);
        }
    }
}

// The cost of travelling a route from its first segment to its last (every segment but the last),
// or kNoRoute when two segments do not follow one another.
std::uint32_t Travelled(const tools::map_writer::RoadNetwork& network,
                        const std::map<std::uint32_t, std::uint32_t>& roadOfId,
                        const velmarlib::journey::Route& route)
{
    std::uint64_t total = 0;
    std::vector<tools::map_writer::RoadArc> arcs;
    for (std::size_t i = 0; i + 1 < route.size(); ++i)
    {
        const tools::map_writer::DirectedRoad from{roadOfId.at(route[i].segmentId), route[i].direction != 0};
        const tools::map_writer::DirectedRoad to{roadOfId.at(route[i + 1].segmentId),
                                                 route[i + 1].direction != 0};
        network.Forward(from, 0, arcs);
        std::uint32_t cheapest = kNoRoute;
        for (const auto& arc : arcs)
            if (arc.to == to)
                cheapest = std::min(cheapest, arc.cost);
        if (cheapest == kNoRoute)
            return kNoRoute;
        total += cheapest;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, kNoRoute - 1));
}

void BM_WholeRoutes(benchmark::State& state, Where where)
{
    Place& place = PlaceOf(where);
    const tools::map_writer::RoadNetwork& network = place.roads->Network(0);
    std::map<std::uint32_t, std::uint32_t> roadOfId;
    for (std::uint32_t road = 0; road < network.RoadCount(); ++road)
        roadOfId[network.GetRoad(road).id] = road;
    BaseGraphArrays arrays(*place.roads, 0);
    tv::bench::Interleaved figures;
    // Snapping, then the calculator's steps: initialization, searching, unpacking.
    std::array<double, 4> steps{};
    int found = 0;
    int unreachable = 0;
    int mismatches = 0;
    std::size_t segments = 0;
    for (auto _ : state)
    {
        for (const auto& pair : place.pairs)
        {
            // Plain costs from both directions of the start road to both of the destination road.
            std::array<std::uint32_t, 4> plainCosts{};
            std::uint32_t oursCost = kNoRoute;
            std::uint32_t oursFrom = 0;
            std::uint32_t oursTo = 0;
            figures.TimedRound(
                state,
                [&]
                {
                    const auto start = std::chrono::steady_clock::now();
                    velmarlib::routing::RouteCalculator calculator;
                    calculator.SetMode(0);
                    velmarlib::position::Location from;
                    from.SetGeoPoint(test_support::PointBeside(network.GetRoad(pair.first.road)));
                    velmarlib::position::Location to;
                    to.SetGeoPoint(test_support::PointBeside(network.GetRoad(pair.second.road)));
                    calculator.SetStart(from);
                    calculator.SetDestination(to);
                    calculator.Start().GetRoadSegment(0);
                    calculator.Destination().GetRoadSegment(0);
                    steps[0] +=
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    test_support::RouteDriver driver;
                    std::array<double, 3> stepSeconds{};
                    driver.Run(calculator, &stepSeconds);
                    for (std::size_t i = 0; i < stepSeconds.size(); ++i)
                        steps[i + 1] += stepSeconds[i];
                    const double seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    const velmarlib::journey::Route* route =
                        driver.Events().empty() ? nullptr : driver.Events()[0]->GetRoute();
                    if (route != nullptr && !route->empty())
                    {
                        ++found;
                        segments += route->size();
                        oursCost = Travelled(network, roadOfId, *route);
                        oursFrom =
                            NodeOf({roadOfId.at(route->front().segmentId), route->front().direction != 0});
                        oursTo = NodeOf({roadOfId.at(route->back().segmentId), route->back().direction != 0});
                    }
                    return seconds;
                },
                [&]
                {
                    const std::array<std::uint32_t, 2> targets = {NodeOf({pair.second.road, false}),
                                                                  NodeOf({pair.second.road, true})};
                    return tv::bench::Interleaved::Time(
                        [&]
                        {
                            for (int d = 0; d < 2; ++d)
                                arrays.Costs(NodeOf({pair.first.road, d != 0}), targets.data(),
                                             &plainCosts[d * 2], 2);
                        });
                });
            if (oursCost == kNoRoute)
            {
                unreachable +=
                    plainCosts == std::array<std::uint32_t, 4>{kNoRoute, kNoRoute, kNoRoute, kNoRoute};
                continue;
            }
            // A route on one road (along, turned round, along) has no plain twin: the roads differ otherwise.
            if (pair.first.road == pair.second.road)
                continue;
            const std::uint32_t expected = plainCosts[(oursFrom & 1) * 2 + (oursTo & 1)];
            if (oursFrom / 2 != pair.first.road || oursTo / 2 != pair.second.road || oursCost != expected)
            {
                if (++mismatches <= 5)
                    std::fprintf(stderr, "whole route %u -> %u: travelled %u, plain %u\n", pair.first.road,
                                 pair.second.road, oursCost, expected);
            }
        }
    }
    double total = 0;
    for (double seconds : figures.Ours())
        total += seconds;
    const double stepTotal = steps[0] + steps[1] + steps[2] + steps[3];
    std::printf(
        "\n%s, whole routes, mode 0: %zu pairs, %d routes found (%d pairs without a way between their "
        "roads), %.1f segments per route\n",
        place.name.c_str(), figures.Ours().size(), found, unreachable,
        found > 0 ? static_cast<double>(segments) / found : 0.0);
    std::printf("routes per second: %.1f (mean %.3f ms per route)\n", figures.Ours().size() / total,
                total * 1e3 / static_cast<double>(figures.Ours().size()));
    const char* names[] = {"snap", "initialization", "searching", "unpacking"};
    for (std::size_t i = 0; i < steps.size(); ++i)
        std::printf("  %-15s %5.1f %%  (%.3f ms per route)\n", names[i], 100.0 * steps[i] / stepTotal,
                    steps[i] * 1e3 / static_cast<double>(figures.Ours().size()));
    figures.Print("whole route (snap, calculate, unpack) per pair",
                  "plain Dijkstras between both directions of the roads");
    std::printf("route costs differing from the plain ones: %d\n", mismatches);
    figures.Report(state); // each round has added its time to the iteration's
    state.counters["routes_per_second"] = figures.Ours().size() / total;
    for (std::size_t i = 0; i < steps.size(); ++i)
        state.counters[std::string(names[i]) + "_share"] = steps[i] / stepTotal;
    if (mismatches > 0)
        Fail(state, std::to_string(mismatches) + " whole routes whose cost differs from the plain one");
}

BENCHMARK_CAPTURE(BM_Queries, grid, Where::Grid)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Queries, towns, Where::Towns)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CostRatioPerMode, grid, Where::Grid)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CostRatioPerMode, towns, Where::Towns)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeRoutes, grid, Where::Grid)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// Takes "--size N", "--towns N" and "--pairs N" (also "--size=N") off the arguments.
void ParseOptions(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        int* target = nullptr;
        const char* value = nullptr;
        for (auto [name, option] :
             {std::pair{"--size", &g_size}, std::pair{"--towns", &g_towns}, std::pair{"--pairs", &g_pairs}})
        {
            const std::size_t length = std::strlen(name);
            if (std::strncmp(argv[i], name, length) != 0)
                continue;
            if (argv[i][length] == '=')
                value = argv[i] + length + 1;
            else if (argv[i][length] == '\0' && i + 1 < argc)
                value = argv[++i];
            else
                continue;
            target = option;
        }
        if (target != nullptr)
        {
            const int parsed = std::atoi(value);
            if (parsed <= 1)
                throw std::runtime_error(std::string("not a usable count: ") + value);
            *target = parsed;
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
}

int main(int argc, char** argv)
{
    ParseOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    const bool ran = tv::bench::RunBenchmarks();
    benchmark::Shutdown();
    g_townPlace.reset();
    g_grid.reset();
    if (!ran)
        return 1;
    return g_failed ? 1 : 0;
}
