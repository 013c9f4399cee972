// The whole program under a flood of results with long patient ids (2 connections x 250 results,
// 900 KB each) in an address space of limited size: it stays up and serving, its resident memory
// keeps to the History lists' bound, and every result the lists gave up is logged by patient and
// sample, each connection's oldest first.
#include "app/HistoryLists.h"
#include "app/HistoryWorker.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/ResultFlood.h"
#include "tests/tools/ScribentProcess.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <sys/resource.h>

namespace
{
class MemoryBoundTest : public TempDrivesTest
{
};

TEST_F(MemoryBoundTest, FloodOfLongPatientIdsKeepsToTheBoundAndLogsWhatWasDropped)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit in a limited address space";
#endif
    constexpr long Megabyte = 1024;
    // As the fault was seen: the program's threads reserve most of it before any result comes.
    constexpr rlim_t AddressSpace = rlim_t(1700) * 1024 * 1024;
    const ResultFlood flood;
    ScribentProcess program;
    const std::uint16_t port = FreeTcpPort();
    // No printer: the History lists alone keep the results.
    program.WriteSettings({{"PortNumberIP", std::to_string(port)}});
    program.SetSoftLimit(RLIMIT_AS, AddressSpace);
    {
        const ScopedEnvironment state("XDG_STATE_HOME", (m_root / "state").string());
        ASSERT_TRUE(program.Start());
    }
    ASSERT_TRUE(program.WaitUntilReady());
    {
        AnalyzerSimulator probe;
        ASSERT_TRUE(Eventually([&] { return probe.Connect(port, std::chrono::milliseconds(200)); }));
    }
    const long before = program.ResidentKilobytes();

    long most = before;
    {
        ResultFloodSender sender(port, flood);
        // As long as the program acknowledges result after result, however slowly a busy machine
        // lets it.
        ASSERT_TRUE(WhileProgressing(
            [&]
            {
                most = std::max(most, program.ResidentKilobytes());
                return sender.Done();
            },
            [&] { return sender.Acknowledged(); }))
            << sender.Acknowledged() << " acknowledged";
        EXPECT_EQ(sender.Acknowledged(), flood.connections * flood.results);
    }
    ASSERT_GT(program.ResidentKilobytes(), 0) << "the program ended";
    // The lists' bound, what waits for the History worker, the LIS log's newest thousand blocks
    // and each connection's message on its way.
    const long bound =
        long((CHistoryListInfoResults::DefaultMaxBytes + CHistoryWorker::MaxQueuedBytes) / 1024);
    EXPECT_LT(most, before + bound + 64 * Megabyte) << before << " kB before";

    // Each dropped result once, each connection's oldest first.
    const std::regex dropped(
        "Result of patient \"F(\\d+)-(\\d+)-p+\\.\\.\\.\" \\(900000 characters\\), sample "
        "\"S\\1-\\2\" dropped from the History list: the lists hold 256 MB at most");
    const std::filesystem::path logFile = m_root / "state" / "scribent" / "scribent.log";
    std::map<int, std::vector<int>> droppedResults;
    ASSERT_TRUE(Eventually(
        [&]
        {
            const std::string log = FileText(logFile);
            droppedResults.clear();
            for (auto match = std::sregex_iterator(log.begin(), log.end(), dropped);
                 match != std::sregex_iterator(); ++match)
                droppedResults[std::stoi((*match)[1])].push_back(std::stoi((*match)[2]));
            return !droppedResults.empty();
        }));
    for (const auto& [connection, results] : droppedResults)
    {
        SCOPED_TRACE("connection " + std::to_string(connection));
        for (std::size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(results[i], int(i));
    }

    // Still serving.
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(analyzer.Connect(port));
    EXPECT_TRUE(analyzer.SendMessage(ExampleRecords));
    analyzer.Disconnect();

    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(HangBound), 0);
}
} // namespace
