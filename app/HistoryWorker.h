#pragma once
// The end of a result's road. The observer part copies every published entry and queues the copy
// on the publishing connection's thread; the worker thread takes the copies in order, updates the
// History lists and has the list controls told of the changed rows. It prints nothing: a new
// result's printout is in the print queue before its analyzer is answered (app/ResultIntake.h),
// PrintResultRows hands the rows the user prints again to the same queue, and the queue's own
// thread prints.
#include "app/HistoryLists.h"
#include "foundation/Log.h"
#include "print/PrintQueue.h"
#include "results/ExportEntries.h"
#include "ui/EnumEvent.h"

#include <cstdint>
#include <vector>

// Hears on the worker thread that rows changed. The History view answers by having its list
// controls apply the changes on the user-interface thread, and waits for that; the worker holds
// no list lock meanwhile.
class CHistoryRowSink
{
public:
    virtual ~CHistoryRowSink() = default;
    virtual void OnHistoryRowsChanged() = 0;
};

using CHistoryQueueValue = const CZelLisExportEntryTypeBase*;

class CHistoryWorker : public CObserverZelHistoryFileEntry, public CEnumEventThreadHandler<CHistoryQueueValue>
{
public:
    // Received entries that wait to be listed hold at most about this much; a connection that
    // finds more waits before it acknowledges, up to QueueRoomWait (well inside an analyzer's
    // 15 s), and goes on after it, so a stopped worker holds no analyzer for good.
    static constexpr std::size_t MaxQueuedBytes = std::size_t(32) * 1024 * 1024;
    static constexpr DWORD QueueRoomWait = 3000;

    // A mark that never addresses an entry.
    static CHistoryQueueValue StopValue() { return reinterpret_cast<CHistoryQueueValue>(std::uintptr_t(12)); }

    // Observes the process-wide informer at once; entries queue until Start.
    CHistoryWorker(CHistoryListInfoResults& results, CHistoryListInfoInstruments& instruments);
    ~CHistoryWorker() override;

    void Start();
    // Where rows print again: the shell's queue, handed over before the server starts. Without one
    // nothing prints.
    void SetPrintQueue(CPrintQueue* queue) { m_printQueue = queue; }
    // Stops observing, then lets the worker handle what is queued and waits for it without a
    // time-out, so that every acknowledged result is listed to the end, and drops both lists. The
    // caller's thread serves the worker's sends meanwhile.
    // Runs once; the destructor calls it too, but an owner whose parts the worker reaches (list
    // controls, the sink) calls it first in its own destructor.
    void Shutdown();

    void SetRowSink(CHistoryRowSink* sink) { m_rowSink = sink; }
    // Tests make the queue's bound and wait small.
    void SetQueueBound(std::size_t maxBytes, DWORD wait);

    void OnEntry(const CZelLisExportEntryTypeBase& entry) override;

    // The list updates, on the worker thread; true when a row was added or replaced.
    bool HandleResultEntry(const CZelLisExportDataEntry& entry);
    bool AddResultEntry(const CZelLisExportDataEntry& entry);
    bool ReplaceResultEntry(const CZelLisExportDataEntry& entry);
    void AddInstrumentEntry(const CZelLisExportInstrumentEntry* entry);

    // Hands copies of the result rows' printouts to the print queue in the given order and returns
    // how many; the caller holds the result list's lock, which no printout needs. Tests put their
    // own in its place to count the printouts.
    virtual int PrintResultRows(const std::vector<int>& rows);

protected:
    void OnEvent(CHistoryQueueValue entry) override;
    // Until the untold row changes are due, else for ever.
    DWORD WaitTimeout() override;

    CHistoryListInfoResults& m_results;
    CHistoryListInfoInstruments& m_instruments;

private:
    void RowsChanged();
    void TellRowsWhenDue();
    // Drops the oldest rows while the lists hold more than their bound, each logged; no list lock
    // is held.
    void KeepToBound();
    // On the publishing connection's thread, under the informer's lock: holds the connection (and
    // with the lock every other one) before its acknowledgement until the queue has room again,
    // for QueueRoomWait at most, so that a peer cannot send faster than the lists are filled.
    void WaitForQueueRoom();

    CLogClient m_log;
    CPrintQueue* m_printQueue = nullptr;

    CHistoryRowSink* m_rowSink = nullptr;
    bool m_shutDown = false;
    // Under the queue's lock: what the queued copies hold, and whether a wait for room has timed
    // out since the queue last had room (told once).
    std::size_t m_queuedBytes = 0;
    std::size_t m_maxQueuedBytes = MaxQueuedBytes;
    DWORD m_queueRoomWait = QueueRoomWait;
    bool m_queueOverrun = false;
    CEvent m_queueRoom{FALSE, TRUE};
    // Worker thread only: row changes the sink has not heard of yet, and when it last heard.
    static constexpr DWORD RowNewsInterval = 50;
    bool m_rowsUntold = false;
    DWORD m_lastTold = 0;
};
