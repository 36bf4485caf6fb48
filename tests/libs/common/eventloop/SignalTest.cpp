/*
 * Exercises the event-loop Signal: how events reach connected listeners, when each event is
 * deleted, and how both sides keep their connection lists in step. Recorder is a listener that
 * counts and logs deliveries. It can run a per-test hook inside its callback, so a test can
 * disconnect, connect or block while a delivery is under way. A Signal without an owner thread
 * delivers from Publish and Emit before they return. A Signal built with an owner thread runs
 * published events on that thread. CountedEvent bumps a shared counter as it is deleted, so tests
 * can check that every event is deleted once, heard or not.
 */
#include "libs/common/eventloop/Signal.h"
#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/thread/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace
{

using common::eventloop::Event;
using common::eventloop::ListenerBase;
using common::eventloop::Signal;
using threadtest::CountedEvent;

// Records what it hears; optional hooks run inside the callback.
class Recorder : public ListenerBase
{
public:
    // Both arguments are optional. With a null log the recorder only counts and stores values. The
    // name is what it appends to a shared log, so tests can compare delivery order across several
    // recorders.
    explicit Recorder(std::vector<std::string>* log = nullptr, std::string name = "")
        : m_log(log), m_name(std::move(name))
    {
    }
    // destroyed is set only after DisconnectAll returns. A callback blocked on another thread can
    // therefore tell, once released, whether the destructor had already finished.
    ~Recorder() override
    {
        // First, while the members a running callback uses still exist.
        DisconnectAll();
        destroyed = true;
    }

    // Counts before running the hook, so the hook already sees the current delivery in calls: on
    // the first event a hook reads calls == 1.
    void OnEvent(CountedEvent* event)
    {
        ++calls;
        values.push_back(event->value);
        if (m_log != nullptr)
            m_log->push_back(m_name);
        if (hook)
            hook(event);
    }

    // Atomic because some tests read it on the test thread while another thread delivers.
    std::atomic<int> calls{0};
    std::vector<int> values;
    // Runs on whichever thread delivers the event, after the value and name are recorded.
    std::function<void(CountedEvent*)> hook;
    bool destroyed = false;

private:
    // May be null and is not owned, so the vector must outlive the recorder.
    std::vector<std::string>* m_log;
    std::string m_name;
};

// With no owner thread, Publish delivers at once and deletes the event before returning, even when
// no listener is connected.
TEST(Signal, PublishWithoutOwnerDeliversAtOnceAndDeletesTheEvent)
{
    std::atomic<int> deleted{0};
    Signal signal;
    signal.Publish(new CountedEvent(deleted));
    EXPECT_EQ(deleted, 1) << "an event nobody hears is still deleted";

    Recorder recorder;
    signal.Connect(&recorder, &Recorder::OnEvent);
    // Inside the callback the counter is still 1, from the first event alone. The event being
    // delivered stays alive until every listener returns, and it reports the signal it was
    // published on.
    recorder.hook = [&](CountedEvent* event)
    {
        EXPECT_EQ(event->GetTargetSignal(), &signal);
        EXPECT_EQ(deleted, 1) << "deleted before its delivery ended";
    };
    signal.Publish(new CountedEvent(deleted, 5));
    EXPECT_EQ(recorder.values, std::vector<int>{5});
    // 2 afterwards: the delivered event is deleted once delivery ends.
    EXPECT_EQ(deleted, 2);
}

TEST(Signal, DoubleConnectionCallsTwiceAndListenerKeepsTheSignalOnce)
{
    std::atomic<int> deleted{0};
    Signal signal;
    {
        Recorder recorder;
        // The same method is connected twice: two connections, yet the listener lists the signal
        // once, so its list holds signals, not connections.
        signal.Connect(&recorder, &Recorder::OnEvent);
        signal.Connect(&recorder, &Recorder::OnEvent);
        EXPECT_EQ(recorder.GetSignals().size(), 1u);
        EXPECT_EQ(signal.GetConnectionCount(), 2u);
        signal.Emit(new CountedEvent(deleted, 1));
        EXPECT_EQ(recorder.calls, 2);
    }
    // Leaving the scope ran the recorder's destructor, whose DisconnectAll removed both
    // connections. The Emit below reaches nobody but still deletes its event, making 2 in all.
    EXPECT_EQ(signal.GetConnectionCount(), 0u) << "a destroyed listener leaves connections behind";
    signal.Emit(new CountedEvent(deleted, 2));
    EXPECT_EQ(deleted, 2);
}

TEST(Signal, DisconnectAllInsideACallback)
{
    std::atomic<int> deleted{0};
    std::vector<std::string> log;
    Signal signal;
    Signal other;
    Recorder first(&log, "first");
    Recorder quitter(&log, "quitter");
    Recorder last(&log, "last");
    signal.Connect(&first, &Recorder::OnEvent);
    signal.Connect(&quitter, &Recorder::OnEvent);
    signal.Connect(&last, &Recorder::OnEvent);
    signal.Connect(&quitter, &Recorder::OnEvent); // a later connection of the same listener
    other.Connect(&quitter, &Recorder::OnEvent);
    // Quitter disconnects itself everywhere on its first call. The log shows that last still runs
    // in the same Emit, while quitter's later connection on signal is skipped.
    quitter.hook = [&](CountedEvent*) { quitter.DisconnectAll(); };

    signal.Emit(new CountedEvent(deleted));
    EXPECT_EQ(log, (std::vector<std::string>{"first", "quitter", "last"}));
    EXPECT_TRUE(quitter.GetSignals().empty());
    // Two connections remain, first and last. other has lost its only connection, so its Emit
    // below reaches nobody.
    EXPECT_EQ(signal.GetConnectionCount(), 2u);
    EXPECT_EQ(other.GetConnectionCount(), 0u);

    log.clear();
    signal.Emit(new CountedEvent(deleted));
    other.Emit(new CountedEvent(deleted));
    EXPECT_EQ(log, (std::vector<std::string>{"first", "last"}));
    // Three events emitted and three deleted, whether heard or not.
    EXPECT_EQ(deleted, 3);
}

// A listener connected mid-emit is called for the event already being delivered. The calls == 1
// guard keeps the connect to a single connection.
TEST(Signal, ListenerConnectedDuringEmitHearsThatEvent)
{
    std::atomic<int> deleted{0};
    Signal signal;
    Recorder connector;
    Recorder latecomer;
    signal.Connect(&connector, &Recorder::OnEvent);
    connector.hook = [&](CountedEvent*)
    {
        if (connector.calls == 1)
            signal.Connect(&latecomer, &Recorder::OnEvent);
    };
    signal.Emit(new CountedEvent(deleted, 9));
    EXPECT_EQ(latecomer.values, std::vector<int>{9});
    EXPECT_EQ(latecomer.GetSignals().size(), 1u);
}

// Destroying a signal removes it from each connected listener's list, leaving only the signals
// still alive.
TEST(Signal, DestroyedSignalLeavesItsListeners)
{
    Recorder recorder;
    auto signal = std::make_unique<Signal>();
    Signal kept;
    signal->Connect(&recorder, &Recorder::OnEvent);
    kept.Connect(&recorder, &Recorder::OnEvent);
    signal.reset();
    EXPECT_EQ(recorder.GetSignals(), std::vector<common::eventloop::SignalBase*>{&kept});
}

// With an owner thread, events published from several threads all run on the owner, and each
// publisher's events arrive in the order it published them.
TEST(Signal, OwnedSignalDeliversOnTheOwnerInPublishingOrder)
{
    constexpr int kPublishers = 4;
    constexpr int kPerPublisher = 2000;
    std::atomic<int> deleted{0};
    threadtest::RunningThread<> owner;
    Signal signal(owner.get());
    Recorder recorder;
    // Used only by the hook, which runs on the owner thread, so it needs no lock.
    std::map<int, int> next;
    std::atomic<bool> wrongThread{false};
    std::atomic<bool> outOfOrder{false};
    std::thread::id ownerId;
    // The id is taken on the owner itself, before the recorder is connected.
    threadtest::RunOn(*owner, [&] { ownerId = std::this_thread::get_id(); });
    recorder.hook = [&](CountedEvent* event)
    {
        wrongThread = wrongThread || std::this_thread::get_id() != ownerId;
        // Values are publisher * kPerPublisher + index: with 2000 per publisher, 4003 is publisher
        // 2, index 3. next[publisher] holds the index expected next, starting at 0 through the
        // map's default.
        const int publisher = event->value / kPerPublisher;
        outOfOrder = outOfOrder || event->value % kPerPublisher != next[publisher];
        next[publisher] = event->value % kPerPublisher + 1;
    };
    signal.Connect(&recorder, &Recorder::OnEvent);

    std::vector<std::thread> publishers;
    for (int p = 0; p < kPublishers; ++p)
    {
        publishers.emplace_back(
            [&, p]
            {
                for (int i = 0; i < kPerPublisher; ++i)
                    signal.Publish(new CountedEvent(deleted, p * kPerPublisher + i));
            });
    }
    for (std::thread& publisher : publishers)
        publisher.join();
    // Publish returns before delivery, so the test waits until every event has been deleted; the
    // first test shows deletion follows delivery.
    ASSERT_TRUE(threadtest::WaitUntil([&] { return deleted == kPublishers * kPerPublisher; }));
    EXPECT_EQ(recorder.calls, kPublishers * kPerPublisher);
    EXPECT_FALSE(wrongThread);
    EXPECT_FALSE(outOfOrder);
}

// Once the owner thread is hard-stopped, Publish deletes the event without calling any listener.
TEST(Signal, PublishToAnEndedOwnerDeletesTheEventUndelivered)
{
    std::atomic<int> deleted{0};
    auto owner = std::make_unique<common::thread::Thread>();
    ASSERT_TRUE(owner->CreateThread());
    Signal signal(owner.get());
    Recorder recorder;
    signal.Connect(&recorder, &Recorder::OnEvent);
    ASSERT_TRUE(owner->HardStop());
    signal.Publish(new CountedEvent(deleted));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(recorder.calls, 0);
}

// Destroying a listener on one thread while another thread is inside its callback must block in
// DisconnectAll until that callback returns.
TEST(Signal, DisconnectOnAnotherThreadWaitsForTheRunningCallback)
{
    std::atomic<int> deleted{0};
    Signal signal;
    auto recorder = std::make_unique<Recorder>();
    Recorder* listener = recorder.get();
    platform::WaitableEvent entered(true);
    platform::WaitableEvent release(true);
    std::atomic<bool> aliveAtEnd{false};
    // The hook reports that it is inside, then blocks until released. aliveAtEnd records whether
    // the destructor had finished by then.
    listener->hook = [&](CountedEvent*)
    {
        entered.Set();
        release.Wait(-1);
        aliveAtEnd = !listener->destroyed;
    };
    signal.Connect(listener, &Recorder::OnEvent);

    std::thread emitter([&] { signal.Emit(new CountedEvent(deleted)); });
    ASSERT_TRUE(entered.Wait(static_cast<int32_t>(threadtest::kPatienceMs)));
    std::atomic<bool> destroyed{false};
    std::thread destroyer(
        [&]
        {
            recorder.reset();
            destroyed = true;
        });
    // The disconnect has begun once the connection no longer counts as live.
    ASSERT_TRUE(threadtest::WaitUntil([&] { return signal.GetConnectionCount() == 0; }));
    // The connection is already gone, yet the destroyer must still be blocked, because the
    // callback has not been released.
    EXPECT_FALSE(destroyed) << "the listener was destroyed under its running callback";
    release.Set();
    emitter.join();
    destroyer.join();
    EXPECT_TRUE(aliveAtEnd);
    EXPECT_EQ(deleted, 1);
}

// Connections made and removed on this thread while another thread emits in a loop must leave the
// signal consistent.
TEST(Signal, ConnectAndDisconnectWhileAnotherThreadEmits)
{
    std::atomic<int> deleted{0};
    Signal signal;
    Recorder steady;
    signal.Connect(&steady, &Recorder::OnEvent);
    std::atomic<bool> stop{false};
    std::thread emitter(
        [&]
        {
            while (!stop)
                signal.Emit(new CountedEvent(deleted));
        });
    // Even rounds disconnect explicitly, odd rounds leave it to the destructor. Either way each
    // transient's connection is gone before the next round.
    for (int round = 0; round < 300; ++round)
    {
        Recorder transient;
        signal.Connect(&transient, &Recorder::OnEvent);
        if (round % 2 == 0)
            transient.DisconnectAll();
    }
    ASSERT_TRUE(threadtest::WaitUntil([&] { return steady.calls > 10; }));
    stop = true;
    emitter.join();
    EXPECT_EQ(signal.GetConnectionCount(), 1u);
    // The emitter is joined, so every event has been deleted, and steady heard each of them
    // exactly once.
    EXPECT_EQ(steady.calls, deleted);
}

} // namespace
