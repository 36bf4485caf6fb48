#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace common::util
{

// A local time stamp with its offset from UTC.
struct Now
{
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t millisecond = 0;
    // Minutes east of UTC in force at this moment, summer time included.
    std::int32_t offsetMinutes = 0;

    // The current local time.
    static Now Local();
};

// The offset as "+hh:mm" or "-hh:mm" ("+00:00" for UTC).
std::string FormatUtcOffset(std::int32_t offsetMinutes);

// "YYYY-MM-DDThh:mm:ss.mmm" followed by the offset, or by "Z" for UTC.
std::ostream& operator<<(std::ostream& stream, const Now& now);

} // namespace common::util
