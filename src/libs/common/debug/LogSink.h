#pragma once

#include <boost/noncopyable.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace common::debug
{

class LogSite;

// Where log messages end up. Every sink is in one process-wide registry from construction to
// destruction. Create sinks with new: the ones still registered at exit are deleted by the registry.
// Destroy a sink only when no thread can be logging to it.
class LogSink : private boost::noncopyable
{
public:
    // `text` (null taken as "") is the sink's file path or colour string.
    explicit LogSink(const char* text);
    virtual ~LogSink();

    // Called from any thread by the channels the sink is attached to.
    virtual void Log(const LogSite& site, const char* channelName, int level, std::uint32_t threadId,
                     std::string_view text) = 0;

    const std::string& Text() const { return text_; }

private:
    friend class SinkRegistry;

    LogSink** link_ = nullptr; // the registry pointer that points to this sink
    LogSink* next_ = nullptr;
    std::string text_;
};

// Attaches the sink at the level to every channel the filter text selects, under the registry lock.
void AttachSink(LogSink* sink, const char* filter, int level);

} // namespace common::debug
