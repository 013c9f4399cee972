// The print queue on its own: results and certificates in one order, what Home is told while the
// printer refuses, what the log gets during an outage, the weight bound, the journal that keeps
// printouts across a restart, and the end of the program within its time. A stand-in printer
// counts and refuses on demand; the outage runs through the real print path against a private
// scheduler, on driven time.
#include "print/PrintJournal.h"
#include "print/PrintQueue.h"
#include "print/PrintWaitLog.h"

#include "foundation/Collections.h"
#include "foundation/LoggedText.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/SettingsStore.h"
#include "platform/Printing.h"
#include "tests/print/PrintTestSupport.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/HangWatch.h"
#include "tests/tools/NoRegularFile.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using ::testing::HasSubstr;

namespace
{
// Stands in for the print system on any printer: prints (keeps the printout) or refuses, and can
// hold a try until the test lets it go, as a slow printer or a slow refusal does.
class CStandInPrinter
{
public:
    bool Print(const CPrintout& printout, const std::string& printer, std::string& reason)
    {
        std::unique_lock lock(m_mutex);
        ++m_tries;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_holding; });
        m_triedOn.push_back(printer.empty() ? CertificatePrinter(*printout.Certificate()) : printer);
        if (m_accepting == 0)
        {
            reason = "the printer does not accept jobs";
            return false;
        }
        if (m_accepting > 0)
            --m_accepting;
        m_labels.push_back(Label(printout).substr(0, 64));
        // The big ones of the weight test are not kept twice.
        if (printout.Bytes() < 1024 * 1024)
            m_printed.push_back(printout);
        return true;
    }

    void Accept(bool accepting) { AcceptNext(accepting ? -1 : 0); }
    // Takes this many more printouts, then refuses; -1 for no end.
    void AcceptNext(int count)
    {
        std::lock_guard lock(m_mutex);
        m_accepting = count;
    }
    void Hold(bool holding)
    {
        std::lock_guard lock(m_mutex);
        m_holding = holding;
        m_changed.notify_all();
    }
    int Tries()
    {
        std::lock_guard lock(m_mutex);
        return m_tries;
    }
    std::vector<CPrintout> Printed()
    {
        std::lock_guard lock(m_mutex);
        return m_printed;
    }
    // The printer of each try: the chosen one, or a certificate's own where none is.
    std::vector<std::string> TriedOn()
    {
        std::lock_guard lock(m_mutex);
        return m_triedOn;
    }
    // Each printout's label, cut at 64 characters.
    std::vector<std::string> PrintedLabels()
    {
        std::lock_guard lock(m_mutex);
        return m_labels;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_accepting = -1;
    std::vector<std::string> m_labels;
    bool m_holding = false;
    int m_tries = 0;
    std::vector<std::string> m_triedOn;
    std::vector<CPrintout> m_printed;
};

// The queue with the stand-in printer (or the real print path without one) and a driven clock. A
// test either starts its threads or opens the queue and drives it itself: takes what was handed
// over and ticks.
class CTestQueue : public CPrintQueue
{
public:
    CTestQueue(const std::filesystem::path& folder, CStandInPrinter* printer)
        : CPrintQueue(folder / "print-journal", folder / "waiting-printouts"), m_printer(printer)
    {
    }
    ~CTestQueue() override { Shutdown(); }

    using CPrintQueue::Journal;
    using CPrintQueue::Open;
    void TakeHandedOver() { Step(); }
    // The print thread's time-out, after the time given.
    void Tick(DWORD after)
    {
        now += after;
        Step();
    }

    std::atomic<DWORD> now{1000000};
    // What each try of the printer takes of the driven time: a slow printer.
    DWORD printTime = 0;

protected:
    DWORD Now() const override { return now; }
    bool Print(const CPrintout& printout, const std::string& printer, std::string& reason) override
    {
        now += printTime;
        return m_printer ? m_printer->Print(printout, printer, reason)
                         : CPrintQueue::Print(printout, printer, reason);
    }

private:
    CStandInPrinter* m_printer;
};

} // namespace

// A wait that differs is shown as Home's words.
void PrintTo(const CPrintWait& wait, std::ostream* out)
{
    *out << wait.count << " (" << wait.certificates << " certificates), \"" << wait.printer
         << "\": " << wait.reason;
}

namespace
{
CResultPrintInputs Result(const std::string& patient, const std::string& sample = "S7")
{
    CResultPrintInputs inputs;
    inputs.patientId = patient;
    inputs.sampleId = sample;
    inputs.testType = static_cast<eTestType>(0);
    inputs.values = {"12.5", "30.1"};
    inputs.testDate = "03/05/2024 07:08 AM";
    return inputs;
}

CBloodTypeCertificateData Certificate(const std::string& patient)
{
    return CBloodTypeCertificateData(2, patient, {{"Patient ID:", patient}, {"Owner:", "Berg"}},
                                     {"Dr Vet", "Main St 1"}, "lab", 0, 0);
}

class PrintQueueTest : public TempProfileTest
{
protected:
    void SetUp() override
    {
        TempProfileTest::SetUp();
        ASSERT_TRUE(EnsureGuiApplication());
        m_store = std::make_unique<CSettingsRegistry>();
        CScribentMasterData* data = CSingleton<CScribentMasterData>::Instance();
        data->SetPrinterLayout(LAYOUT_A4);
        data->SetSelectedPrinter("lab");
        m_log = std::make_unique<RecordingLogSink>();
        m_state = m_folder / "state";
        m_journal = m_state / "print-journal";
        m_file = m_state / "waiting-printouts";
    }
    void TearDown() override
    {
        m_log.reset();
        m_store.reset();
        TempProfileTest::TearDown();
    }

    // The printing module's lines of the given type that hold the text.
    std::vector<std::string> LogLines(int type, const std::string& text) const
    {
        std::vector<std::string> lines;
        for (const RecordingLogSink::Entry& entry : m_log->Entries())
            if (entry.type == type && entry.module == "Printing" &&
                entry.text.find(text) != std::string::npos)
                lines.push_back(entry.text);
        return lines;
    }
    // The queue's thread runs and a first result waits for the refusing printer.
    static void StartWithOneWaiting(CTestQueue& queue, const std::string& patient)
    {
        queue.Start();
        queue.Add(Result(patient));
        ASSERT_TRUE(Eventually([&] { return queue.GetPrintWait().count == 1; }));
    }
    // The printing module's lines logged from entry `from` on, each after its type.
    std::vector<std::string> PrintingLinesFrom(std::size_t from) const
    {
        const std::vector<RecordingLogSink::Entry> entries = m_log->Entries();
        std::vector<std::string> lines;
        for (std::size_t i = from; i < entries.size(); ++i)
            if (entries[i].module == "Printing")
                lines.push_back(LogEventTypeName(entries[i].type) + ": " + entries[i].text);
        return lines;
    }
    // Errors, warnings and messages: what reaches the log file.
    int FileLines() const
    {
        const std::vector<RecordingLogSink::Entry> entries = m_log->Entries();
        return int(std::count_if(entries.begin(), entries.end(),
                                 [](const RecordingLogSink::Entry& entry)
                                 { return entry.type >= eLogInternalError && entry.type <= eLogMessage; }));
    }

