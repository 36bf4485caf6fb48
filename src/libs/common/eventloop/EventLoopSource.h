#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform
{
class WaitableEvent;
}

namespace common::eventloop
{

class EventLoop;

// One thing a loop waits on besides its message queue; revents is set to 1 when it ended the wait.
struct WaitDescriptor
{
    platform::WaitableEvent* handle = nullptr;
    uint16_t events = 0;
    uint16_t revents = 0;
};

// Something that gives an event loop work. A list source (no message ids) sits in the loop's priority
// list and says by itself when it is ready; a keyed source handles the messages whose ids it lists
// (the list ends with -1). Lower priority values are served first. Sources belong to the loop's thread:
// attach, detach and delete them there.
class EventLoopSource
{
public:
    EventLoopSource(int32_t priority, const char* name = nullptr, const int32_t* messageIds = nullptr);
    virtual ~EventLoopSource();
    EventLoopSource(const EventLoopSource&) = delete;
    EventLoopSource& operator=(const EventLoopSource&) = delete;

    // Called once per pass; `timeout` arrives as -1 and a source that wants the loop back after some
    // milliseconds writes them. True when ready.
    virtual bool Prepare(int32_t* timeout) = 0;
    // Called after the wait; true when ready.
    virtual bool Check() = 0;
    // Does the work; false asks the loop to detach the source (and delete it when the loop owns it).
    virtual bool Dispatch() = 0;

    virtual bool Attach(EventLoop* loop);
    virtual void Detach();
    virtual bool AddDescriptor(const WaitDescriptor& descriptor);
    virtual bool RemoveDescriptor(platform::WaitableEvent* handle);
    // The loop tells where this source's descriptors lie in its own array whenever that changes.
    virtual void SetDescriptorRange(WaitDescriptor* first, size_t count);

    int32_t GetPriority() const { return m_priority; }
    EventLoop* GetLoop() const { return m_loop; }
    const char* GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }
    const int32_t* GetMessageIds() const { return m_messageIds; }
    bool IsKeyed() const { return m_messageIds != nullptr; }
    bool IsOwnedByLoop() const { return m_ownedByLoop; }
    void SetOwnedByLoop(bool owned) { m_ownedByLoop = owned; }
    const std::vector<WaitDescriptor>& GetDescriptors() const { return m_descriptors; }

protected:
    const int32_t m_priority;
    EventLoop* m_loop = nullptr;
    std::vector<WaitDescriptor> m_descriptors;
    bool m_ownedByLoop = true;
    const char* m_name;
    const int32_t* const m_messageIds;
};

} // namespace common::eventloop
