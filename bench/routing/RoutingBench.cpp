// Route searches on a written 256 x 256 grid city (arterials every 8th line, motorways every 32nd,
// overlay levels 1 and 2) for 1,000 fixed-seed pairs of directed roads, interleaved query by query
// with our plain Dijkstra over the same base graph held in memory (stopping at the destination) and
// Boost Graph Library's dijkstra_shortest_paths over the same graph (a full run). Prints mean and
// 99th-percentile query times (and min and median), settled vertices per query, and for each route
// mode the ratio of our cost to the cheapest one. Whole routes for the same pairs: points beside the
// two roads snapped, the route calculated and unpacked by a fresh calculator, as the application
// does it; routes per second and the share of each step, beside the plain Dijkstra between the roads.
// --size N and --pairs N change the grid's side and the number of pairs.
#include "../support/Interleaved.h"
#include "libs/common/ui/CacheList.h"
#include "libs/data/map/CacheAllocator.h"
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "support/GridQueries.h"
#include "support/RouteDriver.h"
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
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using test_support::BaseGraphArrays;
using test_support::kNoRoute;
using test_support::NodeOf;
using velmarlib::routing::BidirectionalAStar;
using velmarlib::routing::OverlayGraph;

int g_size = 256;
int g_pairs = 1000;
constexpr int g_pairsPerMode = 100;

struct Fixture
{
    std::string path;
    std::unique_ptr<tools::map_writer::GridCity> city;
    common::util::CacheList cacheList;
    data::map::CacheAllocator pool{512u << 20, nullptr, &cacheList};
    MapArchive map;
    data::map::MapList list;
    std::vector<test_support::RoadPair> pairs;

    Fixture()
    {
        const char* dir = std::getenv("TMPDIR");
        path =
            std::string(dir && *dir ? dir : "/tmp") + "/routing_bench_" + std::to_string(getpid()) + ".vel";
        tools::map_writer::GridOptions options;
        options.size = g_size;
        options.bannedTurns = 400;
        options.closedRoads = 100;
        options.restrictedEnds = 300;
        options.seed = 17;
        city = std::make_unique<tools::map_writer::GridCity>(options);
        std::fprintf(stderr, "building the overlay and writing %s...\n", path.c_str());
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        if (!city->Write({path}, {}, &error))
            throw std::runtime_error(error);
        std::fprintf(stderr, "written in %.1f s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!map.Open(path, {&pool, &cacheList, 400u << 20, true}))
            throw std::runtime_error("cannot open " + path);
        list.Add(&map);
        data::map::SetMapList(&list);
        pairs = test_support::RandomRoadPairs(*city, g_pairs, 2024);
    }
    ~Fixture()
    {
        data::map::SetMapList(nullptr);
        map.Close();
        unlink(path.c_str());
    }
};

Fixture* g_fixture = nullptr;

struct Times
{
    std::vector<double> values;
    void Add(double seconds) { values.push_back(seconds * 1e3); }
    double Mean() const
    {
        double sum = 0;
        for (double v : values)
            sum += v;
        return values.empty() ? 0 : sum / static_cast<double>(values.size());
    }
    double Min() const { return values.empty() ? 0 : tv::bench::Interleaved::Min(values); }
    double Median() const { return values.empty() ? 0 : tv::bench::Interleaved::Median(values); }
    double P99() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    }
};

// A graph and search in one route mode that keep the vertices they read between queries.
struct ModeSearch
{
    explicit ModeSearch(std::uint32_t mode) : search(graph)
    {
        graph.SetMode(mode);
        graph.SetDecodeVias(false);
        graph.SetKeepVertices(true);
    }
    OverlayGraph graph;
    BidirectionalAStar<OverlayGraph> search;
};