    std::unique_ptr<CSettingsRegistry> m_store;
    std::unique_ptr<RecordingLogSink> m_log;
    std::filesystem::path m_state;
    std::filesystem::path m_journal;
    // What an earlier version kept of the printouts that waited.
    std::filesystem::path m_file;
};

// At about 100 results a second against a printer that takes 25, the queue grows while the printer
// works; nothing of it may be dropped. The printer here takes nothing until all are handed over.
TEST_F(PrintQueueTest, ABurstLongerThanAThousandPrintsWholeWhileThePrinterWorks)
{
    CStandInPrinter printer;
    printer.Hold(true);
    CTestQueue queue(m_state, &printer);
    queue.Start();
    std::vector<std::string> sent;
    for (int i = 1; i <= 1500; ++i)
    {
        sent.push_back("P" + std::to_string(i));
        queue.Add(Result(sent.back()));
    }
    ASSERT_TRUE(Eventually([&] { return printer.Tries() >= 1; }));
    // A busy printer is no waiting printer.
    EXPECT_EQ(queue.GetPrintWait().count, 0);
    printer.Hold(false);
    ASSERT_TRUE(Eventually([&] { return printer.PrintedLabels().size() >= sent.size(); }))
        << printer.PrintedLabels().size();
    queue.Shutdown();
    EXPECT_EQ(printer.PrintedLabels(), sent);
    EXPECT_THAT(LogLines(eLogError, ""), ::testing::IsEmpty());
    EXPECT_THAT(ReadPrintJournal(m_journal).entries, ::testing::IsEmpty());
}

// Home reads the count from its own thread: each printout the print thread takes goes from
// handed over to waiting in one step, so while the printer refuses the count never falls.
TEST_F(PrintQueueTest, WhileThePrinterRefusesTheCountHomeReadsNeverFalls)
{
    CStandInPrinter printer;
    printer.Accept(false);
    CTestQueue queue(m_state, &printer);
    ASSERT_NO_FATAL_FAILURE(StartWithOneWaiting(queue, "R0"));

    std::atomic<bool> done{false};
    std::vector<std::pair<int, int>> falls;
    std::thread home(
        [&]
        {
            for (int last = 1; !done;)
            {
                const int count = queue.GetPrintWait().count;
                if (count < last)
                    falls.emplace_back(last, count);
                last = count;
            }
        });
    constexpr int Added = 500;
    for (int i = 1; i <= Added; ++i)
    {
        if (i % 5 == 0)
            queue.Add(Certificate("C" + std::to_string(i)));
        else
            queue.Add(Result("R" + std::to_string(i)));
    }
    EXPECT_TRUE(Eventually([&] { return queue.GetPrintWait().count == Added + 1; }));
    done = true;
    home.join();
    EXPECT_THAT(falls, ::testing::IsEmpty());
    EXPECT_EQ(queue.GetPrintWait().certificates, Added / 5);
}

// Waiting printouts are weighed (against a small bound here): once they fill it, results are refused
// whole, so their analyzers keep them; nothing that waits is dropped, a certificate is still taken,
// the refusals are one run in the log, and room comes back as they print.
TEST_F(PrintQueueTest, AtTheByteBoundResultsAreRefusedAndNothingThatWaitsIsDropped)
{
    CStandInPrinter printer;
    printer.Accept(false);
    CTestQueue queue(m_state, &printer);
    queue.Open();
    const std::size_t one = CPrintout(Result("A")).Bytes();
    queue.SetMaxWaitingBytes(3 * one);
    std::vector<std::string> kept;
    for (const char* patient : {"A", "B", "C", "D", "E"})
    {
        if (queue.AddKept({Result(patient)}))
            kept.push_back(patient);
        queue.TakeHandedOver();
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(queue.IsFull());
    queue.Add(Certificate("Rex"));
    queue.TakeHandedOver();
    EXPECT_EQ(queue.GetPrintWait().count, 4);
    EXPECT_EQ(LogLines(eLogWarning, "fill the memory").size(), 1u);
    EXPECT_THAT(LogLines(eLogError, ""), ::testing::IsEmpty());

    printer.Accept(true);
    queue.Tick(CPrintQueue::RetryInterval);
    EXPECT_EQ(printer.PrintedLabels(), (std::vector<std::string>{"A", "B", "C", "C:Rex"}));
    EXPECT_FALSE(queue.IsFull());
    EXPECT_EQ(LogLines(eLogMessage, "analyzers are answered again").size(), 1u);
    // Two that fit together are taken together.
    EXPECT_TRUE(queue.AddKept({Result("F"), Result("G")}));
    queue.TakeHandedOver();
    EXPECT_EQ(printer.PrintedLabels().size(), 6u);
}

// Home's count follows every printout handed over while the printer refuses, also while the
// print thread is inside a slow retry; certificates wait in the same line, in their order.
TEST_F(PrintQueueTest, WhileThePrinterRefusesHomeCountsEveryPrintoutOfBothKinds)
{
    CStandInPrinter printer;
    printer.Accept(false);
    CTestQueue queue(m_state, &printer);
    ASSERT_NO_FATAL_FAILURE(StartWithOneWaiting(queue, "R1"));

    printer.Hold(true);
    const int tries = printer.Tries();
    queue.Add(Result("R2"));
    ASSERT_TRUE(Eventually([&] { return printer.Tries() > tries; }));
    queue.Add(Result("R3"));
    queue.Add(Certificate("Rex"));
    queue.Add(Result("R4"));
    const CPrintWait wait = queue.GetPrintWait();
    EXPECT_EQ(wait, (CPrintWait{5, 1, "lab", "the printer does not accept jobs"}));
    EXPECT_EQ(PrintWaitText(wait).text,
              "4 results and 1 certificate wait for printer \"lab\": the printer does not accept jobs");
    printer.Hold(false);
    // Each wait is logged once the try that found the printer refusing has ended.
    ASSERT_TRUE(Eventually([&] { return LogLines(eLogWarning, " waits for printer ").size() == 5; }));

    printer.Accept(true);
    // A new printout tries the printer at once.
    queue.Add(Result("R5"));
    const std::vector<std::string> order = {"R1", "R2", "R3", "C:Rex", "R4", "R5"};
    ASSERT_TRUE(Eventually([&] { return printer.PrintedLabels().size() >= order.size(); }));
    EXPECT_EQ(printer.PrintedLabels(), order);
    // The count is published once the last printout has left the line, just after it printed.
    EXPECT_TRUE(Eventually([&] { return queue.GetPrintWait().count == 0; }));
    queue.Shutdown();

    // Each wait logged once, by patient (and sample), printer and reason; and once more at its end.
    const std::vector<std::string> waits = LogLines(eLogWarning, " waits for printer ");
    EXPECT_EQ(waits.size(), 5u);
    EXPECT_THAT(waits,
                ::testing::Contains("Certificate of patient \"Rex\" waits for printer \"lab\": the printer "
                                    "does not accept jobs"));
    EXPECT_THAT(waits,
                ::testing::Contains("Result of patient \"R1\", sample \"S7\" waits for printer \"lab\": "
                                    "the printer does not accept jobs"));
    EXPECT_EQ(LogLines(eLogMessage, " after waiting").size(), 5u);
}

// Each queue keeps what Home reads of it: what a second queue is handed, prints or keeps waiting
// changes nothing of the first's, nor the first's of the second's.
TEST_F(PrintQueueTest, TwoQueuesEachTellWhatWaitsInTheirOwn)
{
    const std::string refusal = "the printer does not accept jobs";
    const CPrintWait none;
    const CPrintWait firstWaits{2, 1, "lab", refusal};
    CStandInPrinter firstPrinter;
    firstPrinter.Accept(false);
    CStandInPrinter secondPrinter;
    CTestQueue first(m_state, &firstPrinter);
    CTestQueue second(m_folder / "second", &secondPrinter);
    first.Open();
    second.Open();
    const struct
    {
        const char* what;
        std::function<void()> step;
        // Each queue's wait as Home reads it, and what it holds as the start tells it.
        CPrintWait firstWait, firstHeld, secondWait, secondHeld;
    } steps[] = {
        {"the first's printer refuses a result and a certificate",
         [&]
         {
             first.Add(Result("R1"));
             first.Add(Certificate("Rex"));
             first.TakeHandedOver();
         },
         firstWaits, firstWaits, none, none},
        {"a result is handed over to the second", [&] { second.Add(Result("S1")); }, firstWaits, firstWaits,
         none, CPrintWait{1, 0, "", ""}},
        {"the second prints it", [&] { second.TakeHandedOver(); }, firstWaits, firstWaits, none, none},
        {"the second's printer refuses one as well",
         [&]
         {
             secondPrinter.Accept(false);
             second.Add(Result("S2"));
             second.TakeHandedOver();
         },
         firstWaits, firstWaits, CPrintWait{1, 0, "lab", refusal}, CPrintWait{1, 0, "lab", refusal}},
        {"the first's printer takes what waits",
         [&]
         {
             firstPrinter.Accept(true);
             first.Tick(CPrintQueue::RetryInterval);
         },
         none, none, CPrintWait{1, 0, "lab", refusal}, CPrintWait{1, 0, "lab", refusal}},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.what);
        s.step();
        EXPECT_EQ(first.GetPrintWait(), s.firstWait);
        EXPECT_EQ(first.GetHeldPrintouts(), s.firstHeld);
        EXPECT_EQ(second.GetPrintWait(), s.secondWait);
        EXPECT_EQ(second.GetHeldPrintouts(), s.secondHeld);
    }
    EXPECT_EQ(firstPrinter.PrintedLabels(), (std::vector<std::string>{"R1", "C:Rex"}));
    EXPECT_EQ(secondPrinter.PrintedLabels(), std::vector<std::string>{"S1"});
}

// An outage in the log, in the order it came: its first failure and the wait, the retries counted
// before what printed after them, and an end that says what ended it: the printer that refused takes
// jobs again, the user chose another printer that took them (the first is only no longer waited
// for), or no printer is chosen any more and nothing waits.
TEST_F(PrintQueueTest, AnOutageIsToldInOrderAndItsEndSaysWhatEndedIt)
{
    const std::string refusal = "the printer does not accept jobs";
    const std::string start = "Warning: The printer does not take the waiting printouts: ";
    const std::string r1 = "Result of patient \"R1\", sample \"S7\"";
    const std::string r2 = "Result of patient \"R2\", sample \"S7\"";
    const struct
    {
        const char* what;
        // The printer chosen when it takes jobs again; empty: none is chosen.
        std::string chosen;
        std::vector<std::string> end;
        // R1 alone, or R1 and R2.
        int sent = 2;
    } cases[] = {
        {"the same printer",
         "front",
         {"Message: " + r1 + " was printed on \"front\" after waiting",
          "Message: " + r2 + " was printed on \"front\" after waiting",
          "Message: The printer \"front\" takes jobs again"}},
        {"another printer",
         "lab",
         {"Message: " + r1 + " was printed on \"lab\" after waiting",
          "Message: " + r2 + " was printed on \"lab\" after waiting",
          "Message: The printer \"lab\" takes the waiting printouts; printer \"front\", which refused them, "
          "is not chosen any more, so the program no longer waits for it"}},
        // They wait for a choice, and print on the printer chosen then.
        {"no printer",
         "",
         {"Message: The printer \"front\", which refused the waiting printouts, is not chosen any more: 2 "
          "printouts wait until a printer is chosen in Settings > Printer",
          "Message: The printer \"front\" is chosen: the 2 printouts that waited for a choice go to it",
          "Message: " + r1 + " was printed on \"front\" after waiting",
          "Message: " + r2 + " was printed on \"front\" after waiting"}},
        {"no printer, one printout",
         "",
         {"Message: The printer \"front\", which refused the waiting printouts, is not chosen any more: 1 "
          "printout waits until a printer is chosen in Settings > Printer",
          "Message: The printer \"front\" is chosen: the 1 printout that waited for a choice goes to it",
          "Message: " + r1 + " was printed on \"front\" after waiting"},
         1},
    };
    CScribentMasterData* data = CSingleton<CScribentMasterData>::Instance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_journal);
        data->SetSelectedPrinter("front");
        CStandInPrinter printer;
        printer.Accept(false);
        CTestQueue queue(m_state, &printer);
        queue.Open();
        const std::size_t before = m_log->Entries().size();
        const std::vector<std::string> sent =
            c.sent == 1 ? std::vector<std::string>{"R1"} : std::vector<std::string>{"R1", "R2"};
        for (const std::string& patient : sent)
            queue.Add(Result(patient));
        queue.TakeHandedOver();
        ASSERT_EQ(queue.GetPrintWait(), (CPrintWait{c.sent, 0, "front", refusal}));
        queue.Tick(CPrintQueue::RetryInterval);
        queue.Tick(CPrintQueue::RetryInterval);

