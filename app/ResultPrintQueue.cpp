#include "app/ResultPrintQueue.h"

#include "foundation/Collections.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/StringHelpers.h"
#include "platform/Printing.h"
#include "platform/System.h"

#include <iterator>
#include <memory>
#include <system_error>

namespace
{
// What Home shows: the print thread's waiting printouts and what is handed over but not taken yet.
struct CWaitState
{
    bool failing = false;
    std::string printer;
    std::string reason;
    int waiting = 0;
    int waitingCertificates = 0;
    int pending = 0;
    int pendingCertificates = 0;
};
CMutex waitMutex;
CWaitState waitState;

// The queue certificates go to; taken before a queue's value queue.
CMutex runningMutex;
CResultPrintQueue* runningQueue = nullptr;

// With waitMutex held.
void CountPending(CQueuedPrintout::Kind kind, int step)
{
    waitState.pending += step;
    if (kind == CQueuedPrintout::Kind::Certificate)
        waitState.pendingCertificates += step;
}

void CountHandedOver(const CQueuedPrintout& printout)
{
    Critical lock(&waitMutex);
    CountPending(printout.kind, 1);
}

std::string Counted(int count, const char* one, const char* many)
{
    return ToString(count) + " " + (count == 1 ? one : many);
}
} // namespace

CResultPrintWait GetResultPrintWait()
{
    Critical lock(&waitMutex);
    if (!waitState.failing)
        return {};
    return {waitState.waiting + waitState.pending,
            waitState.waitingCertificates + waitState.pendingCertificates, waitState.printer,
            waitState.reason};
}

std::string ResultPrintWaitText(const CResultPrintWait& wait)
{
    if (wait.count <= 0)
        return {};
    const int results = wait.count - wait.certificates;
    std::string what;
    if (results > 0)
        what = Counted(results, "result", "results");
    if (results > 0 && wait.certificates > 0)
        what += " and ";
    if (wait.certificates > 0)
        what += Counted(wait.certificates, "certificate", "certificates");
    return what + (wait.count == 1 ? " waits" : " wait") + " for printer \"" + wait.printer +
           "\": " + wait.reason;
}

bool QueueCertificatePrint(const CBloodTypeCertificateData& data)
{
    Critical lock(&runningMutex);
    if (runningQueue == nullptr)
        return false;
    runningQueue->Add(data);
    return true;
}

CResultPrintQueue::CResultPrintQueue(std::filesystem::path waitFile)
    : CEnumEventThreadHandler<CResultPrintQueueValue>(RetryInterval, StopValue()), m_log("Printing"),
      m_retryLog(m_log, eLogWarning, "The printer does not take the waiting printouts"),
      m_waitFile(std::move(waitFile))
{
}

CResultPrintQueue::~CResultPrintQueue()
{
    Shutdown();
}

void CResultPrintQueue::Start()
{
    Load();
    StartThread();
    {
        Critical lock(&runningMutex);
        runningQueue = this;
    }
    // What the file held is tried at once, not after the first retry interval.
    if (!m_waiting.empty())
        Post(nullptr);
}

void CResultPrintQueue::Load()
{
    CPrintWaitFileContents contents = ReadPrintWaitFile(m_waitFile);
    if (!contents.damage.empty())
    {
        // Never fatal: the program starts without it, and the file stays for a look.
        const std::filesystem::path aside = DamagedPrintWaitFile(m_waitFile);
        std::error_code error;
        std::filesystem::rename(m_waitFile, aside, error);
        if (error)
        {
            std::filesystem::remove(m_waitFile, error);
            m_log.Error("The file of waiting printouts " + m_waitFile.string() + " is damaged (" +
                        contents.damage + ") and cannot be set aside; it was removed");
        }
        else
        {
            m_log.Error("The file of waiting printouts " + m_waitFile.string() + " is damaged (" +
                        contents.damage + "); it was set aside as " + aside.string() +
                        " and nothing of it is printed");
        }
        return;
    }
    if (contents.printouts.empty())
        return;
    m_fileExists = true;
    m_log.Message(Counted(int(contents.printouts.size()), "printout", "printouts") +
                  " that waited for the printer when the program ended " +
                  (contents.printouts.size() == 1 ? "prints" : "print") + " once the printer takes jobs");
    for (CQueuedPrintout& printout : contents.printouts)
        Keep(std::move(printout));
    m_fileChanged = false;
}

void CResultPrintQueue::Add(const CResultPrintInputs& inputs)
{
    auto printout = std::make_unique<CQueuedPrintout>(inputs);
    CountHandedOver(*printout);
    Post(printout.release());
}

