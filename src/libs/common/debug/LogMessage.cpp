/*
 * Builds format-form messages. Each site parses its format once, and every message starts from a
 * copy of that parsed format. Arguments arrive through operator%, and the destructor renders the
 * text and hands it to the channel.
 */
#include "libs/common/debug/LogMessage.h"

namespace common::debug
{

namespace
{

boost::format ParseQuietly(const char* text)
{
    boost::format format;
    // With every error bit cleared, a malformed format or a wrong number of arguments never makes
    // parse or str throw.
    format.exceptions(boost::io::no_error_bits);
    format.parse(text != nullptr ? text : "");
    return format;
}

} // namespace

LogFormatSite::LogFormatSite(const char* path, const char* function, int line, const char* format)
    : site_(path, function, line), format_(ParseQuietly(format))
{
}

LogMessage::LogMessage(const LogChannel& channel, int level, const LogFormatSite& site)
    : channel_(channel), level_(level), site_(site.Site()), format_(site.Format())
{
}

LogMessage::~LogMessage()
{
    try
    {
        channel_.Write(site_, level_, format_.str());
    }
    catch (...)
    {
        // Losing one message is better than ending the process from a destructor.
    }
}

} // namespace common::debug