        if (c.chosen.empty())
            data->SetSelectedPrinter("");
        else
            data->SetSelectedPrinter(c.chosen);
        printer.Accept(true);
        queue.Tick(CPrintQueue::RetryInterval);
        if (c.chosen.empty())
        {
            EXPECT_EQ(queue.GetPrintWait(),
                      (CPrintWait{c.sent, 0, "", "no printer is chosen; choose one in Settings > Printer"}));
            EXPECT_TRUE(printer.PrintedLabels().empty());
            queue.Tick(CPrintQueue::RetryInterval);
            data->SetSelectedPrinter("front");
            queue.Tick(CPrintQueue::RetryInterval);
        }
        EXPECT_EQ(queue.GetPrintWait().count, 0);
        EXPECT_EQ(printer.PrintedLabels(), sent);

        std::vector<std::string> lines = {start + "printer \"front\": " + refusal};
        for (const std::string& patient : sent)
            lines.push_back("Warning: Result of patient \"" + patient +
                            "\", sample \"S7\" waits for printer \"front\": " + refusal);
        lines.push_back(start + "2 more times in the last 15 s; last: printer \"front\": " + refusal);
        lines.insert(lines.end(), c.end.begin(), c.end.end());
        EXPECT_EQ(PrintingLinesFrom(before), lines);
    }
}

// With no printer chosen, a certificate goes once to the printer it was made for. Where that
// printer refuses it, it is not given up: it waits for a choice with the results behind it, is
// counted with them, stays in the journal and prints once, in order, on the printer chosen then;
// its own printer is not tried again meanwhile. Where it takes it, the results wait alone.
TEST_F(PrintQueueTest, ACertificateItsOwnPrinterRefusesWaitsForAChoiceWithTheResults)
{
    const std::string refusal = "the printer does not accept jobs";
    const std::string waits = "3 printouts wait until a printer is chosen in Settings > Printer";
    const struct
    {
        const char* what;
        // Whether "lab", the certificate's own printer, takes jobs once the choice is emptied.
        bool ownTakes;
        std::vector<std::string> lines;
        CPrintWait waiting;
        std::vector<std::string> printedOnFront;
    } cases[] = {
        {"its own printer refuses",
         false,
         {"Warning: Certificate of patient \"Rex\" was not taken by \"lab\", the printer it was made "
          "for: " +
              refusal,
          "Message: The printer \"lab\", which refused the waiting printouts, is not chosen any more: " +
              waits},
         {3, 1, "", "no printer is chosen; choose one in Settings > Printer"},
         {"C:Rex", "R1", "R2"}},
        {"its own printer takes it",
         true,
         {"Message: Certificate of patient \"Rex\" was printed on \"lab\" after waiting",
          "Message: The printer \"lab\", which refused the waiting printouts, is not chosen any more: 2 "
          "printouts wait until a printer is chosen in Settings > Printer"},
         {2, 0, "", "no printer is chosen; choose one in Settings > Printer"},
         {"R1", "R2"}},
    };
    CScribentMasterData* data = CSingleton<CScribentMasterData>::Instance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_journal);
        data->SetSelectedPrinter("lab");
        CStandInPrinter printer;
        printer.Accept(false);
        CTestQueue queue(m_state, &printer);
        queue.Open();
        queue.Add(Certificate("Rex"));
        queue.Add(Result("R1"));
        queue.Add(Result("R2"));
        queue.TakeHandedOver();
        ASSERT_EQ(queue.GetPrintWait(), (CPrintWait{3, 1, "lab", refusal}));

        data->SetSelectedPrinter("");
        printer.Accept(c.ownTakes);
        const std::size_t before = m_log->Entries().size();
        queue.Tick(CPrintQueue::RetryInterval);
        EXPECT_EQ(queue.GetPrintWait(), c.waiting);
        EXPECT_EQ(ReadPrintJournal(m_journal).entries.size(), std::size_t(c.waiting.count));
        const int tries = printer.Tries();
        queue.Tick(CPrintQueue::RetryInterval);
        queue.Tick(CPrintQueue::RetryInterval);
        EXPECT_EQ(printer.Tries(), tries);
        EXPECT_EQ(PrintingLinesFrom(before), c.lines);

        data->SetSelectedPrinter("front");
        printer.Accept(true);
        const std::size_t printedBefore = printer.PrintedLabels().size();
        queue.Tick(CPrintQueue::RetryInterval);
        EXPECT_EQ(queue.GetPrintWait().count, 0);
        const std::vector<std::string> labels = printer.PrintedLabels();
        const std::vector<std::string> on = printer.TriedOn();
        EXPECT_EQ(std::vector<std::string>(labels.begin() + printedBefore, labels.end()), c.printedOnFront);
        EXPECT_EQ(std::count(on.begin(), on.end(), "front"), std::ptrdiff_t(c.printedOnFront.size()));
        EXPECT_EQ(std::count(labels.begin(), labels.end(), "C:Rex"), 1);
        queue.Shutdown();
        EXPECT_THAT(ReadPrintJournal(m_journal).entries, ::testing::IsEmpty());
    }
}

