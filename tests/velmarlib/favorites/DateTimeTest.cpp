/*
 * Checks DateTime, a millisecond count from 0001-01-01 00:00:00.000 (that date maps to 0),
 * converted to and from SystemTime records. The cases cover fixed calendar values, every day of
 * one 400-year cycle, out-of-range fields, the format calls writing into one shared buffer, and
 * Now against the C library's local time.
 */
#include "velmarlib/favorites/DateTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace
{

// Sets every field except dayOfWeek, each narrowed to 16 bits; FromSystemTime gives the same
// values without it.
SystemTime Record(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    SystemTime t;
    t.year = static_cast<std::uint16_t>(year);
    t.month = static_cast<std::uint16_t>(month);
    t.day = static_cast<std::uint16_t>(day);
    t.hour = static_cast<std::uint16_t>(hour);
    t.minute = static_cast<std::uint16_t>(minute);
    t.second = static_cast<std::uint16_t>(second);
    t.milliseconds = static_cast<std::uint16_t>(ms);
    return t;
}

struct CalendarCase
{
    SystemTime time;
    std::uint64_t value;
};

TEST(DateTimeTest, CalendarValuesRoundTrip)
{
    // 1601-01-01 is 50491123200000 / 86400000 = 584388 days after 0001-01-01; 2000-02-29 to
    // 2000-03-01 is one day and so is 1900-02-28 to 1900-03-01, so 1900 has no February 29.
    const CalendarCase cases[] = {
        {Record(1, 1, 1), 0},
        {Record(1601, 1, 1), 50491123200000},
        {Record(2000, 2, 29), 63087379200000},
        {Record(2000, 3, 1), 63087465600000},
        {Record(1900, 2, 28), 59931619200000},
        {Record(1900, 3, 1), 59931705600000},
        {Record(2016, 9, 22, 10, 11, 12), 63610135872000},
        // The last day of a 400-year cycle and of a leap year inside a century.
        {Record(2000, 12, 31, 23, 59, 59, 999), 63113903999999},
        {Record(1996, 12, 31), 62987587200000},
    };
    for (const CalendarCase& c : cases)
    {
        DateTime value;
        EXPECT_EQ(value.FromSystemTime(c.time), c.value)
            << c.time.year << "-" << c.time.month << "-" << c.time.day;
        SystemTime back;
        // Preset to 6 to show that ToSystemTime never writes dayOfWeek.
        back.dayOfWeek = 6;
        value.ToSystemTime(back);
        EXPECT_EQ(back.year, c.time.year);
        EXPECT_EQ(back.month, c.time.month);
        EXPECT_EQ(back.day, c.time.day);
        EXPECT_EQ(back.hour, c.time.hour);
        EXPECT_EQ(back.minute, c.time.minute);
        EXPECT_EQ(back.second, c.time.second);
        EXPECT_EQ(back.milliseconds, c.time.milliseconds);
        EXPECT_EQ(back.dayOfWeek, 6); // left as it was
    }
}

TEST(DateTimeTest, EveryDayOfFourHundredYearsRoundTrips)
{
    const std::uint64_t start = DateTime().FromSystemTime(Record(1600, 1, 1));
    // 146097 days make one full 400-year cycle from 1600-01-01; each day's midnight must come back
    // to the same value.
    for (std::uint64_t day = 0; day < 146097; ++day)
    {
        DateTime value(start + day * 86400000);
        SystemTime t;
        value.ToSystemTime(t);
        ASSERT_EQ(DateTime().FromSystemTime(t), value.GetValue()) << day;
    }
}

TEST(DateTimeTest, OutOfRangeFieldsAddNothing)
{
    DateTime value;
    // Month 13 and day 0 add nothing, so the value equals that of 2016-01-01.
    EXPECT_EQ(value.FromSystemTime(Record(2016, 13, 0)), value.FromSystemTime(Record(2016, 1, 1)));
}

TEST(DateTimeTest, FormatsShareOneBuffer)
{
    DateTime value;
    value.FromSystemTime(Record(2016, 9, 22, 10, 11, 12));
    EXPECT_STREQ(value.FormatDateTime(), "2016-09-22 10:11:12");
    // Each format call returns the same buffer, so the later FormatDate overwrites the duration
    // text and both pointers read the date.
    const char* duration = value.FormatDuration();
    const char* date = value.FormatDate();
    EXPECT_STREQ(date, "2016-09-22");
    EXPECT_STREQ(duration, "2016-09-22");

    // 3723000 ms = 1 h 2 min 3 s.
    EXPECT_STREQ(DateTime(3723000).FormatDuration(), "01:02:03");
    // 360000000 ms = 100 h; hours do not wrap at 24 and widen to three digits.
    EXPECT_STREQ(DateTime(360000000).FormatDuration(), "100:00:00");
}

TEST(DateTimeTest, NowIsTheLocalCalendarTime)
{
    // The two readings bracket Now; localtime_r converts the first one to local calendar fields.
    const std::time_t before = std::time(nullptr);
    DateTime now;
    now.Now();
    const std::time_t after = std::time(nullptr);
    std::tm local{};
    localtime_r(&before, &local);
    SystemTime t;
    now.ToSystemTime(t);
    EXPECT_EQ(t.year, local.tm_year + 1900);
    // Both readings fall in the same day unless midnight passed between them.
    if (before == after)
    {
        EXPECT_EQ(t.month, local.tm_mon + 1);
        EXPECT_EQ(t.day, local.tm_mday);
        EXPECT_EQ(t.hour, local.tm_hour);
        EXPECT_EQ(t.minute, local.tm_min);
    }
}

} // namespace
