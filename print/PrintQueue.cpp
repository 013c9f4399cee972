#include "print/PrintQueue.h"

#include "foundation/Collections.h"
#include "foundation/LoggedText.h"
#include "foundation/OutsideText.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/StringHelpers.h"
#include "platform/Printing.h"
#include "platform/Window.h"

#include <algorithm>
#include <iterator>
#include <utility>

std::string PrintedAgainText(int count)
{
    return std::string("printed now, ") + (count == 1 ? "it" : "they") +
           " would print again at the next start";
}

std::string CWaitReason::HomeText(int count) const
{
    switch (keeps)
    {
    case eKeeps::Printer:
        return why;
    case eKeeps::NoChoice:
        return "no printer is chosen; choose one in Settings > Printer";
    case eKeeps::Journal:
        return "the print journal cannot be written (" + why + "): " + PrintedAgainText(count);
    case eKeeps::Nothing:
        break;
    }
    return {};
}

std::string CWaitReason::Until() const
{
    switch (keeps)
    {
    case eKeeps::Printer:
        // The name shares its line with the journal's path or with the names of what waits.
        return "for printer " + LoggedName(printer, MaxLoggedTextLength / 4) + " (" + why + ")";
    case eKeeps::NoChoice:
        return "until a printer is chosen in Settings > Printer";
    case eKeeps::Journal:
        return "until the print journal can be written (" + why + ")";
    case eKeeps::Nothing:
        break;
    }
    return {};
}

std::string WaitingPrintoutsText(const CPrintWait& wait)
{
    const int results = wait.count - wait.certificates;
    std::string what;
    if (results > 0)
        what = Counted(results, "result", "results");
    if (results > 0 && wait.certificates > 0)
        what += " and ";
    if (wait.certificates > 0)
        what += Counted(wait.certificates, "certificate", "certificates");
    return what + (wait.count == 1 ? " waits" : " wait");
}

CPrintWaitLine PrintWaitText(const CPrintWait& wait)
{
    if (wait.count <= 0)
        return {};
    // While no printer is chosen there is none to name.
    if (wait.printer.empty())
        return {WaitingPrintoutsText(wait) + ": " + wait.reason};
    CPrintWaitLine line{WaitingPrintoutsText(wait) + " for printer \""};
    line.nameStart = line.text.size();
    line.nameLength = wait.printer.size();
    line.text += wait.printer + "\": " + wait.reason;
    return line;
}

CPrintQueue::CPrintQueue(std::filesystem::path journalFile, std::filesystem::path olderFile)
    : m_log("Printing"), m_retryLog(m_log, eLogWarning, "The printer does not take the waiting printouts"),
      m_waitLog(m_log), m_journal(journalFile), m_journaled(!journalFile.empty()),
      m_olderFile(std::move(olderFile)),
      m_fullLog(m_log, eLogWarning,
                "The printouts that wait for the printer fill the memory set aside for them")
{
}

CPrintQueue::~CPrintQueue()
{
    Shutdown();
}

void CPrintQueue::Open()
{
    if (m_journaled)
        for (CPrintJournal::CEntry& entry : m_journal.Open(m_olderFile))
        {
            m_heldBytes += entry.printout.Bytes();
            CQueued kept{entry.id, std::move(entry.printout)};
            kept.kept = true;
            Keep(std::move(kept), false);
        }
    Critical lock(&m_handMutex);
    // What was handed over while the journal was not this process's goes into it behind what it
    // held, in the order handed over.
    if (m_journaled)
        for (CQueued& queued : m_handedOver)
            queued.id = m_journal.Append(queued.printout);
    m_opened = true;
}

void CPrintQueue::Start(std::function<bool()> mayOpenJournal, std::function<void()> openedLate)
{
    m_mayOpenJournal = std::move(mayOpenJournal);
    m_openedLate = std::move(openedLate);
    // Before the server takes new results, when the journal is known to be this process's.
    const bool open = !m_mayOpenJournal || m_mayOpenJournal();
    if (open)
        Open();
    if (open && m_journaled)
        m_journal.StartCommitting();
    m_thread = BeginOwnedThread(&CPrintQueue::Run, this);
    if (!m_thread)
        m_log.Error("The print thread cannot start: printouts wait until the program ends, and print then");
}

