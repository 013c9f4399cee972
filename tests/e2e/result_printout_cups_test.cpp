// A received result handed to the print queue, as History hands the rows it prints, and printed on
// the printer the settings select reaches that printer's device through the scheduler as one page
// with the result's lines; without a printer, or with one the scheduler does not know, nothing
// reaches it and the result waits.
#include "print/ResultPrintout.h"

#include "foundation/Collections.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/SettingsStore.h"
#include "platform/Printing.h"
#include "platform/Profile.h"
#include "print/PrintJournal.h"
#include "print/PrintQueue.h"
#include "print/PrivatePrint.h"

#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <cups/cups.h>

#include <QSettings>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
class SingleResultLists : public CResultPrintoutLookup
{
public:
    SingleResultLists() : m_example(MakeExample()) {}

    CZelLisExportDataEntry& Result() { return *m_example.result; }

    const CZelLisExportDataEntry* GetResultEntry(int row) override
    {
        return row == 0 ? m_example.result.get() : nullptr;
    }
    const CZelLisExportInstrumentEntry* FindInstrumentEntry(std::uint32_t connectionId) override
    {
        return connectionId == m_example.instrument->GetConnectionId() ? m_example.instrument.get() : nullptr;
    }

private:
    ExampleMessage m_example;
};

// The print queue with its journal in the test's folder, printing through the print system as the
// program's does, its rounds driven on the test's thread.
class CSteppedPrintQueue : public CPrintQueue
{
public:
    explicit CSteppedPrintQueue(const std::filesystem::path& folder)
        : CPrintQueue(folder / "print-journal", folder / "waiting-printouts")
    {
        Open();
    }
    ~CSteppedPrintQueue() override { Shutdown(); }

    // Hands over a copy of the lists' first row, as History's Print selected does, and tries the
    // printer.
    void PrintFirstRow(CResultPrintoutLookup& lists)
    {
        for (const CResultPrintInputs& inputs : GatherResultRows(lists, {0}))
            Add(inputs);
        Step();
    }
};

int PrintJobsOnServer()
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(count, jobs);
    return count;
}

class ResultPrintoutCups : public PrivateCupsLabTest
{
protected:
    void SetUp() override
    {
        PrivateCupsLabTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;

        // The printout reads the stored printer and layout: keep them in a profile of our own.
        m_profile = MakeTemporaryFolder("scribent-profile-");
        ASSERT_FALSE(m_profile.empty());
        PointProfileAt(m_profile);
        m_store = std::make_unique<CSettingsRegistry>();
        m_data = CSingleton<CScribentMasterData>::Instance();
        ASSERT_NE(m_data, nullptr);
    }

    void TearDown() override
    {
        m_store.reset();
        if (!m_profile.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_profile, ignored);
        }
        PrivateCupsTest::TearDown();
    }

    // The journal of the queues the test makes.
    std::filesystem::path Journal() const { return m_profile / "state" / "print-journal"; }

    // Prints the lists' first row through the print queue: the print system took it, so nothing
    // waits and the journal holds nothing to print again.
    void PrintFirstRow(CResultPrintoutLookup& lists)
    {
        CSteppedPrintQueue queue(Journal().parent_path());
        queue.PrintFirstRow(lists);
        EXPECT_EQ(queue.GetHeldPrintouts().count, 0) << queue.GetHeldPrintouts().reason;
        EXPECT_TRUE(ReadPrintJournal(Journal()).entries.empty());
    }

    // The lines of the page the printer received for the lists' first row.
    std::optional<std::vector<std::string>> PrintedLines(CResultPrintoutLookup& lists)
    {
        PrintFirstRow(lists);
        const auto received = Cups().WaitForJob("lab", HangBound);
        EXPECT_TRUE(received) << Cups().LogTail();
        const auto text = received ? PdfText(*received) : std::nullopt;
        if (!text)
            return std::nullopt;
        return SqueezedLines(*text);
    }

    ScopedTimeZone m_zone{"UTC0"};
    std::filesystem::path m_profile;
    std::unique_ptr<CSettingsRegistry> m_store;
    CScribentMasterData* m_data = nullptr;
};

TEST_F(ResultPrintoutCups, SelectedQueueReceivesTheResultPageInEachLayout)
{
    const std::vector<std::string>& expected = ExampleLines;
    SingleResultLists lists;
    m_data->SetSelectedPrinter("lab");
    for (const ePrinterLayoutDefs layout : {LAYOUT_A4, LAYOUT_RECEIPT})
    {
        SCOPED_TRACE(layout);
        m_data->SetPrinterLayout(layout);
        PrintFirstRow(lists);
        const auto received = Cups().WaitForJob("lab", HangBound);
        ASSERT_TRUE(received) << Cups().LogTail();
        const auto text = PdfText(*received);
        ASSERT_TRUE(text);
        EXPECT_EQ(SqueezedLines(*text), expected);
        const auto info = PdfInfo(*received);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->pages, 1);
    }
}