// A printer's name from the profile may be megabytes: every line that names it names its start
// and its length, and keeps in a bounded line what follows it, the reason or what ended the wait.
TEST_F(PrintQueueTest, LinesThatNameAPrinterOfMegabytesKeepWhatFollowsTheName)
{
    const std::string refusal = "the printer does not accept jobs";
    const std::string front = "Front desk " + std::string(2 * 1024 * 1024, 'x');
    const std::string back = "Back office " + std::string(2 * 1024 * 1024, 'y');
    const auto named = [](const std::string& printer) { return "\"" + printer.substr(0, 20); };
    const auto length = [](const std::string& printer)
    { return "...\" (" + std::to_string(printer.size()) + " characters)"; };
    const std::string r1 = "Result of patient \"R1\", sample \"S7\"";
    // A line: how it starts, what follows the (last) name's length, and what it holds besides.
    struct Line
    {
        Line(std::string start, std::string end, std::string within = {})
            : start(std::move(start)), end(std::move(end)), within(std::move(within))
        {
        }
        std::string start;
        std::string end;
        std::string within;
    };
    const struct
    {
        const char* what;
        // After the printer refused what was handed over for a minute and more.
        std::function<void(CTestQueue&, CStandInPrinter&)> then;
        std::vector<Line> lines;
    } cases[] = {
        {"it takes jobs again",
         [](CTestQueue& queue, CStandInPrinter& printer)
         {
             printer.Accept(true);
             queue.Tick(CPrintQueue::RetryInterval);
         },
         {{r1 + " waits for printer " + named(front), ": " + refusal},
          {"The printer does not take the waiting printouts: printer " + named(front), ": " + refusal},
          {"The printer does not take the waiting printouts: ", ": " + refusal,
           " s; last: printer " + named(front)},
          {"2 more printouts wait for printer " + named(front), ": " + refusal},
          {r1 + " was printed on " + named(front), " after waiting"},
          {"2 more printouts were printed on " + named(front), " after waiting"},
          {"The printer " + named(front), " takes jobs again"}}},
        {"another printer is chosen",
         [&back](CTestQueue& queue, CStandInPrinter& printer)
         {
             CSingleton<CScribentMasterData>::Instance()->SetSelectedPrinter(back);
             printer.Accept(true);
             queue.Tick(CPrintQueue::RetryInterval);
         },
         {{"The printer " + named(back),
           ", which refused them, is not chosen any more, so the program no longer waits for it"}}},
        {"no printer is chosen",
         [](CTestQueue& queue, CStandInPrinter&)
         {
             CSingleton<CScribentMasterData>::Instance()->SetSelectedPrinter("");
             queue.Tick(CPrintQueue::RetryInterval);
         },
         {{"The printer " + named(front), ", which refused the waiting printouts, is not chosen any more: 7 "
                                          "printouts wait until a printer is "
                                          "chosen in Settings > Printer"}}},
        {"the program ends while the journal cannot keep a certificate",
         [this](CTestQueue& queue, CStandInPrinter&)
         {
             FileSizeLimit limit(std::filesystem::file_size(m_journal));
             queue.Add(Certificate("Rex"));
             queue.TakeHandedOver();
             queue.Shutdown();
         },
         {{"Printouts kept for the next start: 7, waiting for printer " + named(front),
           " (" + refusal + "), in \"" + m_journal.string() + "\""},
          {"1 printout was not printed and is lost: waiting for printer " + named(front),
           " (" + refusal + "), and the print journal does not hold it: Certificate of patient \"Rex\""}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_journal);
        CSingleton<CScribentMasterData>::Instance()->SetSelectedPrinter(front);
        const std::size_t before = m_log->Entries().size();
        {
            CStandInPrinter printer;
            printer.Accept(false);
            CTestQueue queue(m_state, &printer);
            queue.Open();
            for (int i = 1; i <= CPrintWaitLog::NamedPrintouts + 2; ++i)
                queue.Add(Result("R" + std::to_string(i)));
            queue.TakeHandedOver();
            for (int tick = 0; tick < 13; ++tick)
                queue.Tick(CPrintQueue::RetryInterval);
            c.then(queue, printer);
        }
        const std::vector<RecordingLogSink::Entry> entries = m_log->Entries();
        std::vector<std::string> logged;
        for (std::size_t i = before; i < entries.size(); ++i)
            if (entries[i].module == "Printing" && entries[i].type >= eLogInternalError &&
                entries[i].type <= eLogMessage)
                logged.push_back(entries[i].text);
        for (const std::string& text : logged)
            EXPECT_LE(text.size(), MaxLoggedLineLength) << text.substr(0, 200);
        for (const Line& line : c.lines)
        {
            const bool found = std::any_of(logged.begin(), logged.end(),
                                           [&](const std::string& text)
                                           {
                                               return text.starts_with(line.start) &&
                                                      text.find(line.within) != std::string::npos &&
                                                      (text.ends_with(length(front) + line.end) ||
                                                       text.ends_with(length(back) + line.end));
                                           });
            EXPECT_TRUE(found) << line.start.substr(0, 80) << " ... " << line.end;
        }
    }
    CSingleton<CScribentMasterData>::Instance()->SetSelectedPrinter("lab");
}

// The outage's own lines: its start, its counts and its end.
bool IsOutageLine(const std::string& text)
{
    return text.rfind("The printer ", 0) == 0 || text.rfind("No printout waits for printer ", 0) == 0;
}

// A run of waiting printouts, however many, is told in a bounded number of lines: the first few of
// each kind by patient and sample, the rest as counts at most once a minute, before the first of
// them leaves and at the run's end. A restart with what was kept starts a new run. (The outage's
// own lines are another test's.)
TEST_F(PrintQueueTest, ARunOfWaitingPrintoutsIsLoggedInAFewLines)
{
    const std::string why = "the printer does not accept jobs";
    const auto named = [](int from, const std::string& type, const std::string& what)
    {
        std::vector<std::string> lines;
        for (int i = from; i < from + CPrintWaitLog::NamedPrintouts; ++i)
            lines.push_back(type + ": Result of patient \"W" + std::to_string(i) + "\", sample \"S7\"" +
                            what);
        return lines;
    };
    const auto waits = [&](int from) { return named(from, "Warning", " waits for printer \"lab\": " + why); };
    const auto printed = [&](int from)
    { return named(from, "Message", " was printed on \"lab\" after waiting"); };
    const auto then = [](std::vector<std::string> lines, const std::vector<std::string>& more)
    {
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    struct Step
    {
        // 'h' hands over `count` results and takes them; 't' ticks `count` ms; 'a' lets the printer
        // take `count` printouts (-1 all) and ticks the retry; 'x' the printer refuses; 'n' no
        // printer is chosen any more, and the retry; 'c' one taking jobs is chosen again, and the
        // retry; 'r' ends the program and starts it again.
        char what;
        int count;
        std::vector<std::string> lines;
    };
    const Step steps[] = {
        {'h', 300, waits(1)},
        {'t', 5000, {}},
        {'h', 100, {}},
        {'t', 50000, {}},
        {'t', 5000, {"Warning: 395 more printouts wait for printer \"lab\": " + why}},
        {'a', 2, {printed(1)[0], printed(1)[1]}},
        {'r', 0,
         then({"Message: Printouts kept for the next start: 398, waiting for printer \"lab\" (" + why +
                   "), in \"" + m_journal.string() + "\"",
               "Message: 398 printouts were not printed when the program ended: the print journal keeps them "
               "until they print"},
              waits(3))},
        {'h', 3, {}},
        {'a', -1,
         then(then({"Warning: 396 more printouts wait for printer \"lab\": " + why}, printed(3)),
              {"Message: 396 more printouts were printed on \"lab\" after waiting"})},
        {'h', 1, {}},
        {'x', 0, {}},
        {'h', 7, waits(405)},
        // What waited for the printer waits for a choice, and prints once one is made.
        {'n', 0, {"Warning: 2 more printouts wait for printer \"lab\": " + why}},
        {'t', 60000, {}},
        {'c', 0,
         then(named(405, "Message", " was printed on \"lab\" after waiting"),
              {"Message: 2 more printouts were printed on \"lab\" after waiting"})},
    };
    CStandInPrinter printer;
    printer.Accept(false);
    auto queue = std::make_unique<CTestQueue>(m_state, &printer);
    queue->Open();
    int handedOver = 0;
    std::size_t seen = 0;
    for (std::size_t at = 0; at < std::size(steps); ++at)
    {
        const Step& step = steps[at];
        if (step.what == 'h')
        {
            for (int i = 0; i < step.count; ++i)
                queue->Add(Result("W" + std::to_string(++handedOver)));
            queue->TakeHandedOver();
        }
        else if (step.what == 't')
        {
            queue->Tick(DWORD(step.count));
        }
        else if (step.what == 'a' || step.what == 'n' || step.what == 'c')
        {
            if (step.what == 'a')
                printer.AcceptNext(step.count);
            CSingleton<CScribentMasterData>::Instance()->SetSelectedPrinter(step.what == 'n' ? "" : "lab");
            if (step.what == 'c')
                printer.Accept(true);
            queue->Tick(CPrintQueue::RetryInterval);
        }
        else if (step.what == 'x')
        {
            printer.Accept(false);
        }
        else
        {
            queue.reset();
            queue = std::make_unique<CTestQueue>(m_state, &printer);
            queue->Open();
            queue->TakeHandedOver();
        }
        // What reaches the log file, but for the outage's own lines.
        const std::vector<RecordingLogSink::Entry> entries = m_log->Entries();
        std::vector<std::string> added;
        for (; seen < entries.size(); ++seen)
            if (entries[seen].type >= eLogInternalError && entries[seen].type <= eLogMessage &&
                !IsOutageLine(entries[seen].text))
                added.push_back(LogEventTypeName(entries[seen].type) + ": " + entries[seen].text);
        EXPECT_EQ(added, step.lines) << "step " << at + 1 << " '" << step.what << "'";
    }
}

TEST_F(PrintQueueTest, ShownWaitingLines)
{
    const struct
    {
        CPrintWait wait;
        std::string line;
    } cases[] = {
        {{0, 0, "lab", "x"}, ""},
        {{1, 0, "lab", "x"}, "1 result waits for printer \"lab\": x"},
        {{3, 0, "lab", "x"}, "3 results wait for printer \"lab\": x"},
        {{1, 1, "lab", "x"}, "1 certificate waits for printer \"lab\": x"},
        {{2, 2, "lab", "x"}, "2 certificates wait for printer \"lab\": x"},
        {{2, 1, "lab", "x"}, "1 result and 1 certificate wait for printer \"lab\": x"},
        // A name that also stands in the words before it.
        {{1, 0, "result", "x"}, "1 result waits for printer \"result\": x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        const CPrintWaitLine line = PrintWaitText(c.wait);
        EXPECT_EQ(line.text, c.line) << c.wait.count << " " << c.wait.certificates;
        if (!line.text.empty())
        {
            EXPECT_EQ(line.text.substr(line.nameStart - 1, line.nameLength + 2),
                      "\"" + c.wait.printer + "\"");
        }
    }
}

// An hour of a printer that refuses, retried every 5 s on driven time, through the real print
// path: a handful of lines, not one or three a try.
struct Outage
{
    const char* name;
    std::function<bool(PrivateCups&)> put;
    std::function<bool(PrivateCups&)> lift;
};

void PrintTo(const Outage& outage, std::ostream* out)
{
    *out << outage.name;
}

class PrinterOutage : public PrintQueueTest, public ::testing::WithParamInterface<Outage>
{
protected:
    void SetUp() override
    {
        PrintQueueTest::SetUp();
        if (HasFatalFailure())
            return;
        StartPrivateCups(m_cups, "lab");
    }
    void TearDown() override
    {
        m_cups.reset();
        PrintQueueTest::TearDown();
    }
    std::unique_ptr<PrivateCups> m_cups;
};

TEST_P(PrinterOutage, AnHourOfRetriesAddsAFewLogLines)
{
    if (IsSkipped())
        return;
    ASSERT_TRUE(GetParam().put(*m_cups)) << m_cups->LogTail();
    CTestQueue queue(m_state, nullptr);
    queue.Open();
    queue.Add(Result("P1"));
    queue.TakeHandedOver();
    ASSERT_EQ(queue.GetPrintWait().count, 1);
    for (int tick = 0; tick < 3600 / 5; ++tick)
        queue.Tick(CPrintQueue::RetryInterval);
    EXPECT_EQ(queue.GetPrintWait().count, 1);
    // The wait, the first failed try, and a count at most once a minute.
    EXPECT_LE(FileLines(), 2 + 60) << m_log->Entries().back().text;
    EXPECT_EQ(LogLines(eLogWarning, "waits for printer \"lab\"").size(), 1u);
    EXPECT_THAT(LogLines(eLogWarning, "more times"), ::testing::Not(::testing::IsEmpty()));

    ASSERT_TRUE(GetParam().lift(*m_cups)) << m_cups->LogTail();
    queue.Tick(CPrintQueue::RetryInterval);
    ASSERT_EQ(queue.GetPrintWait().count, 0);
    EXPECT_TRUE(m_cups->WaitForJob("lab", HangBound));
    EXPECT_THAT(
        LogLines(eLogMessage, ""),
        ::testing::Contains("Result of patient \"P1\", sample \"S7\" was printed on \"lab\" after waiting"));
    EXPECT_LE(FileLines(), 2 + 60 + 3);
}

INSTANTIATE_TEST_SUITE_P(Table, PrinterOutage,
                         ::testing::Values(Outage{"QueueRejecting",
                                                  [](PrivateCups& cups) {
                                                      return cups.Admin({"cupsreject", "lab"});
                                                  },
                                                  [](PrivateCups& cups) {
                                                      return cups.Admin({"cupsaccept", "lab"});
                                                  }},
                                           Outage{"QueueDeleted",
                                                  [](PrivateCups& cups) {
                                                      return cups.Admin({"lpadmin", "-x", "lab"});
                                                  },
                                                  [](PrivateCups& cups) { return cups.AddQueue("lab"); }}),
                         [](const ::testing::TestParamInfo<Outage>& info)
                         { return std::string(info.param.name); });

// Awkward bytes in every kind of field, as a peer may send them.
CResultPrintInputs AwkwardResult()
{
    CResultPrintInputs inputs = Result(std::string("a\\b\r\nc\0d\xe9", 9), "S\\n");
    for (int field = 0; field < LabInfoFieldCount; ++field)
        inputs.laboratoryInformation.SetField(field, "Lab " + std::to_string(field) + "\\");
    inputs.instrumentType = INSTRUMENT_TYPE_OSTRANA;
    inputs.language = DE;
    inputs.dateFormat = DATE_FORMAT_EU;
    inputs.softwareVersion = "2.0";
    inputs.testType = TEST_TYPE_NONE;
    inputs.species = static_cast<ePatientSpecies>(1);
    inputs.advisory = "\n";
    inputs.ranges = {"1-2", ""};
    inputs.testNames = {"PT", "\r"};
    inputs.hematocrit = "45";
    return inputs;
}

void ExpectSame(const CResultPrintInputs& a, const CResultPrintInputs& b)
{
    for (int field = 0; field < LabInfoFieldCount; ++field)
        EXPECT_EQ(a.laboratoryInformation.GetField(field), b.laboratoryInformation.GetField(field));
    EXPECT_EQ(a.instrumentType, b.instrumentType);
    EXPECT_EQ(a.language, b.language);
    EXPECT_EQ(a.dateFormat, b.dateFormat);
    EXPECT_EQ(a.softwareVersion, b.softwareVersion);
    EXPECT_EQ(a.testType, b.testType);
    EXPECT_EQ(a.species, b.species);
    EXPECT_EQ(a.advisory, b.advisory);
    EXPECT_EQ(a.values, b.values);
    EXPECT_EQ(a.ranges, b.ranges);
    EXPECT_EQ(a.testNames, b.testNames);
    EXPECT_EQ(a.sampleId, b.sampleId);
    EXPECT_EQ(a.patientId, b.patientId);
    EXPECT_EQ(a.testDate, b.testDate);
    EXPECT_EQ(a.hematocrit, b.hematocrit);
}

// Every end is told: what is kept for the next start, or that nothing waits.
TEST_F(PrintQueueTest, EveryEndIsToldAlsoOneThatLeavesNothing)
{
    const std::string nothing = "Message: The program ends; no printout waits";
    const struct
    {
        const char* what;
        int sent;
        bool accepting;
        std::vector<std::string> end;
    } cases[] = {
        {"nothing was handed over", 0, true, {nothing}},
        {"everything printed", 2, true, {nothing}},
        {"the printer refused one",
         1,
         false,
         {"Message: Printouts kept for the next start: 1, waiting for printer \"lab\" (the printer does not "
          "accept jobs), in \"" +
              m_journal.string() + "\"",
          "Message: The printer does not take the waiting printouts: the program ends"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_journal);
        CStandInPrinter printer;
        printer.Accept(c.accepting);
        CTestQueue queue(m_state, &printer);
        queue.Open();
        for (int i = 1; i <= c.sent; ++i)
            queue.Add(Result("R" + std::to_string(i)));
        queue.TakeHandedOver();
        const std::size_t before = m_log->Entries().size();
        queue.Shutdown();
        EXPECT_EQ(PrintingLinesFrom(before), c.end);
    }
}

// The program ends while the journal cannot be written: what the file holds is kept for the next
// start, and only what it does not hold is told as lost, each by its name.
TEST_F(PrintQueueTest, AtTheEndOnlyWhatTheJournalDoesNotHoldIsToldAsLost)
{
    CStandInPrinter printer;
    printer.Accept(false);
    {
        CTestQueue queue(m_state, &printer);
        queue.Open();
        ASSERT_TRUE(queue.AddKept({Result("R1")}));
        ASSERT_TRUE(queue.AddKept({Result("R2")}));
        queue.TakeHandedOver();
        FileSizeLimit limit(std::filesystem::file_size(m_journal));
        // The user's certificate is taken and waits in memory; a result is refused.
        queue.Add(Certificate("Rex"));
        EXPECT_FALSE(queue.AddKept({Result("R3")}));
        queue.TakeHandedOver();
        queue.Shutdown();
    }
    EXPECT_THAT(LogLines(eLogMessage, "Printouts kept for the next start: 2, waiting for printer \"lab\""),
                ::testing::SizeIs(1));
    EXPECT_THAT(
        LogLines(eLogError, " lost: "),
        ::testing::ElementsAre("1 printout was not printed and is lost: waiting for printer \"lab\" (the "
                               "printer does not accept jobs), and the print journal does not hold it: "
                               "Certificate of patient \"Rex\""));
    printer.Accept(true);
    CTestQueue queue(m_state, &printer);
    queue.Open();
    queue.TakeHandedOver();
    EXPECT_EQ(printer.PrintedLabels(), (std::vector<std::string>{"R1", "R2"}));
}

// A copy that ends because another holds its folder's place: its journal went with the folder, or
// went nowhere while copies of its files took the place. The end says where its printouts are kept
// and that no start reads them there, and tells as lost only what no journal holds.
TEST_F(PrintQueueTest, ACopyThatEndsForAnotherSaysWhereItsPrintoutsAreAndLosesOnlyWhatNoJournalHolds)
{
    namespace fs = std::filesystem;
    const fs::path moved = m_state.string() + ".moved";
    const struct
    {
        const char* what;
        // Copies of its files take the place, and the folder is removed (a file system swapped).
        bool copiesInPlace;
        std::string went;
        std::vector<std::string> kept;
        std::vector<std::string> lost;
    } cases[] = {
        {"moved",
         false,
         "another copy holds its place, so this one ends without writing it there; the 3 printouts that "
         "wait stay in \"" +
             (moved / "print-journal").string() + "\", where the next start does not read them",
         {"Printouts kept where the next start does not read them: 3, waiting for printer \"lab\" (the "
          "printer "
          "does not accept jobs), in \"" +
          (moved / "print-journal").string() + "\""},
         {}},
        {"copies in its place",
         true,
         "another copy holds its place, so this one ends without writing it there; no file holds the 3 "
         "printouts that wait",
         {"2 printouts were not printed here; the print journal \"" + m_journal.string() +
          "\" in its place holds them"},
         {"1 printout was not printed and is lost: waiting for printer \"lab\" (the printer does not accept "
          "jobs), and the print journal does not hold it: Result of patient \"After\""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_state);
        fs::remove_all(moved);
        const std::size_t before = m_log->Entries().size();
        CStandInPrinter printer;
        printer.Accept(false);
        {
            std::string refused;
            CTestQueue queue(m_state, &printer);
            queue.SetJournalPlaceKeeper([&] { return refused; }, [&] { return !refused.empty(); });
            queue.Open();
            ASSERT_TRUE(queue.AddKept({Result("R1")}));
            ASSERT_TRUE(queue.AddKept({Result("R2")}));
            queue.TakeHandedOver();
            if (c.copiesInPlace)
            {
                fs::copy(m_state, moved, fs::copy_options::recursive);
                fs::remove_all(m_state);
                fs::rename(moved, m_state);
            }
            else
                fs::rename(m_state, moved);
            // Handed over after the copies were made: only the file that went holds it.
            ASSERT_TRUE(queue.AddKept({Result("After")}));
            queue.TakeHandedOver();
            refused = "another copy (process 7) holds the lock file in its place";
            queue.Shutdown();
        }
        std::vector<std::string> said;
        for (std::size_t i = before; i < m_log->Entries().size(); ++i)
            said.push_back(m_log->Entries()[i].text);
        const auto count = [&](const std::string& text)
        {
            return std::count_if(said.begin(), said.end(),
                                 [&](const std::string& line)
                                 { return line.find(text) != std::string::npos; });
        };
        EXPECT_EQ(count("was moved, replaced or removed while the program ran: " + c.went), 1)
            << ::testing::PrintToString(said);
        EXPECT_EQ(count("written anew"), 0) << ::testing::PrintToString(said);
        EXPECT_EQ(count("kept for the next start"), 0) << ::testing::PrintToString(said);
        for (const std::string& line : c.kept)
            EXPECT_EQ(count(line), 1) << ::testing::PrintToString(said);
        EXPECT_EQ(count(" lost: "), std::ptrdiff_t(c.lost.size())) << ::testing::PrintToString(said);
        for (const std::string& line : c.lost)
            EXPECT_EQ(count(line), 1) << ::testing::PrintToString(said);
    }
}

// The exit line counts what the journal's file holds undone, which is what the next start prints,
// also where memory counts fewer: a printout printed while the file refused its done mark, after
// which the others wait for the journal.
TEST_F(PrintQueueTest, TheExitLineCountsWhatTheNextStartPrints)
{
    const std::string refused = "the printer does not accept jobs";
    const struct
    {
        const char* what;
        int printedBeforeTheEnd;
        std::string line;
    } cases[] = {
        {"none printed", 0,
         "Printouts kept for the next start: 3, waiting for printer \"lab\" (" + refused + "), in \"" +
             m_journal.string() + "\""},
        {"one printed, its mark refused", 1,
         "Printouts kept for the next start: 3, waiting until the print journal can be written (File too "
         "large), in \"" +
             m_journal.string() +
             "\"; 1 of them was printed or given up already, but the journal could not mark it done"},
    };
    const std::vector<std::string> sent = {"R1", "R2", "R3"};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_journal);
        CStandInPrinter printer;
        printer.Accept(false);
        const std::size_t lines = LogLines(eLogMessage, "kept for the next start").size();
        {
            CTestQueue queue(m_state, &printer);
            queue.Open();
            for (const std::string& patient : sent)
                queue.Add(Result(patient));
            queue.TakeHandedOver();
            // The file takes neither the done marks nor a rewrite from here on.
            FileSizeLimit limit(16);
            printer.Accept(c.printedBeforeTheEnd > 0);
            queue.Tick(CPrintQueue::RetryInterval);
            ASSERT_EQ(printer.PrintedLabels().size(), std::size_t(c.printedBeforeTheEnd));
            queue.Shutdown();
        }
        const std::vector<std::string> kept = LogLines(eLogMessage, "kept for the next start");
        ASSERT_EQ(kept.size(), lines + 1);
        EXPECT_EQ(kept.back(), c.line);
        EXPECT_THAT(LogLines(eLogError, " lost: "), ::testing::IsEmpty());

        printer.Accept(true);
        CTestQueue queue(m_state, &printer);
        queue.Open();
        queue.TakeHandedOver();
        const std::vector<std::string> labels = printer.PrintedLabels();
        EXPECT_EQ(std::vector<std::string>(labels.begin() + c.printedBeforeTheEnd, labels.end()), sent);
    }
}

// The program ends while a slow printer that takes jobs prints the first of what waits: the lines on
// what it had no time for say "it" of one printout and "them" of more, kept in the journal or lost
// with memory (certificates the full journal did not take).
TEST_F(PrintQueueTest, WhatThePrinterHadNoTimeForIsToldInWordsThatAgreeWithItsCount)
{
    const struct
    {
        // Results kept in the journal beside the first that prints, and certificates lost.
        int count;
        std::string kept;
        std::string lost;
    } cases[] = {
        {1, "Printouts kept for the next start: 1, the printer had no time for it before the program ",
         "1 printout was not printed and is lost: the printer had no time for it before the program ended, "
         "and the print journal does not hold it: Certificate of patient \"C1\""},
        {2, "Printouts kept for the next start: 2, the printer had no time for them before the program ",
         "2 printouts were not printed and are lost: the printer had no time for them before the program "
         "ended, and the print journal does not hold them: Certificate of patient \"C1\"; Certificate of "
         "patient \"C2\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        std::filesystem::remove(m_journal);
        const std::size_t before = m_log->Entries().size();
        CStandInPrinter printer;
        {
            CTestQueue queue(m_state, &printer);
            // The first printout takes the whole time the end gives.
            queue.printTime = CPrintQueue::ShutdownPrintTime;
            queue.Open();
            for (int i = 0; i <= c.count; ++i)
                queue.Add(Result("R" + std::to_string(i)));
            FileSizeLimit limit(std::filesystem::file_size(m_journal));
            for (int i = 1; i <= c.count; ++i)
                queue.Add(Certificate("C" + std::to_string(i)));
            queue.Shutdown();
        }
        EXPECT_EQ(printer.PrintedLabels(), std::vector<std::string>{"R0"});
        std::vector<std::string> kept;
        for (const std::string& line : PrintingLinesFrom(before))
            if (line.rfind("Message: Printouts kept for the next start: ", 0) == 0)
                kept.push_back(line.substr(std::string("Message: ").size()));
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0], c.kept + "ended, in \"" + m_journal.string() + "\"");
        EXPECT_THAT(LogLines(eLogError, " lost: "), ::testing::Contains(c.lost));
    }
}

// Results refused for the memory of the waiting printouts are logged with the megabytes that wait,
// in words that agree with their count.
TEST_F(PrintQueueTest, TheRefusalForMemoryCountsTheMegabytesThatWait)
{
    const struct
    {
        std::size_t megabytes;
        std::string line;
    } cases[] = {
        {1, "The printouts that wait for the printer fill the memory set aside for them: 1 MB waits; "
            "analyzers are answered not ready until some print"},
        {2, "The printouts that wait for the printer fill the memory set aside for them: 2 MB wait; "
            "analyzers are answered not ready until some print"},
    };
    constexpr std::size_t Megabyte = 1024 * 1024;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.megabytes);
        std::filesystem::remove(m_journal);
        CStandInPrinter printer;
        printer.Accept(false);
        CTestQueue queue(m_state, &printer);
        queue.Open();
        queue.SetMaxWaitingBytes((c.megabytes + 1) * Megabyte);
        CResultPrintInputs waiting = Result("R1");
        waiting.advisory = std::string(c.megabytes * Megabyte + Megabyte / 2, 'a');
        ASSERT_TRUE(queue.AddKept({waiting}));
        CResultPrintInputs refused = Result("R2");
        refused.advisory = std::string(Megabyte, 'a');
        EXPECT_FALSE(queue.AddKept({refused}));
        const std::vector<std::string> lines = LogLines(eLogWarning, "fill the memory");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.line);
    }
}

