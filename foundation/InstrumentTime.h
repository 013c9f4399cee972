#pragma once
// The analyzer model's date and time: 64-bit seconds, shown and stored in local time.
#include "platform/Time.h"

#include <cstdint>
#include <string>

class CInstrumentTimeSpan
{
public:
    // Whole days are given as days * 24 * 3600.
    explicit CInstrumentTimeSpan(std::int64_t seconds) : m_seconds(seconds) {}
    virtual ~CInstrumentTimeSpan() = default;

    virtual const std::int64_t& GetSeconds() const { return m_seconds; }

private:
    std::int64_t m_seconds;
};

class CInstrumentTime
{
public:
    // Now.
    CInstrumentTime();
    CInstrumentTime(const CInstrumentTime& other) = default;
    explicit CInstrumentTime(const CTime& time) : m_time(time) {}
    virtual ~CInstrumentTime() = default;

    virtual CInstrumentTime& operator=(const CInstrumentTime& other);
    virtual CInstrumentTime& operator-=(const CInstrumentTimeSpan& span);
    virtual CInstrumentTime& operator+=(const CInstrumentTimeSpan& span);
    virtual CInstrumentTimeSpan operator-(const CInstrumentTime& other) const;
    virtual CInstrumentTime operator-(const CInstrumentTimeSpan& span) const;
    virtual CInstrumentTime operator+(const CInstrumentTimeSpan& span) const;
    virtual bool operator>(const CInstrumentTime& other) const;
    virtual bool operator<(const CInstrumentTime& other) const;
    virtual bool operator>=(const CInstrumentTime& other) const;
    virtual bool operator<=(const CInstrumentTime& other) const;
    virtual bool operator==(const CInstrumentTime& other) const;

    const CTime& GetTime() const { return m_time; }

    // The stored form "%d%m%Y %H%M", always 13 characters, e.g. 05032019 1407.
    std::string ToString() const;
    // "%m/%d/%Y %I:%M %p", e.g. 03/05/2019 02:07 PM.
    std::string ToDisplayString() const;
    // strftime of the local time in the C locale; empty when the result would pass 127
    // characters or the time has no local form.
    std::string Format(const std::string& format) const;

    // Sets the time from the stored form, seconds 0. Any other length, a non-digit in a field,
    // a field out of range or a time outside 1970 to 3000 gives false and leaves the time as it was.
    // A day past the month's end runs into the next month (31022019 gives 3 March 2019).
    bool FromString(const std::string& text);

private:
    CTime m_time;
};

// The local time as "%02u%02u%04u_%02u%02u" (day, month, year, hour, minute); empty for null.
std::string FormatFileTimeStamp(const CTime* time);
