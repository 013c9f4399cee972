#pragma once
// The two lists of the History view: the instruments of the connected analyzers and their
// results, newest first. Each list owns copies of received entries under its own lock and gives
// the list control the text of a cell when it draws it, in the language of the analyzer that sent
// the row. Lock order: the result list before the instrument list, then the entries' own locks.
#include "foundation/EnumType.h"
#include "platform/Sync.h"
#include "print/ResultPrintout.h"
#include "results/ExportEntries.h"
#include "ui/ViewListCtrl.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum eLisResultViewFields : int
{
    LIS_RESULT_SERIAL_NUMBER,
    LIS_RESULT_TEST_DATE,
    LIS_RESULT_PATIENT_ID,
    LIS_RESULT_SAMPLE_ID,
    LIS_RESULT_TEST_TYPE,
    LIS_RESULT_SPECIES,
    LIS_RESULT_HEMATOCRIT,
    LIS_RESULT_RESULT_1,
    LIS_RESULT_RANGE_1,
    LIS_RESULT_RESULT_2,
    LIS_RESULT_RANGE_2,
    LIS_RESULT_ADVISORY,
};
using CLisResultViewFieldsType = CEnumType<eLisResultViewFields, 12, 0>;

enum eLisInstrumentViewFields : int
{
    LIS_INSTRUMENT_TYPE,
    LIS_INSTRUMENT_SERIAL_NUMBER,
    LIS_INSTRUMENT_DATE_FORMAT,
    LIS_INSTRUMENT_LANGUAGE,
    LIS_INSTRUMENT_SOFTWARE_VERSION,
    // Then the eleven laboratory-information fields in their order.
    LIS_INSTRUMENT_FIRST_LAB_INFO,
};
using CLisInstrumentViewFieldsType = CEnumType<eLisInstrumentViewFields, 16, 0>;

constexpr int LisResultColumnCount = 12;
constexpr int LisInstrumentColumnCount = 16;

// Percent of the list's width less a vertical scroll bar; each table adds up to a little more
// than 100.
inline constexpr unsigned LisResultColumnWidths[LisResultColumnCount] = {6, 9, 7,  7, 10, 5,
                                                                         5, 7, 16, 7, 16, 9};
inline constexpr unsigned LisInstrumentColumnWidths[LisInstrumentColumnCount] = {6, 7, 7, 6, 6, 6, 10, 10,
                                                                                 6, 6, 6, 6, 6, 6, 6,  6};

// Column titles are always English. The list's result titles name the channel (" 1", " 2");
// the export's do not.
std::string LisResultColumnTitle(int column, bool withChannel);
std::string LisInstrumentColumnTitle(int column);

// A row's cell texts in the analyzer's language and date format; the empty text for a column
// outside the table. The caller holds the locks of the lists the entries are listed in.
std::string LisResultCellText(const CZelLisExportDataEntry& result,
                              const CZelLisExportInstrumentEntry& instrument, int column);
std::string LisInstrumentCellText(const CZelLisExportInstrumentEntry& instrument, int column);

// A change of the rows that the list control has not yet been told of: a run of `count` rows
// inserted at or removed from that index, in the order the changes were made. Changes next to one
// another are one run, so that a burst of new results or a closed connection's rows reach the
// control in few steps.
struct CHistoryRowChange
{
    bool inserted = false;
    int row = 0;
    int count = 1;
    bool operator==(const CHistoryRowChange&) const = default;
};

