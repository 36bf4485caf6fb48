// Events posted from four threads and delivered by one event loop, beside a plain mutex and
// condition-variable queue that carries the same heap-allocated events to one consumer thread.

#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/eventloop/Signal.h"
#include "libs/common/thread/Thread.h"
#include "libs/platform/Waitable.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int kPosters = 4;
constexpr int kEventsPerPoster = 100000;
constexpr int64_t kEventsPerRound = int64_t{kPosters} * kEventsPerPoster;

class CountingEvent : public common::eventloop::Event
{
public:
    explicit CountingEvent(int value) : value(value) {}
    int value;
};

class Counter : public common::eventloop::ListenerBase
{
public:
    void OnEvent(CountingEvent* event)
    {
        sum += event->value;
        if (++received == target)
            done.Set();
    }
    int64_t received = 0;
    int64_t target = 0;
    int64_t sum = 0;
    platform::WaitableEvent done{false};
};

template <class Post> void RunPosters(Post post)
{
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
    {
        posters.emplace_back(
            [&post]
            {
                for (int i = 0; i < kEventsPerPoster; ++i)
                    post(new CountingEvent(i));
            });
    }
    for (std::thread& poster : posters)
        poster.join();
}

void BM_EventLoop(benchmark::State& state)
{
    common::thread::Thread loopThread;
    loopThread.CreateThread();
    common::eventloop::Signal signal(&loopThread);
    Counter counter;
    signal.Connect(&counter, &Counter::OnEvent);
    for (auto _ : state)
    {
        counter.target += kEventsPerRound;
        RunPosters([&signal](CountingEvent* event) { signal.Publish(event); });
        counter.done.Wait(-1);
    }
    state.SetItemsProcessed(state.iterations() * kEventsPerRound);
    loopThread.HardStop();
}

// The baseline: one lock, one condition, one deque of events, one consumer.
class PlainQueue
{
public:
    void Push(common::eventloop::Event* event)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(event);
        }
        m_condition.notify_one();
    }
    common::eventloop::Event* Pop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_condition.wait(lock, [this] { return !m_events.empty(); });
        common::eventloop::Event* event = m_events.front();
        m_events.pop_front();
        return event;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<common::eventloop::Event*> m_events;
};

void BM_PlainQueue(benchmark::State& state)
{
    PlainQueue queue;
    Counter counter;
    std::thread consumer(
        [&]
        {
            while (common::eventloop::Event* event = queue.Pop())
            {
                counter.OnEvent(static_cast<CountingEvent*>(event));
                delete event;
            }
        });
    for (auto _ : state)
    {
        counter.target += kEventsPerRound;
        RunPosters([&queue](CountingEvent* event) { queue.Push(event); });
        counter.done.Wait(-1);
    }
    state.SetItemsProcessed(state.iterations() * kEventsPerRound);
    queue.Push(nullptr);
    consumer.join();
}

BENCHMARK(BM_EventLoop)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainQueue)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the usual table and keeps each benchmark's rate for the ratio.
class RateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                rates[run.benchmark_name()] = it->second.value;
        }
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double loop = reporter.rates["BM_EventLoop/min_time:2.000/real_time"];
    const double plain = reporter.rates["BM_PlainQueue/min_time:2.000/real_time"];
    if (loop > 0 && plain > 0)
    {
        std::printf("\nevent loop: %.0f events/s, plain queue: %.0f events/s, plain/loop = %.2f\n", loop,
                    plain, plain / loop);
    }
    else
    {
        for (const auto& [name, rate] : reporter.rates)
            std::printf("%s: %.0f events/s\n", name.c_str(), rate);
    }
    benchmark::Shutdown();
    return 0;
}
