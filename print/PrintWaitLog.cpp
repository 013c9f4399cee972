/*
 * Keeps the log of a run of waiting printouts to a bounded number of lines. Waits and Printed both
 * go through Name, which names the first NamedPrintouts of each kind and counts the rest, and
 * WriteCounts turns the counts into one line per kind. The first Name call of a run starts the
 * count clock. Tick and each counted printout write the counts once m_interval has passed, and
 * Ended writes them regardless and clears both kinds, so naming starts over.
 */
#include "print/PrintWaitLog.h"

#include "foundation/LoggedText.h"
#include "foundation/StringHelpers.h"

CPrintWaitLog::CPrintWaitLog(CLogClient& log, DWORD interval) : m_log(log), m_interval(interval) {}

bool CPrintWaitLog::Name(CKind& kind, DWORD now)
{
    if (!m_running)
    {
        m_running = true;
        m_lastCount = now;
    }
    if (kind.named < NamedPrintouts)
    {
        ++kind.named;
        return true;
    }
    ++kind.untold;
    WriteCounts(now, false);
    return false;
}

void CPrintWaitLog::Waits(const std::string& name, const std::string& printer, const std::string& reason,
                          DWORD now)
{
    m_waits.printer = printer;
    m_waits.reason = reason;
    if (Name(m_waits, now))
        m_log.Warning(name + " waits for printer " + LoggedName(printer) + ": " + reason);
}

void CPrintWaitLog::Printed(const std::string& name, const std::string& printer, DWORD now)
{
    // The waits are told in full before the first of them prints.
    WriteWaits();
    m_printed.printer = printer;
    if (Name(m_printed, now))
        m_log.Message(name + " was printed on " + LoggedName(printer) + " after waiting");
}

void CPrintWaitLog::Tick(DWORD now)
{
    WriteCounts(now, false);
}

void CPrintWaitLog::Ended(DWORD now)
{
    if (!m_running)
        return;
    WriteCounts(now, true);
    m_running = false;
    m_waits = {};
    m_printed = {};
}

void CPrintWaitLog::WriteWaits()
{
    if (m_waits.untold == 0)
        return;
    m_log.Warning(Counted(m_waits.untold, "more printout waits", "more printouts wait") + " for printer " +
                  LoggedName(m_waits.printer) + ": " + m_waits.reason);
    m_waits.untold = 0;
}

void CPrintWaitLog::WriteCounts(DWORD now, bool due)
{
    // DWORD subtraction is unsigned, so the elapsed time stays right across a wrap of the tick
    // count; with an interval of 60000, a last count at 10000 and now at 50000, 40000 is short of
    // the interval and nothing is written.
    if (!m_running || (!due && now - m_lastCount < m_interval))
        return;
    if (m_waits.untold + m_printed.untold == 0)
        return;
    WriteWaits();
    if (m_printed.untold > 0)
        m_log.Message(Counted(m_printed.untold, "more printout was", "more printouts were") + " printed on " +
                      LoggedName(m_printed.printer) + " after waiting");
    m_printed.untold = 0;
    m_lastCount = now;
}
