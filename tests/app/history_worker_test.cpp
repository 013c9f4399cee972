// The History worker on its own thread, fed through the process-wide informer as the connections
// feed it: which rows each entry leaves in both lists (also for an analyzer that sends on an older
// connection after it reconnected), that it prints none of them itself (their printouts are in the
// print queue before their analyzer is answered), and that the row changes it reports add up to the
// lists' counts.
#include "app/HistoryWorker.h"

#include "foundation/Collections.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/SettingsStore.h"
#include "platform/Printing.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Counts what it was asked to print.
class CCountingWorker : public CHistoryWorker, public CHistoryRowSink
{
public:
    CCountingWorker() : CHistoryWorker(GetHistoryListInfoResults(), GetHistoryListInfoInstruments())
    {
        SetRowSink(this);
    }
    ~CCountingWorker() override { Shutdown(); }

    int PrintResultRows(const std::vector<int>& rows) override
    {
        for (const int row : rows)
        {
            const CZelLisExportDataEntry* result = m_results.GetResultEntry(row);
            printCalls.push_back(result ? result->GetPatientId() : "?");
        }
        return int(rows.size());
    }

    // Worker thread, no list lock held: the changes go to a stand-in for the list controls.
    void OnHistoryRowsChanged() override
    {
        Critical resultLock(m_results.GetMutex());
        Critical instrumentLock(m_instruments.GetMutex());
        Apply(m_results.TakeRowChanges(), shownResults);
        Apply(m_instruments.TakeRowChanges(), shownInstruments);
        if (shownResults != m_results.GetResultCount() ||
            shownInstruments != m_instruments.GetInstrumentCount())
            countsAgree = false;
    }

    std::vector<std::string> printCalls;
    // Told on the worker thread, within 50 ms of a change.
    std::atomic<int> shownResults{0};
    std::atomic<int> shownInstruments{0};
    std::atomic<bool> countsAgree{true};
    std::atomic<int> handled{0};

protected:
    // Counts entries only: the worker also wakes without one when row changes are due, which a
    // busy machine can put between any two entries.
    void OnEvent(CHistoryQueueValue entry) override
    {
        const bool isEntry = entry != nullptr;
        CHistoryWorker::OnEvent(entry);
        if (isEntry)
            ++handled;
    }

private:
    static void Apply(const std::vector<CHistoryRowChange>& changes, std::atomic<int>& shown)
    {
        for (const CHistoryRowChange& change : changes)
            shown += change.inserted ? change.count : -change.count;
    }
};

void PublishEntry(const CZelLisExportEntryTypeBase& entry)
{
    CSingleton<CInformerZelLisExportDataEntry>::Instance()->Inform(entry);
}

CZelLisExportInstrumentEntry Instrument(std::uint32_t connection, const std::string& serial,
                                        const std::string& version = "2.0")
{
    CZelLisExportInstrumentEntry instrument(connection);
    instrument.Set("Tolvane Analyzer", serial, "USA", "English", version, CLaboratoryInformation());
    return instrument;
}

CZelLisExportDataEntry Result(std::uint32_t connection, int status, const std::string& patient,
                              std::int64_t testTime, const std::string& sample = "")
{
    CZelLisExportDataEntry result(connection);
    result.SetStatus(status);
    result.SetTestTime(testTime);
    result.SetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID, patient);
    result.SetHeaderText(ZEL_LIS_EXPORT_SAMPLE_ID, sample);
    result.SetChannelText(0, ZEL_LIS_EXPORT_TEST_NAME, "PT");
    return result;
}

// "patient@connection" per result row, newest first.
std::vector<std::string> ResultRows()
{
    CHistoryListInfoResults& results = GetHistoryListInfoResults();
    Critical lock(results.GetMutex());
    std::vector<std::string> rows;
    for (int row = 0; row < results.GetResultCount(); ++row)
    {
        const CZelLisExportDataEntry* entry = results.GetEntry(row);
        rows.push_back(entry->GetPatientId() + "@" + std::to_string(entry->GetConnectionId()));
    }
    return rows;
}

