#pragma once

#include "libs/common/debug/LogChannel.h"
#include "libs/common/debug/LogSite.h"

#include <boost/format.hpp>

namespace common::debug
{

// A format-form call site: its site record and its format, parsed once. Errors in the format string
// or in the number of arguments never throw: a log statement must not fail its caller.
class LogFormatSite
{
public:
    LogFormatSite(const char* path, const char* function, int line, const char* format);

    const LogSite& Site() const { return site_; }
    const boost::format& Format() const { return format_; }

private:
    LogSite site_;
    boost::format format_;
};

// One format-form message, built on the caller's stack: arguments are fed with %, and the text is
// written to the channel when the message goes out of scope at the end of the statement.
class LogMessage
{
public:
    LogMessage(const LogChannel& channel, int level, const LogFormatSite& site);
    ~LogMessage();
    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;

    template <class T>
    LogMessage& operator%(const T& value)
    {
        format_ % value;
        return *this;
    }

private:
    const LogChannel& channel_;
    int level_;
    const LogSite& site_;
    boost::format format_;
};

} // namespace common::debug