void BM_Queries(benchmark::State& state)
{
    const Fixture& fixture = *g_fixture;
    BaseGraphArrays arrays(*fixture.city, 0);
    const BaseGraphArrays::BoostGraph boostGraph = arrays.MakeBoostGraph();
    std::vector<std::uint32_t> boostDist(arrays.NodeCount());
    ModeSearch warmSearch(0);

    for (auto _ : state)
    {
        Times cold, warm, plain, boostTimes;
        std::uint64_t settled = 0;
        std::uint64_t plainSettled = 0;
        int mismatches = 0;
        int unreachable = 0;
        for (const auto& pair : fixture.pairs)
        {
            const std::uint32_t a = NodeOf(pair.first);
            const std::uint32_t b = NodeOf(pair.second);
            std::uint32_t expected = 0;
            plain.Add(tv::bench::Interleaved::Time([&] { expected = arrays.Cost(a, b, &plainSettled); }));
            boostTimes.Add(
                tv::bench::Interleaved::Time([&] { BaseGraphArrays::BoostRun(boostGraph, a, boostDist); }));
            if (boostDist[b] != expected)
                ++mismatches;
            if (expected == kNoRoute)
                ++unreachable;
            std::uint32_t found = 0;
            cold.Add(tv::bench::Interleaved::Time(
                [&]
                {
                    ModeSearch fresh(0);
                    found = test_support::SearchCost(*fixture.city, fresh.graph, fresh.search, pair, 0);
                }));
            if (found != expected)
                ++mismatches;
            warm.Add(tv::bench::Interleaved::Time(
                [&]
                {
                    found = test_support::SearchCost(*fixture.city, warmSearch.graph, warmSearch.search, pair,
                                                     0, &settled);
                }));
            if (found != expected)
                ++mismatches;
        }
        state.SetIterationTime(warm.Mean() * g_pairs / 1e3);
        std::printf("\n%zu directed road segments, %zu turn arcs, %d pairs (%d without a route), mode 0\n",
                    static_cast<std::size_t>(arrays.NodeCount()), arrays.ArcCount(), g_pairs, unreachable);
        std::printf("%-10s %10s %10s %10s %10s %14s\n", "query", "mean ms", "p99 ms", "min ms", "median ms",
                    "settled/query");
        const auto row = [](const char* name, const Times& times, double perQuery)
        {
            std::printf("%-10s %10.3f %10.3f %10.3f %10.3f %14.0f\n", name, times.Mean(), times.P99(),
                        times.Min(), times.Median(), perQuery);
        };
        row("ours warm", warm, static_cast<double>(settled) / g_pairs);
        row("ours cold", cold, static_cast<double>(settled) / g_pairs);
        row("plain", plain, static_cast<double>(plainSettled) / g_pairs);
        row("boost", boostTimes, arrays.NodeCount());
        std::printf("boost/ours mean: warm %.1fx, cold %.1fx; plain/ours warm %.1fx; cost mismatches %d\n",
                    boostTimes.Mean() / warm.Mean(), boostTimes.Mean() / cold.Mean(),
                    plain.Mean() / warm.Mean(), mismatches);
        state.counters["ours_warm_mean_ms"] = warm.Mean();
        state.counters["ours_warm_p99_ms"] = warm.P99();
        state.counters["ours_cold_mean_ms"] = cold.Mean();
        state.counters["boost_mean_ms"] = boostTimes.Mean();
        state.counters["speedup_vs_boost"] = boostTimes.Mean() / warm.Mean();
        state.counters["cost_mismatches"] = mismatches;
    }
}