// A printout printed while its done mark cannot reach the journal's file would print again at the
// next start: while a mark cannot, none goes to the printer, a certificate handed over meanwhile
// waits behind them, Home and the log say why, and once the journal is written anew each prints
// once, in order, without a restart. The journal's file is read-only from the start (as in a
// read-only folder), or refuses the first mark (a file-size limit), after which the rest wait. A
// read-only file that takes writes again on a full disk takes its marks in their slots: they print
// before it can be written anew, and the reason told is the full disk's.
TEST_F(PrintQueueTest, WhileTheJournalCannotMarkThemDonePrintoutsWaitAndEachPrintsOnceAfter)
{
    const struct
    {
        const char* what;
        bool readOnly;
        std::string failure;
        std::vector<std::string> printedFirst;
        bool fullWhenWritable = false;
        // Whether a certificate comes after R1 and R2.
        bool certificate = true;
        // What is said of those held, after their count.
        std::string wouldPrint = "they would print again";
        std::string waitedForIt = "printouts that waited for it print";
    } cases[] = {
        {"a read-only file in a read-only folder", true, "Permission denied", {}},
        {"a mark the file refuses", false, "File too large", {"R1"}},
        {"a read-only file made writable on a full disk", true, "Permission denied", {}, true},
        {"a mark the file refuses, one left",
         false,
         "File too large",
         {"R1"},
         false,
         false,
         "it would print again",
         "printout that waited for it prints"},
    };
    bool rightsLeftOut = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> all = c.certificate ? std::vector<std::string>{"R1", "R2", "C:Rex"}
                                                           : std::vector<std::string>{"R1", "R2"};
        std::filesystem::remove_all(m_state);
        CStandInPrinter printer;
        printer.Accept(false);
        {
            CTestQueue queue(m_state, &printer);
            queue.Open();
            queue.Add(Result("R1"));
            queue.Add(Result("R2"));
            queue.TakeHandedOver();
        }
        printer.Accept(true);
        std::optional<WithoutFileRightsOverride> rights;
        std::optional<FileSizeLimit> limit;
        if (c.readOnly)
        {
            std::filesystem::permissions(m_journal, std::filesystem::perms::owner_read);
            std::filesystem::permissions(m_state, std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_exec);
            rights.emplace();
            if (!rights->FileRightsHold())
            {
                rights.reset();
                std::filesystem::permissions(m_state, std::filesystem::perms::owner_all);
                rightsLeftOut = true;
                continue;
            }
        }
        const std::size_t warnings = LogLines(eLogWarning, "can be written, since printed now").size();
        CTestQueue queue(m_state, &printer);
        queue.Open();
        if (!c.readOnly)
            limit.emplace(16);
        if (c.certificate)
            queue.Add(Certificate("Rex"));
        queue.TakeHandedOver();
        queue.Tick(CPrintQueue::RetryInterval);
        EXPECT_EQ(printer.PrintedLabels(), c.printedFirst);
        const int held = int(all.size() - c.printedFirst.size());
        const std::string heldWait =
            held == 1 ? "1 printout waits" : std::to_string(held) + " printouts wait";
        EXPECT_EQ(queue.JournalHoldsPrintouts(), c.failure);
        const CPrintWait wait = queue.GetPrintWait();
        EXPECT_EQ(wait.count, held);
        EXPECT_EQ(wait.certificates, c.certificate ? 1 : 0);
        EXPECT_EQ(wait.printer, "lab");
        EXPECT_EQ(wait.reason, "the print journal cannot be written (" + c.failure + "): printed now, " +
                                   c.wouldPrint + " at the next start");
        const std::vector<std::string> lines = LogLines(eLogWarning, "can be written, since printed now");
        ASSERT_EQ(lines.size(), warnings + 1);
        EXPECT_EQ(lines.back(), heldWait + " until the print journal \"" + m_journal.string() +
                                    "\" can be written, since printed now " + c.wouldPrint +
                                    " at the next start: " + c.failure);

        // The file takes writes again: the journal's next commit writes it anew from memory.
        rights.reset();
        limit.reset();
        std::filesystem::permissions(m_state, std::filesystem::perms::owner_all);
        std::filesystem::permissions(m_journal, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write);
        // On a full disk its new file does not fit, but the file read takes marks in its slots.
        if (c.fullWhenWritable)
            limit.emplace(std::filesystem::file_size(m_journal));
        EXPECT_EQ(queue.Journal().Commit(), !c.fullWhenWritable);
        EXPECT_EQ(queue.JournalHoldsPrintouts(), "");
        queue.Tick(CPrintJournal::RetryInterval);
        EXPECT_EQ(printer.PrintedLabels(), all);
        EXPECT_EQ(queue.GetPrintWait().count, 0);
        EXPECT_EQ(queue.JournalFailure(), c.fullWhenWritable ? "File too large" : "");
        const std::string again =
            c.fullWhenWritable
                ? "\" takes done marks again, though it cannot be written anew (File too large): the "
                : "\" is written again: the ";
        EXPECT_THAT(LogLines(eLogMessage, again),
                    ::testing::Contains("The print journal \"" + m_journal.string() + again +
                                        std::to_string(held) + " " + c.waitedForIt));
        limit.reset();
        queue.Shutdown();
        // Nothing is left for the next start to print again.
        EXPECT_THAT(ReadPrintJournal(m_journal).entries, ::testing::IsEmpty());
    }
    if (rightsLeftOut)
        GTEST_SKIP() << "the read-only row needs a file's permissions to hold for the superuser";
}

