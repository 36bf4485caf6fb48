/*
 * Renders variable-style messages. The constructor keeps the stringised argument list, and
 * NextName moves a cursor through it one argument at a time, writing ", " between items and "name
 * = " before each argument that is not a string literal. The destructor writes the accumulated
 * text to the channel and swallows any exception.
 */
#include "libs/common/debug/LogVarsMessage.h"

#include <cctype>

namespace common::debug
{

namespace
{

// Position after a quoted literal that starts at `text` (a '"' or '\''), honouring backslashes.
const char* SkipQuoted(const char* text)
{
    // A backslash skips the next character, so an escaped quote does not end the literal. An
    // unterminated literal stops at the string's terminating null.
    const char quote = *text++;
    while (*text != '\0' && *text != quote)
    {
        if (*text == '\\' && text[1] != '\0')
        {
            ++text;
        }
        ++text;
    }
    return *text == quote ? text + 1 : text;
}

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

LogVarsMessage::LogVarsMessage(const char* argumentText, const LogChannel& channel, int level,
                               const LogSite& site)
    : cursor_(argumentText != nullptr ? argumentText : ""), channel_(channel), level_(level), site_(site)
{
}

LogVarsMessage::~LogVarsMessage()
{
    try
    {
        channel_.Write(site_, level_, stream_.str());
    }
    catch (...)
    {
        // Losing one message is better than ending the process from a destructor.
    }
}

void LogVarsMessage::NextName()
{
    // The comma left by the previous argument becomes the separator, so the first argument gets
    // none.
    if (*cursor_ == ',')
    {
        stream_ << ", ";
        ++cursor_;
    }
    while (IsSpace(*cursor_))
    {
        ++cursor_;
    }

    const char* const start = cursor_;
    const char* end = cursor_;
    int depth = 0;
    // Commas inside brackets or quotes belong to the argument. For `rc, f(a, b), "x,y"` the three
    // names are rc, f(a, b) and "x,y".
    while (*end != '\0' && !(*end == ',' && depth == 0))
    {
        switch (*end)
        {
        case '"':
        case '\'':
            end = SkipQuoted(end);
            continue;
        case '(':
        case '[':
        case '{':
            ++depth;
            break;
        case ')':
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
        ++end;
    }
    cursor_ = end;

    while (end > start && IsSpace(end[-1]))
    {
        --end;
    }
    // A string-literal argument gets no "name = " prefix, and only trailing spaces are trimmed
    // from the name.
    literal_ = end > start && *start == '"';
    if (end > start && !literal_)
    {
        stream_.write(start, end - start);
        stream_ << " = ";
    }
}

} // namespace common::debug
