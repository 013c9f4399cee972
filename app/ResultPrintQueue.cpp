#include "app/ResultPrintQueue.h"

#include "foundation/Collections.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/StringHelpers.h"
#include "platform/Printing.h"
#include "platform/System.h"

#include <memory>

namespace
{
CMutex waitMutex;
CResultPrintWait currentWait;

std::string ResultName(const CResultPrintInputs& inputs)
{
    return "Result of patient \"" + inputs.patientId + "\", sample \"" + inputs.sampleId + "\"";
}
} // namespace

CResultPrintWait GetResultPrintWait()
{
    Critical lock(&waitMutex);
    return currentWait;
}

std::string ResultPrintWaitText(const CResultPrintWait& wait)
{
    if (wait.count <= 0)
        return {};
    const std::string results = wait.count == 1 ? "1 result waits" : ToString(wait.count) + " results wait";
    return results + " for printer \"" + wait.printer + "\": " + wait.reason;
}

CResultPrintQueue::CResultPrintQueue()
    : CEnumEventThreadHandler<CResultPrintQueueValue>(RetryInterval, StopValue()), m_log("Printing")
{
}

CResultPrintQueue::~CResultPrintQueue()
{
    Shutdown();
}

void CResultPrintQueue::Start()
{
    StartThread();
}

void CResultPrintQueue::Add(const CResultPrintInputs& inputs)
{
    Post(new CResultPrintInputs(inputs));
}

void CResultPrintQueue::OnEvent(CResultPrintQueueValue value)
{
    const std::unique_ptr<CResultPrintInputs> inputs(value);
    if (inputs)
        Keep(std::move(*inputs));
    // A burst is taken in whole before the print system is asked; what waits is tried again
    // before every new printout and on the tick.
    if (!IsEmpty())
        return;
    if (inputs || GetTickCount() - m_lastTry >= RetryInterval)
        PrintWaiting();
}

void CResultPrintQueue::Keep(CResultPrintInputs inputs)
{
    m_waiting.push_back(std::move(inputs));
    if (m_waiting.size() <= MaxWaiting)
        return;
    m_log.Error(ResultName(m_waiting.front()) + " was dropped unprinted: more than " + ToString(MaxWaiting) +
                " results wait for printer \"" + m_printer + "\"");
    m_waiting.pop_front();
    Publish();
}

bool CResultPrintQueue::PrintWaiting()
{
    m_lastTry = GetTickCount();
    const bool wasFailing = !m_reason.empty();
    while (!m_waiting.empty())
    {
        std::string printer;
        std::string reason;
        const Outcome outcome = Print(m_waiting.front(), printer, reason);
        if (outcome == Outcome::Failed)
        {
            if (reason.empty())
                reason = "the printout failed";
            if (reason != m_reason || printer != m_printer)
                m_log.Warning(ResultPrintWaitText({int(m_waiting.size()), printer, reason}));
            m_printer = printer;
            m_reason = reason;
            Publish();
            return false;
        }
        m_waiting.pop_front();
    }
    if (wasFailing)
        m_log.Message("Printer \"" + m_printer + "\" takes jobs again; no result waits");
    m_reason.clear();
    Publish();
    return true;
}

void CResultPrintQueue::Publish()
{
    Critical lock(&waitMutex);
    currentWait =
        m_reason.empty() ? CResultPrintWait{} : CResultPrintWait{int(m_waiting.size()), m_printer, m_reason};
}

CResultPrintQueue::Outcome CResultPrintQueue::Print(const CResultPrintInputs& inputs, std::string& printer,
                                                    std::string& reason)
{
    CScribentMasterData* masterData = CSingleton<CScribentMasterData>::Instance();
    printer = masterData ? masterData->GetSelectedPrinter() : std::string();
    if (printer.empty())
        return Outcome::NotPrinting;
    if (PrintResultIfPrinterSelected(inputs))
        return Outcome::Printed;
    reason = GetLastPrintError();
    return Outcome::Failed;
}

void CResultPrintQueue::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // A print system that hangs holds neither the thread's end nor the last printouts for long.
    SetPrintSystemTimeout(ShutdownPrintTime);
    StopThread();
    {
        // Nothing is posted once the owner has stopped handing over; this is only a backstop.
        Critical lock(&m_mutex);
        for (CResultPrintQueueValue value : m_queue)
            if (value != StopValue())
                Keep(std::move(*std::unique_ptr<CResultPrintInputs>(value)));
        m_queue.clear();
    }
    // A printer that failed last time is not waited for again.
    if (m_reason.empty())
        PrintWaiting();
    for (const CResultPrintInputs& inputs : m_waiting)
        m_log.Error(ResultName(inputs) +
                    " was not printed: the program ended while it waited for printer \"" + m_printer +
                    "\" (" + m_reason + ")");
    m_waiting.clear();
    m_reason.clear();
    Publish();
    SetPrintSystemTimeout(DefaultPrintSystemTimeout);
}
