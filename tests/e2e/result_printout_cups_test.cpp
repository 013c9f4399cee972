// A received result printed on the printer the settings select reaches that printer's device
// through the scheduler as one page with the result's lines; without a printer, or with one the
// scheduler does not know, nothing reaches it.
#include "results/ResultPrintout.h"

#include "foundation/Collections.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/SettingsStore.h"
#include "platform/Printing.h"
#include "platform/Profile.h"

#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <cups/cups.h>

#include <QSettings>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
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

int JobsOnServer()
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
        const auto received = Cups().WaitForJob("lab", std::chrono::seconds(20));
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
// name the analyzer gave it.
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
    EXPECT_EQ(PrintResultRows(lists, {0}), 1);
    const auto received = Cups().WaitForJob("lab", std::chrono::seconds(20));
    ASSERT_TRUE(received) << Cups().LogTail();
    const auto text = PdfText(*received);
    ASSERT_TRUE(text);
    const std::vector<std::string> lines = SqueezedLines(*text);
    const std::vector<std::string> tail = {"Patient ID: Rex", "Sample ID: S7", "Mystery: 7.7 mg",
                                           "(5.0-9.0)",       "Other: 80.1 s", "(72-102)"};
    ASSERT_GE(lines.size(), tail.size()) << *text;
    EXPECT_EQ(std::vector<std::string>(lines.end() - tail.size(), lines.end()), tail) << *text;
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

    EXPECT_EQ(JobsOnServer(), 0);
    EXPECT_FALSE(Cups().WaitForJob("lab", std::chrono::milliseconds(500)));
}
} // namespace
