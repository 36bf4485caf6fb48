#pragma once

#include "libs/common/debug/LogSink.h"
#include "libs/common/debug/Now.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace common::debug
{

// Appends one line per message to the log file. The file is opened at the first message (with a
// starting banner) and stays open until the sink is destroyed; every line is flushed so the log
// survives a crash. A file that cannot be opened costs the message; the next one tries again.
class FileSink : public LogSink
{
public:
    explicit FileSink(const char* path);
    ~FileSink() override;

    void Log(const LogSite& site, const char* channelName, int level, std::uint32_t threadId,
             std::string_view text) override;

protected:
    // The local time stamped on each line; tests replace it.
    virtual util::Now CurrentTime() const;

private:
    std::FILE* file_ = nullptr;
    int lastDay_ = 0;
    std::mutex lock_;
    std::string version_;
};

} // namespace common::debug