// "serial@connection version" per instrument row.
std::vector<std::string> InstrumentRows()
{
    CHistoryListInfoInstruments& instruments = GetHistoryListInfoInstruments();
    Critical lock(instruments.GetMutex());
    std::vector<std::string> rows;
    for (int row = 0; row < instruments.GetInstrumentCount(); ++row)
    {
        const CZelLisExportInstrumentEntry* entry = instruments.GetEntry(row);
        rows.push_back(entry->GetSerialNumber() + "@" + std::to_string(entry->GetConnectionId()) + " " +
                       entry->GetSoftwareVersion());
    }
    return rows;
}

class HistoryWorkerTest : public TempProfileTest
{
protected:
    void SetUp() override
    {
        TempProfileTest::SetUp();
        ASSERT_TRUE(EnsureGuiApplication());
        m_store = std::make_unique<CSettingsRegistry>();
        m_data = CSingleton<CScribentMasterData>::Instance();
        m_data->SetPrinterLayout(LAYOUT_A4);
        m_data->SetSelectedPrinter("Lab printer");
    }

    void TearDown() override
    {
        GetHistoryListInfoResults().SetMaxBytes(CHistoryListInfoResults::DefaultMaxBytes);
        m_store.reset();
        TempProfileTest::TearDown();
    }

    // Publishes the entry and waits until the worker has handled it.
    void Feed(CCountingWorker& worker, const CZelLisExportEntryTypeBase& entry)
    {
        const int before = worker.handled;
        PublishEntry(entry);
        ASSERT_TRUE(Eventually([&] { return worker.handled == before + 1; }));
    }

    std::unique_ptr<CSettingsRegistry> m_store;
    CScribentMasterData* m_data = nullptr;
};

struct Step
{
    std::string what;
    std::shared_ptr<CZelLisExportEntryTypeBase> entry;
    std::vector<std::string> results;
    std::vector<std::string> instruments;
};

template <class T> std::shared_ptr<CZelLisExportEntryTypeBase> Make(T entry)
{
    return std::shared_ptr<CZelLisExportEntryTypeBase>(entry.Clone().release());
}

TEST_F(HistoryWorkerTest, EachEntryGivesItsRows)
{
    const std::vector<std::string> a1 = {"A7@1 2.0"};
    const std::vector<std::string> a1b2 = {"A7@1 2.0", "B2@2 2.0"};
    const std::vector<Step> steps = {
        {"connection opened", Make(CZelLisExportEntry(ZEL_LIS_EXPORT_CONNECTION_OPENED, 1)), {}, {}},
        {"instrument", Make(Instrument(1, "A7")), {}, a1},
        {"new result", Make(Result(1, 1, "P1", 100)), {"P1@1"}, a1},
        {"second new result", Make(Result(1, 1, "P2", 200)), {"P2@1", "P1@1"}, a1},
        {"same time again, new", Make(Result(1, 1, "P3", 200)), {"P3@1", "P2@1", "P1@1"}, a1},
        {"repeat R matching", Make(Result(1, 2, "P1r", 100)), {"P3@1", "P2@1", "P1r@1"}, a1},
        {"repeat Q matching", Make(Result(1, 3, "P1q", 100)), {"P3@1", "P2@1", "P1q@1"}, a1},
        {"repeat R of another connection",
         Make(Result(2, 2, "X", 100)),
         {"P3@1", "P2@1", "P1q@1", "X@2"},
         a1},
        {"repeat Q not matching",
         Make(Result(1, 3, "Q9", 999)),
         {"P3@1", "P2@1", "P1q@1", "X@2", "Q9@1"},
         a1},
        {"status 0", Make(Result(1, 0, "Z", 300)), {"P3@1", "P2@1", "P1q@1", "X@2", "Q9@1"}, a1},
        {"end of transmission",
         Make(CZelLisExportEntry(ZEL_LIS_EXPORT_END_OF_TRANSMISSION, 1)),
         {"P3@1", "P2@1", "P1q@1", "X@2", "Q9@1"},
         a1},
        {"special record",
         Make(CZelLisExportSpecialEntry(1, "text")),
         {"P3@1", "P2@1", "P1q@1", "X@2", "Q9@1"},
         a1},
        {"second analyzer", Make(Instrument(2, "B2")), {"P3@1", "P2@1", "P1q@1", "X@2", "Q9@1"}, a1b2},
        {"its result", Make(Result(2, 1, "B1", 100)), {"B1@2", "P3@1", "P2@1", "P1q@1", "X@2", "Q9@1"}, a1b2},
        {"known serial, same connection",
         Make(Instrument(1, "A7", "3.0")),
         {"B1@2", "P3@1", "P2@1", "P1q@1", "X@2", "Q9@1"},
         {"A7@1 3.0", "B2@2 2.0"}},
        {"known serial, other connection",
         Make(Instrument(3, "A7", "3.1")),
         {"B1@2", "X@2"},
         {"A7@3 3.1", "B2@2 2.0"}},
        {"connection closed",
         Make(CZelLisExportEntry(ZEL_LIS_EXPORT_CONNECTION_CLOSED, 2)),
         {},
         {"A7@3 3.1"}},
    };

    CCountingWorker worker;
    worker.Start();
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        Feed(worker, *step.entry);
        EXPECT_EQ(ResultRows(), step.results);
        EXPECT_EQ(InstrumentRows(), step.instruments);
        EXPECT_TRUE(Eventually(
            [&]
            {
                return worker.shownResults == int(step.results.size()) &&
                       worker.shownInstruments == int(step.instruments.size());
            }));
        EXPECT_TRUE(worker.countsAgree);
    }
    // New results print before their analyzer is answered, not here.
    EXPECT_TRUE(worker.printCalls.empty());
}

