#pragma once

#include <cstdint>
#include <functional>

namespace common::thread
{
class Thread;
}

namespace common::eventloop
{

class TimerLoopSource;

// A timer run by its owner thread's loop, usually a member of the object it calls back. Start, Stop and
// the destructor run on the owner thread (or before it starts); the callback runs there too.
// Destroying a running timer stops it, so its source never calls into a destroyed object.
class Timer
{
public:
    enum State
    {
        Constructed = 0,
        Started = 1,
        Fired = 2
    };

    explicit Timer(common::thread::Thread* owner, std::function<void()> callback = {},
                   const char* name = nullptr);

    template <class Receiver>
    Timer(common::thread::Thread* owner, Receiver* receiver, void (Receiver::*callback)(),
          const char* name = nullptr)
        : Timer(
              owner, [receiver, callback] { (receiver->*callback)(); }, name)
    {
    }

    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // repeatCount 1 fires once, n > 1 fires n times, 0 or less until stopped. Starting a running timer
    // restarts its countdown with the new values.
    void Start(int32_t repeatCount, int32_t intervalMs);
    void Stop();

    bool IsRunning() const { return m_source != nullptr; }
    int GetState() const { return m_state; }
    int32_t GetRepeatCount() const { return m_repeatCount; }
    int32_t GetInterval() const { return m_interval; }
    const char* GetName() const { return m_name; }

private:
    friend class TimerLoopSource;

    std::function<void()> m_callback;
    int32_t m_interval = 0;
    common::thread::Thread* const m_owner;
    int32_t m_repeatCount = 0;
    int m_state = Constructed;
    TimerLoopSource* m_source = nullptr;
    const char* m_name;
};

} // namespace common::eventloop
