// The program's main job, as a clinic sees it: started with a printer chosen and a port set, it
// listens at once, and a result an analyzer sends comes out of the printer.
#include "print/PrintJournal.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/ScribentProcess.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
// Every expected line is a line of the printout, in this order; other lines may lie between.
::testing::AssertionResult LinesInOrder(const std::string& text, const std::vector<std::string>& expected)
{
    const std::vector<std::string> lines = SqueezedLines(text);
    auto at = lines.begin();
    for (const std::string& line : expected)
    {
        at = std::find(at, lines.end(), line);
        if (at == lines.end())
            return ::testing::AssertionFailure() << "no \"" << line << "\" in order in\n" << text;
    }
    return ::testing::AssertionSuccess();
}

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

    const auto job = Cups().WaitForJob("lab", HangBound);
    ASSERT_TRUE(job) << Cups().LogTail();
    const auto text = PdfText(*job);
    ASSERT_TRUE(text);
    EXPECT_TRUE(LinesInOrder(*text, ExampleLines));
    // Exactly one job.
    EXPECT_FALSE(Cups().WaitForJob("lab", std::chrono::seconds(1)));

    analyzer.Disconnect();
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(HangBound), 0);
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

    const auto job = Cups().WaitForJob("lab", HangBound);
    ASSERT_TRUE(job) << Cups().LogTail();
    const auto text = PdfText(*job);
    ASSERT_TRUE(text);
    EXPECT_TRUE(
        LinesInOrder(*text, {"Test results:", "Test date: 03/05/2024 07:08 AM", "Test type: Fibrinogen",
                             "Species: Dog", "Patient ID: Rex", "Sample ID: S7", "2.5 g/L", "(1.2-3.0)"}));

    analyzer.Disconnect();
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(HangBound), 0);
}

// A print system that hangs holds up neither the results nor the end of the program: the results
// wait for the printer, and a signal ends the program within a few seconds.
TEST_F(MainJobTest, AHungPrintSystemDoesNotHoldTheEndOfTheProgram)
{
    ASSERT_TRUE(program.Start());
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(ConnectAnalyzer(analyzer)) << "the program does not listen on port " << port;
    Cups().Freeze(true);
    ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));
    // The print thread is inside a request once its connection waits at the stopped scheduler.
    ASSERT_TRUE(Eventually([&] { return Cups().WaitingConnections() > 0; })) << Cups().LogTail();

    ASSERT_TRUE(program.Signal(SIGTERM));
    const auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(program.WaitForExit(HangBound), 0);
    // It waited up to a minute for every request before; bounded now by the shutdown's few seconds
    // (half a minute leaves a busy machine room).
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(30));
    Cups().Freeze(false);
}

// A result whose patient ID is a megabyte is printed cut to a page's worth, as fast as any other,
// so the results acknowledged behind it come out of the printer at once, and the end of the program
// waits for none of them.
TEST_F(MainJobTest, AMegabytePatientIdHoldsUpNoResultBehindIt)
{
    ASSERT_TRUE(program.Start());
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(ConnectAnalyzer(analyzer)) << "the program does not listen on port " << port;
    // A megabyte as the link takes it (a record of up to a million bytes), in frames of the largest
    // size, the last of them ending the record.
    ASSERT_EQ(analyzer.Enquire(), lis::ACK);
    int frameNumber = 1;
    std::string longId(999000, ' ');
    for (std::size_t at = 0; at < longId.size(); ++at)
        longId[at] = char('A' + at % 26);
    for (const std::string& record : ExampleRecordsFor(longId, "S0"))
    {
        for (std::size_t at = 0; at < record.size(); at += FrameCodec::MaxFrameTextSize)
        {
            const std::string part = record.substr(at, FrameCodec::MaxFrameTextSize);
            ASSERT_EQ(analyzer.SendFrame(frameNumber, part, at + part.size() == record.size()), lis::ACK);
            frameNumber = (frameNumber + 1) % 8;
        }
    }
    ASSERT_TRUE(analyzer.SendBytes(std::string(1, lis::EOT)));
    constexpr int Behind = 3;
    for (int result = 1; result <= Behind; ++result)
        ASSERT_TRUE(analyzer.SendMessage(
            ExampleRecordsFor("Rex" + std::to_string(result), "S" + std::to_string(result))));

    // In order, each within the time a page takes.
    for (int result = 0; result <= Behind; ++result)
    {
        const auto job = Cups().WaitForJob("lab", HangBound);
        ASSERT_TRUE(job) << "printout " << result << "\n" << Cups().LogTail();
        const auto text = PdfText(*job);
        ASSERT_TRUE(text);
        const std::vector<std::string> lines = SqueezedLines(*text);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Sample ID: S" + std::to_string(result)), lines.end())
            << *text;
    }

    analyzer.Disconnect();
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(HangBound), 0);
}