// For each mode, 100 of the pairs: the ratio of the summed costs we find to the cheapest ones (the
// exact modes 0-7 give 1; the modes from 8 on stop at the first meeting of the two searches).
void BM_CostRatioPerMode(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::printf("\nmode  pairs  found  ratio(ours/cheapest)  worst pair  settled/query\n");
        for (std::uint32_t mode = 0; mode < 12; ++mode)
        {
            BaseGraphArrays arrays(*g_fixture->city, mode);
            ModeSearch warmSearch(mode);
            double ours = 0;
            double cheapest = 0;
            double worst = 1;
            int found = 0;
            std::uint64_t settled = 0;
            for (int i = 0; i < g_pairsPerMode; ++i)
            {
                const auto& pair = g_fixture->pairs[static_cast<std::size_t>(i)];
                const std::uint32_t expected = arrays.Cost(NodeOf(pair.first), NodeOf(pair.second));
                const std::uint32_t result = test_support::SearchCost(
                    *g_fixture->city, warmSearch.graph, warmSearch.search, pair, mode, &settled);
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

void BM_WholeRoutes(benchmark::State& state)
{
    const Fixture& fixture = *g_fixture;
    BaseGraphArrays arrays(*fixture.city, 0);
    tv::bench::Interleaved figures;
    // Snapping, then the calculator's steps: initialization, searching, unpacking.
    std::array<double, 4> steps{};
    int found = 0;
    int unreachable = 0;
    std::size_t segments = 0;
    for (auto _ : state)
    {
        for (const auto& pair : fixture.pairs)
        {
            figures.TimedRound(
                state,
                [&]
                {
                    const auto start = std::chrono::steady_clock::now();
                    velmarlib::routing::RouteCalculator calculator;
                    calculator.SetMode(0);
                    velmarlib::position::Location from;
                    from.SetGeoPoint(
                        test_support::PointBeside(fixture.city->Network(0).GetRoad(pair.first.road)));
                    velmarlib::position::Location to;
                    to.SetGeoPoint(
                        test_support::PointBeside(fixture.city->Network(0).GetRoad(pair.second.road)));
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
                    if (!driver.Events().empty() && driver.Events()[0]->GetRoute() != nullptr)
                    {
                        ++found;
                        segments += driver.Events()[0]->GetRoute()->size();
                    }
                    return seconds;
                },
                [&]
                {
                    std::uint32_t cost = 0;
                    const double seconds = tv::bench::Interleaved::Time(
                        [&] { cost = arrays.Cost(NodeOf(pair.first), NodeOf(pair.second)); });
                    if (cost == kNoRoute)
                        ++unreachable;
                    return seconds;
                });
        }
    }
    double total = 0;
    for (double seconds : figures.Ours())
        total += seconds;
    const double stepTotal = steps[0] + steps[1] + steps[2] + steps[3];
    std::printf("\nwhole routes, mode 0: %zu pairs, %d routes found (%d pairs without a way between their "
                "roads), %.1f segments per route\n",
                figures.Ours().size(), found, unreachable,
                found > 0 ? static_cast<double>(segments) / found : 0.0);
    std::printf("routes per second: %.1f (mean %.3f ms per route)\n", figures.Ours().size() / total,
                total * 1e3 / static_cast<double>(figures.Ours().size()));
    const char* names[] = {"snap", "initialization", "searching", "unpacking"};
    for (std::size_t i = 0; i < steps.size(); ++i)
        std::printf("  %-15s %5.1f %%  (%.3f ms per route)\n", names[i], 100.0 * steps[i] / stepTotal,
                    steps[i] * 1e3 / static_cast<double>(figures.Ours().size()));
    figures.Print("whole route (snap, calculate, unpack) per pair", "plain Dijkstra between the roads");
    figures.Report(state); // each round has added its time to the iteration's
    state.counters["routes_per_second"] = figures.Ours().size() / total;
    for (std::size_t i = 0; i < steps.size(); ++i)
        state.counters[std::string(names[i]) + "_share"] = steps[i] / stepTotal;
}

BENCHMARK(BM_Queries)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CostRatioPerMode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRoutes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// Takes "--size N" and "--pairs N" (also "--size=N") off the arguments.
void ParseOptions(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        int* target = nullptr;
        const char* value = nullptr;
        for (auto [name, option] : {std::pair{"--size", &g_size}, std::pair{"--pairs", &g_pairs}})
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
    Fixture fixture;
    g_fixture = &fixture;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
