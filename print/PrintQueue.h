#pragma once
// The road from a result (new, or printed again) or a completed certificate to paper, on a thread of
// its own: whoever prints hands over a copy of the printout and goes on; no list lock is held while
// the print system is asked. Printouts go out in the order they were handed over, each once. One that
// the print system did not take waits, with those behind it, and is tried again before the next one
// and every 5 s, so a printer that was away for a while loses nothing. Every printout is in the
// print journal from its hand-over until the print system has taken it, so what a killed or ended
// program had not printed prints at the next start.
#include "foundation/Log.h"
#include "foundation/RepeatedFailureLog.h"
#include "platform/Printing.h"
#include "platform/Sync.h"
#include "platform/System.h"
#include "platform/Thread.h"
#include "print/PrintJournal.h"
#include "print/PrintWaitLog.h"
#include "print/Printout.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Printouts that wait for the printer, as Home tells the user; count 0 when none waits.
struct CPrintWait
{
    // Results and certificates together; certificates of them.
    int count = 0;
    int certificates = 0;
    std::string printer;
    std::string reason;
    bool operator==(const CPrintWait&) const = default;
};

// Why printouts wait, as one: what keeps them, the printer they wait for and why, in the words of
// what keeps them. Results and certificates wait for the same; Home, the end's line and the start's
// lines word it from here.
struct CWaitReason
{
    enum class eKeeps
    {
        Nothing,
        // The printer refused them: its name and the print system's words.
        Printer,
        // No printer is chosen, so none is named.
        NoChoice,
        // A done mark would not reach the print journal: the chosen printer and the journal's words.
        Journal,
    };
    eKeeps keeps = eKeeps::Nothing;
    std::string printer;
    std::string why;

    // What Home says of it after the count of what waits, and the printer where one is named.
    std::string HomeText(int count) const;
    // "until ..." or "for printer ...": what they wait for, as the log and the start's lines say it.
    std::string Until() const;
};
// What printouts that would print now while the journal holds them back would do, as many as
// `count`.
std::string PrintedAgainText(int count);

// The line Home shows about printouts that wait, and where the printer's name stands in it, inside
// its quotes: `nameLength` characters from `nameStart`.
struct CPrintWaitLine
{
    std::string text;
    std::size_t nameStart = 0;
    std::size_t nameLength = 0;
    bool operator==(const CPrintWaitLine&) const = default;
};
// The line for it; empty when nothing waits. Printer and reason stand as the wait holds them, bounded
// already where it comes from CPrintQueue::GetPrintWait.
CPrintWaitLine PrintWaitText(const CPrintWait& wait);
// Its count in words with the verb: "2 results wait", "1 result and 1 certificate wait".
std::string WaitingPrintoutsText(const CPrintWait& wait);

class CPrintQueue
{
public:
    // Waiting printouts are weighed, not counted: a clinic's printouts are a few KB each, so this
    // is tens of thousands of them, far more than a clinic makes while a printer is repaired. Once
    // they reach it, results are refused (analyzers keep them) until some print; none is dropped.
    static constexpr std::size_t MaxWaitingBytes = std::size_t(64) * 1024 * 1024;
    static constexpr DWORD RetryInterval = 5000;
    // What shutdown gives a printer that takes jobs to print what waits, in all and for one
    // request: the program ends within seconds whatever waits, and the rest prints at the next start.
    static constexpr DWORD ShutdownPrintTime = 5000;
    static constexpr DWORD ShutdownRequestTime = 2000;

    // An empty journal path keeps nothing on disk: what the benchmark weighs the journal against.
    explicit CPrintQueue(std::filesystem::path journalFile = PrintJournalFile(),
                         std::filesystem::path olderFile = WaitingPrintoutsFile());
    virtual ~CPrintQueue();
    CPrintQueue(const CPrintQueue&) = delete;
    CPrintQueue& operator=(const CPrintQueue&) = delete;

