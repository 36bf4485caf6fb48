/*
 * Base behaviour of loop sources: attachment to one loop, and a descriptor list that list sources
 * keep in step with the loop's shared array.
 */
#include "libs/common/eventloop/EventLoopSource.h"

#include "libs/common/eventloop/EventLoop.h"

#include <algorithm>

namespace common::eventloop
{

EventLoopSource::EventLoopSource(int32_t priority, const char* name, const int32_t* messageIds)
    : m_priority(priority), m_name(name), m_messageIds(messageIds)
{
}

EventLoopSource::~EventLoopSource()
{
    // A source destroyed while attached leaves its loop first, so the loop keeps no pointer to it.
    if (m_loop != nullptr)
        m_loop->RemoveSource(this);
}

bool EventLoopSource::Attach(EventLoop* loop)
{
    // The loop is remembered even when AddSource refuses a duplicate.
    m_loop = loop;
    return loop->AddSource(this);
}

void EventLoopSource::Detach()
{
    if (m_loop == nullptr)
        return;
    m_loop->RemoveSource(this);
    m_loop = nullptr;
}

bool EventLoopSource::AddDescriptor(const WaitDescriptor& descriptor)
{
    m_descriptors.push_back(descriptor);
    // A keyed source's descriptors are never copied into the loop's array.
    if (m_loop != nullptr && !IsKeyed())
        m_loop->_UpdateSourceDescriptors(this);
    return true;
}

bool EventLoopSource::RemoveDescriptor(platform::WaitableEvent* handle)
{
    // Every descriptor with this handle goes; false when none matched.
    const auto end = std::remove_if(m_descriptors.begin(), m_descriptors.end(),
                                    [handle](const WaitDescriptor& d) { return d.handle == handle; });
    if (end == m_descriptors.end())
        return false;
    m_descriptors.erase(end, m_descriptors.end());
    if (m_loop != nullptr && !IsKeyed())
        m_loop->_UpdateSourceDescriptors(this);
    return true;
}

// The base ignores the range.
void EventLoopSource::SetDescriptorRange(WaitDescriptor*, size_t) {}

} // namespace common::eventloop
