/*
 * Keeps each channel's sinks in packed atomic slots: used slots come first and the first null ends
 * the list, which lets Write stop early and IsEnabled test slot 0 alone. AddSink and RemoveSink
 * keep the packing and the cached highest level up to date. AttachSinkToChannels and
 * DetachSinkFromChannels walk the static channel list and apply them to each channel. Writers
 * store a slot's level before publishing its sink with release.
 */
#include "libs/common/debug/LogChannel.h"

#include "libs/common/debug/ChannelFilter.h"
#include "libs/common/debug/LogSink.h"

#include <unistd.h>

#include <algorithm>

namespace common::debug
{

namespace
{

// Constant-initialised, so channels can link themselves during static initialisation in any order.
constinit LogChannel* g_head = nullptr;

} // namespace

LogChannel* LogChannel::Head()
{
    return g_head;
}

void LogChannel::Link()
{
    next_ = g_head;
    g_head = this;
}

void LogChannel::Write(const LogSite& site, int level, std::string_view text) const
{
    // The thread id is read once per message and passed unchanged to every sink.
    const auto threadId = static_cast<std::uint32_t>(::gettid());
    for (int slot = 0; slot < MaxSinks; ++slot)
    {
        LogSink* sink = sinks_[slot].load(std::memory_order_acquire);
        if (sink == nullptr)
        {
            // Slots are packed, so the first empty slot means no sinks follow.
            break;
        }
        // A sink at level L receives levels 1 to L. With L = 3 (Info), a Debug message (4) is
        // skipped.
        if (levels_[slot].load(std::memory_order_relaxed) >= level)
        {
            sink->Log(site, name_, level, threadId, text);
        }
    }
}

void LogChannel::AddSink(LogSink* sink, int level)
{
    for (int slot = 0; slot < MaxSinks; ++slot)
    {
        LogSink* current = sinks_[slot].load(std::memory_order_relaxed);
        // Since slots are packed, an attached sink always sits before the first empty slot. If all
        // four slots hold other sinks, the loop ends without attaching.
        if (current == sink || current == nullptr)
        {
            // Taking the max means attaching again never lowers a level: a sink attached at 4 and
            // then at 2 stays at 4. An empty slot holds 0, so a new sink gets the given level.
            const int slotLevel = std::max(levels_[slot].load(std::memory_order_relaxed), level);
            levels_[slot].store(slotLevel, std::memory_order_relaxed);
            // The sink is published after its level, with release, so a reader that acquires the
            // sink also sees its level.
            sinks_[slot].store(sink, std::memory_order_release);
            highestLevel_.store(std::max(highestLevel_.load(std::memory_order_relaxed), slotLevel),
                                std::memory_order_relaxed);
            return;
        }
    }
}

void LogChannel::RemoveSink(LogSink* sink)
{
    int found = -1;
    int last = -1;
    for (int slot = 0; slot < MaxSinks; ++slot)
    {
        LogSink* current = sinks_[slot].load(std::memory_order_relaxed);
        if (current == nullptr)
        {
            break;
        }
        if (current == sink)
        {
            found = slot;
        }
        last = slot;
    }
    if (found < 0)
    {
        return;
    }
    // The last sink moves into the hole to keep the slots packed; removing B from A, B, C leaves
    // A, C.
    if (found != last)
    {
        levels_[found].store(levels_[last].load(std::memory_order_relaxed), std::memory_order_relaxed);
        sinks_[found].store(sinks_[last].load(std::memory_order_relaxed), std::memory_order_release);
    }
    // Clearing the last slot also covers the case where the removed sink was itself the last one.
    sinks_[last].store(nullptr, std::memory_order_release);
    levels_[last].store(0, std::memory_order_relaxed);
    // The highest level is rebuilt from all slots, because the removed sink may have held it;
    // emptied slots hold 0.
    RecomputeHighestLevel();
}

void LogChannel::RecomputeHighestLevel()
{
    int highest = 0;
    for (const auto& level : levels_)
    {
        highest = std::max(highest, level.load(std::memory_order_relaxed));
    }
    highestLevel_.store(highest, std::memory_order_relaxed);
}

void AttachSinkToChannels(LogSink* sink, const char* filter, int level)
{
    if (sink == nullptr)
    {
        return;
    }
    // A null filter is passed on as empty text.
    const ChannelFilter selection(filter != nullptr ? filter : "");
    for (LogChannel* channel = LogChannel::Head(); channel != nullptr; channel = channel->Next())
    {
        if (selection.Selects(channel->Name()))
        {
            channel->AddSink(sink, level);
        }
    }
}

void DetachSinkFromChannels(LogSink* sink)
{
    for (LogChannel* channel = LogChannel::Head(); channel != nullptr; channel = channel->Next())
    {
        channel->RemoveSink(sink);
    }
}

} // namespace common::debug
