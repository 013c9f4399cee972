#include "app/HistoryWorker.h"

#include "foundation/Collections.h"
#include "foundation/LoggedText.h"
#include "foundation/StringHelpers.h"
#include "platform/System.h"
#include "print/ResultPrintout.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace
{
// Record status letters F, R and Q.
constexpr int StatusNew = 1;
constexpr int StatusRepeat = 2;
constexpr int StatusQuery = 3;
} // namespace

CHistoryWorker::CHistoryWorker(CHistoryListInfoResults& results, CHistoryListInfoInstruments& instruments)
    : CEnumEventThreadHandler<CHistoryQueueValue>(INFINITE, StopValue()), m_results(results),
      m_instruments(instruments), m_log("History")
{
}

CHistoryWorker::~CHistoryWorker()
{
    Shutdown();
}

void CHistoryWorker::Start()
{
    // Joined only now that the object is whole: a connection thread may publish at any time.
    Attach();
    if (!StartThread())
        m_log.Error("The History worker cannot start: new results and instruments are not listed in History");
}

void CHistoryWorker::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // No connection thread can queue anything once this returns: Inform holds the same lock.
    Detach();
    StopThread();
    // What queued behind the stop value is never handled.
    {
        Critical lock(&this->m_mutex);
        for (CHistoryQueueValue entry : this->m_queue)
            if (entry != StopValue())
                delete entry;
        this->m_queue.clear();
        m_queuedBytes = 0;
    }
    // Everything acknowledged has been handed to the print queue by now.
    m_queueRoom.SetEvent();
    Critical resultLock(m_results.GetMutex());
    Critical instrumentLock(m_instruments.GetMutex());
    m_results.ClearResultEntries();
    m_instruments.ClearInstrumentEntries();
    // No list control is left to tell.
    m_results.TakeRowChanges();
    m_instruments.TakeRowChanges();
}

void CHistoryWorker::OnEntry(const CZelLisExportEntryTypeBase& entry)
{
    std::unique_ptr<CZelLisExportEntryTypeBase> copy = entry.Clone();
    const std::size_t bytes = copy->GetHeldBytes();
    {
        Critical lock(&this->m_mutex);
        // Released only once queued: a queue that cannot grow leaves the copy nowhere.
        Post(copy.get());
        copy.release();
        m_queuedBytes += bytes;
        if (m_queuedBytes <= m_maxQueuedBytes)
            return;
    }
    WaitForQueueRoom();
}

void CHistoryWorker::SetQueueBound(std::size_t maxBytes, DWORD wait)
{
    Critical lock(&this->m_mutex);
    m_maxQueuedBytes = maxBytes;
    m_queueRoomWait = wait;
}

void CHistoryWorker::WaitForQueueRoom()
{
    const DWORD start = GetTickCount();
    for (;;)
    {
        DWORD left = 0;
        {
            Critical lock(&this->m_mutex);
            if (m_queuedBytes <= m_maxQueuedBytes)
                return;
            m_queueRoom.ResetEvent();
            const DWORD waited = GetTickCount() - start;
            if (waited >= m_queueRoomWait)
                break;
            left = m_queueRoomWait - waited;
        }
        m_queueRoom.Lock(left);
    }
    Critical lock(&this->m_mutex);
    if (!std::exchange(m_queueOverrun, true))
        m_log.Warning("The History lists fall behind: " +
                      ToString(static_cast<unsigned long>(m_queuedBytes / (1024 * 1024))) +
                      " MB of received entries wait to be listed");
}

void CHistoryWorker::OnEvent(CHistoryQueueValue value)
{
    const std::unique_ptr<const CZelLisExportEntryTypeBase> entry(value);
    // A time-out: the row changes may be due.
    if (!entry)
    {
        TellRowsWhenDue();
        return;
    }
    {
        Critical lock(&this->m_mutex);
        m_queuedBytes -= std::min(m_queuedBytes, entry->GetHeldBytes());
        if (m_queuedBytes <= m_maxQueuedBytes)
        {
            m_queueOverrun = false;
            m_queueRoom.SetEvent();
        }
    }
    bool changed = false;
    switch (entry->GetKind())
    {
    case ZEL_LIS_EXPORT_RESULT:
        changed = HandleResultEntry(static_cast<const CZelLisExportDataEntry&>(*entry));
        break;
    case ZEL_LIS_EXPORT_INSTRUMENT:
        AddInstrumentEntry(static_cast<const CZelLisExportInstrumentEntry*>(entry.get()));
        changed = true;
        break;
    case ZEL_LIS_EXPORT_CONNECTION_CLOSED:
    {
        Critical resultLock(m_results.GetMutex());
        m_results.RemoveResultEntries(entry->GetConnectionId());
        m_instruments.RemoveInstrumentEntry(entry->GetConnectionId());
        changed = true;
        break;
    }
    default:
        break;
    }
    if (changed)
        KeepToBound();
    m_rowsUntold = m_rowsUntold || changed;
    TellRowsWhenDue();
}

