/*
 * Records each logged message as copies of its channel, level, text and site fields, under a mutex
 * so that logging threads can write while a test reads. Entries returns a copy of the list taken
 * under the lock. Log ignores its fourth argument.
 */
#pragma once

#include "libs/common/debug/LogSink.h"
#include "libs/common/debug/LogSite.h"

#include <mutex>
#include <string>
#include <vector>

namespace common::debug::test
{

// A sink that keeps every message it receives, for the tests to inspect.
class CaptureSink : public LogSink
{
public:
    struct Entry
    {
        std::string channel;
        int level;
        std::string text;
        std::string function;
        std::string baseName;
        int line;
    };

    CaptureSink() : LogSink(nullptr) {}

    void Log(const LogSite& site, const char* channelName, int level, std::uint32_t,
             std::string_view text) override
    {
        const std::lock_guard guard(lock_);
        entries_.push_back({channelName, level, std::string(text), site.Function(), site.BaseName(), site.Line()});
    }

    std::vector<Entry> Entries() const
    {
        const std::lock_guard guard(lock_);
        return entries_;
    }

private:
    mutable std::mutex lock_;
    std::vector<Entry> entries_;
};

} // namespace common::debug::test
