#pragma once

// Logging for every component:
//
//   LOG_ERROR(common::debug::channels::Sqlite, "Cannot open '%s': %d") % path % rc;
//   LOG_VARS(common::debug::channels::Sqlite, common::debug::LevelDebug, rc, "opening", Path(x));
//
// Nothing is evaluated or formatted unless the channel admits the level. Each call site builds its
// site record and parses its format once, thread-safely, on its first enabled pass; they live for the
// rest of the process so that logging from code that runs during exit stays safe.

#include "libs/common/debug/LogChannels.h"
#include "libs/common/debug/LogLevel.h"
#include "libs/common/debug/LogMessage.h"
#include "libs/common/debug/LogVarsMessage.h"

namespace common::debug
{
// Turns a finished message expression into void for the conditional in LOG_FORMAT.
struct LogVoidify
{
    void operator&(const LogMessage&) const {}
};
} // namespace common::debug

#define TV_LOG_FORMAT_SITE(format)                                                                          \
    [](const char* tvLogFunction) -> const ::common::debug::LogFormatSite& {                              \
        static const ::common::debug::LogFormatSite& tvLogSite =                                          \
            *new ::common::debug::LogFormatSite(__FILE__, tvLogFunction, __LINE__, format);               \
        return tvLogSite;                                                                                  \
    }(__PRETTY_FUNCTION__)

#define TV_LOG_VARS_SITE()                                                                                 \
    [](const char* tvLogFunction) -> const ::common::debug::LogSite& {                                    \
        static const ::common::debug::LogSite& tvLogSite =                                                \
            *new ::common::debug::LogSite(__FILE__, tvLogFunction, __LINE__);                             \
        return tvLogSite;                                                                                  \
    }(__PRETTY_FUNCTION__)

// The conditional form keeps a call site one expression, so it nests safely under an unbraced if/else.
// `%` binds tighter than `&`, so every argument reaches the message before LogVoidify ends the
// expression; the message is written when the full expression ends.
#define LOG_FORMAT(channel, level, format)                                                                 \
    !(channel).IsEnabled(level)                                                                            \
        ? (void)0                                                                                          \
        : ::common::debug::LogVoidify() &                                                                  \
              ::common::debug::LogMessage((channel), (level), TV_LOG_FORMAT_SITE(format))

#define LOG_ERROR(channel, format) LOG_FORMAT(channel, ::common::debug::LevelError, format)
#define LOG_WARNING(channel, format) LOG_FORMAT(channel, ::common::debug::LevelWarning, format)
#define LOG_INFO(channel, format) LOG_FORMAT(channel, ::common::debug::LevelInfo, format)
#define LOG_DEBUG(channel, format) LOG_FORMAT(channel, ::common::debug::LevelDebug, format)

#define LOG_VARS(channel, level, ...)                                                                      \
    !(channel).IsEnabled(level)                                                                            \
        ? (void)0                                                                                          \
        : ::common::debug::LogVarsMessage(#__VA_ARGS__, (channel), (level), TV_LOG_VARS_SITE())           \
              .Values(__VA_ARGS__)