void CHistoryWorker::TellRowsWhenDue()
{
    // Told with no list lock held: the user-interface thread takes them to apply the changes. Row
    // changes are told at most every 50 ms, the last of a burst when the wait for the next entry
    // times out, so the lists are not redrawn for every single entry, however fast they are filled.
    if (!m_rowsUntold || GetTickCount() - m_lastTold < RowNewsInterval)
        return;
    m_rowsUntold = false;
    m_lastTold = GetTickCount();
    RowsChanged();
}

DWORD CHistoryWorker::WaitTimeout()
{
    if (!m_rowsUntold)
        return INFINITE;
    const DWORD since = GetTickCount() - m_lastTold;
    return since >= RowNewsInterval ? 0 : RowNewsInterval - since;
}

void CHistoryWorker::KeepToBound()
{
    const CHistoryDroppedRows dropped = m_results.TakeRowsOverBound();
    if (dropped.results.empty() && dropped.instruments.empty())
        return;
    constexpr std::size_t Megabyte = 1024 * 1024;
    const std::size_t maxBytes = m_results.GetMaxBytes();
    const std::string bound = maxBytes % Megabyte == 0
                                  ? ToString(static_cast<unsigned long>(maxBytes / Megabyte)) + " MB"
                                  : ToString(static_cast<unsigned long>(maxBytes)) + " bytes";
    // One line for each row, so that every dropped result can be found by its patient and sample.
    for (const auto& result : dropped.results)
        m_log.Error("Result of patient " + LoggedId(result->GetPatientId()) + ", sample " +
                    LoggedId(result->GetSampleId()) + " dropped from the History list: the lists hold " +
                    bound + " at most");
    for (const auto& instrument : dropped.instruments)
        m_log.Error("Instrument " + LoggedId(instrument->GetSerialNumber()) +
                    " dropped from the History list: the lists hold " + bound + " at most");
}

void CHistoryWorker::RowsChanged()
{
    if (m_rowSink)
    {
        m_rowSink->OnHistoryRowsChanged();
        return;
    }
    m_results.TakeRowChanges();
    m_instruments.TakeRowChanges();
}

bool CHistoryWorker::HandleResultEntry(const CZelLisExportDataEntry& entry)
{
    switch (entry.GetStatus())
    {
    case StatusNew:
        return AddResultEntry(entry);
    case StatusRepeat:
    case StatusQuery:
        return ReplaceResultEntry(entry);
    default:
        return false;
    }
}

bool CHistoryWorker::AddResultEntry(const CZelLisExportDataEntry& entry)
{
    // Its printout, when it prints, was handed over before its analyzer was answered.
    Critical lock(m_results.GetMutex());
    m_results.InsertEntry(0, new CZelLisExportDataEntry(entry));
    return true;
}

bool CHistoryWorker::ReplaceResultEntry(const CZelLisExportDataEntry& entry)
{
    Critical lock(m_results.GetMutex());
    const int row = m_results.FindResultEntry(entry.GetConnectionId(), entry.GetTestTime());
    // A result never listed goes to the oldest place.
    if (row >= 0)
        m_results.ReplaceEntry(row, new CZelLisExportDataEntry(entry));
    else
        m_results.InsertEntry(m_results.GetResultCount(), new CZelLisExportDataEntry(entry));
    return true;
}

void CHistoryWorker::AddInstrumentEntry(const CZelLisExportInstrumentEntry* entry)
{
    if (entry == nullptr)
        return;
    Critical resultLock(m_results.GetMutex());
    Critical instrumentLock(m_instruments.GetMutex());
    const int row = m_instruments.FindSerialNumber(entry->GetSerialNumber());
    if (row < 0)
    {
        m_instruments.InsertEntry(m_instruments.GetInstrumentCount(),
                                  new CZelLisExportInstrumentEntry(*entry));
        return;
    }
    const std::uint32_t listedConnection = m_instruments.GetEntry(row)->GetConnectionId();
    // The analyzer has come back on a new connection: the results of the old one go, its instrument
    // stays for what the old connection may still send until it closes.
    if (listedConnection != entry->GetConnectionId())
        m_results.RemoveResultEntries(listedConnection);
    m_instruments.ReplaceInstrumentEntry(row, new CZelLisExportInstrumentEntry(*entry));
}

int CHistoryWorker::PrintResultRows(const std::vector<int>& rows)
{
    if (m_printQueue == nullptr)
        return 0;
    const std::vector<CResultPrintInputs> printouts = GatherResultRows(m_results, rows);
    for (const CResultPrintInputs& inputs : printouts)
        m_printQueue->Add(inputs);
    return int(printouts.size());
}
