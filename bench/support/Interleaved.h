#pragma once

// Ours beside a baseline in the same benchmark run, interleaved round by round: every iteration runs
// the baseline once and ours once, so both see the same machine state (page cache, neighbours, clock
// speed); the order swaps every round, so neither always runs right after the other. The benchmark's
// own time is ours; the counters give min and median of both, in milliseconds, and the ratio
// ours/baseline of the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace tv::bench
{

class Interleaved
{
public:
    // Times one call of fn in seconds.
    template <typename Fn> static double Time(Fn&& fn)
    {
        const auto start = std::chrono::steady_clock::now();
        fn();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // One round of two calls, each timed whole.
    template <typename Ours, typename Baseline>
    void Round(benchmark::State& state, Ours&& ours, Baseline&& baseline)
    {
        TimedRound(
            state, [&] { return Time(ours); }, [&] { return Time(baseline); });
    }

    // One round of two calls that time themselves (their setting up and clearing away stay out) and
    // return their seconds.
    template <typename Ours, typename Baseline>
    void TimedRound(benchmark::State& state, Ours&& ours, Baseline&& baseline)
    {
        double mine = 0;
        if (m_ours.size() % 2 == 0)
        {
            m_baseline.push_back(baseline());
            mine = ours();
        }
        else
        {
            mine = ours();
            m_baseline.push_back(baseline());
        }
        m_ours.push_back(mine);
        state.SetIterationTime(mine);
    }

    // A second figure of a round already run (timed with the first): its two values as they are.
    void Add(double ours, double baseline)
    {
        m_ours.push_back(ours);
        m_baseline.push_back(baseline);
    }

    // Call after the loop: publishes the figures as counters.
    void Report(benchmark::State& state) const
    {
        if (m_ours.empty())
        {
            return;
        }
        state.counters["ours_min_ms"] = Min(m_ours) * 1e3;
        state.counters["ours_med_ms"] = Median(m_ours) * 1e3;
        state.counters["base_min_ms"] = Min(m_baseline) * 1e3;
        state.counters["base_med_ms"] = Median(m_baseline) * 1e3;
        state.counters["ratio"] = Median(m_ours) / Median(m_baseline);
    }

    // "<what> (N runs each): ours min .. median .. | <baseline> min .. median .. | ratio ours/<baseline>
    // median .., min .." in seconds times `scale` (1000: ms), with the goal (the highest ratio of the
    // medians aimed at; 0: none) met or missed.
    void Print(const std::string& what, const char* baseline, const char* unit = "ms", double scale = 1e3,
               double goal = 0) const
    {
        if (m_ours.empty() || Min(m_baseline) <= 0)
        {
            return;
        }
        const double ratio = Median(m_ours) / Median(m_baseline);
        std::printf("%s (%zu runs each): ours min %.3f %s, median %.3f %s | %s min %.3f %s, median %.3f %s | "
                    "ratio ours/%s median %.3f, min %.3f",
                    what.c_str(), m_ours.size(), Min(m_ours) * scale, unit, Median(m_ours) * scale, unit,
                    baseline, Min(m_baseline) * scale, unit, Median(m_baseline) * scale, unit, baseline,
                    ratio, Min(m_ours) / Min(m_baseline));
        if (goal > 0)
        {
            std::printf(" (goal <= %.2f: %s)", goal, ratio <= goal ? "met" : "missed");
        }
        std::printf("\n");
    }

    const std::vector<double>& Ours() const { return m_ours; }
    const std::vector<double>& Baseline() const { return m_baseline; }

    static double Min(std::vector<double> values)
    {
        return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
    }
    static double Median(std::vector<double> values)
    {
        if (values.empty())
        {
            return 0;
        }
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

private:
    std::vector<double> m_ours;
    std::vector<double> m_baseline;
};

// The loop of a benchmark that uses manual time: one unrecorded round of each way first (both then
// meet warm caches), then a timed round per iteration; the counters at the end.
template <typename Ours, typename Baseline>
void RunInterleaved(benchmark::State& state, Interleaved& figures, Ours&& ours, Baseline&& baseline)
{
    ours();
    baseline();
    for (auto _ : state)
    {
        figures.TimedRound(state, ours, baseline);
    }
    figures.Report(state);
}

// Runs the benchmarks chosen on the command line; false (and the reason on stderr) when one threw.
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

} // namespace tv::bench
