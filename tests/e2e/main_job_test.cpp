// The program's main job, as a clinic sees it: started with a printer chosen and a port set, it
// listens at once, and a result an analyzer sends comes out of the printer.
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/ScribentProcess.h"

#include <gtest/gtest.h>

#include <algorithm>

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
} // namespace
