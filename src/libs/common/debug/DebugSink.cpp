/*
 * Formats each message as one debugger line of the form "path(line) : Level channel [hex thread
 * id]: text", ending in CRLF, and passes it to the platform debug output. The base gets a null
 * text, so Text() is empty.
 */
#include "libs/common/debug/DebugSink.h"

#include "libs/common/debug/LogLevel.h"
#include "libs/common/debug/LogSite.h"
#include "libs/platform/DebugOutput.h"

#include <cstdio>

namespace common::debug
{

DebugSink::DebugSink(const char* name) : LogSink(nullptr), name_(name != nullptr ? name : "")
{
}

void DebugSink::Log(const LogSite& site, const char* channelName, int level, std::uint32_t threadId,
                    std::string_view text)
{
    char numbers[48];
    std::string line = site.Path();
    std::snprintf(numbers, sizeof numbers, "(%d) : ", site.Line());
    line += numbers;
    line += LevelName(level);
    line += ' ';
    line += channelName;
    std::snprintf(numbers, sizeof numbers, " [%x]: ", threadId);
    line += numbers;
    line += text;
    line += "\r\n";
    platform::OutputDebugText(line);
}

} // namespace common::debug