void CResultPrintQueue::Add(const CBloodTypeCertificateData& certificate)
{
    auto printout = std::make_unique<CQueuedPrintout>(certificate);
    CountHandedOver(*printout);
    Post(printout.release());
}

void CResultPrintQueue::OnEvent(CResultPrintQueueValue value)
{
    const std::unique_ptr<CQueuedPrintout> printout(value);
    const DWORD now = Now();
    if (printout)
        Keep(std::move(*printout), true);
    m_retryLog.Tick(now);
    // A burst is taken in whole before the print system is asked; what waits is tried again
    // before every new printout and on the tick.
    if (IsEmpty() && (printout || m_reason.empty() || now - m_lastTry >= RetryInterval))
        PrintWaiting(now);
    SaveWaiting(now, false);
}

void CResultPrintQueue::Keep(CQueuedPrintout printout, bool handedOver)
{
    const CQueuedPrintout::Kind kind = printout.kind;
    m_waitingBytes += printout.Bytes();
    if (kind == CQueuedPrintout::Kind::Certificate)
        ++m_waitingCertificates;
    m_waiting.push_back(std::move(printout));
    m_fileChanged = true;
    while (m_waitingBytes > MaxWaitingBytes && !m_waiting.empty())
    {
        m_log.Error(m_waiting.front().Name() +
                    " was dropped unprinted: the printouts that wait for printer \"" + PrinterForLog() +
                    "\" hold more than " + ToString(int(MaxWaitingBytes >> 20)) + " MB");
        PopFront();
    }
    Publish(handedOver ? &kind : nullptr);
}

void CResultPrintQueue::PopFront()
{
    const CQueuedPrintout& front = m_waiting.front();
    m_waitingBytes -= front.Bytes();
    if (front.kind == CQueuedPrintout::Kind::Certificate)
        --m_waitingCertificates;
    m_waiting.pop_front();
    m_fileChanged = true;
}

std::string CResultPrintQueue::PrinterForLog() const
{
    if (!m_printer.empty())
        return m_printer;
    CScribentMasterData* masterData = CSingleton<CScribentMasterData>::Instance();
    return masterData ? masterData->GetSelectedPrinter() : std::string();
}

void CResultPrintQueue::PrintWaiting(DWORD now)
{
    m_lastTry = now;
    bool printed = false;
    while (!m_waiting.empty())
    {
        std::string printer;
        std::string reason;
        const CQueuedPrintout& front = m_waiting.front();
        const Outcome outcome = Print(front, printer, reason);
        if (outcome == Outcome::Failed)
        {
            Failed(printer, reason.empty() ? "the printout failed" : reason, now);
            return;
        }
        printed = printed || outcome == Outcome::Printed;
        if (outcome == Outcome::GivenUp)
            m_log.Error(front.Name() + " was not printed on \"" + printer +
                        "\": " + (reason.empty() ? "the printout failed" : reason));
        else if (front.waited && outcome == Outcome::Printed)
            m_log.Message(front.Name() + " was printed on \"" + printer + "\" after waiting");
        else if (front.waited)
            m_log.Error(front.Name() + " was not printed: no printer is selected any more");
        PopFront();
        // Printouts handed over meanwhile are taken (and weighed) before the next one prints.
        if (!IsEmpty())
            break;
    }
    if (!m_reason.empty() && (printed || m_waiting.empty()))
    {
        m_retryLog.Ended(
            printed ? "printer \"" + m_printer + "\" takes jobs again" : "no printout waits any more", now);
        m_reason.clear();
        m_printer.clear();
    }
    Publish();
}

void CResultPrintQueue::Failed(const std::string& printer, const std::string& reason, DWORD now)
{
    m_retryLog.Failed("printer \"" + printer + "\": " + reason, now);
    m_printer = printer;
    m_reason = reason;
    // Each printout's wait is logged once: those not logged yet are the newest.
    auto unlogged = m_waiting.end();
    while (unlogged != m_waiting.begin() && !std::prev(unlogged)->waited)
        --unlogged;
    for (; unlogged != m_waiting.end(); ++unlogged)
    {
        unlogged->waited = true;
        m_log.Warning(unlogged->Name() + " waits for printer \"" + printer + "\": " + reason);
    }
    Publish();
}

