// Results whose printout the print system did not take: the whole application in one process
// over a private CUPS scheduler, a fault put on the printer, results sent, the fault lifted.
#include "app/CertificateView.h"
#include "app/HistoryLists.h"
#include "app/HistoryView.h"
#include "app/HomeView.h"
#include "app/InstrumentPaneView.h"
#include "app/ServerApp.h"
#include "foundation/Log.h"
#include "platform/Printing.h"
#include "print/PrintQueue.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/AppFixture.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/KeyboardInput.h"
#include "tests/tools/WidgetInput.h"
#include "ui/ViewFunctor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace
{
// The example result for another patient, from an analyzer of its own (one with the same serial
// number would take the place of the earlier one, and its results with it).
std::vector<std::string> ForPatient(const std::string& patient, const std::string& serial)
{
    std::vector<std::string> records = ExampleRecords;
    for (std::string& record : records)
        if (const std::size_t at = record.find("|Rex|"); at != std::string::npos)
            record.replace(at, 5, "|" + patient + "|");
    const std::string from = "^^A7|";
    records[0].replace(records[0].find(from), from.size(), "^^" + serial + "|");
    return records;
}

class PrintWaitTest : public InProcessAppTest
{
protected:
    void SetUp() override
    {
        StartPrivateCups(m_cups, "lab");
        if (IsSkipped() || HasFatalFailure())
            return;
        // The log file is this test's alone: the profile fixture gives each test its state folder.
        InProcessAppTest::SetUp();
    }
    void TearDown() override
    {
        m_analyzers.clear();
        InProcessAppTest::TearDown();
        SetPrintSystemTimeout(DefaultPrintSystemTimeout);
        RestoreTemporaryFolder();
        m_cups.reset();
    }
    void StoreSettings() override
    {
        WriteProfileString("Scribent", "SelectedPrinter", "lab");
        WriteProfileInt("Scribent", "AutoPrint", 1);
    }

    // Each result from an analyzer of its own that stays connected: its results stay listed.
    void Send(const std::vector<std::string>& records)
    {
        auto& analyzer = *m_analyzers.emplace_back(std::make_unique<AnalyzerSimulator>());
        bool sent = false;
        OnWorkerServingSends([&] { sent = analyzer.Connect(port) && analyzer.SendMessage(records); });
        ASSERT_TRUE(sent);
    }

    // What the application's print queue tells Home of its waiting printouts.
    static CPrintWait Waiting() { return GetPaneView()->GetPrintQueue()->GetPrintWait(); }

    std::string HomeText()
    {
        auto* home = dynamic_cast<CInstrumentViewScribentHome*>(HomeViewFunctor.GetTarget());
        if (home == nullptr)
            return {};
        home->OnTick1s();
        return home->printWaitText.GetText();
    }

    // The patient of the next job the queue's printer received; empty after the time-out.
    std::string NextPrintedPatient(std::chrono::milliseconds timeout)
    {
        std::optional<std::string> job;
        OnWorkerServingSends([&] { job = m_cups->WaitForJob("lab", timeout); });
        if (!job)
            return {};
        const std::optional<std::string> text = PdfText(*job);
        for (const char* patient : {"P1", "P2", "P3"})
            if (text && text->find(patient) != std::string::npos)
                return patient;
        return "?";
    }

public:
    // Print files go to a folder that cannot take them, then to the usual one again.
    void BreakTemporaryFolder()
    {
        m_oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        // A file where the folder should be: nothing can be made in it, whoever runs the test.
        const std::filesystem::path notAFolder = m_folder / "not-a-folder";
        std::ofstream(notAFolder) << "x";
        setenv("TMPDIR", notAFolder.c_str(), 1);
    }
    void RestoreTemporaryFolder()
    {
        if (!m_oldTmp)
            return;
        if (m_oldTmp->empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", m_oldTmp->c_str(), 1);
        m_oldTmp.reset();
    }

protected:
    std::unique_ptr<PrivateCups> m_cups;
    std::optional<std::string> m_oldTmp;
    std::vector<std::unique_ptr<AnalyzerSimulator>> m_analyzers;
};

struct PrinterFault
{
    const char* name;
    std::function<void(PrintWaitTest&, PrivateCups&)> put;
    std::function<void(PrintWaitTest&, PrivateCups&)> lift;
    const char* reason;
};

void PrintTo(const PrinterFault& fault, std::ostream* out)
{
    *out << fault.name;
}

class PrinterFaults : public PrintWaitTest, public ::testing::WithParamInterface<PrinterFault>
{
};

TEST_P(PrinterFaults, ResultsWaitAreShownOnHomeAndPrintOnceWhenThePrinterIsBack)
{
    const PrinterFault& fault = GetParam();
    fault.put(*this, *m_cups);

    for (const char* patient : {"P1", "P2", "P3"})
        Send(ForPatient(patient, std::string("N") + patient));
    ASSERT_TRUE(ProcessEventsUntil([] { return Waiting().count == 3; })) << "waiting: " << Waiting().count;
    // The list's rows come on a path of their own, through the History worker's thread: the print
    // queue may have all three while the list has only two.
    EXPECT_TRUE(ProcessEventsUntil([] { return GetHistoryListInfoResults().GetResultCount() == 3; }))
        << "listed: " << GetHistoryListInfoResults().GetResultCount();
    EXPECT_EQ(Waiting().printer, "lab");
    EXPECT_THAT(Waiting().reason, HasSubstr(fault.reason));
    EXPECT_THAT(HomeText(), HasSubstr(std::string("3 results wait for printer \"lab\": ") + fault.reason));
    ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(100));
    SaveShot(app.m_pMainWnd->GetWidget()->grab().toImage(), std::string("home-print-wait-") + fault.name);
    std::ifstream logFile(ProgramLogFile());
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    // Each wait is told once, by the queue; no lower layer tells of each failed try.
    EXPECT_THAT(log,
                HasSubstr(std::string("Result of patient \"P1\", sample \"S7\" waits for printer \"lab\": ") +
                          fault.reason));
    for (const char* perTry : {"was not printed", "cannot be opened", "failed with code"})
        EXPECT_THAT(log, ::testing::Not(HasSubstr(perTry)));

    fault.lift(*this, *m_cups);
    // Printed in the order they arrived, each once, within a retry or two.
    for (const char* patient : {"P1", "P2", "P3"})
        EXPECT_EQ(NextPrintedPatient(HangBound), patient);
    ASSERT_TRUE(ProcessEventsUntil([] { return Waiting().count == 0; }));
    EXPECT_THAT(HomeText(), ::testing::Not(HasSubstr("wait for printer")));
    // A fourth result prints at once and alone: none of the three went twice.
    Send(ForPatient("P1", "N4"));
    EXPECT_EQ(NextPrintedPatient(HangBound), "P1");
    EXPECT_EQ(NextPrintedPatient(std::chrono::milliseconds(500)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrinterFaults,
    ::testing::Values(PrinterFault{"QueueDeleted",
                                   [](PrintWaitTest&, PrivateCups& cups) {
                                       cups.Admin({"lpadmin", "-x", "lab"});
                                   },
                                   [](PrintWaitTest&, PrivateCups& cups) { cups.AddQueue("lab"); },
                                   "the printer does not exist"},
                      PrinterFault{"QueueRejecting",
                                   [](PrintWaitTest&, PrivateCups& cups) {
                                       cups.Admin({"cupsreject", "lab"});
                                   },
                                   [](PrintWaitTest&, PrivateCups& cups) {
                                       cups.Admin({"cupsaccept", "lab"});
                                   },
                                   "the printer does not accept jobs"},
                      // A stopped scheduler is given up on quickly; only then, as a scheduler that
                      // runs may take longer than that to answer on a busy machine.
                      PrinterFault{"SchedulerStopped",
                                   [](PrintWaitTest&, PrivateCups& cups)
                                   {
                                       SetPrintSystemTimeout(300);
                                       cups.Freeze(true);
                                   },
                                   [](PrintWaitTest&, PrivateCups& cups)
                                   {
                                       cups.Freeze(false);
                                       SetPrintSystemTimeout(DefaultPrintSystemTimeout);
                                   },
                                   "the print system does not answer"},
                      PrinterFault{"TemporaryFolderUnusable",
                                   [](PrintWaitTest& test, PrivateCups&) { test.BreakTemporaryFolder(); },
                                   [](PrintWaitTest& test, PrivateCups&) { test.RestoreTemporaryFolder(); },
                                   "the print file cannot be made"}),
    [](const ::testing::TestParamInfo<PrinterFault>& info) { return std::string(info.param.name); });

// A certificate the printer refuses waits in the line of results, is shown as waiting on its own
// view and on Home, is logged once as a certificate, and prints once, after the result before it.
TEST_F(PrintWaitTest, ACertificateThePrinterRefusesWaitsBehindTheResultsAndPrintsOnce)
{
    ASSERT_TRUE(m_cups->Admin({"cupsreject", "lab"}));
    Send({ExampleRecords[0], "P|1|Rex||||||||||||S7\r",
          "R|1|^^^Blood type|DEA 1 positive|||||F|||" + ExampleTestTimeText + "\r", "C|1||C^X9\r",
          "L|1|N\r"});
    ASSERT_TRUE(ProcessEventsUntil([] { return Waiting().count == 1; }));

    auto& home = *dynamic_cast<CInstrumentViewScribentHome*>(HomeViewFunctor.GetTarget());
    auto& history = *dynamic_cast<CInstrumentViewScribentHistory*>(HistoryViewFunctor.GetTarget());
    auto& certificate = *dynamic_cast<CInstrumentViewCertificate*>(CertificateViewFunctor.GetTarget());
    ClickAndWait(home.GetButton(HOME_FOOTER_HISTORY));
    CListCtrlField& results = history.GetList(LIS_VIEW_LIST_RESULTS).list;
    ASSERT_TRUE(ProcessEventsUntil([&] { return results.GetItemCount() == 1; }));
    results.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    ClickAndWait(history.GetButton(HISTORY_FOOTER_CERTIFICATE));
    ASSERT_EQ(CViewSwitcher::Instance().GetCurrent(), &certificate);
    ClickAndWait(certificate.GetButton(CERTIFICATE_FOOTER_PRINT));

    const std::string waiting =
        "1 result and 1 certificate wait for printer \"lab\": the printer does not accept jobs";
    ASSERT_TRUE(ProcessEventsUntil([] { return Waiting().count == 2; }));
    // The view says so once Print comes back, not only on its next second.
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return !certificate.GetButton(CERTIFICATE_FOOTER_PRINT).IsDisabled(); }));
    EXPECT_EQ(certificate.printWaitText.GetText(), waiting);
    ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(100));
    SaveShot(app.m_pMainWnd->GetWidget()->grab().toImage(), "certificate-print-wait");
    EXPECT_TRUE(HomeText() == waiting) << HomeText();
    ClickAndWait(certificate.GetButton(CERTIFICATE_FOOTER_CANCEL));
    ClickAndWait(history.GetButton(HISTORY_FOOTER_DONE));
    ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(100));
    SaveShot(app.m_pMainWnd->GetWidget()->grab().toImage(), "home-print-wait-certificate");

    // The print thread logs the wait once its try of the printer with the certificate in line has
    // ended, which on a busy machine may be after Print came back.
    const std::string certificateWaits =
        "Certificate of patient \"Rex\" waits for printer \"lab\": the printer does not accept jobs";
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return FileText(ProgramLogFile()).find(certificateWaits) != std::string::npos; }))
        << FileText(ProgramLogFile());

    ASSERT_TRUE(m_cups->Admin({"cupsaccept", "lab"}));
    // The result first, then the certificate, each once.
    for (const bool isCertificate : {false, true})
    {
        std::optional<std::string> job;
        OnWorkerServingSends([&] { job = m_cups->WaitForJob("lab", HangBound); });
        ASSERT_TRUE(job);
        const std::optional<std::string> text = PdfText(*job);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->find("Sample ID") == std::string::npos, isCertificate) << *text;
        EXPECT_THAT(*text, HasSubstr("Rex"));
    }
    ASSERT_TRUE(ProcessEventsUntil([] { return Waiting().count == 0; }));
    std::optional<std::string> extra;
    OnWorkerServingSends([&] { extra = m_cups->WaitForJob("lab", std::chrono::milliseconds(500)); });
    EXPECT_FALSE(extra);
}
} // namespace
