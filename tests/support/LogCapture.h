#pragma once

#include "libs/common/debug/LogSink.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support
{

// Collects what the selected channels log while it lives, as "<channel>|<level>|<text>". Create it
// with new and delete it once no thread logs to those channels any more.
class LogCapture : public common::debug::LogSink
{
public:
    LogCapture(const char* channels, int level) : LogSink("")
    {
        common::debug::AttachSink(this, channels, level);
    }

    void Log(const common::debug::LogSite&, const char* channelName, int level, std::uint32_t,
             std::string_view text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.push_back(std::string(channelName) + "|" + std::to_string(level) + "|" + std::string(text));
    }

    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_records, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_records;
};

} // namespace test_support
