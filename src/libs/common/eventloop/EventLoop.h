#pragma once

#include "libs/common/eventloop/EventLoopSource.h"
#include "libs/platform/ThreadMessageQueue.h"

#include <atomic>
#include <list>
#include <map>
#include <utility>
#include <vector>

namespace common::thread
{
class Thread;
}

namespace common::eventloop
{

// The loop of one thread over its message queue and its sources. Each pass prepares the list sources,
// waits on the queue (and the sources' descriptors) for as long as they allow, and runs one piece of
// work: the first ready list source in priority order, or the current message. Everything here
// belongs to the owner thread, except IsQuitting, which any thread may read.
class EventLoop
{
public:
    explicit EventLoop(common::thread::Thread* owner);
    virtual ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Runs passes until WM_QUIT is taken; false at once when the loop has no source.
    bool Run();
    void Step();

    bool AddSource(EventLoopSource* source);
    bool RemoveSource(EventLoopSource* source);

    virtual WaitDescriptor* GetSourceDescriptors(EventLoopSource* source, size_t* count);

    common::thread::Thread* GetOwner() const { return m_owner; }
    bool IsQuitting() const { return m_quit.load(std::memory_order_acquire); }

    // The message taken from the queue and not yet consumed, or null.
    const platform::ThreadMessage* GetCurrentMessage() const { return m_hasMessage ? &m_message : nullptr; }
    void ConsumeMessage();

    // Brings the loop's copy of an attached list source's descriptors up to date.
    void _UpdateSourceDescriptors(EventLoopSource* source);

private:
    using SourceList = std::list<EventLoopSource*>;
    struct Range
    {
        size_t first;
        size_t count;
    };

    EventLoopSource* _KeyedSource(uint32_t message) const;
    bool _Prepare(int32_t bound, int32_t& timeout);
    void _Wait(int32_t timeout);
    void _Fetch();
    void _CheckAndDispatch();
    void _Finish(EventLoopSource* source, bool owned);
    void _AddDescriptors(EventLoopSource* source, const std::vector<WaitDescriptor>& descriptors,
                         bool warnIfPresent);
    void _RemoveDescriptors(EventLoopSource* source);
    void _AnnounceDescriptors();

    common::thread::Thread* const m_owner;
    platform::ThreadMessageQueue& m_queue;
    SourceList m_sources;
    SourceList::iterator m_preparedEnd;
    std::map<int32_t, EventLoopSource*> m_keyed;
    std::vector<WaitDescriptor> m_descriptors;
    std::map<EventLoopSource*, Range> m_ranges;
    std::vector<platform::WaitableEvent*> m_handles;
    std::atomic<bool> m_quit{false};
    platform::ThreadMessage m_message;
    bool m_hasMessage = false;
    EventLoopSource* m_messageSource = nullptr;
};

} // namespace common::eventloop
