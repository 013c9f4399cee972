#pragma once
// Faults a peer can repeat as often as it sends: garbage records, overlong frames and messages,
// NAKs, time-outs, results dropped after they were acknowledged. Each kind is one run for the
// whole server, so no peer, however many connections it opens, can push earlier lines out of the
// log. A fault of the link is logged when its run starts, counted while it lasts and ended after a
// quiet minute. A dropped result must be found by its patient: each is named, up to
// NamedPerMinute a minute, and the rest of the minute counted with the first and the last named.
#include "foundation/Log.h"
#include "foundation/RepeatedFailureLog.h"
#include "platform/Sync.h"
#include "platform/System.h"

#include <array>
#include <memory>
#include <string>

class CPeerFaultLog
{
public:
    enum eFault : int
    {
        eGibberish,
        eFrameTooLong,
        eBufferOverrun,
        eMessageTooLong,
        eNakReceived,
        eTooManyNaks,
        eLinkUpFailed,
        eTimeout,
        eResultWithoutComment,
        eResultWithoutHeader,
        eFaults
    };

    static constexpr unsigned NamedPerMinute = 20;

    // The log client must outlive this.
    explicit CPeerFaultLog(CLogClient& log);

    // "<what>: <detail>" the first time in a run (for a dropped result: each of the first
    // NamedPerMinute of a minute), a count after.
    void Failed(eFault fault, const std::string& detail, DWORD now = GetTickCount());
    // Ends each run that has been quiet for a minute; writes counts that are due.
    void Tick(DWORD now = GetTickCount());
    // Ends every run, writing what was only counted so far.
    void Ended(const std::string& text, DWORD now = GetTickCount());

    // Through the fault log when there is one, else straight to the log client (either may be null).
    static void Log(CPeerFaultLog* faults, CLogClient* log, eFault fault, const std::string& detail);

private:
    // The dropped results of one kind in the minute that began with the first of them.
    class CNamedRun
    {
    public:
        CNamedRun(CLogClient& log, int type, std::string what);
        void Failed(const std::string& detail, DWORD now);
        // Writes the count of the minute once it is over, or at once when `ended`.
        void Tick(DWORD now, bool ended);

    private:
        void EndMinute(DWORD now);

        CLogClient& m_log;
        const int m_type;
        const std::string m_what;
        mutable CMutex m_mutex;
        bool m_inMinute = false;
        DWORD m_minuteStart = 0;
        unsigned m_named = 0;
        unsigned long m_counted = 0;
        std::string m_firstCounted;
        std::string m_lastCounted;
    };

    // One of the two for each kind.
    std::array<std::unique_ptr<CRepeatedFailureLog>, eFaults> m_runs;
    std::array<std::unique_ptr<CNamedRun>, eFaults> m_named;
};
