#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace common::debug
{

class LogSink;
class LogSite;

// A named log channel: up to four sinks, each with the highest level it wants.
// Channel records are static and never freed. Logging threads read them without a lock; attaching and
// detaching happen under the sink-registry lock (see AttachSink).
class LogChannel
{
public:
    static constexpr int MaxSinks = 4;

    explicit constexpr LogChannel(const char* name) noexcept : name_(name) {}
    LogChannel(const LogChannel&) = delete;
    LogChannel& operator=(const LogChannel&) = delete;

    const char* Name() const { return name_; }

    bool IsEnabled(int level) const noexcept
    {
        return highestLevel_.load(std::memory_order_relaxed) >= level &&
               sinks_[0].load(std::memory_order_acquire) != nullptr;
    }

    // Hands a finished message to every attached sink that admits the level.
    void Write(const LogSite& site, int level, std::string_view text) const;

    // Attaches the sink, or raises its level when it is attached already. A fifth sink is ignored.
    void AddSink(LogSink* sink, int level);
    // Detaches the sink; the other sinks keep their order except that the last one fills the gap.
    void RemoveSink(LogSink* sink);

    int HighestLevel() const { return highestLevel_.load(std::memory_order_relaxed); }
    LogSink* SinkAt(int slot) const { return sinks_[slot].load(std::memory_order_acquire); }
    int LevelAt(int slot) const { return levels_[slot].load(std::memory_order_relaxed); }

    // The process-wide channel list, newest first.
    static LogChannel* Head();
    LogChannel* Next() const { return next_; }
    // Pushes the channel at the head of the list; done once per channel during static initialisation.
    void Link();

private:
    void RecomputeHighestLevel();

    const char* name_;
    std::atomic<int> highestLevel_{0};
    std::atomic<LogSink*> sinks_[MaxSinks] = {};
    std::atomic<int> levels_[MaxSinks] = {};
    LogChannel* next_ = nullptr;
};

// Attaches the sink at the level to every channel that the filter text selects. No locking.
void AttachSinkToChannels(LogSink* sink, const char* filter, int level);
// Removes the sink from every channel. No locking.
void DetachSinkFromChannels(LogSink* sink);

} // namespace common::debug
