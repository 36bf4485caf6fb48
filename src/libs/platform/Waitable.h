#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform
{

class WaitList;

// Something a thread can wait on together with its message queue: a manual- or auto-reset event.
// Set, Reset and the waits may be called from any thread.
class WaitableEvent
{
public:
    explicit WaitableEvent(bool manualReset, bool initiallySet = false);
    ~WaitableEvent();
    WaitableEvent(const WaitableEvent&) = delete;
    WaitableEvent& operator=(const WaitableEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

    // Waits until the event is set or the time-out (ms; negative waits for ever) passes. True when the
    // event was set; an auto-reset event is reset by the wait that sees it.
    bool Wait(int32_t timeoutMs);

    // Takes the event when it is set (resetting it when auto-reset); never blocks.
    bool TryTake();

private:
    friend class WaitList;
    void AddWaiter(WaitList* waiter);
    void RemoveWaiter(WaitList* waiter);

    const bool m_manualReset;
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_set;
    std::vector<WaitList*> m_waiters;
};

// The side of a multiple wait that the events wake: a flag and a condition over a caller's mutex.
// The waiting thread registers it with every event it waits on; Set wakes it through Wake.
class WaitList
{
public:
    WaitList(std::mutex& mutex, std::condition_variable& condition);
    void Register(const std::vector<WaitableEvent*>& events);
    void Unregister();

    // Called by an event when it becomes set; takes the caller's mutex.
    void Wake();
    // Read and cleared with the caller's mutex held.
    bool m_woken = false;

private:
    std::mutex& m_mutex;
    std::condition_variable& m_condition;
    std::vector<WaitableEvent*> m_events;
};

} // namespace platform
