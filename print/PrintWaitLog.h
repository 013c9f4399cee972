#pragma once
// Printouts that wait for the printer may be thousands (a printer away overnight, a restart with
// what the last run kept), so a run of them is logged in a bounded number of lines, as the outage's
// own lines are: the first few that start to wait and that print after waiting are named by
// patient and sample; the rest are counted, at most once an interval and when the run ends.
#include "foundation/Log.h"
#include "foundation/RepeatedFailureLog.h"
#include "platform/System.h"

#include <string>

class CPrintWaitLog
{
public:
    // Of each kind in a run.
    static constexpr int NamedPrintouts = 5;

    // The log client must outlive this.
    explicit CPrintWaitLog(CLogClient& log, DWORD interval = CRepeatedFailureLog::SummaryInterval);

    // The print thread only; names as CPrintout::Name gives them.
    void Waits(const std::string& name, const std::string& printer, const std::string& reason, DWORD now);
    void Printed(const std::string& name, const std::string& printer, DWORD now);
    // Writes the counts that are due.
    void Tick(DWORD now);
    // No printout that waited is left, or what is left waits for a printer to be chosen: writes what
    // is not told yet; the next wait starts a new run.
    void Ended(DWORD now);

private:
    struct CKind
    {
        int named = 0;
        long long untold = 0;
        // The printer or reason of the last one, for the count's line.
        std::string printer;
        std::string reason;
    };
    // Names it while the run has names left, and counts it otherwise.
    bool Name(CKind& kind, DWORD now);
    void WriteWaits();
    // `due`: whatever the interval.
    void WriteCounts(DWORD now, bool due);

    CLogClient& m_log;
    const DWORD m_interval;
    bool m_running = false;
    DWORD m_lastCount = 0;
    CKind m_waits;
    CKind m_printed;
};