// A disk that refuses a write otherwise than for want of room (turned read-only, failing) may take no
// done mark either: from that write on no printout goes to the printer, not even the first, until
// the journal is written anew, in the run or at the next start, and then each prints once. A full
// disk takes the marks in their slots, so printing goes on.
TEST_F(PrintQueueTest, AfterAWriteTheDiskRefusesNoPrintoutGoesUntilTheJournalIsWrittenAnew)
{
    const struct
    {
        const char* what;
        int error;
        // What fails: the append of R4, or the commit's sync of R1 to R3.
        bool sync;
        // The disk takes writes again only for the next start.
        bool restart;
        // What the printer took in the end, each once.
        std::vector<std::string> printed;
    } cases[] = {
        {"a read-only file system", EROFS, false, false, {"R1", "R2", "R3", "R4"}},
        {"an I/O error", EIO, false, false, {"R1", "R2", "R3", "R4"}},
        {"an I/O error at the sync", EIO, true, false, {"R1", "R2", "R3"}},
        {"an I/O error at the sync until the next start", EIO, true, true, {"R1", "R2", "R3"}},
        // R4 never reached the file: told lost at the end, as any result the journal could not keep.
        {"a read-only file system until the next start", EROFS, false, true, {"R1", "R2", "R3"}},
        {"a full disk", ENOSPC, false, true, {"R1", "R2", "R3", "R4"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_state);
        const bool full = c.error == ENOSPC;
        const std::string failure = std::strerror(c.error);
        CStandInPrinter printer;
        printer.Accept(false);
        std::optional<CTestQueue> queue(std::in_place, m_state, &printer);
        queue->Open();
        for (const char* patient : {"R1", "R2", "R3"})
            queue->Add(Result(patient));
        queue->TakeHandedOver();
        ASSERT_EQ(queue->GetPrintWait().count, 3);
        const std::size_t warnings = LogLines(eLogWarning, "can be written, since printed now").size();

        std::optional<CAppendFileFault> fault(std::in_place, c.error);
        if (c.sync)
            EXPECT_FALSE(queue->Journal().Commit());
        else
            queue->Add(Result("R4"));
        // Known at once, before the printer takes anything.
        EXPECT_EQ(queue->Journal().TakesDoneMarks(), full);
        EXPECT_EQ(queue->JournalHoldsPrintouts(), full ? "" : failure);
        const int tries = printer.Tries();
        printer.Accept(true);
        queue->Tick(CPrintQueue::RetryInterval);
        if (full)
        {
            EXPECT_EQ(printer.PrintedLabels(), c.printed);
        }
        else
        {
            EXPECT_EQ(printer.Tries(), tries) << "a printout went to the printer";
            const int held = c.sync ? 3 : 4;
            EXPECT_EQ(queue->GetPrintWait().count, held);
            const std::vector<std::string> lines = LogLines(eLogWarning, "can be written, since printed now");
            ASSERT_EQ(lines.size(), warnings + 1);
            EXPECT_EQ(lines.back(), std::to_string(held) + " printouts wait until the print journal \"" +
                                        m_journal.string() +
                                        "\" can be written, since printed now they would print again at "
                                        "the next start: " +
                                        failure);
            // A commit the disk still refuses changes nothing.
            EXPECT_FALSE(queue->Journal().Commit());
            queue->Tick(CPrintJournal::RetryInterval);
            EXPECT_EQ(printer.Tries(), tries);
        }
        if (!c.restart)
        {
            fault.reset();
            EXPECT_TRUE(queue->Journal().Commit());
            EXPECT_TRUE(queue->Journal().TakesDoneMarks());
            queue->Tick(CPrintJournal::RetryInterval);
            EXPECT_EQ(printer.PrintedLabels(), c.printed);
            EXPECT_EQ(queue->GetPrintWait().count, 0);
        }
        queue->Shutdown();
        queue.reset();
        fault.reset();
        // The next start prints what did not print, and nothing twice.
        CTestQueue again(m_state, &printer);
        again.Open();
        again.TakeHandedOver();
        EXPECT_EQ(printer.PrintedLabels(), c.printed);
        again.Shutdown();
        EXPECT_THAT(ReadPrintJournal(m_journal).entries, ::testing::IsEmpty());
    }
}

// The program ends while printouts wait; the next start prints each once, in order, and what a
// run leaves unprinted is there for the run after.
TEST_F(PrintQueueTest, WaitingPrintoutsSurviveARestartAndPrintOnceEach)
{
    CStandInPrinter printer;
    printer.Accept(false);
    {
        CTestQueue queue(m_state, &printer);
        queue.Start();
        queue.Add(AwkwardResult());
        queue.Add(Certificate("Rex\\1"));
        queue.Add(Result("R2"));
        ASSERT_TRUE(Eventually([&] { return queue.GetPrintWait().count == 3; }));
        // Kept on disk while the program runs, not only at the end: the PC may be switched off.
        EXPECT_TRUE(Eventually([&] { return ReadPrintJournal(m_journal).entries.size() == 3; }));
        // Nothing is told as waiting once the program has ended.
        queue.Shutdown();
        EXPECT_EQ(queue.GetPrintWait().count, 0);
    }
    EXPECT_THAT(LogLines(eLogMessage, "Printouts kept for the next start"), ::testing::SizeIs(1));
    EXPECT_THAT(LogLines(eLogError, "was not printed"), ::testing::IsEmpty());

    // Back for one printout, then away again.
    printer.AcceptNext(1);
    {
        CTestQueue queue(m_state, &printer);
        queue.Start();
        ASSERT_TRUE(Eventually([&] { return queue.GetPrintWait().count == 2; }));
    }
    ASSERT_EQ(printer.Printed().size(), 1u);
    ExpectSame(*printer.Printed()[0].Result(), AwkwardResult());

    printer.Accept(true);
    {
        CTestQueue queue(m_state, &printer);
        queue.Start();
        ASSERT_TRUE(Eventually([&] { return printer.Printed().size() == 3; }));
        EXPECT_TRUE(Eventually([&] { return ReadPrintJournal(m_journal).entries.empty(); }));
    }
    EXPECT_EQ(printer.PrintedLabels(),
              (std::vector<std::string>{AwkwardResult().patientId, "C:Rex\\1", "R2"}));
    const CBloodTypeCertificateData certificate = *printer.Printed()[1].Certificate();
    const CBloodTypeCertificateData expected = Certificate("Rex\\1");
    EXPECT_EQ(certificate.rows, expected.rows);
    EXPECT_EQ(certificate.addressLines, expected.addressLines);
    EXPECT_EQ(certificate.resultClass, expected.resultClass);
    EXPECT_EQ(certificate.language, expected.language);

    // Nothing is left for a fourth start.
    CTestQueue queue(m_state, &printer);
    queue.Start();
    queue.Add(Result("R3"));
    ASSERT_TRUE(Eventually([&] { return printer.Printed().size() == 4; }));
    EXPECT_EQ(printer.PrintedLabels().back(), "R3");
}

// A printout that waited is told when it prints in the same words whether it waited within a run or
// over a restart, kept in the journal.
TEST_F(PrintQueueTest, APrintoutThatWaitedIsToldAlikeWithinARunAndOverARestart)
{
    const std::vector<std::string> printed = {
        "Message: Result of patient \"R1\", sample \"S7\" was printed on \"lab\" after waiting",
        "Message: Certificate of patient \"Rex\" was printed on \"lab\" after waiting"};
    for (const bool restart : {false, true})
    {
        SCOPED_TRACE(restart ? "over a restart" : "within a run");
        std::filesystem::remove(m_journal);
        CStandInPrinter printer;
        printer.Accept(false);
        std::optional<CTestQueue> queue(std::in_place, m_state, &printer);
        queue->Open();
        queue->Add(Result("R1"));
        queue->Add(Certificate("Rex"));
        queue->TakeHandedOver();
        if (restart)
            queue.emplace(m_state, &printer);
        const std::size_t before = m_log->Entries().size();
        printer.Accept(true);
        if (restart)
        {
            queue->Open();
            queue->TakeHandedOver();
        }
        else
            queue->Tick(CPrintQueue::RetryInterval);
        ASSERT_EQ(printer.PrintedLabels(), (std::vector<std::string>{"R1", "C:Rex"}));
        std::vector<std::string> lines;
        for (const std::string& line : PrintingLinesFrom(before))
            if (line.find(" was printed on ") != std::string::npos)
                lines.push_back(line);
        EXPECT_EQ(lines, printed);
    }
}

// Another process may hold the profile and with it the journal: until the queue is told the
// journal is its own, the file stays as it is, nothing prints and results are refused; what is
// handed over meanwhile waits in memory, and is lost with the program, said so, if it ends first.
TEST_F(PrintQueueTest, AJournalNotYetKnownToBeItsOwnIsLeftAsItIsUntilItIs)
{
    CStandInPrinter printer;
    printer.Accept(false);
    {
        CTestQueue queue(m_state, &printer);
        queue.Start();
        queue.Add(Result("R1"));
        queue.Add(Result("R2"));
        ASSERT_TRUE(Eventually([&] { return queue.GetPrintWait().count == 2; }));
    }
    const std::string kept = FileText(m_journal);
    ASSERT_EQ(ReadPrintJournal(m_journal).entries.size(), 2u);
    const int tried = printer.Tries();
    printer.Accept(true);
    std::atomic<bool> ours{false};
    std::atomic<int> asked{0};
    const auto mayOpen = [&]
    {
        ++asked;
        return ours.load();
    };
    for (const bool endsFirst : {true, false})
    {
        SCOPED_TRACE(endsFirst ? "the program ends before" : "found its own");
        {
            CTestQueue queue(m_state, &printer);
            const int before = asked;
            queue.Start(mayOpen);
            // Asked again by the print thread, not only by the start.
            ASSERT_TRUE(Eventually([&] { return asked >= before + 2; }));
            EXPECT_TRUE(queue.WaitsForItsJournal());
            EXPECT_TRUE(queue.IsJournalFailing());
            EXPECT_FALSE(queue.AddKept({Result("R3")}));
            queue.Add(Certificate("Rex"));
            ASSERT_TRUE(Eventually([&] { return asked >= before + 4; }));
            EXPECT_EQ(FileText(m_journal), kept);
            EXPECT_EQ(printer.Tries(), tried);
            if (endsFirst)
                continue;
            ours = true;
            ASSERT_TRUE(Eventually([&] { return printer.Printed().size() == 3; }));
            EXPECT_FALSE(queue.WaitsForItsJournal());
            EXPECT_TRUE(queue.AddKept({Result("R4")}));
            ASSERT_TRUE(Eventually([&] { return printer.Printed().size() == 4; }));
            EXPECT_TRUE(Eventually([&] { return ReadPrintJournal(m_journal).entries.empty(); }));
        }
        if (endsFirst)
        {
            EXPECT_EQ(FileText(m_journal), kept);
            EXPECT_EQ(printer.Tries(), tried);
            EXPECT_THAT(LogLines(eLogError, "not printed and is lost"),
                        ::testing::ElementsAre(HasSubstr(
                            "the program could not tell whether it ran alone for its profile, so it printed "
                            "nothing, and the print journal does not hold it: ")));
            EXPECT_THAT(LogLines(eLogMessage, "Printouts kept for the next start"), ::testing::IsEmpty());
        }
    }
    // What the journal held first, then what was handed over meanwhile, then what came after.
    EXPECT_EQ(printer.PrintedLabels(), (std::vector<std::string>{"R1", "R2", "C:Rex", "R4"}));
}

// What is left from the last run is told with its count, one printout or more.
TEST_F(PrintQueueTest, PrintoutsLeftFromTheLastRunAreCountedInTheLog)
{
    const struct
    {
        int left;
        const char* line;
    } cases[] = {
        {1, "1 printout was not printed when the program ended: the print journal keeps it until it prints"},
        {2, "2 printouts were not printed when the program ended: the print journal keeps them until they "
            "print"},
    };
    CStandInPrinter printer;
    printer.Accept(false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.left);
        std::filesystem::remove(m_journal);
        {
            CTestQueue queue(m_state, &printer);
            queue.Start();
            for (int i = 0; i < c.left; ++i)
                queue.Add(Result("R" + std::to_string(i)));
            ASSERT_TRUE(Eventually([&] { return queue.GetPrintWait().count == c.left; }));
        }
        CTestQueue queue(m_state, &printer);
        // Counted as soon as the journal is read, before the printer is tried: what the start tells
        // on standard output.
        queue.Open();
        EXPECT_EQ(queue.GetHeldPrintouts().count, c.left);
        EXPECT_EQ(queue.GetPrintWait().count, 0);
        queue.TakeHandedOver();
        ASSERT_EQ(queue.GetPrintWait().count, c.left);
        const std::vector<std::string> lines = LogLines(eLogMessage, "not printed when the program ended");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.line);
    }
}

