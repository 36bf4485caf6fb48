// Events posted from four threads and delivered by one event loop, beside a plain mutex and
// condition-variable queue that carries the same heap-allocated events to one consumer thread. Each
// round of 400,000 events goes through both, alternately; prints the minimum and median time of a
// round for both and their ratio.
#include "../support/Interleaved.h"
#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/eventloop/Signal.h"
#include "libs/common/thread/Thread.h"
#include "libs/platform/Waitable.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Four poster threads each post 100,000 events, so one round carries 400,000; the product is
// formed in int64_t to match the counters it is added to.
constexpr int kPosters = 4;
constexpr int kEventsPerPoster = 100000;
constexpr int64_t kEventsPerRound = int64_t{kPosters} * kEventsPerPoster;

// Each poster sends its loop index, so every poster contributes the values 0 to 99,999.
class CountingEvent : public common::eventloop::Event
{
public:
    explicit CountingEvent(int value) : value(value) {}
    int value;
};

class Counter : public common::eventloop::ListenerBase
{
public:
    // Runs on whichever thread delivers: the loop thread for the signal, the consumer thread for
    // the plain queue. received and target are never reset, so target grows by 400,000 per round
    // and done is set when the running total reaches it, e.g. at 800,000 in the second round.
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

// All posters call the same post object through one reference, so it must accept concurrent calls;
// returns only after every poster has joined, which puts thread start and join inside the timed
// span.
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
        // Notifies after the lock is released, so the woken consumer does not block on a mutex
        // still held.
        m_condition.notify_one();
    }
    common::eventloop::Event* Pop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate guards against spurious wakeups; a pushed nullptr counts as an element and
        // is returned like any event.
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

tv::bench::Interleaved g_figures;

void BM_EventLoopAndPlainQueue(benchmark::State& state)
{
    common::thread::Thread loopThread;
    loopThread.CreateThread();
    common::eventloop::Signal signal(&loopThread);
    Counter loopCounter;
    signal.Connect(&loopCounter, &Counter::OnEvent);

    PlainQueue queue;
    Counter plainCounter;
    std::thread consumer(
        [&]
        {
            // The loop ends only when Pop returns the nullptr pushed after the last round.
            while (common::eventloop::Event* event = queue.Pop())
            {
                plainCounter.OnEvent(static_cast<CountingEvent*>(event));
                // On this side the consumer owns each event and frees it once counted.
                delete event;
            }
        });

    const auto round = [](Counter& counter, auto post)
    {
        return tv::bench::Interleaved::Time(
            [&]
            {
                // Target is raised before posting, so done can only be set by this round's last
                // event.
                counter.target += kEventsPerRound;
                RunPosters(post);
                counter.done.Wait(-1);
            });
    };
    // The event loop is the first (ours) side and the plain queue the baseline, matching the
    // labels main prints.
    tv::bench::RunInterleaved(
        state, g_figures,
        [&] { return round(loopCounter, [&signal](CountingEvent* e) { signal.Publish(e); }); },
        [&] { return round(plainCounter, [&queue](CountingEvent* e) { queue.Push(e); }); });
    // For example, 15 iterations × 400,000 = 6,000,000 items.
    state.SetItemsProcessed(state.iterations() * kEventsPerRound);
    // Without this sentinel the consumer would stay blocked in Pop and join would never return.
    queue.Push(nullptr);
    consumer.join();
    loopThread.HardStop();
}

BENCHMARK(BM_EventLoopAndPlainQueue)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_figures.Print("400,000 events from 4 threads", "plain queue");
    // Median needs samples, so rates print only when rounds ran; each rate is 400,000 divided by
    // the median round time in seconds.
    if (!g_figures.Ours().empty())
        std::printf("median rate: event loop %.0f events/s, plain queue %.0f events/s\n",
                    kEventsPerRound / tv::bench::Interleaved::Median(g_figures.Ours()),
                    kEventsPerRound / tv::bench::Interleaved::Median(g_figures.Baseline()));
    return 0;
}
