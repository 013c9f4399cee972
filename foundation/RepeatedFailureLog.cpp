/*
 * Throttles the log lines of a repeating failure. The first failure of a run is written at once,
 * and later ones only raise m_unwritten. WriteCount writes that count once m_interval has passed
 * since m_lastLine, or at once when forced, and the end of a run writes the count before its
 * message. Every public method holds m_mutex.
 */
#include "foundation/RepeatedFailureLog.h"

#include "foundation/SafeVar.h"
#include "foundation/StringHelpers.h"

#include <utility>

// Example: now 100 and then 200 wrap to more than half the DWORD range, so the result is 0.
DWORD TicksSince(DWORD now, DWORD then)
{
    const DWORD passed = now - then;
    return passed > 0x80000000u ? 0 : passed;
}

void WriteFailureLine(CLogClient& log, int type, const std::string& line)
{
    // Any type other than eLogWarning is written as an Error.
    if (type == eLogWarning)
        log.Warning(line);
    else
        log.Error(line);
}

CRepeatedFailureLog::CRepeatedFailureLog(CLogClient& log, int type, std::string what, DWORD summaryInterval)
    : m_log(log), m_type(type), m_what(std::move(what)), m_interval(summaryInterval)
{
}

void CRepeatedFailureLog::Failed(const std::string& detail, DWORD now)
{
    Critical lock(&m_mutex);
    m_lastDetail = detail;
    // Keeps m_lastFailure from moving back when an earlier tick arrives late.
    if (!m_failing || TicksSince(now, m_lastFailure) > 0)
        m_lastFailure = now;
    if (!m_failing)
    {
        m_failing = true;
        m_unwritten = 0;
        m_lastLine = now;
        WriteFailureLine(m_log, m_type, m_what + ": " + detail);
        return;
    }
    ++m_unwritten;
    WriteCount(now, false);
}

void CRepeatedFailureLog::Tick(DWORD now)
{
    Critical lock(&m_mutex);
    WriteCount(now, false);
}

void CRepeatedFailureLog::WriteCountNow(DWORD now)
{
    Critical lock(&m_mutex);
    WriteCount(now, true);
}

void CRepeatedFailureLog::Ended(const std::string& text, DWORD now)
{
    EndedWithLine(m_what + ": " + text, now);
}

void CRepeatedFailureLog::EndedWithLine(const std::string& line, DWORD now)
{
    Critical lock(&m_mutex);
    if (!m_failing)
        return;
    // The count is written whatever the interval: the run is over.
    WriteCount(now, true);
    m_failing = false;
    m_log.Message(line);
}

void CRepeatedFailureLog::EndWhenQuiet(DWORD quiet, const std::string& text, DWORD now)
{
    Critical lock(&m_mutex);
    // Ended takes m_mutex again on this thread while it is held here.
    if (m_failing && TicksSince(now, m_lastFailure) >= quiet)
        Ended(text, now);
    else
        WriteCount(now, false);
}

bool CRepeatedFailureLog::IsFailing() const
{
    Critical lock(&m_mutex);
    return m_failing;
}

void CRepeatedFailureLog::WriteCount(DWORD now, bool due)
{
    // `due` skips only the interval check; outside a run, or with nothing counted, nothing is
    // written.
    if (!m_failing || m_unwritten == 0 || (!due && TicksSince(now, m_lastLine) < m_interval))
        return;
    // Example: 3 counted failures over 65000 ticks give "<what>: 3 more times in the last 65 s;
    // last: <detail>".
    const std::string line = m_what + ": " + ToString(m_unwritten) +
                             (m_unwritten == 1 ? " more time" : " more times") + " in the last " +
                             ToString(TicksSince(now, m_lastLine) / 1000) + " s; last: " + m_lastDetail;
    WriteFailureLine(m_log, m_type, line);
    m_unwritten = 0;
    if (TicksSince(now, m_lastLine) > 0)
        m_lastLine = now;
}
