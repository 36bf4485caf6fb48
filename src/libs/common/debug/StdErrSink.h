#pragma once

#include "libs/common/debug/LogSink.h"

#include <cstdio>
#include <mutex>

namespace common::debug
{

// Writes one line per message to standard error, coloured by level when it is a terminal.
// The colour string holds one letter per level (position level - 1): R G Y B M C W bright red, green,
// yellow, blue, magenta, cyan, white; r g y b m c the plain colours; 'w' or a missing letter no colour.
class StdErrSink : public LogSink
{
public:
    explicit StdErrSink(const char* colours);
    // Writes to `stream` instead, coloured only when `colourOutput` is set.
    StdErrSink(const char* colours, std::FILE* stream, bool colourOutput);

    void Log(const LogSite& site, const char* channelName, int level, std::uint32_t threadId,
             std::string_view text) override;

private:
    const char* ColourEscape(int level) const;

    std::mutex lock_;
    std::FILE* stream_;
    bool colourOutput_;
};

} // namespace common::debug