bool CPrintQueue::WaitForTheJournal()
{
    while (!m_opened.load())
    {
        if (Stopping())
            return false;
        if (m_mayOpenJournal())
        {
            Open();
            if (m_journaled)
                m_journal.StartCommitting();
            if (m_openedLate)
                m_openedLate();
            return true;
        }
        m_wake.Wait(1000);
    }
    return true;
}

UINT CPrintQueue::Run(LPVOID param)
{
    auto* queue = static_cast<CPrintQueue*>(param);
    // What the journal held is tried at once, not after the first retry interval.
    while (queue->WaitForTheJournal())
    {
        if (queue->Stopping())
            break;
        queue->Step();
        // A journal that holds printing back is written anew within a second once it can be.
        queue->m_wake.Wait(queue->m_wait.keeps == CWaitReason::eKeeps::Journal ? CPrintJournal::RetryInterval
                                                                               : RetryInterval);
    }
    queue->End();
    return 0;
}

bool CPrintQueue::Stopping()
{
    Critical lock(&m_handMutex);
    return m_stopping;
}

bool CPrintQueue::HasHandedOver()
{
    Critical lock(&m_handMutex);
    return !m_handedOver.empty();
}

void CPrintQueue::Add(const CResultPrintInputs& inputs)
{
    Hand(CPrintout(inputs));
}

void CPrintQueue::Add(const CBloodTypeCertificateData& certificate)
{
    Hand(CPrintout(certificate));
}

void CPrintQueue::Hand(CPrintout printout)
{
    {
        Critical lock(&m_handMutex);
        if (!m_ended)
        {
            // In the journal in the order handed over; before it opens, as it opens.
            const std::uint64_t id = m_journaled && m_opened.load() ? m_journal.Append(printout) : 0;
            HandLocked(id, std::move(printout));
            return;
        }
    }
    m_log.Error(printout.Name() + " was not printed: the program ends");
}

bool CPrintQueue::AddKept(const std::vector<CResultPrintInputs>& results)
{
    std::vector<CPrintout> printouts;
    printouts.reserve(results.size());
    std::size_t bytes = 0;
    for (const CResultPrintInputs& inputs : results)
        bytes += printouts.emplace_back(inputs).Bytes();
    Critical lock(&m_handMutex);
    // The analyzer keeps them and sends them again: nothing is lost.
    if (m_ended || !m_opened.load())
        return false;
    if (m_heldBytes.load() > 0 && m_heldBytes.load() + bytes > m_maxHeldBytes.load())
    {
        // Analyzers are answered not ready from their next link request on, not only at the last
        // frame of each transfer.
        m_refusedForMemory = true;
        m_fullLog.Failed(Counted(static_cast<long long>(m_heldBytes.load() >> 20), "MB waits", "MB wait") +
                         "; analyzers are answered not ready until some print");
        return false;
    }
    std::vector<std::uint64_t> ids(printouts.size(), 0);
    if (m_journaled)
    {
        ids = m_journal.AppendWritten(printouts);
        if (ids.empty())
            return false;
    }
    for (std::size_t i = 0; i < printouts.size(); ++i)
        HandLocked(ids[i], std::move(printouts[i]));
    return true;
}

CPrintWait CPrintQueue::GetHeldPrintouts() const
{
    Critical lock(&m_waitMutex);
    return HeldLocked();
}

CPrintWait CPrintQueue::GetPrintWait() const
{
    Critical lock(&m_waitMutex);
    return m_waitState.wait.keeps != CWaitReason::eKeeps::Nothing ? HeldLocked() : CPrintWait{};
}

CPrintWait CPrintQueue::HeldLocked() const
{
    const int count = m_waitState.waiting + m_waitState.pending;
    return {count, m_waitState.waitingCertificates + m_waitState.pendingCertificates,
            m_waitState.wait.printer, ScreenName(m_waitState.wait.HomeText(count))};
}

void CPrintQueue::CountPending(bool certificate, int step)
{
    m_waitState.pending += step;
    if (certificate)
        m_waitState.pendingCertificates += step;
}

void CPrintQueue::HandLocked(std::uint64_t id, CPrintout printout)
{
    {
        Critical waitLock(&m_waitMutex);
        CountPending(printout.IsCertificate(), 1);
    }
    m_heldBytes += printout.Bytes();
    m_handedOver.push_back({id, std::move(printout)});
    m_wake.SetEvent();
}

bool CPrintQueue::Take()
{
    std::deque<CQueued> handedOver;
    {
        Critical lock(&m_handMutex);
        handedOver.swap(m_handedOver);
    }
    for (CQueued& queued : handedOver)
        Keep(std::move(queued), true);
    return !handedOver.empty();
}