// The program ends while a backlog prints on a slow printer: the print thread gets a few seconds in
// all, not a few seconds a printout; what it did not print is kept, logged in one line, and prints
// once at the next start, in order.
TEST_F(PrintQueueTest, AtTheEndABacklogPrintsForTheTimeGivenAndTheRestPrintsOnceAtTheNextStart)
{
    CStandInPrinter printer;
    constexpr int Backlog = 40;
    std::vector<std::string> sent;
    {
        CTestQueue queue(m_state, &printer);
        queue.printTime = 1000;
        queue.Open();
        for (int i = 1; i <= Backlog; ++i)
        {
            sent.push_back("P" + std::to_string(i));
            queue.Add(Result(sent.back()));
        }
        const int lines = FileLines();
        queue.Shutdown();
        EXPECT_EQ(FileLines(), lines + 1);
    }
    const std::size_t printed = printer.PrintedLabels().size();
    EXPECT_GE(printed, 1u);
    EXPECT_LE(printed, std::size_t(CPrintQueue::ShutdownPrintTime / 1000));
    EXPECT_THAT(LogLines(eLogMessage, "Printouts kept for the next start: "),
                ::testing::ElementsAre(HasSubstr(": " + std::to_string(Backlog - printed) + ", ")));
    EXPECT_EQ(ReadPrintJournal(m_journal).entries.size(), Backlog - printed);

    CTestQueue queue(m_state, &printer);
    queue.Start();
    ASSERT_TRUE(Eventually([&] { return printer.PrintedLabels().size() >= sent.size(); }));
    queue.Shutdown();
    EXPECT_EQ(printer.PrintedLabels(), sent);
}