// The serial number and patient cells of each result row, as the list shows them.
std::vector<std::string> ResultCells()
{
    CHistoryListInfoResults& results = GetHistoryListInfoResults();
    std::vector<std::string> rows;
    for (int row = 0; row < results.GetResultCount(); ++row)
    {
        std::string serial;
        std::string patient;
        results.GetCellText(serial, LIS_RESULT_SERIAL_NUMBER, row);
        results.GetCellText(patient, LIS_RESULT_PATIENT_ID, row);
        rows.push_back(serial + " " + patient);
    }
    return rows;
}

// The software version of the instrument each of connections 1 and 2 finds; "-" for none.
std::vector<std::string> FoundInstruments()
{
    CHistoryListInfoResults& results = GetHistoryListInfoResults();
    Critical lock(results.GetMutex());
    std::vector<std::string> found;
    for (const std::uint32_t connection : {1u, 2u})
    {
        const CZelLisExportInstrumentEntry* instrument = results.FindInstrumentEntry(connection);
        found.push_back(instrument ? instrument->GetSoftwareVersion() : "-");
    }
    return found;
}

// An analyzer that connects again while its old connection is still open keeps one row, and
// whatever either connection sends is listed with its texts until it closes.
TEST_F(HistoryWorkerTest, BothConnectionsOfAReconnectedAnalyzerFindTheirInstrument)
{
    struct ReconnectStep
    {
        std::string what;
        std::shared_ptr<CZelLisExportEntryTypeBase> entry;
        std::vector<std::string> results;
        std::vector<std::string> cells;
        std::vector<std::string> instruments;
        std::vector<std::string> found;
    };
    const std::vector<ReconnectStep> steps = {
        {"instrument", Make(Instrument(1, "A7", "2.0")), {}, {}, {"A7@1 2.0"}, {"2.0", "-"}},
        {"same serial, second connection",
         Make(Instrument(2, "A7", "3.0")),
         {},
         {},
         {"A7@2 3.0"},
         {"2.0", "3.0"}},
        {"result on the first",
         Make(Result(1, 1, "P1", 100)),
         {"P1@1"},
         {"A7 P1"},
         {"A7@2 3.0"},
         {"2.0", "3.0"}},
        {"the first sends its header again",
         Make(Instrument(1, "A7", "2.1")),
         {"P1@1"},
         {"A7 P1"},
         {"A7@1 2.1"},
         {"2.1", "3.0"}},
        {"result on the second",
         Make(Result(2, 1, "P2", 200)),
         {"P2@2", "P1@1"},
         {"A7 P2", "A7 P1"},
         {"A7@1 2.1"},
         {"2.1", "3.0"}},
        {"the second closes",
         Make(CZelLisExportEntry(ZEL_LIS_EXPORT_CONNECTION_CLOSED, 2)),
         {"P1@1"},
         {"A7 P1"},
         {"A7@1 2.1"},
         {"2.1", "-"}},
        {"the first closes",
         Make(CZelLisExportEntry(ZEL_LIS_EXPORT_CONNECTION_CLOSED, 1)),
         {},
         {},
         {},
         {"-", "-"}},
    };

    CCountingWorker worker;
    worker.Start();
    for (const ReconnectStep& step : steps)
    {
        SCOPED_TRACE(step.what);
        Feed(worker, *step.entry);
        EXPECT_EQ(ResultRows(), step.results);
        EXPECT_EQ(ResultCells(), step.cells);
        EXPECT_EQ(InstrumentRows(), step.instruments);
        EXPECT_EQ(FoundInstruments(), step.found);
        EXPECT_TRUE(worker.countsAgree);
    }
}

