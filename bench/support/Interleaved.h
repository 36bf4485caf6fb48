#pragma once

// Ours beside a baseline in the same benchmark run, interleaved round by round: every iteration runs
// the baseline once and ours once, so both see the same machine state. The benchmark's own time is
// ours; the counters give min and median of both, in milliseconds, and the ratio ours/baseline of
// the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

    template <typename Ours, typename Baseline>
    void Round(benchmark::State& state, Ours&& ours, Baseline&& baseline)
    {
        m_baseline.push_back(Time(baseline));
        const double mine = Time(ours);
        m_ours.push_back(mine);
        state.SetIterationTime(mine);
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

    static double Min(std::vector<double> values) { return *std::min_element(values.begin(), values.end()); }
    static double Median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

private:
    std::vector<double> m_ours;
    std::vector<double> m_baseline;
};

} // namespace tv::bench
