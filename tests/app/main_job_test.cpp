// The program's main job in one process: the application as it starts, the analyzer simulator on
// the port of the profile, and the History lists as the user sees them and prints them.
#include "app/HistoryLists.h"
#include "app/HistoryView.h"
#include "app/HistoryWorker.h"
#include "app/HomeView.h"
#include "foundation/Collections.h"
#include "foundation/ScribentMasterData.h"
#include "lis/ResultServer.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/AppFixture.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/WidgetInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{
class MainJobInProcessTest : public InProcessAppTest
{
protected:
    void StoreSettings() override { WriteProfileInt("Scribent", "AutoPrint", 0); }

    // The analyzer connects and sends its records, while this thread serves the user interface.
    void Send(AnalyzerSimulator& analyzer, const std::vector<std::string>& records)
    {
        bool sent = false;
        OnWorkerServingSends([&] { sent = analyzer.Connect(port) && analyzer.SendMessage(records); });
        ASSERT_TRUE(sent);
    }

    static std::string Cell(CViewListCtrlOwnerData::CViewListCtrlOwnerDataCallBack& list, int column, int row)
    {
        std::string text;
        list.GetCellText(text, column, row);
        return text;
    }

    // Waits until the lists hold these numbers of rows.
    static bool Rows(int instruments, int results)
    {
        return ProcessEventsUntil(
            [&]
            {
                return GetHistoryListInfoInstruments().GetInstrumentCount() == instruments &&
                       GetHistoryListInfoResults().GetResultCount() == results;
            });
    }
};

// The example's header with another serial number.
std::vector<std::string> WithSerial(const std::string& serial)
{
    std::vector<std::string> records = ExampleRecords;
    const std::string from = "^^A7|";
    records[0].replace(records[0].find(from), from.size(), "^^" + serial + "|");
    return records;
}

TEST_F(MainJobInProcessTest, ResultsAreListedWhileTheirAnalyzerIsConnected)
{
    auto first = std::make_unique<AnalyzerSimulator>();
    Send(*first, ExampleRecords);
    ASSERT_TRUE(Rows(1, 1));
    CHistoryListInfoResults& results = GetHistoryListInfoResults();
    CHistoryListInfoInstruments& instruments = GetHistoryListInfoInstruments();
    EXPECT_EQ(Cell(results, 0, 0), "A7");
    EXPECT_EQ(Cell(results, 2, 0), "Rex");
    EXPECT_EQ(Cell(results, 3, 0), "S7");
    EXPECT_EQ(Cell(instruments, 1, 0), "A7");

    // A second analyzer lists below the first.
    auto second = std::make_unique<AnalyzerSimulator>();
    Send(*second, WithSerial("B9"));
    ASSERT_TRUE(Rows(2, 2));
    EXPECT_EQ(Cell(instruments, 1, 1), "B9");
    EXPECT_EQ(Cell(results, 0, 0), "B9"); // newest first

    // The first analyzer comes back on a new connection before the old one is closed: its row is
    // replaced in place, and the results of the old connection go.
    auto again = std::make_unique<AnalyzerSimulator>();
    Send(*again, {ExampleRecords[0], "L|1|N\r"});
    ASSERT_TRUE(Rows(2, 1));
    EXPECT_EQ(Cell(instruments, 1, 0), "A7");
    EXPECT_EQ(Cell(instruments, 1, 1), "B9");

    // Closed connections take their rows with them.
    second->Disconnect();
    ASSERT_TRUE(Rows(1, 0));
    again->Disconnect();
    first->Disconnect();
    EXPECT_TRUE(Rows(0, 0));
}