template <class E> class CHistoryListInfoBase : public CViewListCtrlOwnerData::CViewListCtrlOwnerDataCallBack
{
public:
    CHistoryListInfoBase() = default;
    // Whatever is still listed at process exit goes with the list.
    ~CHistoryListInfoBase() override
    {
        for (E* entry : entries)
            delete entry;
    }
    CHistoryListInfoBase(const CHistoryListInfoBase&) = delete;
    CHistoryListInfoBase& operator=(const CHistoryListInfoBase&) = delete;

    void OnSelectionCount(int /*count*/) override {}

    // Recursive for its owner: operations that hold it call the others.
    CMutex* GetMutex() { return &mutex; }

    int GetCount()
    {
        Critical lock(&mutex);
        return int(entries.size());
    }

    // The bytes of every entry the list holds (GetHeldBytes), which its bound is counted in.
    std::size_t GetHeldBytes()
    {
        Critical lock(&mutex);
        return heldBytes + keptBytes;
    }

    // The changes made since the last call; the list control applies them in order, so that its
    // selection stays on the rows the user selected. `replaced` tells whether a row was given
    // another entry since, which only a redraw shows.
    std::vector<CHistoryRowChange> TakeRowChanges(bool* replaced = nullptr)
    {
        Critical lock(&mutex);
        std::vector<CHistoryRowChange> changes;
        changes.swap(rowChanges);
        if (replaced)
            *replaced = std::exchange(rowsReplaced, false);
        return changes;
    }

    // The listed entry; null outside the list. Valid while the caller holds the lock.
    E* GetEntry(int row)
    {
        Critical lock(&mutex);
        return row >= 0 && row < int(entries.size()) ? entries[std::size_t(row)] : nullptr;
    }

    // Takes ownership; a row past the end appends.
    void InsertEntry(int row, E* entry)
    {
        Critical lock(&mutex);
        row = std::clamp(row, 0, int(entries.size()));
        entries.insert(entries.begin() + row, entry);
        const std::size_t bytes = BytesOf(entry);
        rowBytes.insert(rowBytes.begin() + row, bytes);
        heldBytes += bytes;
        NoteRowChange(true, row, 1);
    }

    // Puts the entry in the place of the listed one, which is deleted; the row stays, and so does
    // its selection.
    void ReplaceEntry(int row, E* entry)
    {
        Critical lock(&mutex);
        if (row < 0 || row >= int(entries.size()))
        {
            delete entry;
            return;
        }
        delete entries[std::size_t(row)];
        SetRow(row, entry);
    }

    // Takes the row's entry out of the list and gives it to the caller; null outside the list.
    std::unique_ptr<E> TakeEntry(int row)
    {
        Critical lock(&mutex);
        if (row < 0 || row >= int(entries.size()))
            return nullptr;
        std::unique_ptr<E> entry(entries[std::size_t(row)]);
        entries.erase(entries.begin() + row);
        heldBytes -= rowBytes[std::size_t(row)];
        rowBytes.erase(rowBytes.begin() + row);
        NoteRowChange(false, row, 1);
        return entry;
    }

    // Deletes every entry of the connection; empty slots go too, the other rows keep their order.
    // One pass over the rows, however many go; the runs are noted from the last up, as row by row.
    void RemoveEntries(std::uint32_t connectionId)
    {
        Critical lock(&mutex);
        const auto goes = [connectionId](const E* entry)
        { return entry == nullptr || entry->GetConnectionId() == connectionId; };
        std::vector<std::pair<int, int>> runs;
        std::size_t kept = 0;
        for (std::size_t row = 0; row < entries.size(); ++row)
        {
            E* entry = entries[row];
            if (!goes(entry))
            {
                entries[kept] = entry;
                rowBytes[kept] = rowBytes[row];
                ++kept;
                continue;
            }
            if (!runs.empty() && runs.back().first + runs.back().second == int(row))
                ++runs.back().second;
            else
                runs.emplace_back(int(row), 1);
            heldBytes -= rowBytes[row];
            delete entry;
        }
        entries.resize(kept);
        rowBytes.resize(kept);
        for (auto run = runs.rbegin(); run != runs.rend(); ++run)
            NoteRowChange(false, run->first, run->second);
    }

    void ClearEntries()
    {
        Critical lock(&mutex);
        for (E* entry : entries)
            delete entry;
        NoteRowChange(false, 0, int(entries.size()));
        entries.clear();
        rowBytes.clear();
        heldBytes = 0;
    }

protected:
    static std::size_t BytesOf(const E* entry) { return entry ? entry->GetHeldBytes() : 0; }

    // Notes a change; one next to the last of its kind joins it. The lock is held.
    void NoteRowChange(bool inserted, int row, int count)
    {
        if (count <= 0)
            return;
        if (!rowChanges.empty() && rowChanges.back().inserted == inserted)
        {
            CHistoryRowChange& last = rowChanges.back();
            // Inserted rows are all new: a row put among or beside them makes one run with them.
            // Rows removed just above, or from the place of, the last run were next to it before.
            if (inserted ? row >= last.row && row <= last.row + last.count
                         : row <= last.row && row + count >= last.row)
            {
                last.row = std::min(last.row, row);
                last.count += count;
                return;
            }
        }
        rowChanges.push_back({inserted, row, count});
    }

    // Puts the entry in the row without deleting the one there; the lock is held.
    void SetRow(int row, E* entry)
    {
        heldBytes -= rowBytes[std::size_t(row)];
        rowBytes[std::size_t(row)] = BytesOf(entry);
        heldBytes += rowBytes[std::size_t(row)];
        entries[std::size_t(row)] = entry;
        rowsReplaced = true;
    }

    mutable CMutex mutex;
    // Double-ended: new results go to the top, rows over the bound leave at the bottom.
    std::deque<E*> entries;
    // The bytes of each row's entry as it was listed, and their sum.
    std::deque<std::size_t> rowBytes;
    std::size_t heldBytes = 0;
    // Entries the list keeps out of its rows (the instrument list's replaced ones).
    std::size_t keptBytes = 0;
    std::vector<CHistoryRowChange> rowChanges;
    bool rowsReplaced = false;
};