// What an earlier version kept waiting is taken into the journal at the first start, behind what
// the journal holds, and that file is gone: it prints once, also when the program is killed before.
TEST_F(PrintQueueTest, TheFileOfAnEarlierVersionIsTakenOnceBehindTheJournal)
{
    {
        CPrintJournal journal(m_journal);
        journal.Open();
        journal.Append(CPrintout(Result("J1")));
        journal.Close();
    }
    WriteText(m_file, WaitingPrintoutsText({CPrintout(Result("W1")), CPrintout(Certificate("W2"))}));
    {
        CPrintJournal journal(m_journal);
        std::vector<std::string> labels;
        for (const CPrintJournal::CEntry& entry : journal.Open(m_file))
            labels.push_back(Label(entry.printout));
        EXPECT_EQ(labels, (std::vector<std::string>{"J1", "W1", "C:W2"}));
        EXPECT_FALSE(std::filesystem::exists(m_file));
        // Killed here: nothing was printed, nothing is lost.
    }
    CStandInPrinter printer;
    CTestQueue queue(m_state, &printer);
    queue.Start();
    ASSERT_TRUE(Eventually([&] { return printer.PrintedLabels().size() >= 3; }));
    queue.Shutdown();
    EXPECT_EQ(printer.PrintedLabels(), (std::vector<std::string>{"J1", "W1", "C:W2"}));
    EXPECT_THAT(LogLines(eLogMessage, "2 printouts that waited"), ::testing::SizeIs(1));
}

// A damaged file of waiting printouts of an earlier version is set aside and logged; the program
// goes on and prints what comes next. Each is set aside at the next free name: none replaces one
// set aside before.
TEST_F(PrintQueueTest, ADamagedFileOfAnEarlierVersionIsSetAsideAndLogged)
{
    const std::string good = WaitingPrintoutsText({CPrintout(Result("R1"))});
    const auto replaced = [&](const std::string& from, const std::string& to)
    {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct
    {
        const char* what;
        std::string text;
        const char* damage;
    } cases[] = {
        {"garbage", std::string("\x7f\x45\x4c\x46\x00\x01\xff", 7), "does not start with"},
        {"another version", replaced("printouts 1", "printouts 2"), "does not start with"},
        {"cut short", good.substr(0, good.size() / 2), "ends early"},
        {"no end", replaced("end 1\n", ""), "ends early"},
        {"wrong count", replaced("end 1", "end 2"), "ends with \"end 2\""},
        {"after the end", good + "result\n", "goes on after its end"},
        {"unknown kind", replaced("result\n", "fax\n"), "where a printout should start"},
        {"instrument type out of range", replaced("\n0\n0\n0\n", "\n7\n0\n0\n"), "not a number from 0 to 2"},
        {"broken escape", replaced("R1", "R\\x"), "broken escape"},
    };
    // Where the n-th is set aside, from 0.
    const auto asideAt = [&](std::size_t n)
    { return DamagedFile(m_file).string() + (n == 0 ? "" : "." + std::to_string(n + 1)); };
    CStandInPrinter printer;
    for (std::size_t n = 0; n < std::size(cases); ++n)
    {
        const auto& c = cases[n];
        SCOPED_TRACE(c.what);
        WriteText(m_file, c.text);
        const int errors = int(LogLines(eLogError, "").size());
        CTestQueue queue(m_state, &printer);
        queue.Start();
        EXPECT_FALSE(std::filesystem::exists(m_file));
        EXPECT_EQ(FileText(asideAt(n)), c.text);
        const std::vector<std::string> logged = LogLines(eLogError, "is damaged");
        ASSERT_EQ(int(LogLines(eLogError, "").size()), errors + 1);
        EXPECT_THAT(logged.back(), HasSubstr(m_file.string()));
        EXPECT_THAT(logged.back(), HasSubstr(c.damage));
        EXPECT_THAT(logged.back(), HasSubstr(" as \"" + asideAt(n) + "\" and"));
        const std::size_t printed = printer.Printed().size();
        queue.Add(Result(c.what));
        ASSERT_TRUE(Eventually([&] { return printer.Printed().size() == printed + 1; }));
        EXPECT_EQ(printer.PrintedLabels().back(), c.what);
    }
    for (std::size_t n = 0; n < std::size(cases); ++n)
        EXPECT_EQ(FileText(asideAt(n)), cases[n].text) << asideAt(n);
}

// Something else in its place, a FIFO above all, is never waited on: it is set aside as it is, as
// a damaged file is, and what comes next prints.
TEST_F(PrintQueueTest, SomethingElseInPlaceOfTheFileOfAnEarlierVersionIsSetAsideAndNeverWaitedOn)
{
    CStandInPrinter printer;
    for (const CNoRegularFile& kind : NoRegularFiles())
    {
        SCOPED_TRACE(kind.name);
        std::filesystem::remove_all(DamagedFile(m_file));
        std::filesystem::create_directories(m_file.parent_path());
        ASSERT_TRUE(kind.make(m_file));
        const std::size_t errors = LogLines(eLogError, "").size();
        CTestQueue queue(m_state, &printer);
        UnlessHung("the queue's start", [&] { queue.Start(); });
        EXPECT_EQ(std::filesystem::status(DamagedFile(m_file)).type(), kind.type);
        const std::vector<std::string> logged = LogLines(eLogError, "");
        ASSERT_EQ(logged.size(), errors + 1);
        EXPECT_THAT(logged.back(), HasSubstr("The file of waiting printouts \"" + m_file.string() +
                                             "\" is damaged (it is no regular file but " + kind.name + ")"));
        const std::size_t printed = printer.Printed().size();
        queue.Add(Result(kind.name));
        ASSERT_TRUE(Eventually([&] { return printer.Printed().size() == printed + 1; }));
    }
}
} // namespace
