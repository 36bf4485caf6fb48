#pragma once

#include "libs/common/debug/LogSink.h"

#include <string>

namespace common::debug
{

// Sends each message to the debugger, with the full source path and line first so that a debugger
// can jump to the call site. Takes no lock.
class DebugSink : public LogSink
{
public:
    // The name identifies the sink only; it does not appear in the output.
    explicit DebugSink(const char* name);

    void Log(const LogSite& site, const char* channelName, int level, std::uint32_t threadId,
             std::string_view text) override;

    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

} // namespace common::debug