class CHistoryListInfoInstruments : public CHistoryListInfoBase<CZelLisExportInstrumentEntry>
{
public:
    ~CHistoryListInfoInstruments() override;

    void GetCellText(std::string& text, int column, int row) override;

    // The first listed instrument of the connection, else the one its analyzer's newer connection
    // took the row from. The lock is held only while searching: the caller keeps the entry alive
    // by holding the result list's lock (instruments go only under it, or after their results).
    CZelLisExportInstrumentEntry* FindInstrumentEntry(std::uint32_t connectionId);
    // The row of the first instrument with this serial number; -1 when none.
    int FindSerialNumber(const std::string& serialNumber);
    int GetInstrumentCount() { return GetCount(); }
    // Puts the entry in the row's place; the caller holds the result list's lock. An entry of
    // another connection is not deleted but kept out of the list until its connection closes: an
    // analyzer that reconnects while the old connection is still open may yet send results on it,
    // and their rows and printouts find their instrument by connection.
    void ReplaceInstrumentEntry(int row, CZelLisExportInstrumentEntry* entry);
    void RemoveInstrumentEntry(std::uint32_t connectionId);
    void ClearInstrumentEntries();

private:
    void DeleteReplaced(std::uint32_t connectionId);

    struct CReplaced
    {
        CZelLisExportInstrumentEntry* entry;
        std::size_t bytes;
    };
    // At most one for each open connection whose row another connection took.
    std::vector<CReplaced> replaced;
};

// Rows the lists gave up to keep to their bound, oldest first, for the caller to log and delete
// with no list lock held.
struct CHistoryDroppedRows
{
    std::vector<std::unique_ptr<CZelLisExportDataEntry>> results;
    std::vector<std::unique_ptr<CZelLisExportInstrumentEntry>> instruments;
};

class CHistoryListInfoResults : public CHistoryListInfoBase<CZelLisExportDataEntry>,
                                public CResultPrintoutLookup
{
public:
    // Both lists together hold at most this much: a peer that sends results with megabytes of
    // text must not take the program's memory. A new result's printout is in the print queue
    // before its analyzer is answered, so a row that goes loses no printout.
    static constexpr std::size_t DefaultMaxBytes = std::size_t(256) * 1024 * 1024;

    explicit CHistoryListInfoResults(CHistoryListInfoInstruments& instruments) : instruments(instruments) {}

    void SetMaxBytes(std::size_t bytes);
    std::size_t GetMaxBytes();
    // Takes rows out while both lists hold more than their bound: the oldest results first, and
    // only once no result is left the oldest instruments. Takes both lists' locks.
    CHistoryDroppedRows TakeRowsOverBound();

    // Empty cells for a result whose analyzer has no listed instrument.
    void GetCellText(std::string& text, int column, int row) override;

    int GetResultCount() { return GetCount(); }
    void RemoveResultEntries(std::uint32_t connectionId) { RemoveEntries(connectionId); }
    void ClearResultEntries() { ClearEntries(); }
    // The row of the first result of the connection with that test time; -1 when none.
    int FindResultEntry(std::uint32_t connectionId, std::int64_t testTime);

    const CZelLisExportDataEntry* GetResultEntry(int row) override { return GetEntry(row); }
    const CZelLisExportInstrumentEntry* FindInstrumentEntry(std::uint32_t connectionId) override
    {
        return instruments.FindInstrumentEntry(connectionId);
    }

    CHistoryListInfoInstruments& GetInstruments() { return instruments; }

private:
    CHistoryListInfoInstruments& instruments;
    std::size_t maxBytes = DefaultMaxBytes;
};

// The process-wide lists, made on first use and kept to process exit.
CHistoryListInfoInstruments& GetHistoryListInfoInstruments();
CHistoryListInfoResults& GetHistoryListInfoResults();
