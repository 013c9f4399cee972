/*
 * Gives each fault kind its log type, text and handling, and routes each report to one run per
 * kind built in the constructor: a CRepeatedFailureLog for link faults, a CNamedRun for dropped
 * results. A CNamedRun writes the first NamedPerMinute details of a minute in full and only counts
 * the rest. The count is written once the minute ends: on the next Failed or Tick past the
 * interval, or on Ended. Log goes through a fault log when given one, else straight to the log
 * client.
 */
#include "lis/PeerFaultLog.h"

#include "foundation/SafeVar.h"
#include "foundation/StringHelpers.h"

#include <utility>

namespace
{
struct CFaultText
{
    int type;
    const char* what;
    // Each fault is named, up to a number a minute, rather than one a run.
    bool named;
};

// The lines as the link and the session write them.
constexpr CFaultText FaultTexts[CPeerFaultLog::eFaults] = {
    {eLogWarning, "Recieved giberish!", false},
    {eLogWarning, "Frame too long, answered NAK", false},
    {eLogError, "Buffer is overrunning!", false},
    {eLogError, "Message too long, dropped", false},
    {eLogWarning, "NAK", false},
    {eLogWarning, "Too many NAK's - giving up", false},
    {eLogWarning, "LinkUp Failed with", false},
    {eLogWarning, "Time out!", false},
    {eLogWarning, "Result received without its cartridge comment, neither listed nor printed", true},
    {eLogWarning, "Result received without its analyzer's header, neither listed nor printed", true},
};
} // namespace

CPeerFaultLog::CNamedRun::CNamedRun(CLogClient& log, int type, std::string what)
    : m_log(log), m_type(type), m_what(std::move(what))
{
}

void CPeerFaultLog::CNamedRun::Failed(const std::string& detail, DWORD now)
{
    Critical lock(&m_mutex);
    // The old minute is closed before this failure is counted, so a failure after the interval
    // opens a fresh minute with its own allowance. With 20 already named, a 21st inside the minute
    // is only counted; one after the interval first writes that count, then is named.
    if (m_inMinute && TicksSince(now, m_minuteStart) >= CRepeatedFailureLog::SummaryInterval)
        EndMinute(now);
    if (!m_inMinute)
    {
        m_inMinute = true;
        m_minuteStart = now;
        m_named = 0;
    }
    if (m_named < NamedPerMinute)
    {
        ++m_named;
        WriteFailureLine(m_log, m_type, m_what + ": " + detail);
        return;
    }
    // Only the first counted detail is kept, while the last is overwritten each time. With a
    // single counted failure both are the same, so EndMinute writes just the last.
    if (m_counted++ == 0)
        m_firstCounted = detail;
    m_lastCounted = detail;
}

void CPeerFaultLog::CNamedRun::Tick(DWORD now, bool ended)
{
    Critical lock(&m_mutex);
    if (m_inMinute && (ended || TicksSince(now, m_minuteStart) >= CRepeatedFailureLog::SummaryInterval))
        EndMinute(now);
}

void CPeerFaultLog::CNamedRun::EndMinute(DWORD now)
{
    m_inMinute = false;
    if (m_counted == 0)
        return;
    // Ticks are milliseconds, so 61500 elapsed ticks reads "in the last 61 s".
    const std::string span = " in the last " + ToString(TicksSince(now, m_minuteStart) / 1000) + " s";
    if (m_counted == 1)
        WriteFailureLine(m_log, m_type, m_what + ": 1 more time" + span + "; last: " + m_lastCounted);
    else
        WriteFailureLine(m_log, m_type,
                         m_what + ": " + ToString(m_counted) + " more times" + span +
                             "; first: " + m_firstCounted + "; last: " + m_lastCounted);
    m_counted = 0;
    m_firstCounted.clear();
    m_lastCounted.clear();
}

CPeerFaultLog::CPeerFaultLog(CLogClient& log)
{
    // Each kind gets exactly one of the two runs, leaving the other slot null; Failed relies on
    // this to pick the run by testing m_named alone.
    for (int fault = 0; fault < eFaults; ++fault)
        if (FaultTexts[fault].named)
            m_named[fault] = std::make_unique<CNamedRun>(log, FaultTexts[fault].type, FaultTexts[fault].what);
        else
            m_runs[fault] =
                std::make_unique<CRepeatedFailureLog>(log, FaultTexts[fault].type, FaultTexts[fault].what);
}

void CPeerFaultLog::Failed(eFault fault, const std::string& detail, DWORD now)
{
    // An out-of-range kind is ignored rather than indexing past the arrays.
    if (fault < 0 || fault >= eFaults)
        return;
    if (m_named[fault])
        m_named[fault]->Failed(detail, now);
    else
        m_runs[fault]->Failed(detail, now);
}

void CPeerFaultLog::Tick(DWORD now)
{
    for (auto& run : m_runs)
        if (run)
            run->EndWhenQuiet(CRepeatedFailureLog::SummaryInterval, "none for a minute", now);
    for (auto& run : m_named)
        if (run)
            run->Tick(now, false);
}

void CPeerFaultLog::Ended(const std::string& text, DWORD now)
{
    for (auto& run : m_runs)
        if (run)
            run->Ended(text, now);
    // Each dropped result was named or counted: no line says that none came.
    for (auto& run : m_named)
        if (run)
            run->Tick(now, true);
}

void CPeerFaultLog::Log(CPeerFaultLog* faults, CLogClient* log, eFault fault, const std::string& detail)
{
    if (fault < 0 || fault >= eFaults)
        return;
    if (faults)
        faults->Failed(fault, detail);
    else if (log && FaultTexts[fault].type == eLogError)
        log->Error(std::string(FaultTexts[fault].what) + ": " + detail);
    else if (log)
        log->Warning(std::string(FaultTexts[fault].what) + ": " + detail);
}