void CPrintQueue::Step()
{
    const bool taken = Take();
    const DWORD now = Now();
    m_retryLog.Tick(now);
    m_waitLog.Tick(now);
    // A burst is taken in whole before the print system is asked; what waits is tried again
    // before every new printout and on the tick.
    if (taken || m_wait.keeps != CWaitReason::eKeeps::Printer || now - m_lastTry >= RetryInterval)
        PrintWaiting(now, false);
}

void CPrintQueue::Keep(CQueued queued, bool handedOver)
{
    const bool certificate = queued.printout.IsCertificate();
    if (certificate)
        ++m_waitingCertificates;
    m_waiting.push_back(std::move(queued));
    Publish(handedOver ? &certificate : nullptr);
}

void CPrintQueue::PopFront(bool done)
{
    const CQueued& front = m_waiting.front();
    if (done && m_journaled)
        m_journal.MarkDone(front.id);
    {
        Critical lock(&m_handMutex);
        m_heldBytes -= front.printout.Bytes();
        m_refusedForMemory = false;
    }
    if (front.printout.IsCertificate())
        --m_waitingCertificates;
    m_waiting.pop_front();
    if (m_fullLog.IsFailing() && !IsFull())
        m_fullLog.Ended("printouts printed; analyzers are answered again");
}

void CPrintQueue::PrintWaiting(DWORD now, bool ending)
{
    m_lastTry = now;
    bool printed = false;
    // The printer that took the last one: the user may have chosen another while they waited.
    std::string printedOn;
    while (!m_waiting.empty() && !HeldForTheJournal())
    {
        if (ending)
        {
            const DWORD spent = Now() - m_endStart;
            if (spent >= ShutdownPrintTime)
                break;
            SetPrintSystemTimeout(std::min(ShutdownRequestTime, ShutdownPrintTime - spent));
        }
        CQueued& front = m_waiting.front();
        std::string reason;
        // The job of its last try, whose answer was lost, may have printed: its state is asked first.
        const PRINT_JOB earlier = front.job;
        const ePrintJobState asked = earlier.jobId != 0 ? SettleJob(front, reason) : ePrintJobState::Gone;
        if (asked == ePrintJobState::NoAnswer)
        {
            Failed(earlier.printerName, reason, now);
            return;
        }
        const bool taken = asked == ePrintJobState::Taken;
        CScribentMasterData* masterData = CSingleton<CScribentMasterData>::Instance();
        std::string printer = masterData ? masterData->GetSelectedPrinter() : std::string();
        if (taken)
            printer = earlier.printerName;
        // With none chosen, a certificate goes once to the printer it was made for; what it does not
        // take waits for a choice with the results, in order.
        const bool own = printer.empty();
        if (own && (!front.printout.IsCertificate() || front.ownPrinterTried))
        {
            NoPrinterChosen(now);
            break;
        }
        if (own)
        {
            front.ownPrinterTried = true;
            printer = CertificatePrinter(*front.printout.Certificate());
        }
        else if (m_wait.keeps == CWaitReason::eKeeps::NoChoice && !taken)
            PrinterChosen(printer);
        if (!taken && !Print(front.printout, own ? std::string() : printer, reason) &&
            !TakenAfterAll(front, reason))
        {
            if (reason.empty())
                reason = "the printout failed";
            if (own)
            {
                m_log.Warning(front.printout.Name() + " was not taken by " + LoggedName(printer) +
                              ", the printer it was made for: " + reason);
                NoPrinterChosen(now);
                break;
            }
            Failed(printer, reason, now);
            return;
        }
        // The outage's failures are counted before the lines of what left the line after them.
        m_retryLog.WriteCountNow(now);
        printed = true;
        printedOn = printer;
        if (front.Waited())
            m_waitLog.Printed(front.printout.Name(), printer, now);
        PopFront(true);
        // Printouts handed over meanwhile are taken (and weighed) before the next one prints, and
        // the end of the program gets the time it was given.
        if (!ending && (HasHandedOver() || Stopping()))
            break;
    }
    // Those that waited are the oldest.
    if (m_waiting.empty() || !m_waiting.front().Waited())
        m_waitLog.Ended(now);
    if (!m_refusing.empty() && (printed || m_waiting.empty()))
    {
        m_retryLog.EndedWithLine(OutageEndLine(printed, printedOn), now);
        m_refusing.clear();
        if (m_wait.keeps == CWaitReason::eKeeps::Printer)
            m_wait = {};
    }
    if (m_waiting.empty() && m_wait.keeps == CWaitReason::eKeeps::NoChoice)
        m_wait = {};
    Publish();
}

