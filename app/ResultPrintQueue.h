#pragma once
// The road from a listed result or a completed certificate to paper, on a thread of its own:
// whoever prints hands over a copy of the printout and goes on; no list lock is held while the
// print system is asked. Printouts go out in the order they were handed over, each once. One that
// the print system did not take waits, with those behind it, and is tried again before the next one
// and every 5 s, so a printer that was away for a while loses nothing. What waits is kept in a file
// beside the log as well, and printed after a restart.
#include "app/PrintWaitFile.h"
#include "foundation/Log.h"
#include "foundation/RepeatedFailureLog.h"
#include "ui/EnumEvent.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>

// Printouts that wait for the printer, as Home tells the user; count 0 when none waits.
struct CResultPrintWait
{
    // Results and certificates together; certificates of them.
    int count = 0;
    int certificates = 0;
    std::string printer;
    std::string reason;
    bool operator==(const CResultPrintWait&) const = default;
};

// The process's state of waiting printouts; may be read on any thread. It counts every printout
// handed over while the printer fails, also those the print thread has not taken yet.
CResultPrintWait GetResultPrintWait();
// The line Home shows for it; empty when nothing waits.
std::string ResultPrintWaitText(const CResultPrintWait& wait);

// Hands a certificate to the running print queue, behind what was handed over before it; false
// when no queue runs (the program starting or ending).
bool QueueCertificatePrint(const CBloodTypeCertificateData& data);

using CResultPrintQueueValue = CQueuedPrintout*;

class CResultPrintQueue : public CEnumEventThreadHandler<CResultPrintQueueValue>
{
public:
    // Waiting printouts are weighed, not counted: a clinic's printouts are a few KB each, so this
    // is tens of thousands of them, far more than a clinic makes while a printer is repaired; past
    // it the oldest go, logged. While the printer takes jobs nothing else is ever dropped.
    static constexpr std::size_t MaxWaitingBytes = std::size_t(64) * 1024 * 1024;
    static constexpr DWORD RetryInterval = 5000;
    // How long shutdown lets a printer that is taking jobs go on printing what waits.
    static constexpr DWORD ShutdownPrintTime = 3000;
    // The file of waiting printouts is rewritten at most this often while they change.
    static constexpr DWORD FileWriteInterval = 1000;

    static CResultPrintQueueValue StopValue()
    {
        return reinterpret_cast<CResultPrintQueueValue>(std::uintptr_t(12));
    }

    explicit CResultPrintQueue(std::filesystem::path waitFile = PrintWaitFile());
    ~CResultPrintQueue() override;

    // Takes what the file of waiting printouts holds first (a damaged file is set aside), starts
    // the thread and tries the printer at once. It is then the queue certificates go to.
    void Start();
    // Any thread; printed in the order handed over.
    void Add(const CResultPrintInputs& inputs);
    void Add(const CBloodTypeCertificateData& certificate);
    // Ends the thread after what was handed over, prints what waits while the printer takes it
    // (bounded: a hung print system does not hold the program), and keeps what is left in the
    // file for the next start; logs every printout left unprinted when that fails. Runs once.
    void Shutdown();

    enum class Outcome
    {
        Printed,
        // No printer is chosen: results are listed, not printed.
        NotPrinting,
        // The print system did not take it; it waits.
        Failed,
        // Tried once and not kept: a certificate for the analyzers' own printer model.
        GivenUp,
    };

protected:
    // Prints one printout on the chosen printer; on failure says which printer and why. Tests
    // count instead.
    virtual Outcome Print(const CQueuedPrintout& printout, std::string& printer, std::string& reason);
    // The tick count; tests drive the time instead.
    virtual DWORD Now() const { return GetTickCount(); }

    void OnEvent(CResultPrintQueueValue value) override;

private:
    void Load();
    // Prints from the oldest on until one fails, none waits or new printouts were handed over.
    void PrintWaiting(DWORD now);
    void Failed(const std::string& printer, const std::string& reason, DWORD now);
    // A printout handed over by Add leaves the handed-over count as it is kept.
    void Keep(CQueuedPrintout printout, bool handedOver = false);
    void PopFront();
    void Publish(const CQueuedPrintout::Kind* handedOver = nullptr);
    // Rewrites or removes the file when what waits changed; at most once a FileWriteInterval
    // unless forced.
    void SaveWaiting(DWORD now, bool force);
    std::string PrinterForLog() const;

    CLogClient m_log;
    CRepeatedFailureLog m_retryLog;
    const std::filesystem::path m_waitFile;
    bool m_shutDown = false;
    // Print thread only (and Start before it runs, Shutdown once it has ended).
    std::deque<CQueuedPrintout> m_waiting;
    std::size_t m_waitingBytes = 0;
    int m_waitingCertificates = 0;
    std::string m_printer;
    std::string m_reason;
    DWORD m_lastTry = 0;
    bool m_fileChanged = false;
    bool m_fileExists = false;
    bool m_fileFailing = false;
    DWORD m_lastWrite = 0;
};