// A patient record past the link's limit takes the results after it along: nothing is printed or
// listed without its patient, the analyzer is told by NAKs (it gives up after six, as LIS01-A2
// senders do) and the log names it; its next result comes out as any other.
TEST_F(MainJobTest, AResultWhosePatientRecordWasDroppedIsNeitherPrintedNorListed)
{
    ASSERT_TRUE(program.Start());
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(ConnectAnalyzer(analyzer)) << "the program does not listen on port " << port;
    std::vector<std::string> records = ExampleRecords;
    records[1] = "P|1|" + std::string(1000100, 'A') + "||||||||||||S0\r";
    ASSERT_EQ(analyzer.Enquire(), lis::ACK);
    int frameNumber = 1;
    int naks = 0;
    for (const std::string& record : records)
    {
        for (std::size_t at = 0; at < record.size() && naks < 6;)
        {
            const std::string part = record.substr(at, FrameCodec::MaxFrameTextSize);
            const auto answer = analyzer.SendFrame(frameNumber, part, at + part.size() == record.size());
            ASSERT_TRUE(answer) << "unanswered";
            if (*answer == lis::NAK)
            {
                // The same frame again, six times at most.
                ++naks;
                continue;
            }
            naks = 0;
            at += part.size();
            frameNumber = (frameNumber + 1) % 8;
        }
    }
    EXPECT_EQ(naks, 6) << "the frames past the limit were acknowledged";
    ASSERT_TRUE(analyzer.SendBytes(std::string(1, lis::EOT)));
    records = ExampleRecords;
    records[1] = "P|1|Rex2||||||||||||S2\r";
    ASSERT_TRUE(analyzer.SendMessage(records));

    // The next result is the first and only printout.
    const auto job = Cups().WaitForJob("lab", HangBound);
    ASSERT_TRUE(job) << Cups().LogTail();
    const auto text = PdfText(*job);
    ASSERT_TRUE(text);
    EXPECT_TRUE(LinesInOrder(*text, {"Patient ID: Rex2", "Sample ID: S2"})) << *text;
    EXPECT_FALSE(Cups().WaitForJob("lab", std::chrono::seconds(2)));
    const std::filesystem::path log = program.StateFolder() / "scribent" / "scribent.log";
    const std::string logText = FileText(log);
    const std::regex dropped(R"(\tError\tLIS System\tMessage too long, dropped: connection \d+, analyzer )"
                             R"(Tolvane Analyzer serial A7, [^\n]*"P\|1\|AAAA)");
    EXPECT_TRUE(std::regex_search(logText, dropped)) << logText;

    analyzer.Disconnect();
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(HangBound), 0);
}

// A printer name of megabytes in the profile: the lines that name it carry its start and its length.
TEST_F(MainJobTest, AMegabytePrinterNameLeavesNoLongLineInTheLog)
{
    const std::string name(2000000, 'N');
    program.WriteSettings({{"SelectedPrinter", name},
                           {"PrinterLayout", "A4"},
                           {"AutoPrint", "1"},
                           {"PortNumberIP", std::to_string(port)}});
    ASSERT_TRUE(program.Start());
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(ConnectAnalyzer(analyzer)) << "the program does not listen on port " << port;
    ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));
    const std::filesystem::path log = program.StateFolder() / "scribent" / "scribent.log";
    // The print queue names the printer the result waits for.
    EXPECT_TRUE(Eventually([&] { return FileText(log).find("waits for printer") != std::string::npos; }))
        << FileText(log).substr(0, 2000);
    analyzer.Disconnect();
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(HangBound), 0);

    std::ifstream in(log);
    int named = 0;
    for (std::string line; std::getline(in, line);)
    {
        EXPECT_LT(line.size(), 1300u) << line.substr(0, 200);
        named += line.find("NNNN") != std::string::npos;
    }
    EXPECT_GE(named, 1);
}

// Ended by a signal while analyzers send: whatever an analyzer saw acknowledged comes out of the
// printer, once, although the program stops taking results at once.
class EndedWhileAnalyzersSendTest : public MainJobTest, public ::testing::WithParamInterface<int>
{
protected:
    struct AnalyzerRun
    {
        // Patient ids of the results whose link was taken up, and of those acknowledged whole.
        std::vector<std::string> sent;
        std::vector<std::string> acknowledged;
        std::atomic<int> acknowledgedCount{0};
    };

