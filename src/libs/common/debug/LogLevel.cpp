/*
 * Maps the four level constants to their names and any other value to "-". The letter is the first
 * character of that name.
 */
#include "libs/common/debug/LogLevel.h"

namespace common::debug
{

const char* LevelName(int level)
{
    switch (level)
    {
    case LevelError:
        return "Error";
    case LevelWarning:
        return "Warning";
    case LevelInfo:
        return "Info";
    case LevelDebug:
        return "Debug";
    default:
        return "-";
    }
}

char LevelLetter(int level)
{
    return LevelName(level)[0];
}

} // namespace common::debug
