#pragma once
// The class library's time value: signed 64-bit seconds since 1970-01-01 00:00 UTC.
#include "platform/WinTypes.h"

#include <cstdint>
#include <ctime>
#include <string>

class CTime
{
public:
    CTime() = default;
    explicit CTime(std::int64_t seconds) : m_time(seconds) {}

    static CTime GetCurrentTime();

    // A local date and time, daylight saving as the run time decides (dst -1). The fields
    // must lie in the ranges the class library accepts (year 1900 on, month 1-12, day 1-31,
    // hour 0-23, minute and second 0-59), a day past the month's end runs into the next
    // month, and the result must lie between 1970 and the year 3000; otherwise false and
    // `out` is unchanged.
    static bool FromLocal(int year, int month, int day, int hour, int minute, int second, CTime& out);

    // A file time (UTC) as a time value; a time whose local year lies before 1900 gives 0.
    static CTime FromFileTime(const FILETIME& fileTime);

    std::int64_t GetTime() const { return m_time; }
    // The local broken-down time; false where the run time cannot convert it.
    bool GetLocalTm(std::tm& out) const;

    auto operator<=>(const CTime&) const = default;

private:
    std::int64_t m_time = 0;
};

// strftime in the C locale, whatever locale the process has set: the program's
// stored and displayed forms must not follow the user's locale.
std::string FormatTimeC(const char* format, const std::tm& tm, size_t bufferSize);