ePrintJobState CPrintQueue::SettleJob(CQueued& front, std::string& reason)
{
    std::string why;
    const ePrintJobState state = JobState(front.job, why);
    const std::string job =
        "job " + std::to_string(front.job.jobId) + " on printer " + LoggedName(front.job.printerName);
    switch (state)
    {
    case ePrintJobState::Taken:
        m_log.Message(front.printout.Name() + ": the print system gave no sound answer to its document, " +
                      "but holds its " + job + ", so it is not handed over again");
        break;
    case ePrintJobState::Gone:
        m_log.Warning(front.printout.Name() + ": the print system cancelled or aborted its " + job +
                      ", or does not know it: it is handed over again");
        break;
    case ePrintJobState::NoAnswer:
        // It keeps its job, asked again at the next try; never cancelled blindly, as it may print.
        reason = why.empty() ? "the print system does not answer" : why;
        return state;
    }
    front.job = {};
    return state;
}

bool CPrintQueue::TakenAfterAll(CQueued& front, std::string& reason)
{
    // Its document had no sound answer: the job tells whether the print system took it.
    front.job = UnansweredJob();
    return front.job.jobId != 0 && SettleJob(front, reason) == ePrintJobState::Taken;
}

ePrintJobState CPrintQueue::JobState(const PRINT_JOB& job, std::string& reason)
{
    const ePrintJobState state = GetPrintJobState(job);
    if (state == ePrintJobState::NoAnswer)
        reason = GetLastPrintError();
    return state;
}

void CPrintQueue::NoPrinterChosen(DWORD now)
{
    if (m_wait.keeps == CWaitReason::eKeeps::NoChoice)
        return;
    m_wait = {CWaitReason::eKeeps::NoChoice, {}, {}};
    // Those that waited for the printer are told in full: from now on they wait for a choice.
    m_waitLog.Ended(now);
    const std::string waits =
        Counted(int(m_waiting.size()), "printout waits", "printouts wait") + " " + m_wait.Until();
    if (m_refusing.empty())
    {
        m_log.Warning(waits);
        return;
    }
    // The outage ends: what waited for the printer that refused now waits for a choice.
    m_retryLog.EndedWithLine("The printer " + LoggedName(m_refusing) +
                                 ", which refused the waiting printouts, is not chosen any more: " + waits,
                             now);
    m_refusing.clear();
}

void CPrintQueue::PrinterChosen(const std::string& printer)
{
    m_wait = {};
    m_log.Message("The printer " + LoggedName(printer) + " is chosen: the " +
                  Counted(int(m_waiting.size()), "printout that waited for a choice goes",
                          "printouts that waited for a choice go") +
                  " to it");
}

std::string CPrintQueue::JournalHoldsPrintouts() const
{
    if (!m_journaled || !m_opened.load() || m_journal.TakesDoneMarks())
        return {};
    const std::string failure = m_journal.GetFailure();
    return failure.empty() ? "a done mark was not written" : failure;
}

bool CPrintQueue::HeldForTheJournal()
{
    const std::string hold = JournalHoldsPrintouts();
    const bool held = m_wait.keeps == CWaitReason::eKeeps::Journal;
    if (!held && !hold.empty())
        m_log.Warning(Counted(int(m_waiting.size()), "printout waits", "printouts wait") +
                      " until the print journal " + LoggedName(m_journal.File().string()) +
                      " can be written, since printed now " + (m_waiting.size() == 1 ? "it" : "they") +
                      " would print again at the next start: " + hold);
    else if (held && hold.empty())
    {
        // What still keeps it from being written anew (a full disk) is the reason now.
        const std::string failure = m_journal.GetFailure();
        m_log.Message("The print journal " + LoggedName(m_journal.File().string()) +
                      (failure.empty()
                           ? " is written again"
                           : " takes done marks again, though it cannot be written anew (" + failure + ")") +
                      ": the " +
                      Counted(int(m_waiting.size()), "printout that waited for it prints",
                              "printouts that waited for it print"));
        // What keeps them next, the printer or its choice, the next try finds.
        m_wait = {};
    }
    if (!hold.empty())
    {
        CScribentMasterData* masterData = CSingleton<CScribentMasterData>::Instance();
        m_wait = {CWaitReason::eKeeps::Journal, masterData ? masterData->GetSelectedPrinter() : std::string(),
                  hold};
    }
    return !hold.empty();
}

