#pragma once

#include "libs/common/debug/LogLevel.h"
#include "libs/common/debug/LogSink.h"
#include "libs/common/eventloop/AsyncCallLoopSource.h"
#include "libs/common/eventloop/Event.h"
#include "libs/common/thread/Thread.h"
#include "libs/platform/Tick.h"
#include "libs/platform/Waitable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace threadtest
{

// Generous: conditions are waited for, never timed.
constexpr uint32_t kPatienceMs = 30000;

// Polls the condition until it holds; false when it did not within the patience.
inline bool WaitUntil(const std::function<bool()>& condition, uint32_t patienceMs = kPatienceMs)
{
    const uint32_t start = platform::GetTickCount();
    while (!condition())
    {
        if (platform::TickDiff(platform::GetTickCount(), start) > static_cast<int32_t>(patienceMs))
            return false;
        platform::SleepMs(1);
    }
    return true;
}

// Runs the function on the thread's loop and waits for it.
inline void RunOn(common::thread::Thread& thread, const std::function<void()>& function)
{
    platform::WaitableEvent done(true);
    ASSERT_TRUE(thread.GetAsyncCallSource()->Post(
        [&]
        {
            function();
            done.Set();
        }));
    ASSERT_TRUE(done.Wait(static_cast<int32_t>(kPatienceMs)));
}

// A started thread that is stopped and deleted at the end of the scope.
template <class ThreadType = common::thread::Thread> class RunningThread
{
public:
    template <class... Args>
    explicit RunningThread(Args&&... args)
        : m_thread(std::make_unique<ThreadType>(std::forward<Args>(args)...))
    {
        EXPECT_TRUE(m_thread->CreateThread());
    }
    ~RunningThread()
    {
        if (m_thread && !m_thread->HardStop())
            m_thread.release();
    }
    ThreadType& operator*() { return *m_thread; }
    ThreadType* operator->() { return m_thread.get(); }
    ThreadType* get() { return m_thread.get(); }

private:
    std::unique_ptr<ThreadType> m_thread;
};

// An event that counts its deletions and remembers a number.
class CountedEvent : public common::eventloop::Event
{
public:
    explicit CountedEvent(std::atomic<int>& deleted, int value = 0) : value(value), m_deleted(deleted) {}
    ~CountedEvent() override { ++m_deleted; }
    const int value;

private:
    std::atomic<int>& m_deleted;
};

// Keeps the log lines of the channels it is attached to.
class CaptureSink : public common::debug::LogSink
{
public:
    CaptureSink(const char* channels, int level) : LogSink(nullptr)
    {
        common::debug::AttachSink(this, channels, level);
    }

    void Log(const common::debug::LogSite&, const char*, int level, std::uint32_t,
             std::string_view text) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.push_back(std::to_string(level) + " " + std::string(text));
    }

    // True when a line at the level contains the text.
    bool Has(int level, const std::string& text) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const std::string prefix = std::to_string(level) + " ";
        for (const std::string& line : m_lines)
        {
            if (line.rfind(prefix, 0) == 0 && line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    size_t Count(int level) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const std::string prefix = std::to_string(level) + " ";
        size_t count = 0;
        for (const std::string& line : m_lines)
            count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace threadtest