// The lists keep to a bound on the bytes they hold (a small one here): the oldest results go first,
// each logged once by its patient and sample, long texts cut short in the log; instruments go only
// when no result is left. The list controls follow.
TEST_F(HistoryWorkerTest, ListsKeepToTheirBoundOldestRowsFirstEachLogged)
{
    const auto name = [](const std::string& what, int n)
    { return what + std::to_string(n) + "-with-a-long-name"; };
    const auto result = [&](int n) { return Make(Result(1, 1, name("P", n), n, name("S", n))); };
    const std::size_t instrumentBytes = Instrument(1, "A7").GetHeldBytes();
    const std::size_t resultBytes = result(1)->GetHeldBytes();
    // Room for one instrument and three results like these.
    const std::size_t bound = instrumentBytes + 3 * resultBytes;
    GetHistoryListInfoResults().SetMaxBytes(bound);

    const auto dropped = [&](const std::string& patient, const std::string& sample)
    {
        return "Result of patient " + patient + ", sample " + sample +
               " dropped from the History list: the lists hold " + std::to_string(bound) + " bytes at most";
    };
    const auto droppedResult = [&](int n)
    { return dropped("\"" + name("P", n) + "\"", "\"" + name("S", n) + "\""); };
    // Takes two rows' room.
    const std::string longId(resultBytes, 'L');
    // Fits alone, not beside another instrument.
    CZelLisExportInstrumentEntry bigInstrument(2);
    CLaboratoryInformation bigLab;
    bigLab.SetField(LAB_INFO_NAME, std::string(3 * resultBytes - 64, 'X'));
    bigInstrument.Set("Tolvane Analyzer", "B2", "USA", "English", "2.0", bigLab);

    struct BoundStep
    {
        std::string what;
        std::shared_ptr<CZelLisExportEntryTypeBase> entry;
        std::vector<std::string> results;
        std::vector<std::string> instruments;
        std::vector<std::string> logged;
    };
    const std::vector<BoundStep> steps = {
        {"instrument", Make(Instrument(1, "A7")), {}, {"A7@1 2.0"}, {}},
        {"three results fit", result(1), {"P1@1"}, {"A7@1 2.0"}, {}},
        {"", result(2), {"P2@1", "P1@1"}, {"A7@1 2.0"}, {}},
        {"", result(3), {"P3@1", "P2@1", "P1@1"}, {"A7@1 2.0"}, {}},
        {"a fourth pushes the oldest out",
         result(4),
         {"P4@1", "P3@1", "P2@1"},
         {"A7@1 2.0"},
         {droppedResult(1)}},
        {"a long one pushes out as many as it needs",
         Make(Result(1, 1, longId, 5, "S5")),
         {"LL@1", "P4@1"},
         {"A7@1 2.0"},
         {droppedResult(2), droppedResult(3)}},
        {"an instrument too large for the rest: the results go first, then the oldest instrument",
         Make(bigInstrument),
         {},
         {"B2@2 2.0"},
         {droppedResult(4),
          dropped("\"" + std::string(40, 'L') + "...\" (" + std::to_string(longId.size()) + " characters)",
                  "\"S5\""),
          "Instrument \"A7\" dropped from the History list: the lists hold " + std::to_string(bound) +
              " bytes at most"}},
    };

    RecordingLogSink log;
    CCountingWorker worker;
    worker.Start();
    std::vector<std::string> logged;
    for (const BoundStep& step : steps)
    {
        SCOPED_TRACE(step.what);
        Feed(worker, *step.entry);
        // Each row by the first two characters of its patient.
        std::vector<std::string> rows;
        for (const std::string& row : ResultRows())
            rows.push_back(row.substr(0, 2) + row.substr(row.find('@')));
        EXPECT_EQ(rows, step.results);
        EXPECT_EQ(InstrumentRows(), step.instruments);
        logged.insert(logged.end(), step.logged.begin(), step.logged.end());
        EXPECT_EQ(log.TextsStartingWith(eLogError, "History", ""), logged);
        EXPECT_LE(GetHistoryListInfoResults().GetHeldBytes() + GetHistoryListInfoInstruments().GetHeldBytes(),
                  bound);
        EXPECT_TRUE(worker.countsAgree);
    }
}

