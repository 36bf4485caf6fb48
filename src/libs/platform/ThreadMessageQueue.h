#pragma once

#include "libs/platform/Waitable.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace platform
{

// Thread message ids keep the numeric values the system was designed with; they appear in logs.
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_USER = 0x0400;

// One message of a thread's queue: its id, the two values posted with it and the tick of the post.
struct ThreadMessage
{
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    uint32_t time = 0;
};

// The message queue of one thread. Any thread posts (never blocking, first in first out across all
// posters); only the owning thread takes messages out and waits. Posts fail before Open and after
// Close. WM_QUIT is an ordinary message here: it is queued in order and taken like any other.
class ThreadMessageQueue
{
public:
    // Results of Wait besides the index of an event.
    static constexpr int kMessageReady = -1;
    static constexpr int kTimeout = -2;

    ThreadMessageQueue();
    ~ThreadMessageQueue();
    ThreadMessageQueue(const ThreadMessageQueue&) = delete;
    ThreadMessageQueue& operator=(const ThreadMessageQueue&) = delete;

    // Starts taking posts; false once the queue was closed (a queue opens once).
    bool Open();
    bool IsOpen() const;

    bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam);

    // Owner thread only: copies the first message into `message`; removes it when `remove` is set.
    // False when empty.
    bool Peek(ThreadMessage& message, bool remove);
    bool IsEmpty() const;

    // Waits until a message is queued, one of `events` is set (an auto-reset one is taken), or the
    // time-out passes (negative: no time-out). Returns kMessageReady, the index of the event, or
    // kTimeout. A queued message is reported before any event.
    int Wait(const std::vector<WaitableEvent*>& events, int32_t timeoutMs);

    // Owner thread only. Refuses every later post and hands back the messages still queued, so that
    // the caller frees what they carry.
    std::deque<ThreadMessage> Close();

private:
    enum class State
    {
        NotOpen,
        Open,
        Closed
    };

    // Takes every posted message into m_taken at once, so the owner locks once per batch, not once per
    // message. Owner thread only.
    bool _Refill();

    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    // Vectors that trade places keep their capacity, so a steady flow of posts allocates nothing.
    std::vector<ThreadMessage> m_messages; // posted, guarded by m_mutex
    std::vector<ThreadMessage> m_taken;    // moved to the owner, from m_takenPos on older than m_messages
    size_t m_takenPos = 0;
    State m_state = State::NotOpen;
    int m_waiting = 0;
};

} // namespace platform
