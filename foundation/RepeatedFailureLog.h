#pragma once
// A failure that can repeat for hours (a port held by another program, a printer away, a peer
// that keeps failing) would push everything else out of the log. It is logged when it starts, as
// a count at most once an interval while it lasts, and when it ends.
#include "foundation/Log.h"
#include "platform/Sync.h"
#include "platform/System.h"

#include <string>

// Ticks from `then` to `now`. Callers on several threads read the tick before they take a lock, so
// a `now` may come a moment before `then`: that is no time passed, never the 49 days the
// subtraction gives.
DWORD TicksSince(DWORD now, DWORD then);
// A failure's line, as a Warning or an Error by `type`.
void WriteFailureLine(CLogClient& log, int type, const std::string& line);

class CRepeatedFailureLog
{
public:
    static constexpr DWORD SummaryInterval = 60000;

    // `what` starts every line; type is eLogError or eLogWarning. The log client must outlive this.
    CRepeatedFailureLog(CLogClient& log, int type, std::string what, DWORD summaryInterval = SummaryInterval);

    // Any thread. The first failure of a run is logged at once as "<what>: <detail>"; later ones
    // are counted and written at most once an interval:
    // "<what>: N more times in the last S s; last: <detail>".
    void Failed(const std::string& detail, DWORD now = GetTickCount());
    // Writes a count that is due even when no new failure came.
    void Tick(DWORD now = GetTickCount());
    // Writes the count not yet written, whatever the interval; the run goes on. For a caller about
    // to log what followed the failures (printouts that printed once the printer took them), so the
    // count does not read as if they went on after it.
    void WriteCountNow(DWORD now = GetTickCount());
    // Ends the run, when there is one: writes the count not yet written, then "<what>: <text>" as
    // a message.
    void Ended(const std::string& text, DWORD now = GetTickCount());
    // Ends the run as Ended does, with a line of its own as the message: for a run whose `what`
    // its end would contradict ("cannot listen" when it listens).
    void EndedWithLine(const std::string& line, DWORD now = GetTickCount());
    // For a failure with no event of its own that tells its end (a peer's failed sends): ends
    // the run once no failure came for `quiet`, and otherwise writes a count that is due.
    void EndWhenQuiet(DWORD quiet, const std::string& text, DWORD now = GetTickCount());
    bool IsFailing() const;

private:
    // `due`: whatever the interval.
    void WriteCount(DWORD now, bool due);

    CLogClient& m_log;
    const int m_type;
    const std::string m_what;
    const DWORD m_interval;
    mutable CMutex m_mutex;
    bool m_failing = false;
    unsigned long m_unwritten = 0;
    DWORD m_lastLine = 0;
    DWORD m_lastFailure = 0;
    std::string m_lastDetail;
};
