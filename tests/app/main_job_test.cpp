// The program's main job in one process: the application as it starts, the analyzer simulator on
// the port of the profile, and the History lists as the user sees them.
#include "app/HistoryLists.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/AppFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/WidgetInput.h"

#include <gtest/gtest.h>

#include <memory>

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
    OnWorkerServingSends([&] { closed = analyzer->WaitForClose(std::chrono::seconds(5)); });
    EXPECT_TRUE(closed);
    AnalyzerSimulator next;
    port = newPort;
    Send(next, ExampleRecords);
    EXPECT_TRUE(Rows(1, 1));
}
} // namespace
