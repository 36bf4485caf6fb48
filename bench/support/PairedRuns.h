#pragma once

// Runs our way of doing a piece of work and a baseline way (a system tool, a plain implementation)
// alternately, one after the other in every round, so that both meet the same machine: the same page
// cache, the same neighbours, the same clock speed. The order swaps every round, so neither always
// runs right after the other. Each way's run measures its own time (setting up and clearing away stay
// outside), and the pair reports the minimum and the median of its runs and the ratio ours/baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace bench
{

// Seconds (or any other measure) of the runs of one way.
class Samples
{
public:
    void Add(double value) { m_values.push_back(value); }
    size_t Count() const { return m_values.size(); }
    double Min() const { return m_values.empty() ? 0 : *std::min_element(m_values.begin(), m_values.end()); }
    double Median() const
    {
        if (m_values.empty())
            return 0;
        std::vector<double> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        const size_t middle = sorted.size() / 2;
        return sorted.size() % 2 != 0 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }

private:
    std::vector<double> m_values;
};

struct Pair
{
    std::string name;
    Samples ours;
    Samples baseline;
};

// One run of a way: does the work and returns the seconds it took.
using TimedRun = std::function<double()>;

// The seconds `work` takes.
template <typename Work> double Seconds(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the benchmarks chosen on the command line; false (and the reason on stderr) when one of them
// threw.
inline bool RunBenchmarks()
{
    try
    {
        benchmark::RunSpecifiedBenchmarks();
        return true;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        return false;
    }
}

// The body of a Google Benchmark function that uses manual time: every iteration runs both ways
// (after one unrecorded round that warms both up) and reports ours as the iteration's time. The
// counters carry the figures of both.
inline void RunPaired(benchmark::State& state, Pair& pair, const TimedRun& ours, const TimedRun& baseline)
{
    ours();
    baseline();
    for (auto _ : state)
    {
        double oursSeconds = 0;
        double baselineSeconds = 0;
        if (pair.ours.Count() % 2 == 0)
        {
            oursSeconds = ours();
            baselineSeconds = baseline();
        }
        else
        {
            baselineSeconds = baseline();
            oursSeconds = ours();
        }
        pair.ours.Add(oursSeconds);
        pair.baseline.Add(baselineSeconds);
        state.SetIterationTime(oursSeconds);
    }
    state.counters["ours_min"] = pair.ours.Min();
    state.counters["ours_med"] = pair.ours.Median();
    state.counters["base_min"] = pair.baseline.Min();
    state.counters["base_med"] = pair.baseline.Median();
    if (pair.baseline.Median() > 0)
        state.counters["ratio_med"] = pair.ours.Median() / pair.baseline.Median();
}

// "<name>: ours min .. med .., <baseline> min .. med .., ratio ours/<baseline> med .. (min ..)"; `scale`
// turns the seconds into the printed unit (1000 for ms), `goal` (0: none) is the highest ratio aimed at.
inline void PrintPair(const Pair& pair, const char* baselineName, const char* unit = "s", double scale = 1,
                      double goal = 0)
{
    if (pair.ours.Count() == 0 || pair.baseline.Count() == 0 || pair.baseline.Min() <= 0)
        return;
    std::printf("%s (%zu runs each): ours min %.3f %s, median %.3f %s | %s min %.3f %s, median %.3f %s | "
                "ratio ours/%s median %.3f, min %.3f",
                pair.name.c_str(), pair.ours.Count(), pair.ours.Min() * scale, unit,
                pair.ours.Median() * scale, unit, baselineName, pair.baseline.Min() * scale, unit,
                pair.baseline.Median() * scale, unit, baselineName,
                pair.ours.Median() / pair.baseline.Median(), pair.ours.Min() / pair.baseline.Min());
    if (goal > 0)
        std::printf(" (goal <= %.2f: %s)", goal,
                    pair.ours.Median() / pair.baseline.Median() <= goal ? "met" : "missed");
    std::printf("\n");
}

} // namespace bench