    static std::vector<std::string> Message(int analyzer, const std::string& patientId)
    {
        const std::string serial = "A" + std::to_string(analyzer);
        return {
            "H|\\^&|||Tolvane Analyzer^2.0^^" + serial + "|Dr Vet^Clinic|||||USA^English\r",
            "P|1|" + patientId + "||||||||||||S1\r",
            "R|1|^^^PT|12.3|s|10.0-14.0|||F|||" + ExampleTestTimeText + "\r",
            "R|2|^^^aPTT|80.1|s|72-102\r",
            "C|1||C^X9\r",
            "L|1|N\r",
        };
    }

    // Sends results one after the other until the program goes (or the bound is reached).
    static void Send(AnalyzerSimulator& analyzer, int number, AnalyzerRun& run)
    {
        for (int r = 0; r < MaxResults; ++r)
        {
            if (analyzer.Enquire() != lis::ACK)
                return;
            const std::string patientId = "P" + std::to_string(number) + "-" + std::to_string(r);
            run.sent.push_back(patientId);
            int frameNumber = 1;
            for (const std::string& record : Message(number, patientId))
            {
                if (analyzer.SendFrame(frameNumber, record) != lis::ACK)
                    return;
                frameNumber = (frameNumber + 1) % 8;
            }
            run.acknowledged.push_back(patientId);
            ++run.acknowledgedCount;
            if (!analyzer.SendBytes(std::string(1, lis::EOT)))
                return;
            // An analyzer's pace between results: what is left to print at the end stays a few pages.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    static constexpr int Analyzers = 4;
    static constexpr int MaxResults = 500;
};

TEST_P(EndedWhileAnalyzersSendTest, EveryAcknowledgedResultIsPrintedOnce)
{
    const int signal = GetParam();
    ASSERT_TRUE(program.Start());
    std::vector<AnalyzerSimulator> analyzers(Analyzers);
    for (AnalyzerSimulator& analyzer : analyzers)
        ASSERT_TRUE(ConnectAnalyzer(analyzer)) << "the program does not listen on port " << port;
    std::vector<AnalyzerRun> runs(Analyzers);
    std::vector<std::thread> threads;
    for (int a = 0; a < Analyzers; ++a)
        threads.emplace_back([&, a] { Send(analyzers[size_t(a)], a, runs[size_t(a)]); });

    // The signal comes while every analyzer is sending.
    const bool allSending = Eventually(
        [&]
        {
            return std::all_of(runs.begin(), runs.end(),
                               [](const AnalyzerRun& run) { return run.acknowledgedCount >= 1; });
        });
    EXPECT_TRUE(allSending);
    ASSERT_TRUE(program.Signal(signal));
    // It prints what is left for a few seconds at most; generous for a sanitizer on a loaded machine.
    const int exitCode = program.WaitForExit(std::chrono::seconds(60));
    // The analyzers stop once their connections close, at the latest when the program has gone.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(allSending);
    // What it had no time to print prints after the next start.
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitUntilReady());
    const std::filesystem::path journal = program.StateFolder() / "scribent" / "print-journal";
    // As long as it hands the print system one after the other.
    EXPECT_TRUE(WhileProgressing([&] { return ReadPrintJournal(journal).entries.empty(); },
                                 [&] { return ReadPrintJournal(journal).entries.size(); }));
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(HangBound), 0);

    std::set<std::string> sent;
    std::vector<std::string> acknowledgedIds;
    for (const AnalyzerRun& run : runs)
    {
        // The program went before the analyzer ran out of results.
        EXPECT_LT(run.sent.size(), size_t(MaxResults));
        sent.insert(run.sent.begin(), run.sent.end());
        acknowledgedIds.insert(acknowledgedIds.end(), run.acknowledged.begin(), run.acknowledged.end());
    }
    // The jobs the printer received until every acknowledged result has come and the scheduler has
    // nothing left to send. (A job the scheduler took from a program ended while handing it over
    // reaches no printer.)
    std::map<std::string, int> printed;
    const std::regex patientLine(R"(Patient ID:\s+(\S+))");
    EXPECT_TRUE(Cups().TakeJobs(
        "lab",
        [&](const std::string& job)
        {
            const auto text = PdfText(job);
            std::smatch match;
            const bool named = text && std::regex_search(*text, match, patientLine);
            EXPECT_TRUE(named) << text.value_or("no text");
            ++printed[named ? match[1].str() : "?"];
        },
        [&]
        {
            return std::all_of(acknowledgedIds.begin(), acknowledgedIds.end(),
                               [&](const std::string& patientId) { return printed.count(patientId) > 0; });
        }))
        << "the printer received nothing more\n"
        << Cups().LogTail();

