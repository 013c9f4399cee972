#pragma once
// Faults a peer can repeat as often as it sends: garbage records, overlong frames and messages,
// NAKs, time-outs, results without their cartridge comment. Each kind is one run for the whole
// server (logged when it starts, counted while it lasts, ended after a quiet minute), so no peer,
// however many connections it opens, can push earlier lines out of the log.
#include "foundation/Log.h"
#include "foundation/RepeatedFailureLog.h"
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
        eFaults
    };

    // The log client must outlive this.
    explicit CPeerFaultLog(CLogClient& log);

    // "<what>: <detail>" the first time in a run, a count after.
    void Failed(eFault fault, const std::string& detail, DWORD now = GetTickCount());
    // Ends each run that has been quiet for a minute; writes counts that are due.
    void Tick(DWORD now = GetTickCount());
    // Ends every run, writing what was only counted so far.
    void Ended(const std::string& text, DWORD now = GetTickCount());

    // Through the fault log when there is one, else straight to the log client (either may be null).
    static void Log(CPeerFaultLog* faults, CLogClient* log, eFault fault, const std::string& detail);

private:
    std::array<std::unique_ptr<CRepeatedFailureLog>, eFaults> m_runs;
};
