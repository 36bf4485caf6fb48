/*
 * Runs one thread's loop. List sources sit in m_sources sorted by priority, and keyed sources are
 * looked up in m_keyed by message id. Each list source's descriptors are copied into one shared
 * array; m_ranges marks each slice and m_handles holds the matching handles for the queue wait.
 * Step prepares, waits, takes at most one message and dispatches one piece of work. A message left
 * undispatched stays current for the next Step, and dispatch never goes past m_preparedEnd, where
 * the last prepare stopped.
 */
#include "libs/common/eventloop/EventLoop.h"

#include "libs/common/debug/Log.h"
#include "libs/common/eventloop/Messages.h"
#include "libs/common/thread/Thread.h"

#include <algorithm>
#include <limits>

namespace common::eventloop
{
namespace
{

// A bound above every priority, so prepare and dispatch reach every list source.
constexpr int32_t kNoBound = std::numeric_limits<int32_t>::max();

} // namespace

EventLoop::EventLoop(common::thread::Thread* owner)
    : m_owner(owner), m_queue(owner->GetMessageQueue()), m_preparedEnd(m_sources.end())
{
}

EventLoop::~EventLoop()
{
    // Descriptors go first, while every list source is still listed.
    for (EventLoopSource* source : m_sources)
        _RemoveDescriptors(source);
    while (!m_sources.empty())
    {
        EventLoopSource* source = m_sources.front();
        source->Detach();
        // The explicit remove still makes progress for a source whose loop pointer is already
        // null.
        m_sources.remove(source);
        if (source->IsOwnedByLoop())
            delete source;
    }
    while (!m_keyed.empty())
    {
        EventLoopSource* source = m_keyed.begin()->second;
        source->Detach();
        // A keyed source listing several ids has several entries; all go at once, so it is deleted
        // once.
        std::erase_if(m_keyed, [source](const auto& entry) { return entry.second == source; });
        if (source->IsOwnedByLoop())
            delete source;
    }
}

bool EventLoop::Run()
{
    // Reset first, so a loop that quit can run again.
    m_quit.store(false, std::memory_order_release);
    if (m_sources.empty() && m_keyed.empty())
        return false;
    while (!IsQuitting())
        Step();
    return true;
}

void EventLoop::Step()
{
    int32_t timeout = -1;
    if (m_hasMessage)
    {
        // A message is still waiting: prepare what may run before it and go straight to dispatching.
        m_messageSource = _KeyedSource(m_message.message);
        // Only sources whose priority value does not exceed the handler's are prepared; with
        // handler 1000 and list sources at 1000 and 5500, only the first is.
        _Prepare(m_messageSource != nullptr ? m_messageSource->GetPriority() : kNoBound, timeout);
    }
    else
    {
        const bool ready = _Prepare(kNoBound, timeout);
        // A ready source turns the wait into a poll; otherwise the smallest timeout asked for, or
        // -1.
        _Wait(ready ? 0 : timeout);
        _Fetch();
    }
    _CheckAndDispatch();
}

bool EventLoop::AddSource(EventLoopSource* source)
{
    // Each listed id replaces any earlier source for it, and a keyed source's descriptors are
    // never added.
    if (source->IsKeyed())
    {
        for (const int32_t* id = source->GetMessageIds(); *id != -1; ++id)
            m_keyed[*id] = source;
        return true;
    }
    // The source is inserted before the first greater value, so after its equals; a duplicate is
    // found before that break, since its priority equals its own.
    auto position = m_sources.begin();
    for (; position != m_sources.end(); ++position)
    {
        if (*position == source)
            return false;
        if ((*position)->GetPriority() > source->GetPriority())
            break;
    }
    m_sources.insert(position, source);
    _AddDescriptors(source, source->GetDescriptors(), true);
    return true;
}

bool EventLoop::RemoveSource(EventLoopSource* source)
{
    // The current message is never handed to a source that has left the loop.
    if (m_messageSource == source)
        m_messageSource = nullptr;
    if (source->IsKeyed())
        return std::erase_if(m_keyed, [source](const auto& entry) { return entry.second == source; }) > 0;
    const auto it = std::find(m_sources.begin(), m_sources.end(), source);
    if (it == m_sources.end())
        return false;
    _RemoveDescriptors(source);
    // Moving the prepared end past the erased node keeps it valid for the dispatch that follows.
    if (m_preparedEnd == it)
        ++m_preparedEnd;
    m_sources.erase(it);
    return true;
}

WaitDescriptor* EventLoop::GetSourceDescriptors(EventLoopSource* source, size_t* count)
{
    const auto it = m_ranges.find(source);
    if (it == m_ranges.end() || it->second.count == 0)
    {
        *count = 0;
        return nullptr;
    }
    *count = it->second.count;
    // Points into the shared array; a later add or removal of descriptors may move it.
    return &m_descriptors[it->second.first];
}

void EventLoop::ConsumeMessage()
{
    m_hasMessage = false;
    m_messageSource = nullptr;
}

void EventLoop::_UpdateSourceDescriptors(EventLoopSource* source)
{
    // Removing and adding again moves the source's slice to the array's end.
    _RemoveDescriptors(source);
    _AddDescriptors(source, source->GetDescriptors(), false);
}

EventLoopSource* EventLoop::_KeyedSource(uint32_t message) const
{
    const auto it = m_keyed.find(static_cast<int32_t>(message));
    return it == m_keyed.end() ? nullptr : it->second;
}

bool EventLoop::_Prepare(int32_t bound, int32_t& timeout)
{
    bool ready = false;
    auto it = m_sources.begin();
    for (; it != m_sources.end() && (*it)->GetPriority() <= bound; ++it)
    {
        int32_t sourceTimeout = -1;
        // Prepare runs before the OR, so every source within bound is prepared even once one is
        // ready.
        ready = (*it)->Prepare(&sourceTimeout) || ready;
        // The smallest non-negative timeout wins, and -1 means none was asked for: answers of -1,
        // 50 and 20 give 20.
        if (sourceTimeout >= 0 && (timeout < 0 || sourceTimeout < timeout))
            timeout = sourceTimeout;
    }
    m_preparedEnd = it;
    return ready;
}

void EventLoop::_Wait(int32_t timeout)
{
    // With nothing to wait on and no time to spend, the wait is skipped.
    if (timeout == 0 && m_handles.empty())
        return;
    const int result = m_queue.Wait(m_handles, timeout);
    // The result indexes m_handles, which parallels m_descriptors, so only that one descriptor is
    // marked.
    if (result >= 0)
        m_descriptors[static_cast<size_t>(result)].revents = 1;
}

void EventLoop::_Fetch()
{
    platform::ThreadMessage message;
    // At most one message is taken per pass: both branches return.
    while (m_queue.Peek(message, true))
    {
        if (message.message == platform::WM_QUIT)
        {
            // What follows WM_QUIT stays queued; the thread frees it when it closes its queue.
            m_quit.store(true, std::memory_order_release);
            return;
        }
        m_message = message;
        m_hasMessage = true;
        m_messageSource = _KeyedSource(message.message);
        return;
    }
}

void EventLoop::_CheckAndDispatch()
{
    if (IsQuitting())
        return;
    // List sources up to the handler's priority come before the message itself; with no handler,
    // all prepared ones do.
    const int32_t bound = m_messageSource != nullptr ? m_messageSource->GetPriority() : kNoBound;
    for (auto it = m_sources.begin(); it != m_preparedEnd && (*it)->GetPriority() <= bound; ++it)
    {
        if (!(*it)->Check())
            continue;
        EventLoopSource* source = *it;
        // Equal priorities take turns: the source moves behind the prepared ones of its priority.
        auto after = std::next(it);
        while (after != m_preparedEnd && (*after)->GetPriority() == source->GetPriority())
            ++after;
        // Example: with A and B prepared at 1000 and C at 2000, A dispatching leaves B, A, C.
        m_sources.splice(after, m_sources, it);
        // Ownership is read before Dispatch, and _Finish acts on that value.
        const bool owned = source->IsOwnedByLoop();
        if (!source->Dispatch())
            _Finish(source, owned);
        // One piece of work per pass; any current message stays for the next Step, which skips the
        // wait.
        return;
    }
    if (!m_hasMessage)
        return;
    EventLoopSource* source = m_messageSource;
    if (source == nullptr)
    {
        // Thread messages without a handler have no window to go to; a job cancel with no job
        // running ends here as well.
        LOG_DEBUG(common::debug::channels::EventLoop, "Dropping message %04X without handler") %
            m_message.message;
        ConsumeMessage();
        return;
    }
    if (!source->Check())
    {
        // Left current, a refused message would be retried on every pass and WM_QUIT behind it would
        // never be seen.
        LOG_WARNING(common::debug::channels::EventLoop,
                    "Source '%s' refused message %04X (lParam %x, wParam %x); message dropped") %
            (source->GetName() != nullptr ? source->GetName() : "") % m_message.message % m_message.lParam %
            m_message.wParam;
        ConsumeMessage();
        return;
    }
    const bool owned = source->IsOwnedByLoop();
    const bool keep = source->Dispatch();
    // A keyed source handles its message: once dispatched it is never offered again.
    ConsumeMessage();
    if (!keep)
        _Finish(source, owned);
}

void EventLoop::_Finish(EventLoopSource* source, bool owned)
{
    // Detach takes the source out of the loop's lists and descriptor array.
    source->Detach();
    if (owned)
        delete source;
}

void EventLoop::_AddDescriptors(EventLoopSource* source, const std::vector<WaitDescriptor>& descriptors,
                                bool warnIfPresent)
{
    // A source without descriptors gets no range.
    if (descriptors.empty())
        return;
    const auto existing = m_ranges.find(source);
    if (existing == m_ranges.end())
    {
        // A first range is appended at the array's end.
        m_ranges[source] = Range{m_descriptors.size(), descriptors.size()};
        m_descriptors.insert(m_descriptors.end(), descriptors.begin(), descriptors.end());
    }
    else
    {
        if (warnIfPresent)
        {
            LOG_WARNING(common::debug::channels::EventLoop,
                        "Source descriptor %p have already added something on EventLoop") %
                static_cast<const void*>(source);
        }
        // The new descriptors go right after the source's range; later ranges move up.
        Range& range = existing->second;
        // Example: with A at 0 holding 2 and B at 2 holding 1, adding one to A inserts at 2, and B
        // moves to 3.
        const size_t at = range.first + range.count;
        m_descriptors.insert(m_descriptors.begin() + static_cast<std::ptrdiff_t>(at), descriptors.begin(),
                             descriptors.end());
        for (auto& [other, otherRange] : m_ranges)
        {
            if (other != source && otherRange.first >= at)
                otherRange.first += descriptors.size();
        }
        range.count += descriptors.size();
    }
    // Inserting may reallocate the array, so every source is told its range again.
    _AnnounceDescriptors();
}

void EventLoop::_RemoveDescriptors(EventLoopSource* source)
{
    const auto existing = m_ranges.find(source);
    if (existing == m_ranges.end())
        return;
    const Range range = existing->second;
    m_ranges.erase(existing);
    const auto first = m_descriptors.begin() + static_cast<std::ptrdiff_t>(range.first);
    m_descriptors.erase(first, first + static_cast<std::ptrdiff_t>(range.count));
    // Example: with A at 0 holding 2 and B at 2 holding 1, removing A leaves B at 0.
    for (auto& [other, otherRange] : m_ranges)
    {
        if (otherRange.first > range.first)
            otherRange.first -= range.count;
    }
    source->SetDescriptorRange(nullptr, 0);
    _AnnounceDescriptors();
}

void EventLoop::_AnnounceDescriptors()
{
    // Rebuilt in the array's order, so a wait result indexes both.
    m_handles.clear();
    for (const WaitDescriptor& descriptor : m_descriptors)
        m_handles.push_back(descriptor.handle);
    for (auto& [source, range] : m_ranges)
        source->SetDescriptorRange(&m_descriptors[range.first], range.count);
}

} // namespace common::eventloop
