// A received result printed on the printer the settings select reaches that printer's device
// through the scheduler as one page with the result's lines; without a printer, or with one the
// scheduler does not know, nothing reaches it.
#include "print/ResultPrintout.h"

#include "foundation/Collections.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/SettingsStore.h"
#include "platform/Printing.h"
#include "platform/Profile.h"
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

    // The lines of the page the printer received for the lists' first row.
    std::optional<std::vector<std::string>> PrintedLines(CResultPrintoutLookup& lists)
    {
        EXPECT_EQ(PrintResultRows(lists, {0}), 1);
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
        EXPECT_EQ(PrintResultRows(lists, {0}), 1);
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

TEST_F(ResultPrintoutCups, NoPrinterOrAnUnknownOnePrintsNothing)
{
    SingleResultLists lists;
    RecordingLogSink sink;

    m_data->SetSelectedPrinter("");
    EXPECT_EQ(PrintResultRows(lists, {0}), 0);
    EXPECT_TRUE(sink.Entries().empty());

    // The reason is the caller's to tell (the print queue logs it once, however often it retries).
    m_data->SetSelectedPrinter("no-such-printer");
    EXPECT_EQ(PrintResultRows(lists, {0}), 0);
    EXPECT_EQ(GetLastPrintError(), "the printer does not exist");
    for (const RecordingLogSink::Entry& entry : sink.Entries())
        EXPECT_NE(entry.type, eLogError) << entry.text;

    EXPECT_EQ(PrintJobsOnServer(), 0);
    EXPECT_FALSE(Cups().WaitForJob("lab", std::chrono::milliseconds(500)));
}
} // namespace