// A test the program does not know still reaches the printer with its value and range, under the
// name the analyzer gave it, headed as a known test is.
TEST_F(ResultPrintoutCups, UnknownTestReachesThePrinterWithItsValue)
{
    SingleResultLists lists;
    lists.Result().SetChannelText(0, ZEL_LIS_EXPORT_TEST_NAME, "Mystery");
    lists.Result().SetChannelText(0, ZEL_LIS_EXPORT_VALUE, "7.7");
    lists.Result().SetChannelText(0, ZEL_LIS_EXPORT_UNIT, "mg");
    lists.Result().SetChannelText(0, ZEL_LIS_EXPORT_NORMAL_RANGE, "5.0-9.0");
    lists.Result().SetChannelText(1, ZEL_LIS_EXPORT_TEST_NAME, "Other");
    m_data->SetSelectedPrinter("lab");
    m_data->SetPrinterLayout(LAYOUT_A4);
    const auto lines = PrintedLines(lists);
    ASSERT_TRUE(lines);
    const std::vector<std::string> tail = {"Test results:",
                                           "Test date: 03/05/2024 07:08 AM",
                                           "Test type: Mystery/Other",
                                           "Patient ID: Rex",
                                           "Sample ID: S7",
                                           "Mystery: 7.7 mg",
                                           "(5.0-9.0)",
                                           "Other: 80.1 s",
                                           "(72-102)"};
    ASSERT_GE(lines->size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(lines->end() - tail.size(), lines->end()), tail);
}

// A field longer than a page can sensibly hold reaches the printer up to its bound, ending in
// "..." so that the cut shows; the entry keeps it whole. A field of the bound prints whole.
TEST_F(ResultPrintoutCups, ALongFieldIsPrintedUpToItsBoundAndTheCutShows)
{
    SingleResultLists lists;
    m_data->SetSelectedPrinter("lab");
    m_data->SetPrinterLayout(LAYOUT_A4);
    struct Case
    {
        std::size_t length;
        std::string printedEnd; // what the printed patient ID ends in
    };
    const auto patientId = [](std::size_t length)
    {
        // One word, as patient IDs are, that shows where it was cut.
        std::string text(length, ' ');
        for (std::size_t at = 0; at < length; ++at)
            text[at] = char('A' + at % 26);
        return text;
    };
    for (const Case& c :
         {Case{PrintedFieldLength, patientId(PrintedFieldLength).substr(PrintedFieldLength - 5)},
          Case{PrintedFieldLength + 1,
               patientId(PrintedFieldLength - 3).substr(PrintedFieldLength - 8) + "..."},
          Case{std::size_t(1) << 20,
               patientId(PrintedFieldLength - 3).substr(PrintedFieldLength - 8) + "..."}})
    {
        SCOPED_TRACE(c.length);
        lists.Result().SetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID, patientId(c.length));
        const auto printedLines = PrintedLines(lists);
        ASSERT_TRUE(printedLines);

        // The patient ID's lines, from its label to the next.
        const std::vector<std::string>& lines = *printedLines;
        const auto first =
            std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.rfind("Patient ID: ", 0) == 0; });
        const auto next = std::find_if(
            first, lines.end(), [](const std::string& line) { return line.rfind("Sample ID: ", 0) == 0; });
        ASSERT_NE(next, lines.end());
        std::string printed = first->substr(std::string("Patient ID: ").size());
        for (auto line = first + 1; line != next; ++line)
            printed += *line;
        const std::size_t expected = std::min(c.length, PrintedFieldLength);
        EXPECT_EQ(printed.size(), expected);
        EXPECT_EQ(printed.substr(0, 26), patientId(26));
        ASSERT_GE(printed.size(), c.printedEnd.size());
        EXPECT_EQ(printed.substr(printed.size() - c.printedEnd.size()), c.printedEnd);
        EXPECT_EQ(lists.Result().GetPatientId().size(), c.length);
    }
}

// Nothing reaches the print system: with no printer chosen the result waits for a choice, with one
// the scheduler does not know it waits for that printer, with the print system's reason. The queue
// says so once, as a wait; nothing is logged as an error.
TEST_F(ResultPrintoutCups, NoPrinterOrAnUnknownOnePrintsNothing)
{
    SingleResultLists lists;
    RecordingLogSink sink;
    const struct
    {
        const char* chosen;
        std::string reason;
        std::string logged;
    } cases[] = {
        {"", "no printer is chosen; choose one in Settings > Printer",
         "1 printout waits until a printer is chosen in Settings > Printer"},
        {"no-such-printer", "the printer does not exist",
         "Result of patient \"Rex\", sample \"S7\" waits for printer \"no-such-printer\": the printer does "
         "not "
         "exist"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        std::filesystem::remove(Journal());
        m_data->SetSelectedPrinter(c.chosen);
        CSteppedPrintQueue queue(Journal().parent_path());
        queue.PrintFirstRow(lists);
        const CPrintWait wait = queue.GetPrintWait();
        EXPECT_EQ(wait.count, 1);
        EXPECT_EQ(wait.printer, c.chosen);
        EXPECT_EQ(wait.reason, c.reason);
        std::vector<std::string> logged;
        for (const RecordingLogSink::Entry& entry : sink.Entries())
            if (entry.text == c.logged)
                logged.push_back(entry.text);
        EXPECT_EQ(logged.size(), 1u);
    }
    for (const RecordingLogSink::Entry& entry : sink.Entries())
        EXPECT_NE(entry.type, eLogError) << entry.text;

    EXPECT_EQ(PrintJobsOnServer(), 0);
    EXPECT_FALSE(Cups().WaitForJob("lab", std::chrono::milliseconds(500)));
}
} // namespace