    // Takes what the journal holds first (and what an older version left waiting), starts the
    // threads and tries the printer at once. The journal may be another process's: `mayOpenJournal`,
    // when given, says whether it is this one's, and is asked again every second until it says so.
    // Until then nothing of the journal is read, written or printed, results are refused, and
    // what is handed over waits in memory, to go into the journal once it opens; `openedLate` is
    // called on the print thread then.
    void Start(std::function<bool()> mayOpenJournal = {}, std::function<void()> openedLate = {});
    // Before Start: what else the journal's folder holds for this process (CPrintJournal::SetPlaceKeeper).
    void SetJournalPlaceKeeper(std::function<std::string()> keep, std::function<bool()> takenElsewhere = {})
    {
        m_journal.SetPlaceKeeper(std::move(keep), std::move(takenElsewhere));
    }
    // Any thread; printed in the order handed over.
    void Add(const CResultPrintInputs& inputs);
    void Add(const CBloodTypeCertificateData& certificate);
    // Any thread: received results, which their analyzer forgets once it is told they are kept. All
    // are handed over when the journal has written them in full and the waiting printouts have room
    // for them; otherwise none is, and false (the journal's failure and a full memory are logged).
    bool AddKept(const std::vector<CResultPrintInputs>& results);
    // Whether the journal cannot keep what is handed over now. Any thread, without waiting.
    bool IsJournalFailing() const { return m_journaled && (!m_opened.load() || m_journal.IsFailing()); }
    // Why the journal cannot keep what is handed over; empty while it can. Any thread.
    std::string JournalFailure() const { return m_journaled ? m_journal.GetFailure() : std::string(); }
    // Whether the journal, found moved, replaced or removed in this run, is back in its place
    // (CPrintJournal::IsPutBack). Any thread.
    bool IsJournalPutBack() const { return m_journaled && m_journal.IsPutBack(); }
    // Whether the journal waits to be found this process's before it opens. Any thread.
    bool WaitsForItsJournal() const { return !m_opened.load(); }
    // Why the waiting printouts are held back for the journal, in the journal's words ("Permission
    // denied"); empty while they may go to the printer. They are held while a done mark written now
    // would not reach the file the next start reads (CPrintJournal::TakesDoneMarks), so that none
    // prints twice, and print once it does again. Any thread, without waiting; true from the start.
    std::string JournalHoldsPrintouts() const;
    // Whether it fails or its last result was refused and none has been written since.
    bool IsJournalRefusing() const { return IsJournalFailing() || (m_journaled && m_journal.HasRefused()); }
    // Whether results are refused for the memory of the waiting printouts: they fill their bound, or
    // AddKept refused a result for it and no printout has left memory since. Any thread.
    bool IsFull() const { return m_refusedForMemory.load() || m_heldBytes.load() >= m_maxHeldBytes.load(); }
    // Tests lower the bound.
    void SetMaxWaitingBytes(std::size_t bytes) { m_maxHeldBytes.store(bytes); }
    // The printouts that wait for the printer, its choice or the journal, as Home tells them; count 0
    // while none does. Any thread. It counts every printout handed over meanwhile, also those the
    // print thread has not taken yet. Printer and reason are bounded as screens show them
    // (ScreenName).
    CPrintWait GetPrintWait() const;
    // The printouts the queue holds unprinted, whether or not the printer has refused them yet: at
    // the start, what the journal kept from the last run. Printer and reason as GetPrintWait tells
    // them. Any thread.
    CPrintWait GetHeldPrintouts() const;
    // Ends the print thread after what was handed over: prints what waits while the printer takes it,
    // for ShutdownPrintTime in all, and leaves the rest in the journal for the next start, logged in
    // one line. Runs once.
    void Shutdown();

protected:
    // Prints one printout on `printer`, the chosen one in its layout; a certificate with none given
    // prints where it was made to. False, with why, where the print system did not take it. Tests
    // count instead.
    virtual bool Print(const CPrintout& printout, const std::string& printer, std::string& reason);
    // The tick count; tests drive the time instead.
    virtual DWORD Now() const { return GetTickCount(); }
    // The print system's job of the printout Print just did not tell printed, where the print system
    // made one but gave its document no sound answer (it may have printed it); id 0 otherwise.
    virtual PRINT_JOB UnansweredJob() const { return GetLastPrintJob(); }
    // What became of such a job, with why where it is not told; asked before the printout is handed
    // to the print system again.
    virtual ePrintJobState JobState(const PRINT_JOB& job, std::string& reason);

    // Tests drive the print thread's rounds themselves: Open in place of Start, then Step.
    // Reads the journal, and journals what was handed over before.
    void Open();
    // One round of the print thread: takes what was handed over and prints what is due.
    void Step();
    bool HasHandedOver();
    CPrintJournal& Journal() { return m_journal; }

private:
    struct CQueued
    {
        std::uint64_t id = 0;
        CPrintout printout;
        // A certificate tried on its own printer while none was chosen: it waits for a choice now.
        bool ownPrinterTried = false;
        // Kept by the journal from the last run: it waited over the restart, so its print is told
        // as one that waited within a run is. Its wait for a printer here is told all the same.
        bool kept = false;
        bool Waited() const { return kept || printout.waited; }
        // The print system's job of its last try, whose state was not told yet: it is asked first.
        PRINT_JOB job{};
    };

