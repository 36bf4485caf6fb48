#include "libs/common/debug/LogSink.h"

#include "libs/common/debug/LogChannel.h"

#include <cstdlib>
#include <mutex>

namespace common::debug
{

// The list of live sinks and its lock. Created with the first sink and never destroyed, so that a
// sink constructed or destroyed late during exit still finds it; the sinks themselves are deleted at
// exit.
class SinkRegistry
{
public:
    static SinkRegistry& Instance()
    {
        static SinkRegistry* const registry = [] {
            auto* created = new SinkRegistry;
            std::atexit(&DeleteAll);
            return created;
        }();
        return *registry;
    }

    // Recursive: deleting the sinks at exit destroys them under the lock, and each destructor takes it.
    std::recursive_mutex lock;

    void Push(LogSink* sink)
    {
        sink->next_ = head_;
        if (head_ != nullptr)
        {
            head_->link_ = &sink->next_;
        }
        sink->link_ = &head_;
        head_ = sink;
    }

    static void Unlink(LogSink* sink)
    {
        *sink->link_ = sink->next_;
        if (sink->next_ != nullptr)
        {
            sink->next_->link_ = sink->link_;
        }
        sink->link_ = nullptr;
        sink->next_ = nullptr;
    }

private:
    static void DeleteAll()
    {
        SinkRegistry& registry = Instance();
        const std::lock_guard guard(registry.lock);
        while (registry.head_ != nullptr)
        {
            delete registry.head_;
        }
    }

    LogSink* head_ = nullptr;
};

LogSink::LogSink(const char* text) : text_(text != nullptr ? text : "")
{
    SinkRegistry& registry = SinkRegistry::Instance();
    const std::lock_guard guard(registry.lock);
    registry.Push(this);
}

LogSink::~LogSink()
{
    SinkRegistry& registry = SinkRegistry::Instance();
    const std::lock_guard guard(registry.lock);
    SinkRegistry::Unlink(this);
    DetachSinkFromChannels(this);
}

void AttachSink(LogSink* sink, const char* filter, int level)
{
    SinkRegistry& registry = SinkRegistry::Instance();
    const std::lock_guard guard(registry.lock);
    AttachSinkToChannels(sink, filter, level);
}

} // namespace common::debug