// The analyzer connects again while its old connection is in the middle of a message: the result
// that message ends with is listed with its texts and printed once.
TEST_F(MainJobInProcessTest, AResultOnTheOldConnectionOfAReconnectedAnalyzerIsListedAndPrintedOnce)
{
    std::unique_ptr<PrivateCups> started;
    StartPrivateCups(started, "lab");
    if (IsSkipped() || HasFatalFailure())
        return;
    PrivateCups& cups = *started;
    ScopedTimeZone zone("UTC0");
    CScribentMasterData* settings = CSingleton<CScribentMasterData>::Instance();
    settings->SetSelectedPrinter("lab");
    settings->SetAutoPrint(true);

    // The old connection's header, then the new connection's whole message, then the rest of the
    // old connection's message.
    AnalyzerSimulator first;
    AnalyzerSimulator second;
    bool sent = false;
    OnWorkerServingSends(
        [&]
        {
            sent = first.Connect(port) && first.Enquire() == lis::ACK &&
                   first.SendFrame(1, ExampleRecords[0]) == lis::ACK && second.Connect(port) &&
                   second.SendMessage({ExampleRecords[0], "L|1|N\r"});
            for (std::size_t record = 1; sent && record < ExampleRecords.size(); ++record)
                sent = first.SendFrame(int(record + 1) % 8, ExampleRecords[record]) == lis::ACK;
            sent = sent && first.SendBytes(std::string(1, lis::EOT));
        });
    ASSERT_TRUE(sent);
    ASSERT_TRUE(Rows(1, 1));
    CHistoryListInfoResults& results = GetHistoryListInfoResults();
    std::vector<std::string> cells;
    for (int column = 0; column < 12; ++column)
        cells.push_back(Cell(results, column, 0));
    EXPECT_EQ(cells, (std::vector<std::string>{"A7", "03/05/2024 07:08 AM", "Rex", "S7", "PT/aPTT Combo", "",
                                               "", "12.3 s", "10.0-14.0", "80.1 s", "72-102", ""}));

    const auto job = cups.WaitForJob("lab", HangBound);
    ASSERT_TRUE(job) << cups.LogTail();
    const auto text = PdfText(*job);
    ASSERT_TRUE(text);
    EXPECT_EQ(SqueezedLines(*text), ExampleLines);
    EXPECT_FALSE(cups.WaitForJob("lab", std::chrono::seconds(1)));

    first.Disconnect();
    second.Disconnect();
    EXPECT_TRUE(Rows(0, 0));
}

TEST_F(MainJobInProcessTest, ANewPortClosesTheConnectionsAndEmptiesHistory)
{
    auto analyzer = std::make_unique<AnalyzerSimulator>();
    Send(*analyzer, ExampleRecords);
    ASSERT_TRUE(Rows(1, 1));

    // The user sets another port and comes back to Home: the new server replaces the old one.
    const std::uint16_t newPort = FreeTcpPort();
    ASSERT_NE(newPort, 0);
    WriteProfileInt("Scribent", "PortNumberIP", newPort);
    HistoryViewFunctor.Open();
    HomeViewFunctor.Open();
    EXPECT_TRUE(Rows(0, 0));
    bool closed = false;
    OnWorkerServingSends([&] { closed = analyzer->WaitForClose(HangBound); });
    EXPECT_TRUE(closed);
    AnalyzerSimulator next;
    port = newPort;
    Send(next, ExampleRecords);
    EXPECT_TRUE(Rows(1, 1));
}

