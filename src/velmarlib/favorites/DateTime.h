#pragma once

#include <cstdint>

// The calendar record of a local date and time. The day of week is carried along but never computed.
struct SystemTime
{
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t dayOfWeek = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;
};

// A local date and time as milliseconds since 0001-01-01 00:00:00.000 (proleptic Gregorian
// calendar), convertible to and from the calendar record and printable. Each format operation writes
// into the object's one text buffer and returns it: the text stays valid until the next format
// operation on the same object replaces it. A plain value of one thread.
class DateTime
{
public:
    DateTime() = default;
    explicit DateTime(std::uint64_t value) : m_value(value) {}

    std::uint64_t GetValue() const { return m_value; }

    // Sets and returns the value of the record. A month outside 1..12 adds no month days; a day of 0
    // counts as 1.
    std::uint64_t FromSystemTime(const SystemTime& time);
    // The record of the value; the record's day of week is left as it was.
    void ToSystemTime(SystemTime& time) const;
    // Sets and returns the value from the current local time.
    std::uint64_t Now();

    // "YYYY-MM-DD hh:mm:ss".
    const char* FormatDateTime();
    // "YYYY-MM-DD".
    const char* FormatDate();
    // "hh:mm:ss" with the hours counted over whole days, three digits from 100 hours on; meant for
    // durations below 31 days.
    const char* FormatDuration();

private:
    std::uint64_t m_value = 0;
    char m_text[32] = {};
};
