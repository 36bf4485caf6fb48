/*
 * Writes each log message as one line to a stdio stream. The line starts with file, line, level
 * letter, channel and thread id. It is wrapped in a terminal colour escape picked by level from
 * the colour string held by the LogSink base. A mutex keeps lines from different threads whole.
 */
#include "libs/common/debug/StdErrSink.h"

#include "libs/common/debug/LogLevel.h"
#include "libs/common/debug/LogSite.h"

#include <unistd.h>

namespace common::debug
{

namespace
{

const char* EscapeOfLetter(char letter)
{
    switch (letter)
    {
    case 'R':
        return "\033[31;1m";
    case 'G':
        return "\033[32;1m";
    case 'Y':
        return "\033[33;1m";
    case 'B':
        return "\033[34;1m";
    case 'M':
        return "\033[35;1m";
    case 'C':
        return "\033[36;1m";
    case 'W':
        return "\033[1m";
    case 'r':
        return "\033[31m";
    case 'g':
        return "\033[32m";
    case 'y':
        return "\033[33m";
    case 'b':
        return "\033[34m";
    case 'm':
        return "\033[35m";
    case 'c':
        return "\033[36m";
    default:
        return "";
    }
}

} // namespace

// Colour is on only when standard error is a terminal, so redirected output carries no escapes.
StdErrSink::StdErrSink(const char* colours) : StdErrSink(colours, stderr, ::isatty(STDERR_FILENO) != 0)
{
}

StdErrSink::StdErrSink(const char* colours, std::FILE* stream, bool colourOutput)
    : LogSink(colours), stream_(stream), colourOutput_(colourOutput)
{
}

const char* StdErrSink::ColourEscape(int level) const
{
    const std::string& colours = Text();
    // Levels are 1-based positions in the colour string: level 3 reads colours[2]. A level outside
    // 1 to size, or an unlisted letter, gives no escape.
    if (!colourOutput_ || level < 1 || static_cast<std::size_t>(level) > colours.size())
    {
        return "";
    }
    return EscapeOfLetter(colours[static_cast<std::size_t>(level - 1)]);
}

void StdErrSink::Log(const LogSite& site, const char* channelName, int level, std::uint32_t threadId,
                     std::string_view text)
{
    const char* escape = ColourEscape(level);
    // The reset follows only a real escape, so uncoloured lines carry no control bytes.
    const char* reset = *escape != '\0' ? "\033[0m" : "";
    // The escape is chosen before taking the lock, so the lock covers only the writes and the
    // flush.
    const std::lock_guard guard(lock_);
    std::fprintf(stream_, "%s%s:%d:%c %s [%x]: ", escape, site.BaseName(), site.Line(), LevelLetter(level),
                 channelName, threadId);
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fprintf(stream_, "%s\n", reset);
    std::fflush(stream_);
}

} // namespace common::debug
