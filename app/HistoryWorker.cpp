#include "app/HistoryWorker.h"

#include "foundation/Collections.h"
#include "foundation/ScribentMasterData.h"
#include "platform/System.h"
#include "results/ResultPrintout.h"

#include <memory>

namespace
{
// Record status letters F, R and Q.
constexpr int StatusNew = 1;
constexpr int StatusRepeat = 2;
constexpr int StatusQuery = 3;
} // namespace

CHistoryWorker::CHistoryWorker(CHistoryListInfoResults& results, CHistoryListInfoInstruments& instruments)
    : CEnumEventThreadHandler<CHistoryQueueValue>(INFINITE, StopValue()), m_results(results),
      m_instruments(instruments)
{
}

CHistoryWorker::~CHistoryWorker()
{
    Shutdown();
}

void CHistoryWorker::Start()
{
    // Joined only now that the object is whole: a connection thread may publish at any time.
    m_printQueue.Start();
    Attach();
    StartThread();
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
    }
    // Everything acknowledged has been handed to the print queue by now.
    m_printQueue.Shutdown();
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
    Post(entry.Clone().release());
}

void CHistoryWorker::OnEvent(CHistoryQueueValue value)
{
    const std::unique_ptr<const CZelLisExportEntryTypeBase> entry(value);
    if (!entry)
        return;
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
    // Told with no list lock held: the user-interface thread takes them to apply the changes. A
    // burst of entries is told once it has been listed, or every 50 ms while it lasts, so the
    // lists are not redrawn for every single entry.
    m_rowsUntold = m_rowsUntold || changed;
    if (m_rowsUntold && (IsEmpty() || GetTickCount() - m_lastTold >= RowNewsInterval))
    {
        m_rowsUntold = false;
        m_lastTold = GetTickCount();
        RowsChanged();
    }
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
    // Read before the lock: the setting comes from the profile file, and the user-interface thread
    // waits for this lock to draw the lists.
    CScribentMasterData* masterData = CSingleton<CScribentMasterData>::Instance();
    // Without a settings store the setting reads as its default, on.
    const bool print = masterData == nullptr || masterData->GetAutoPrint();
    Critical lock(m_results.GetMutex());
    m_results.InsertEntry(0, new CZelLisExportDataEntry(entry));
    if (print)
        PrintResultRows({0});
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
    const std::vector<CResultPrintInputs> printouts = GatherResultRows(m_results, rows);
    for (const CResultPrintInputs& inputs : printouts)
        m_printQueue.Add(inputs);
    return int(printouts.size());
}
