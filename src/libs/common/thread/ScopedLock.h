#pragma once

#include "libs/common/thread/CriticalSection.h"

namespace common::thread
{

// Holds a critical section for the lifetime of the scope, also when an exception leaves it.
class ScopedLock
{
public:
    explicit ScopedLock(CriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~ScopedLock() { m_section.Leave(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection& m_section;
};

} // namespace common::thread
