#pragma once

#include <mutex>

namespace common::thread
{

// The system's lock: a recursive mutex, because callers re-enter it from code that already holds it.
// It meets the standard Lockable requirements, so std::unique_lock and std::condition_variable_any work
// with it (a condition wait releases one level only: wait with the lock held once).
class CriticalSection
{
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
    bool TryEnter() { return m_mutex.try_lock(); }

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

} // namespace common::thread