    static UINT Run(LPVOID param);
    // Asks whether the journal is this process's until it is, or the program ends; false then.
    bool WaitForTheJournal();
    void Hand(CPrintout printout);
    // Moves what was handed over behind what waits; false when there was none.
    bool Take();
    // Prints from the oldest on until one fails, none waits, new printouts were handed over, or
    // the program ends; at the end, until the time given for it is over.
    void PrintWaiting(DWORD now, bool ending);
    // Asks what became of the oldest printout's job, where its last try left one: Taken, Gone (to be
    // handed again) or NoAnswer (it keeps waiting, with its job).
    ePrintJobState SettleJob(CQueued& front, std::string& reason);
    // After Print said no: whether the print system took the printout all the same, asked where its
    // document had no sound answer; the job is kept where it does not tell.
    bool TakenAfterAll(CQueued& front, std::string& reason);
    // The print thread's last round.
    void End();
    bool Stopping();
    void Failed(const std::string& printer, const std::string& reason, DWORD now);
    // What waits is kept until a printer is chosen; told once, ending an outage that was told.
    void NoPrinterChosen(DWORD now);
    void PrinterChosen(const std::string& printer);
    // Whether the journal holds printing back now; logs where that starts and ends.
    bool HeldForTheJournal();
    // The outage's last line, which says what ended it: the printer that refused takes jobs again,
    // or another one took what waited, or nothing is left to wait for it.
    std::string OutageEndLine(bool printed, const std::string& printedOn) const;
    // A printout handed over by Add leaves the handed-over count as it is kept.
    void Keep(CQueued queued, bool handedOver);
    // With m_handMutex held: into the line behind what was handed over before.
    void HandLocked(std::uint64_t id, CPrintout printout);
    // The print thread's end, after the journal closed: what its file holds undone, logged as kept for
    // the next start; what waits that the file does not hold, as lost; with neither, that the
    // program ends with nothing waiting.
    void LogLeftUnprinted();
    // The oldest leaves the line; done marks it so in the journal.
    void PopFront(bool done);
    // Hands the print thread's wait to the state Home reads; a printout it took from those handed
    // over leaves their count in the same step.
    void Publish(const bool* handedOverCertificate = nullptr);
    // With m_waitMutex held.
    void CountPending(bool certificate, int step);
    CPrintWait HeldLocked() const;

    CLogClient m_log;
    CRepeatedFailureLog m_retryLog;
    // Print thread only.
    CPrintWaitLog m_waitLog;
    CPrintJournal m_journal;
    const bool m_journaled;
    const std::filesystem::path m_olderFile;
    bool m_shutDown = false;
    std::function<bool()> m_mayOpenJournal;
    std::function<void()> m_openedLate;
    // Set under m_handMutex once the journal has opened: from then on what is handed over is in it.
    // Without a journal there is none to wait for.
    std::atomic<bool> m_opened{!m_journaled};

    // What was handed over and not taken yet, in the journal's order.
    CMutex m_handMutex;
    std::deque<CQueued> m_handedOver;
    bool m_stopping = false;
    bool m_ended = false;
    DWORD m_stopTime = 0;
    CEvent m_wake{FALSE, FALSE};
    std::unique_ptr<CWinThread> m_thread;
    // Results refused while the waiting printouts fill their bound: a run of it, not a line each.
    CRepeatedFailureLog m_fullLog;

    // What waits and what was handed over, weighed: any thread reads it, each side changes it.
    std::atomic<std::size_t> m_heldBytes{0};
    std::atomic<std::size_t> m_maxHeldBytes{MaxWaitingBytes};
    // Set by AddKept's refusal, cleared as a printout leaves memory; both under m_handMutex, so that
    // a refusal never outlives the room that would end it.
    std::atomic<bool> m_refusedForMemory{false};

    // What Home reads: the print thread's waiting printouts and what is handed over but not taken
    // yet. Written by the print thread and by whoever hands over (under m_handMutex, taken first),
    // read on any thread: Home's is the user interface's.
    struct CWaitState
    {
        // Printer and why bounded as screens show them; worded when read, with the count then.
        CWaitReason wait;
        int waiting = 0;
        int waitingCertificates = 0;
        int pending = 0;
        int pendingCertificates = 0;
    };
    mutable CMutex m_waitMutex;
    CWaitState m_waitState;

    // Print thread only (and Start before it runs, Shutdown once it has ended).
    std::deque<CQueued> m_waiting;
    int m_waitingCertificates = 0;
    // Why the oldest waits now.
    CWaitReason m_wait;
    // The printer whose refusals the log tells, until the outage's last line; it outlasts a wait
    // for the journal that comes between.
    std::string m_refusing;
    DWORD m_lastTry = 0;
    // When Shutdown was called, as the last round reads it.
    DWORD m_endStart = 0;
};