// Takes its first entry and then waits until the gate opens, as a worker that falls behind does.
class CGatedWorker : public CCountingWorker
{
public:
    using CCountingWorker::CCountingWorker;
    ~CGatedWorker() override
    {
        gate.SetEvent();
        Shutdown();
    }

    CEvent gate{FALSE, TRUE};

protected:
    void OnEvent(CHistoryQueueValue entry) override
    {
        gate.Lock();
        CCountingWorker::OnEvent(entry);
    }
};

// A worker that falls behind holds the publishing connection (before its acknowledgement) while
// its queue holds more than its bound, and lets it go as soon as there is room; one that does not
// catch up holds it no longer than the wait, which is logged once.
TEST_F(HistoryWorkerTest, AFullQueueHoldsThePublisherUntilThereIsRoom)
{
    m_data->SetAutoPrint(false);
    const auto entry = Make(Result(1, 1, std::string(1000, 'P'), 1));
    const std::size_t bytes = entry->GetHeldBytes();
    RecordingLogSink log;
    for (const DWORD wait : {DWORD(60000), DWORD(20)})
    {
        SCOPED_TRACE(wait);
        CGatedWorker worker;
        // Four entries fit; the worker holds the first until the gate opens.
        worker.SetQueueBound(4 * bytes, wait);
        worker.Start();
        std::atomic<int> published{0};
        std::atomic<pid_t> publisherThread{0};
        std::thread publisher(
            [&]
            {
                publisherThread = gettid();
                for (int i = 0; i < 8; ++i)
                {
                    PublishEntry(*entry);
                    ++published;
                }
            });
        if (wait > 1000)
        {
            EXPECT_TRUE(Eventually([&] { return published == 4 && ThreadSleeps(publisherThread); }));
            EXPECT_EQ(published, 4);
            EXPECT_TRUE(log.TextsStartingWith(eLogWarning, "History", "").empty());
        }
        else
        {
            // Nothing catches up: each publish past the bound waits its time and goes on.
            EXPECT_TRUE(Eventually([&] { return published == 8; }));
            EXPECT_EQ(log.TextsStartingWith(eLogWarning, "History", "The History lists fall behind").size(),
                      1u);
        }
        worker.gate.SetEvent();
        EXPECT_TRUE(Eventually([&] { return worker.handled == 8; }));
        publisher.join();
        EXPECT_EQ(ResultRows().size(), 8u);
    }
}

TEST_F(HistoryWorkerTest, EntriesAfterShutdownAreNeitherQueuedNorListed)
{
    auto worker = std::make_unique<CCountingWorker>();
    worker->Start();
    const ExampleMessage example = MakeExample();
    Feed(*worker, *example.instrument);
    worker->Shutdown();
    EXPECT_TRUE(InstrumentRows().empty());
    PublishEntry(*example.instrument);
    PublishEntry(*example.result);
    EXPECT_TRUE(InstrumentRows().empty());
    EXPECT_TRUE(ResultRows().empty());
    EXPECT_EQ(worker->handled, 1);
}
} // namespace