    const int acknowledged = int(acknowledgedIds.size());
    std::vector<std::string> missing;
    for (const std::string& patientId : acknowledgedIds)
        if (printed.count(patientId) == 0)
            missing.push_back(patientId);
    std::string some;
    for (size_t i = 0; i < missing.size() && i < 10; ++i)
        some += " " + missing[i];
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << acknowledged
                                 << " acknowledged results not printed:" << some;
    for (const auto& [patientId, times] : printed)
    {
        EXPECT_EQ(times, 1) << patientId;
        // A result that was never sent cannot be printed; one whose last frames went unanswered may.
        EXPECT_TRUE(sent.count(patientId)) << patientId;
    }
}

INSTANTIATE_TEST_SUITE_P(TermAndInterrupt, EndedWhileAnalyzersSendTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return std::string(info.param == SIGTERM ? "Term" : "Interrupt"); });
// The program started with few descriptors (a soft limit of 256, as some systems set it) and a
// full house of connections, and more: each takes the place of the oldest connection that never
// delivered a result, and the result of the analyzer among them is still printed.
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
    // The program's own exchange comes first, at the connection's first tick; then a result.
    ASSERT_TRUE(analyzer.ReceiveTransmission(std::chrono::seconds(60)));
    ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));
    ASSERT_TRUE(Cups().WaitForJob("lab", HangBound)) << Cups().LogTail();
    const long threadsBefore = program.Threads();

    std::vector<std::unique_ptr<AnalyzerSimulator>> idle;
    for (int i = 1; i < Limit; ++i)
    {
        idle.push_back(std::make_unique<AnalyzerSimulator>());
        ASSERT_TRUE(idle.back()->Connect(port)) << "connection " << i + 1;
    }
    // The program has taken them all when each has its thread.
    ASSERT_TRUE(Eventually([&] { return program.Threads() >= threadsBefore + Limit - 1; }))
        << program.Threads() << " threads, " << threadsBefore << " before";
    // Past the limit a newcomer is served in the place of the oldest connection that never
    // delivered a result, which is ended.
    std::vector<std::unique_ptr<AnalyzerSimulator>> late;
    for (int i = 0; i < 3; ++i)
    {
        late.push_back(std::make_unique<AnalyzerSimulator>());
        ASSERT_TRUE(late.back()->Connect(port));
        EXPECT_EQ(late.back()->Enquire(), lis::ACK) << "one past the limit is not served";
        EXPECT_TRUE(idle[static_cast<size_t>(i)]->WaitForClose(HangBound));
    }
    // A thread for each connection, and no more (a few of the program's own may have started).
    EXPECT_LE(program.Threads(), threadsBefore + Limit + 16);

    // The analyzer that delivered keeps its place, and the full house leaves room to print.
    ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));
    const auto job = Cups().WaitForJob("lab", HangBound);
    ASSERT_TRUE(job) << Cups().LogTail();
    const auto text = PdfText(*job);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Rex"), std::string::npos) << *text;

    idle.clear();
    analyzer.Disconnect();
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(HangBound), 0);
}

// Under a file-size limit the printout's file cannot be written whole: the print fails, no cut
// page reaches the printer, and the program goes on acknowledging results instead of ending.
TEST_F(MainJobTest, AFileSizeLimitFailsThePrintAndNotTheProgram)
{
    program.SetSoftLimit(RLIMIT_FSIZE, 1024);
    ASSERT_TRUE(program.Start());
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(ConnectAnalyzer(analyzer)) << "the program does not listen on port " << port;
    ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));
    // The log's first lines fit under the limit.
    const std::filesystem::path log = program.StateFolder() / "scribent" / "scribent.log";
    EXPECT_TRUE(Eventually(
        [&]
        {
            // Said as the cause is: the limit, not an unknown error.
            return FileText(log).find("waits for printer \"lab\": the print file cannot be written: the "
                                      "file-size limit (1024 bytes) refused it") != std::string::npos;
        }))
        << FileText(log);
    EXPECT_EQ(Cups().JobCount("lab"), 0);
    ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));
    ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));

    analyzer.Disconnect();
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(HangBound), 0);
}
} // namespace
