/*
 * Wraps a CTime as instrument time. Arithmetic works in signed seconds through
 * CInstrumentTimeSpan, and comparisons use the raw seconds. ToString and FromString use the
 * 13-character stored form, and all formatting goes through the local broken-down time.
 * FormatFileTimeStamp builds a compact day-month-year_hour-minute stamp from a plain CTime.
 */
#include "foundation/InstrumentTime.h"

#include <cstdio>

namespace
{
constexpr size_t StoredFormLength = 13; // "%d%m%Y %H%M"

// The number in text[first, first + count), or -1 when a character there is not a digit.
int DigitsAt(const std::string& text, size_t first, size_t count)
{
    int value = 0;
    // The caller must keep first + count within the text; FromString checks the length first.
    for (size_t i = first; i < first + count; ++i)
    {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        // Digits build up left to right: "14" gives 1 * 10 + 4 = 14.
        value = value * 10 + (c - '0');
    }
    return value;
}
} // namespace

CInstrumentTime::CInstrumentTime() : m_time(CTime::GetCurrentTime()) {}

CInstrumentTime& CInstrumentTime::operator=(const CInstrumentTime& other)
{
    m_time = other.m_time;
    return *this;
}

CInstrumentTime& CInstrumentTime::operator-=(const CInstrumentTimeSpan& span)
{
    // Spans are signed, so subtracting a negative span moves the time forward.
    m_time = CTime(m_time.GetTime() - span.GetSeconds());
    return *this;
}

CInstrumentTime& CInstrumentTime::operator+=(const CInstrumentTimeSpan& span)
{
    m_time = CTime(m_time.GetTime() + span.GetSeconds());
    return *this;
}

CInstrumentTimeSpan CInstrumentTime::operator-(const CInstrumentTime& other) const
{
    // Positive when this time is later than the other.
    return CInstrumentTimeSpan(m_time.GetTime() - other.m_time.GetTime());
}

CInstrumentTime CInstrumentTime::operator-(const CInstrumentTimeSpan& span) const
{
    CInstrumentTime result(*this);
    result -= span;
    return result;
}

CInstrumentTime CInstrumentTime::operator+(const CInstrumentTimeSpan& span) const
{
    CInstrumentTime result(*this);
    result += span;
    return result;
}

bool CInstrumentTime::operator>(const CInstrumentTime& other) const
{
    return m_time.GetTime() > other.m_time.GetTime();
}

bool CInstrumentTime::operator<(const CInstrumentTime& other) const
{
    return m_time.GetTime() < other.m_time.GetTime();
}

bool CInstrumentTime::operator>=(const CInstrumentTime& other) const
{
    return m_time.GetTime() >= other.m_time.GetTime();
}

bool CInstrumentTime::operator<=(const CInstrumentTime& other) const
{
    return m_time.GetTime() <= other.m_time.GetTime();
}

bool CInstrumentTime::operator==(const CInstrumentTime& other) const
{
    return m_time.GetTime() == other.m_time.GetTime();
}

std::string CInstrumentTime::ToString() const
{
    return Format("%d%m%Y %H%M");
}

std::string CInstrumentTime::ToDisplayString() const
{
    return Format("%m/%d/%Y %I:%M %p");
}

std::string CInstrumentTime::Format(const std::string& format) const
{
    std::tm tm{};
    // A time with no local form gives an empty string rather than a partial one.
    if (!m_time.GetLocalTm(tm))
        return std::string();
    return FormatTimeC(format.c_str(), tm, 128);
}

bool CInstrumentTime::FromString(const std::string& text)
{
    // With exactly 13 characters, every fixed offset below stays in range.
    if (text.size() != StoredFormLength)
        return false;
    // Position 8 separates date and time and is not looked at.
    const int day = DigitsAt(text, 0, 2);
    const int month = DigitsAt(text, 2, 2);
    const int year = DigitsAt(text, 4, 4);
    // For "05032019 1407" this gives day 5, month 3, year 2019, hour 14 and minute 7.
    const int hour = DigitsAt(text, 9, 2);
    const int minute = DigitsAt(text, 11, 2);
    if (day < 0 || month < 0 || year < 0 || hour < 0 || minute < 0)
        return false;
    // FromLocal checks the ranges and leaves the time unchanged when they fail.
    return CTime::FromLocal(year, month, day, hour, minute, 0, m_time);
}

std::string FormatFileTimeStamp(const CTime* time)
{
    if (!time)
        return std::string();
    unsigned int day = 0;
    unsigned int month = 0;
    unsigned int year = 0;
    // When there is no local time, the date prints as zeros and hour and minute as the largest
    // unsigned value. With 32-bit unsigned that is 4294967295, and 8 + 1 + 10 + 10 characters plus
    // the terminator exactly fill the 30-byte buffer.
    unsigned int hour = static_cast<unsigned int>(-1);
    unsigned int minute = static_cast<unsigned int>(-1);
    if (std::tm tm{}; time->GetLocalTm(tm))
    {
        day = static_cast<unsigned int>(tm.tm_mday);
        month = static_cast<unsigned int>(tm.tm_mon + 1);
        year = static_cast<unsigned int>(tm.tm_year + 1900);
        hour = static_cast<unsigned int>(tm.tm_hour);
        minute = static_cast<unsigned int>(tm.tm_min);
    }
    char buffer[30];
    // 5 March 2019 at 14:07 gives "05032019_1407".
    std::snprintf(buffer, sizeof buffer, "%02u%02u%04u_%02u%02u", day, month, year, hour, minute);
    return buffer;
}
