/*
 * Converts between CTime seconds and local or file time, and formats broken-down times with
 * strftime in a C locale that is made once and kept for the life of the process.
 */
#include "platform/Time.h"

#include <locale.h>
#include <vector>

namespace
{
// The last second of the year 3000 UTC: the class library's time functions stop there.
constexpr std::int64_t MaxTime = 32535215999;

locale_t CLocale()
{
    // Made on first use and never freed, so every FormatTimeC call shares the same locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}
} // namespace

CTime CTime::GetCurrentTime()
{
    return CTime(static_cast<std::int64_t>(std::time(nullptr)));
}

bool CTime::FromLocal(int year, int month, int day, int hour, int minute, int second, CTime& out)
{
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // mktime has already moved overflowing days on, e.g. April 31 to May 1; the range check then
    // keeps only results from 1970 to MaxTime.
    if (t == static_cast<std::time_t>(-1) || t < 0 || t > MaxTime)
        return false;
    out = CTime(static_cast<std::int64_t>(t));
    return true;
}

CTime CTime::FromFileTime(const FILETIME& fileTime)
{
    constexpr std::int64_t SecondsFrom1601To1970 = 11644473600;
    const std::uint64_t ticks = (std::uint64_t(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
    // Ticks of 100 ns divided by 10,000,000 give seconds since 1601; e.g. 116444736000000000 ticks
    // is 11644473600 seconds, which becomes 0, the start of 1970.
    const std::int64_t seconds = static_cast<std::int64_t>(ticks / 10000000) - SecondsFrom1601To1970;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_year < 0)
        return CTime();
    return CTime(seconds);
}

bool CTime::GetLocalTm(std::tm& out) const
{
    if (m_time < 0 || m_time > MaxTime)
        return false;
    const std::time_t t = static_cast<std::time_t>(m_time);
    return localtime_r(&t, &out) != nullptr;
}

std::string FormatTimeC(const char* format, const std::tm& tm, size_t bufferSize)
{
    std::vector<char> buffer(bufferSize);
    // strftime_l returns 0 when the text does not fit in bufferSize, so an overlong result comes
    // back empty.
    const size_t n = strftime_l(buffer.data(), buffer.size(), format, &tm, CLocale());
    return std::string(buffer.data(), n);
}
