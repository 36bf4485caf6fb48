/*
 * Reads the wall clock once and splits it into local calendar fields plus the UTC offset in force.
 * It also formats such a stamp as an ISO 8601 style string ending in "Z" or a signed hh:mm offset.
 */
#include "libs/common/debug/Now.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace common::util
{

Now Now::Local()
{
    // Seconds and nanoseconds come from one reading, so the milliseconds belong to the same second
    // as the local fields.
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    tm local{};
    ::localtime_r(&clock.tv_sec, &local);

    Now now;
    now.year = local.tm_year + 1900;
    now.month = local.tm_mon + 1;
    now.day = local.tm_mday;
    now.hour = local.tm_hour;
    now.minute = local.tm_min;
    now.second = local.tm_sec;
    // Nanoseconds 0 to 999999999 become 0 to 999; e.g. 123456789 gives 123.
    now.millisecond = static_cast<std::int32_t>(clock.tv_nsec / 1000000);
    // The offset actually in force, so that summer time is included.
    now.offsetMinutes = static_cast<std::int32_t>(local.tm_gmtoff / 60);
    return now;
}

std::string FormatUtcOffset(std::int32_t offsetMinutes)
{
    // The sign comes from the whole offset, so that -00:30 keeps its minus.
    const long magnitude = std::labs(static_cast<long>(offsetMinutes));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%c%02ld:%02ld", offsetMinutes < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    return buffer;
}

std::ostream& operator<<(std::ostream& stream, const Now& now)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second, now.millisecond);
    stream << buffer;
    // Only an offset of exactly zero prints Z; e.g. 60 minutes prints "+01:00" and -330 prints
    // "-05:30".
    if (now.offsetMinutes == 0)
    {
        stream << 'Z';
    }
    else
    {
        stream << FormatUtcOffset(now.offsetMinutes);
    }
    return stream;
}

} // namespace common::util