std::string CPrintQueue::OutageEndLine(bool printed, const std::string& printedOn) const
{
    const std::string refused = "printer " + LoggedName(m_refusing);
    if (!printed)
        return "No printout waits for " + refused + " any more";
    if (printedOn == m_refusing)
        return "The " + refused + " takes jobs again";
    // The user chose another printer: whether the one that refused takes jobs now is not known. Two
    // names share the room of one.
    return "The printer " + LoggedName(printedOn, MaxLoggedTextLength / 2) +
           " takes the waiting printouts; printer " + LoggedName(m_refusing, MaxLoggedTextLength / 2) +
           ", which refused them, is not chosen any more, so the program no longer waits for it";
}

void CPrintQueue::Failed(const std::string& printer, const std::string& reason, DWORD now)
{
    m_retryLog.Failed("printer " + LoggedName(printer) + ": " + reason, now);
    m_refusing = printer;
    m_wait = {CWaitReason::eKeeps::Printer, printer, reason};
    // Each printout's wait is logged once: those not logged yet are the newest.
    auto unlogged = m_waiting.end();
    while (unlogged != m_waiting.begin() && !std::prev(unlogged)->printout.waited)
        --unlogged;
    for (; unlogged != m_waiting.end(); ++unlogged)
    {
        unlogged->printout.waited = true;
        m_waitLog.Waits(unlogged->printout.Name(), printer, reason, now);
    }
    Publish();
}

void CPrintQueue::Publish(const bool* handedOverCertificate)
{
    // As screens show them: Home reads them every second, and the profile may name a printer in
    // megabytes. Bounded before the lock, which Home's thread takes.
    CWaitReason wait{m_wait.keeps, ScreenName(m_wait.printer), ScreenName(m_wait.why)};
    Critical lock(&m_waitMutex);
    // Taken from the handed-over count in the same step: Home never misses it in between.
    if (handedOverCertificate)
        CountPending(*handedOverCertificate, -1);
    m_waitState.wait = std::move(wait);
    m_waitState.waiting = int(m_waiting.size());
    m_waitState.waitingCertificates = m_waitingCertificates;
}

bool CPrintQueue::Print(const CPrintout& printout, const std::string& printer, std::string& reason)
{
    CScribentMasterData* masterData = CSingleton<CScribentMasterData>::Instance();
    const int layout = masterData ? int(masterData->GetPrinterLayout()) : LAYOUT_A4;
    bool printed = false;
    if (const CResultPrintInputs* result = printout.Result())
        printed = PrintResultOn(*result, printer, layout);
    else
    {
        CBloodTypeCertificateData data = *printout.Certificate();
        // A certificate prints where results print now, so a waiting one never holds results up on
        // a printer that is no longer chosen.
        if (!printer.empty())
        {
            data.printerName = printer;
            data.layout = layout;
        }
        printed = PrintBloodTypeCertificate(data);
    }
    if (!printed)
        reason = GetLastPrintError();
    return printed;
}

void CPrintQueue::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // A print system that hangs holds neither the thread's end nor the last printouts for long; a
    // shorter time-out also ends the request the thread may be waiting in.
    SetPrintSystemTimeout(ShutdownRequestTime);
    {
        Critical lock(&m_handMutex);
        m_stopping = true;
        m_stopTime = Now();
    }
    m_wake.SetEvent();
    if (m_thread)
    {
        WaitForSingleObjectServingSends(m_thread->m_hThread, INFINITE);
        m_thread.reset();
    }
    else
    {
        End();
    }
    SetPrintSystemTimeout(DefaultPrintSystemTimeout);
}

void CPrintQueue::End()
{
    Take();
    {
        // Nothing handed over later is taken: it is logged as it comes.
        Critical lock(&m_handMutex);
        m_ended = true;
        m_endStart = m_stopTime;
    }
    Take();
    // A printer that failed last time is not waited for again; nothing prints before the journal
    // was found this process's.
    if (m_refusing.empty() && m_opened.load())
        PrintWaiting(Now(), true);
    m_journal.Close();
    m_waitLog.Ended(Now());
    LogLeftUnprinted();
    m_retryLog.Ended("the program ends", Now());
    m_fullLog.Ended("the program ends", Now());
    while (!m_waiting.empty())
        PopFront(false);
    m_refusing.clear();
    m_wait = {};
    Publish();
}

