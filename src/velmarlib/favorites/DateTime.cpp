/*
 * Converts between a SystemTime breakdown and a count of milliseconds since midnight of 1 January
 * of year 1 in the Gregorian calendar, and prints that count as a date, a date and time, or an
 * hour-based duration. FromSystemTime stores the count in the object and returns it, and
 * ToSystemTime splits it back. Each Format method writes into the object's single text buffer, so
 * the returned pointer holds only until the next Format call on the same object.
 */
#include "velmarlib/favorites/DateTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace
{

constexpr std::uint64_t kMsPerDay = 86400000;
constexpr std::uint64_t kMsPerHour = 3600000;
constexpr std::uint64_t kMsPerMinute = 60000;
constexpr std::uint64_t kMsPerSecond = 1000;
constexpr std::uint64_t kDaysPer400Years = 146097;
constexpr std::uint64_t kDaysPer100Years = 36524;
constexpr std::uint64_t kDaysPer4Years = 1461;
constexpr std::uint64_t kDaysPerYear = 365;

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeapYear(unsigned year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(unsigned year, int monthIndex)
{
    return monthIndex == 1 && IsLeapYear(year) ? 29 : kMonthDays[monthIndex];
}

// Month, day and time fields of a converted value are below 100.
unsigned Small(std::uint16_t field)
{
    return static_cast<unsigned char>(field);
}

} // namespace

std::uint64_t DateTime::FromSystemTime(const SystemTime& time)
{
    // Whole days before the year come from 400-, 100-, 4- and 1-year blocks of the years elapsed,
    // and year 0 counts as year 1. For 2024-03-05, y is 2023 and the blocks give 730485 + 0 + 7305
    // + 1095 = 738885 days. The months add 31 + 29 for 738945, and the day adds 4 for 738949.
    const std::uint64_t y = time.year == 0 ? 0 : time.year - 1u;
    std::uint64_t days = kDaysPer400Years * (y / 400) + kDaysPer100Years * ((y % 400) / 100) +
                         kDaysPer4Years * ((y % 100) / 4) + kDaysPerYear * (y % 4);
    // A month outside 2 to 12 adds no days, and neither does a day of 0 or 1.
    if (time.month >= 2 && time.month <= 12)
    {
        for (int m = 0; m < time.month - 1; ++m)
            days += static_cast<std::uint64_t>(DaysInMonth(time.year, m));
    }
    if (time.day > 1)
        days += time.day - 1u;
    // Time fields are not range checked, so an hour of 25 carries into the next day.
    m_value = days * kMsPerDay + time.hour * kMsPerHour + time.minute * kMsPerMinute +
              time.second * kMsPerSecond + time.milliseconds;
    return m_value;
}

void DateTime::ToSystemTime(SystemTime& time) const
{
    std::uint64_t days = m_value / kMsPerDay;
    std::uint64_t ms = m_value % kMsPerDay;

    std::uint64_t year = 400 * (days / kDaysPer400Years);
    days %= kDaysPer400Years;
    std::uint64_t blocks = days / kDaysPer100Years;
    // Day 146096 of a cycle, the leap day at its end, would give block 4. Capping at 3 keeps it as
    // day 36524 of the fourth century, the only century of the cycle with 36525 days.
    if (blocks > 3) // the last day of a 400-year cycle
        blocks = 3;
    year += 100 * blocks;
    days -= blocks * kDaysPer100Years;
    year += 4 * (days / kDaysPer4Years);
    days %= kDaysPer4Years;
    std::uint64_t years = days / kDaysPerYear;
    // Likewise, day 1460 of a 4-year block becomes day 365 of its fourth year, the leap year.
    if (years > 3) // the leap day closing a 4-year block
        years = 3;
    year += years;
    days -= years * kDaysPerYear;

    const unsigned calendarYear = static_cast<unsigned>(year + 1);
    int month = 0;
    // The loop stops at December, so whatever days remain land in its day field.
    while (month < 11 && days >= static_cast<std::uint64_t>(DaysInMonth(calendarYear, month)))
    {
        days -= static_cast<std::uint64_t>(DaysInMonth(calendarYear, month));
        ++month;
    }
    time.year = static_cast<std::uint16_t>(calendarYear);
    time.month = static_cast<std::uint16_t>(month + 1);
    time.day = static_cast<std::uint16_t>(days + 1);
    time.hour = static_cast<std::uint16_t>(ms / kMsPerHour);
    ms %= kMsPerHour;
    time.minute = static_cast<std::uint16_t>(ms / kMsPerMinute);
    ms %= kMsPerMinute;
    time.second = static_cast<std::uint16_t>(ms / kMsPerSecond);
    time.milliseconds = static_cast<std::uint16_t>(ms % kMsPerSecond);
}

std::uint64_t DateTime::Now()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Milliseconds since the epoch taken modulo 1000 are negative before 1970, hence the clamp
    // below.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // The broken-down time is local time, not UTC.
    localtime_r(&seconds, &local);
    SystemTime time;
    time.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    time.month = static_cast<std::uint16_t>(local.tm_mon + 1);
    time.day = static_cast<std::uint16_t>(local.tm_mday);
    time.hour = static_cast<std::uint16_t>(local.tm_hour);
    time.minute = static_cast<std::uint16_t>(local.tm_min);
    time.second = static_cast<std::uint16_t>(local.tm_sec);
    time.milliseconds = static_cast<std::uint16_t>(ms < 0 ? 0 : ms);
    // This also stores the result as this object's value.
    return FromSystemTime(time);
}

const char* DateTime::FormatDateTime()
{
    SystemTime t;
    ToSystemTime(t);
    std::snprintf(m_text, sizeof(m_text), "%04u-%02u-%02u %02u:%02u:%02u", unsigned{t.year}, Small(t.month),
                  Small(t.day), Small(t.hour), Small(t.minute), Small(t.second));
    return m_text;
}

const char* DateTime::FormatDate()
{
    SystemTime t;
    ToSystemTime(t);
    std::snprintf(m_text, sizeof(m_text), "%04u-%02u-%02u", unsigned{t.year}, Small(t.month), Small(t.day));
    return m_text;
}

const char* DateTime::FormatDuration()
{
    SystemTime t;
    ToSystemTime(t);
    // Whole days past the first plus the hour give the hour count. A value of 100 hours splits
    // into day 5, hour 4, so 4 * 24 + 4 = 100, printed with three digits as 100:00:00. Since the
    // day field restarts each month, the count holds for values under 31 days.
    const unsigned hours = (t.day - 1u) * 24u + t.hour;
    std::snprintf(m_text, sizeof(m_text), hours > 99 ? "%03u:%02u:%02u" : "%02u:%02u:%02u", hours,
                  Small(t.minute), Small(t.second));
    return m_text;
}
