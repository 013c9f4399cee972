#include "lis/PeerFaultLog.h"

namespace
{
struct CFaultText
{
    int type;
    const char* what;
};

// The lines as the link and the session have always written them.
constexpr CFaultText FaultTexts[CPeerFaultLog::eFaults] = {
    {eLogWarning, "Recieved giberish!"},
    {eLogWarning, "Frame too long, answered NAK"},
    {eLogError, "Buffer is overrunning!"},
    {eLogError, "Message too long, dropped"},
    {eLogWarning, "NAK"},
    {eLogWarning, "Too many NAK's - giving up"},
    {eLogWarning, "LinkUp Failed with"},
    {eLogWarning, "Time out!"},
    {eLogWarning, "Result received without its cartridge comment, neither listed nor printed"},
};
} // namespace

CPeerFaultLog::CPeerFaultLog(CLogClient& log)
{
    for (int fault = 0; fault < eFaults; ++fault)
        m_runs[fault] =
            std::make_unique<CRepeatedFailureLog>(log, FaultTexts[fault].type, FaultTexts[fault].what);
}

void CPeerFaultLog::Failed(eFault fault, const std::string& detail, DWORD now)
{
    if (fault >= 0 && fault < eFaults)
        m_runs[fault]->Failed(detail, now);
}

void CPeerFaultLog::Tick(DWORD now)
{
    for (auto& run : m_runs)
        run->EndWhenQuiet(CRepeatedFailureLog::SummaryInterval, "none for a minute", now);
}

void CPeerFaultLog::Ended(const std::string& text, DWORD now)
{
    for (auto& run : m_runs)
        run->Ended(text, now);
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
