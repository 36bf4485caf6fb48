/*
 * Turns a command line into its arguments and back, reads a leading decimal number, and picks the
 * wizard's start mode from the arguments. DecideStartMode takes the vector SplitCommandLine
 * produces and reads the third argument after the path with ParseDecimal.
 */
#include "tools/rovenna_wizard/pages/logic/CommandLine.h"

#include <limits>

namespace PageLogic
{

std::vector<std::string> SplitCommandLine(std::string_view commandLine)
{
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false;
    // Pushes the argument built so far and starts a new one. An empty argument is dropped, so two
    // blanks in a row, or a pair of quotes with nothing between them, add nothing.
    const auto finish = [&arguments, &current]
    {
        if (!current.empty())
        {
            arguments.push_back(std::move(current));
            current.clear();
        }
    };
    for (const char c : commandLine)
    {
        if (quoted)
        {
            if (c == '"')
            {
                quoted = false;
                // A closing quote ends the argument even without a blank after it, but an opening
                // quote does not end what came before it: a"b"c gives ab and c.
                finish();
            }
            else
            {
                current.push_back(c);
            }
        }
        else if (c == ' ')
        {
            finish();
        }
        else if (c == '"')
        {
            quoted = true;
        }
        else
        {
            current.push_back(c);
        }
    }
    finish();
    return arguments;
}

std::string JoinCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments)
    {
        std::string clean;
        for (const char c : argument)
        {
            if (c != '"')
            {
                clean.push_back(c);
            }
        }
        if (!line.empty())
        {
            line.push_back(' ');
        }
        // Quotes are added only where needed: {"a b", "c"} joins to "a b" c, and an empty argument
        // becomes "".
        if (clean.empty() || clean.find(' ') != std::string::npos)
        {
            line += '"' + clean + '"';
        }
        else
        {
            line += clean;
        }
    }
    return line;
}

std::int32_t ParseDecimal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    // One past the largest int32, so that "-2147483648" still reads exactly. The value stops
    // growing there, which keeps value * 10 far from overflowing int64.
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit)
        {
            value = kLimit;
        }
    }
    if (negative)
    {
        value = -value;
    }
    // Only the positive side can exceed the range: "3000000000" is held at 2147483648 and ends as
    // 2147483647, and "-99999999999" ends as -2147483648.
    if (value > std::numeric_limits<std::int32_t>::max())
    {
        value = std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

StartMode DecideStartMode(const std::vector<std::string>& arguments)
{
    StartMode mode;
    // The path plus at most two arguments is a normal start, whatever those arguments hold.
    if (arguments.size() <= 3)
    {
        return mode;
    }
    if (arguments[1] != "only_install")
    {
        mode.kind = StartMode::Invalid;
        return mode;
    }
    // Only arguments[1] and arguments[3] are read: {path, "only_install", "x", "1031"} gives
    // InstallOnly with LCID 1031.
    mode.kind = StartMode::InstallOnly;
    mode.lcid = ParseDecimal(arguments[3]);
    return mode;
}

} // namespace PageLogic
