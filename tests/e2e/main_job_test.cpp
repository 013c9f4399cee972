// The program's main job, as a clinic sees it: started with a printer chosen and a port set, it
// listens at once, and a result an analyzer sends comes out of the printer.
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/ScribentProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace
{
class MainJobTest : public PrivateCupsTest
{
protected:
    void SetUp() override
    {
        PrivateCupsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(Cups().AddQueue("lab")) << Cups().Error();
        ASSERT_TRUE(program.Ready());
        port = FreeTcpPort();
        ASSERT_NE(port, 0);
        program.WriteSettings({{"SelectedPrinter", "lab"},
                               {"PrinterLayout", "A4"},
                               {"AutoPrint", "1"},
                               {"PortNumberIP", std::to_string(port)}});
    }

    // Connects as soon as the program listens.
    bool ConnectAnalyzer(AnalyzerSimulator& analyzer) const
    {
        return Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); });
    }

    ScribentProcess program;
    std::uint16_t port = 0;
};

TEST_F(MainJobTest, AResultSentByAnAnalyzerIsPrintedOnTheChosenPrinter)
{
    ASSERT_TRUE(program.Start());
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(ConnectAnalyzer(analyzer)) << "the program does not listen on port " << port;
    ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));

    const auto job = Cups().WaitForJob("lab", std::chrono::seconds(20));
    ASSERT_TRUE(job) << Cups().LogTail();
    const auto text = PdfText(*job);
    ASSERT_TRUE(text);
    const std::vector<std::string> lines = SqueezedLines(*text);
    // Every line of the printout, in order.
    auto at = lines.begin();
    for (const std::string& expected : ExampleLines)
    {
        at = std::find(at, lines.end(), expected);
        EXPECT_NE(at, lines.end()) << expected << "\n" << *text;
        if (at == lines.end())
            break;
    }
    // Exactly one job.
    EXPECT_FALSE(Cups().WaitForJob("lab", std::chrono::seconds(1)));

    analyzer.Disconnect();
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(20)), 0);
}

// A fibrinogen result is recognised by its test name, species included, and printed as such.
TEST_F(MainJobTest, AFibrinogenResultIsPrintedWithItsTestType)
{
    ASSERT_TRUE(program.Start());
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(ConnectAnalyzer(analyzer)) << "the program does not listen on port " << port;
    ASSERT_TRUE(analyzer.SendMessage({
        ExampleRecords[0],
        "P|1|Rex||||||||||||S7\r",
        "R|1|^^^Fibrinogen Dog|2.5|g/L|1.2-3.0|||F|||" + ExampleTestTimeText + "\r",
        "C|1||C^X9\r",
        "L|1|N\r",
    }));

    const auto job = Cups().WaitForJob("lab", std::chrono::seconds(20));
    ASSERT_TRUE(job) << Cups().LogTail();
    const auto text = PdfText(*job);
    ASSERT_TRUE(text);
    const std::vector<std::string> lines = SqueezedLines(*text);
    auto at = lines.begin();
    for (const std::string expected :
         {"Test results:", "Test date: 03/05/2024 07:08 AM", "Test type: Fibrinogen", "Species: Dog",
          "Patient ID: Rex", "Sample ID: S7", "2.5 g/L", "(1.2-3.0)"})
    {
        at = std::find(at, lines.end(), expected);
        EXPECT_NE(at, lines.end()) << expected << "\n" << *text;
        if (at == lines.end())
            break;
    }

    analyzer.Disconnect();
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(20)), 0);
}
// The program started with few descriptors (a soft limit of 256, as some systems set it) and a
// full house of connections, and one more: that one is closed at once, and the result of an
// analyzer among them is still printed.
TEST_F(MainJobTest, AFullHouseOfConnectionsLeavesRoomToPrint)
{
    constexpr int Limit = 256;
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max < 4 * Limit)
        GTEST_SKIP() << "the hard limit on open files (" << own.rlim_max << ") is too low to show this";
    // This side holds a connection for each of the program's too.
    if (own.rlim_cur < 4 * Limit)
    {
        own.rlim_cur = own.rlim_max;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
    }
    program.SetSoftLimit(RLIMIT_NOFILE, Limit);
    ASSERT_TRUE(program.Start());
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(ConnectAnalyzer(analyzer)) << "the program does not listen on port " << port;
    EXPECT_EQ(program.DescriptorLimit(), long(own.rlim_max));
    const long threadsBefore = program.Threads();

    std::vector<std::unique_ptr<AnalyzerSimulator>> idle;
    for (int i = 1; i < Limit; ++i)
    {
        idle.push_back(std::make_unique<AnalyzerSimulator>());
        ASSERT_TRUE(idle.back()->Connect(port)) << "connection " << i + 1;
    }
    // The program has taken them all when each has its thread.
    ASSERT_TRUE(
        Eventually([&] { return program.Threads() >= threadsBefore + Limit - 1; }, std::chrono::seconds(60)))
        << program.Threads() << " threads, " << threadsBefore << " before";
    for (int i = 0; i < 3; ++i)
    {
        AnalyzerSimulator late;
        ASSERT_TRUE(late.Connect(port));
        EXPECT_TRUE(late.WaitForClose(std::chrono::seconds(5))) << "one past the limit is served";
    }
    // A thread for each connection, and no more (a few of the program's own may have started).
    EXPECT_LE(program.Threads(), threadsBefore + Limit + 16);

    // The program's own exchange comes first, at the connection's first tick.
    ASSERT_TRUE(analyzer.ReceiveTransmission(std::chrono::seconds(60)));
    ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));
    const auto job = Cups().WaitForJob("lab", std::chrono::seconds(30));
    ASSERT_TRUE(job) << Cups().LogTail();
    const auto text = PdfText(*job);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Rex"), std::string::npos) << *text;

    idle.clear();
    analyzer.Disconnect();
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(20)), 0);
}

// Under a file-size limit the printout's file cannot be written whole: the print fails, and the
// program goes on acknowledging results instead of ending on the signal.
TEST_F(MainJobTest, AFileSizeLimitFailsThePrintAndNotTheProgram)
{
    program.SetSoftLimit(RLIMIT_FSIZE, 1024);
    ASSERT_TRUE(program.Start());
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(ConnectAnalyzer(analyzer)) << "the program does not listen on port " << port;
    ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));
    // The print of the first result runs now; it must not take the program with it.
    Cups().WaitForJob("lab", std::chrono::seconds(5));
    ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));
    ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));

    analyzer.Disconnect();
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(20)), 0);
}
} // namespace