void CPrintQueue::LogLeftUnprinted()
{
    // The next start prints what the file holds undone: memory may count fewer (done marks the file
    // refused) or more (what the file refused). The journal tells it without reading its file again
    // unless a write failed; in the order of their ids.
    std::vector<std::uint64_t> held;
    if (m_journaled && m_opened.load())
        held = m_journal.KeptForTheNextStart();
    std::vector<const CQueued*> lost;
    std::size_t waitingHeld = 0;
    for (const CQueued& queued : m_waiting)
    {
        if (m_journaled && std::binary_search(held.begin(), held.end(), queued.id))
            ++waitingHeld;
        else
            lost.push_back(&queued);
    }
    // Its journal not put back, what the journal in its place holds (copies of its files that another
    // copy took over) is not lost: the one that reads it prints it.
    std::size_t heldInPlace = 0;
    if (!lost.empty() && m_journaled && m_opened.load() && m_journal.KeptIn() != m_journal.File())
    {
        std::vector<CPrintJournal::CEntry> inPlace = ReadPrintJournal(m_journal.File()).entries;
        const auto there = [&](const CQueued* queued)
        {
            const auto found =
                std::find_if(inPlace.begin(), inPlace.end(),
                             [&](const CPrintJournal::CEntry& entry) {
                                 return entry.id == queued->id &&
                                        PrintoutText(entry.printout) == PrintoutText(queued->printout);
                             });
            if (found == inPlace.end())
                return false;
            inPlace.erase(found);
            return true;
        };
        const auto kept = std::remove_if(lost.begin(), lost.end(), there);
        heldInPlace = static_cast<std::size_t>(lost.end() - kept);
        lost.erase(kept, lost.end());
    }
    // Said of as many printouts as the line counts.
    const auto why = [&](std::size_t count)
    {
        return !m_opened.load()
                   ? "the program could not tell whether it ran alone for its profile, so it printed nothing"
               : m_wait.keeps == CWaitReason::eKeeps::Nothing
                   ? std::string("the printer had no time for ") + (count == 1 ? "it" : "them") +
                         " before the program ended"
                   : "waiting " + m_wait.Until();
    };
    if (!held.empty())
    {
        // A journal that went with its folder and was not put back is not where a start looks.
        const std::filesystem::path keptIn = m_journal.KeptIn();
        std::string line =
            (keptIn == m_journal.File() ? "Printouts kept for the next start: "
                                        : "Printouts kept where the next start does not read them: ") +
            ToString(static_cast<unsigned long>(held.size()));
        if (waitingHeld > 0)
            line += ", " + why(held.size());
        line += ", in " + LoggedName(keptIn.string());
        // Printed (or given up) here, they print once more there.
        if (const std::size_t again = held.size() - waitingHeld; again > 0)
            line += "; " + ToString(static_cast<unsigned long>(again)) + " of them " +
                    (again == 1 ? "was" : "were") +
                    " printed or given up already, but the journal could not mark " +
                    (again == 1 ? "it" : "them") + " done";
        m_log.Message(line);
    }
    if (heldInPlace > 0)
        m_log.Message(Counted(int(heldInPlace), "printout was", "printouts were") +
                      " not printed here; the print journal " + LoggedName(m_journal.File().string()) +
                      " in its place holds " + (heldInPlace == 1 ? "it" : "them"));
    // Every end is told, also one that leaves nothing.
    if (held.empty() && lost.empty() && heldInPlace == 0)
        m_log.Message("The program ends; no printout waits");
    if (lost.empty())
        return;
    std::string names;
    const std::size_t named = std::min(lost.size(), std::size_t(CPrintWaitLog::NamedPrintouts));
    for (std::size_t i = 0; i < named; ++i)
        names += (i == 0 ? "" : "; ") + lost[i]->printout.Name();
    if (lost.size() > named)
        names += "; and " + ToString(static_cast<unsigned long>(lost.size() - named)) + " more";
    m_log.Error(Counted(int(lost.size()), "printout was", "printouts were") + " not printed and " +
                (lost.size() == 1 ? "is" : "are") + " lost: " + why(lost.size()) +
                ", and the print journal does not hold " + (lost.size() == 1 ? "it" : "them") + ": " + names);
}