void CResultPrintQueue::Publish(const CQueuedPrintout::Kind* handedOver)
{
    Critical lock(&waitMutex);
    // Taken from the handed-over count in the same step: Home never misses it in between.
    if (handedOver)
        CountPending(*handedOver, -1);
    waitState.failing = !m_reason.empty();
    waitState.printer = m_printer;
    waitState.reason = m_reason;
    waitState.waiting = int(m_waiting.size());
    waitState.waitingCertificates = m_waitingCertificates;
}

void CResultPrintQueue::SaveWaiting(DWORD now, bool force)
{
    // Printouts the printer is merely busy with are not kept: only those behind a failure, and
    // what is left of a file once it exists.
    if (!m_fileChanged || (m_reason.empty() && !m_fileExists && !force))
        return;
    std::error_code error;
    if (m_waiting.empty())
    {
        std::filesystem::remove(m_waitFile, error);
        m_fileExists = false;
        m_fileChanged = false;
        return;
    }
    if (!force && m_fileExists && now - m_lastWrite < FileWriteInterval)
        return;
    std::string failure;
    m_lastWrite = now;
    if (!WritePrintWaitFile(m_waitFile, m_waiting, failure))
    {
        if (!m_fileFailing)
            m_log.Error("The waiting printouts cannot be kept in " + m_waitFile.string() + ": " + failure +
                        "; they are lost if the program ends before they print");
        m_fileFailing = true;
        return;
    }
    if (m_fileFailing)
        m_log.Message("The waiting printouts are kept in " + m_waitFile.string() + " again");
    m_fileFailing = false;
    m_fileExists = true;
    m_fileChanged = false;
}

CResultPrintQueue::Outcome CResultPrintQueue::Print(const CQueuedPrintout& printout, std::string& printer,
                                                    std::string& reason)
{
    CScribentMasterData* masterData = CSingleton<CScribentMasterData>::Instance();
    printer = masterData ? masterData->GetSelectedPrinter() : std::string();
    if (printout.kind == CQueuedPrintout::Kind::Result)
    {
        if (printer.empty())
            return Outcome::NotPrinting;
        if (PrintResultIfPrinterSelected(printout.result))
            return Outcome::Printed;
        reason = GetLastPrintError();
        return Outcome::Failed;
    }
    // A certificate prints where results print now, so a waiting one never holds results up on a
    // printer that is no longer chosen.
    CBloodTypeCertificateData data = printout.certificate;
    const bool waits = !printer.empty();
    if (waits)
    {
        data.printerName = printer;
        data.layout = int(masterData->GetPrinterLayout());
    }
    else
    {
        printer = data.printerName;
    }
    if (PrintBloodTypeCertificate(data))
        return Outcome::Printed;
    reason = GetLastPrintError();
    // Without a chosen printer it went to the analyzers' own printer model, which is normally not
    // there: waiting for it would hold every later printout.
    return waits ? Outcome::Failed : Outcome::GivenUp;
}

void CResultPrintQueue::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    {
        Critical lock(&runningMutex);
        if (runningQueue == this)
            runningQueue = nullptr;
    }
    // A print system that hangs holds neither the thread's end nor the last printouts for long.
    SetPrintSystemTimeout(ShutdownPrintTime);
    StopThread();
    {
        // Nothing is posted once the owner has stopped handing over; this is only a backstop.
        Critical lock(&m_mutex);
        for (CResultPrintQueueValue value : m_queue)
            if (value != StopValue() && value != nullptr)
            {
                std::unique_ptr<CQueuedPrintout> printout(value);
                Keep(std::move(*printout), true);
            }
        m_queue.clear();
    }
    const DWORD now = Now();
    // A printer that failed last time is not waited for again.
    if (m_reason.empty())
        PrintWaiting(now);
    m_fileChanged = m_fileChanged || !m_waiting.empty();
    SaveWaiting(now, true);
    if (!m_waiting.empty() && !m_fileFailing)
    {
        m_log.Message("Printouts kept for the next start: " + ToString(m_waiting.size()) +
                      ", waiting for printer \"" + m_printer + "\", in " + m_waitFile.string());
    }
    else
    {
        for (const CQueuedPrintout& printout : m_waiting)
            m_log.Error(printout.Name() +
                        " was not printed: the program ended while it waited for printer \"" + m_printer +
                        "\" (" + m_reason + ")");
    }
    m_retryLog.Ended("the program ends", now);
    m_waiting.clear();
    m_waitingBytes = 0;
    m_waitingCertificates = 0;
    m_reason.clear();
    m_printer.clear();
    Publish();
    SetPrintSystemTimeout(DefaultPrintSystemTimeout);
}
