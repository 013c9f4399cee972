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
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <cups/cups.h>

#include <QSettings>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// fontconfig keeps a small per-thread allocation that it never frees. Weak, so another test file
// of the same program may carry the same suppression.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace
{
std::vector<std::string> SqueezedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
    {
        std::istringstream words(line);
        std::string squeezed;
        for (std::string word; words >> word;)
            squeezed += (squeezed.empty() ? "" : " ") + word;
        if (!squeezed.empty())
            lines.push_back(squeezed);
    }
    return lines;
}

class SingleResultLists : public CResultPrintoutLookup
{
public:
    SingleResultLists() : m_instrument(1), m_result(1)
    {
        CLaboratoryInformation lab;
        lab.SetField(LAB_INFO_DOC, "Dr Vet");
        lab.SetField(LAB_INFO_NAME, "Clinic");
        lab.SetField(LAB_INFO_ADDR1, "Main St 1");
        lab.SetField(LAB_INFO_CITY, "Town");
        lab.SetField(LAB_INFO_ZIP, "N1");
        lab.SetField(LAB_INFO_TLF, "555 0100");
        lab.SetField(LAB_INFO_EMAIL, "mail");
        m_instrument.Set("Tolvane Analyzer", "A7", "USA", "English", "2.0", lab);

        std::tm local{};
        local.tm_year = 2024 - 1900;
        local.tm_mon = 2;
        local.tm_mday = 5;
        local.tm_hour = 7;
        local.tm_min = 8;
        local.tm_sec = 9;
        local.tm_isdst = -1;
        m_result.SetTestTime(std::mktime(&local));
        m_result.SetStatus(1);
        m_result.SetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID, "Rex");
        m_result.SetHeaderText(ZEL_LIS_EXPORT_SAMPLE_ID, "S7");
        const char* channels[2][4] = {{"PT", "12.3", "s", "10.0-14.0"}, {"aPTT", "80.1", "s", "72-102"}};
        for (int channel = 0; channel < 2; ++channel)
        {
            for (int which = 0; which < 4; ++which)
                m_result.SetChannelText(channel, static_cast<eZelLisExportDataChannel>(which),
                                        channels[channel][which]);
        }
    }

    const CZelLisExportDataEntry* GetResultEntry(int row) override { return row == 0 ? &m_result : nullptr; }
    const CZelLisExportInstrumentEntry* FindInstrumentEntry(std::uint32_t connectionId) override
    {
        return connectionId == m_instrument.GetConnectionId() ? &m_instrument : nullptr;
    }

private:
    CZelLisExportInstrumentEntry m_instrument;
    CZelLisExportDataEntry m_result;
};

int JobsOnServer()
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(count, jobs);
    return count;
}

class ResultPrintoutCups : public PrivateCupsTest
{
protected:
    void SetUp() override
    {
        PrivateCupsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(EnsureGuiApplication());
        ASSERT_TRUE(Cups().AddQueue("lab")) << Cups().Error();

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
    const std::vector<std::string> expected = {"Dr Vet",
                                               "Clinic",
                                               "Main St 1",
                                               "Town N1",
                                               "Phone number: 555 0100",
                                               "Email: mail",
                                               "Tolvane Analyzer",
                                               "Software v.: 2.0",
                                               "Test results:",
                                               "Test date: 03/05/2024 07:08 AM",
                                               "Test type: PT/aPTT Combo",
                                               "Patient ID: Rex",
                                               "Sample ID: S7",
                                               "PT: 12.3 s",
                                               "(10.0-14.0)",
                                               "aPTT: 80.1 s",
                                               "(72-102)"};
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

TEST_F(ResultPrintoutCups, NoPrinterOrAnUnknownOnePrintsNothing)
{
    SingleResultLists lists;
    RecordingLogSink sink;

    m_data->SetSelectedPrinter("");
    EXPECT_EQ(PrintResultRows(lists, {0}), 0);
    EXPECT_TRUE(sink.Entries().empty());

    m_data->SetSelectedPrinter("no-such-printer");
    EXPECT_EQ(PrintResultRows(lists, {0}), 0);
    bool codeLogged = false;
    for (const RecordingLogSink::Entry& entry : sink.Entries())
        codeLogged = codeLogged || entry.text.find("code 9") != std::string::npos;
    EXPECT_TRUE(codeLogged);

    EXPECT_EQ(JobsOnServer(), 0);
    EXPECT_FALSE(Cups().WaitForJob("lab", std::chrono::milliseconds(500)));
}
} // namespace