TEST_F(MainJobInProcessTest, HomeListensOnlyOnAPortTheStoredTextNamesExactly)
{
    RecordingLogSink log;
    auto& home = *dynamic_cast<CInstrumentViewScribentHome*>(HomeViewFunctor.GetTarget());
    ASSERT_NE(CurrentScribentSystem.load(), nullptr);
    ASSERT_EQ(CurrentScribentSystem.load()->GetListeningPort(), port);
    const std::uint16_t freePort = FreeTcpPort();
    ASSERT_NE(freePort, 0);
    struct Case
    {
        std::string stored;
        bool listens;
    };
    const Case cases[] = {
        // The system would pick a port, and Home would say "IP Port: 0".
        {"0", false},
        {"65536", false},
        // Not 4464.
        {"70000", false},
        // Not the default port.
        {"abc", false},
        {std::string(1000000, '5'), false},
        {" " + std::to_string(freePort) + " ", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("stored '" + c.stored.substr(0, 10) + "'");
        WriteProfileString("Scribent", "PortNumberIP", c.stored);
        HistoryViewFunctor.Open();
        HomeViewFunctor.Open();
        CScribentSystem* server = CurrentScribentSystem.load();
        const std::string shown = home.serverText.GetText();
        const std::string quoted = c.stored.size() > 40 ? c.stored.substr(0, 40) + "..." : c.stored;
        const int warnings = log.Count(eLogWarning, "Settings",
                                       "Scribent/PortNumberIP = \"" + quoted +
                                           "\": no port from 1 to 65535, the server does not listen");
        if (c.listens)
        {
            ASSERT_NE(server, nullptr);
            EXPECT_EQ(server->GetListeningPort(), freePort);
            EXPECT_EQ(shown.rfind("Server active on:", 0), 0u) << shown;
            EXPECT_EQ(warnings, 0);
        }
        else
        {
            // No server at all, so nothing listens where the system would have chosen.
            EXPECT_EQ(server, nullptr);
            EXPECT_EQ(shown.rfind("Server not active on:", 0), 0u) << shown;
            EXPECT_EQ(warnings, 1);
        }
    }
    // Only the true word: nothing claims that the default port is used instead.
    EXPECT_EQ(
        log.Count(eLogWarning, "Settings", "Scribent/PortNumberIP = \"abc\": no number, 3842 used instead"),
        0);
}

// A blood-typing analyzer's message, with a field delimiter of its own so that the result's "|"
// travels inside its field.
std::vector<std::string> BloodTypingRecords(const std::string& serial, const std::string& testName,
                                            const std::string& value)
{
    return {
        "H!\\^&!!!Tolvane Analyzer^2.0^^" + serial +
            "!Dr Vet^Clinic^Main St 1^^Town^^N1^555 0100^^mail^!!!!!USA^English\r",
        "P!1!Rex!!!!!!!!!!!!S7\r",
        "R!1!^^^" + testName + "!" + value + "!!!!!F!!!" + ExampleTestTimeText + "\r",
        "C!1!!C^X9\r",
        "L!1!N\r",
    };
}

TEST_F(MainJobInProcessTest, BloodTypingResultsAreListedAndPrintedAsBloodTyping)
{
    std::unique_ptr<PrivateCups> started;
    StartPrivateCups(started, "lab");
    if (IsSkipped() || HasFatalFailure())
        return;
    PrivateCups& cups = *started;
    ScopedTimeZone zone("UTC0");
    // New results are not printed (AutoPrint is off): only the row printed again reaches the printer.
    CSingleton<CScribentMasterData>::Instance()->SetSelectedPrinter("lab");
    auto* history = dynamic_cast<CHistoryWorker*>(HistoryViewFunctor.GetTarget());
    ASSERT_NE(history, nullptr);
    struct Case
    {
        std::string serial;
        std::string testName;
        std::string value;
        std::string typeName;
        std::string hematocrit;
    };
    const std::vector<Case> cases = {
        {"K9", "Blood type 35 %", "BLTY = 5|10|85", "DEA 1 Canine Blood Typing", "35 %"},
        {"C4", "Feline Blood Typing", "F_AB = AAB", "Feline Blood Typing", ""},
        {"C5", "Feline A Blood Typing 28 %", "F_AB = NOA", "Feline A Blood Typing", "28 %"},
    };
    std::vector<std::unique_ptr<AnalyzerSimulator>> analyzers;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typeName);
        analyzers.push_back(std::make_unique<AnalyzerSimulator>());
        Send(*analyzers.back(), BloodTypingRecords(c.serial, c.testName, c.value));
        ASSERT_TRUE(Rows(int(analyzers.size()), int(analyzers.size())));

        CHistoryListInfoResults& results = GetHistoryListInfoResults();
        std::vector<std::string> cells;
        for (int column = 0; column < 12; ++column)
            cells.push_back(Cell(results, column, 0));
        EXPECT_EQ(cells, (std::vector<std::string>{c.serial, "03/05/2024 07:08 AM", "Rex", "S7", c.typeName,
                                                   "", c.hematocrit, c.value, "", "", "", ""}));

        // Printed again as History's Print selected prints it: through the program's print queue.
        {
            Critical lock(results.GetMutex());
            ASSERT_EQ(history->PrintResultRows({0}), 1);
        }
        const auto job = cups.WaitForJob("lab", HangBound);
        ASSERT_TRUE(job) << cups.LogTail();
        const auto text = PdfText(*job);
        ASSERT_TRUE(text);
        const std::vector<std::string> lines = SqueezedLines(*text);
        std::vector<std::string> tail = {"Test type: " + c.typeName};
        if (!c.hematocrit.empty())
            tail.push_back("Hematocrit: " + c.hematocrit);
        for (const std::string line : {"Patient ID: Rex", "Sample ID: S7", "Test results:"})
            tail.push_back(line);
        tail.push_back(c.value);
        ASSERT_GE(lines.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - tail.size(), lines.end()), tail) << *text;
    }
    // Each once, none printed as it came.
    EXPECT_FALSE(cups.WaitForJob("lab", std::chrono::seconds(1)));
    for (auto& analyzer : analyzers)
        analyzer->Disconnect();
    EXPECT_TRUE(Rows(0, 0));
}
} // namespace
