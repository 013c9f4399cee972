// An allocation that fails on a connection's thread ends that connection with a log entry, never the
// program. The failure is put where a peer's long texts make it likely: where a received result is
// copied on its way to the lists, before its acknowledgement.
#include "lis/ResultServer.h"
#include "tests/lis/TcpTestSupport.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/IntakeStandIn.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// Takes the published results; while a failure is set, taking one throws it, as a copy that finds
// no memory does.
class FailingObserver : public CObserverZelHistoryFileEntry
{
public:
    FailingObserver() { Attach(); }
    ~FailingObserver() override { Detach(); }

    void OnEntry(const CZelLisExportEntryTypeBase& entry) override
    {
        if (entry.GetKind() != ZEL_LIS_EXPORT_RESULT)
            return;
        if (failure)
            failure();
        ++results;
    }

    std::function<void()> failure;
    std::atomic<int> results{0};
};

TEST(ConnectionAllocationFailure, EndsThatConnectionUnacknowledgedAndLoggedWhileOthersAreServed)
{
    struct Case
    {
        std::string what;
        std::function<void()> failure;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"no memory", [] { throw std::bad_alloc(); },
         "Connection ended by an error: out of memory, server 1"},
        {"a huge size", [] { throw std::length_error("basic_string::_M_create"); },
         "Connection ended by an error: a size beyond what memory holds, server 1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        tcp_test::RecordingLog log;
        FailingObserver observer;
        observer.failure = c.failure;
        CIntakeStandIn intake;
        CScribentSystem server(0);
        ASSERT_TRUE(server.Start());
        {
            AnalyzerSimulator analyzer;
            ASSERT_TRUE(analyzer.Connect(server.GetListeningPort()));
            ASSERT_EQ(analyzer.Enquire(), lis::ACK);
            // Header, patient and results are taken; the closing comment publishes the result.
            for (int frame = 1; frame <= 4; ++frame)
                ASSERT_EQ(analyzer.SendFrame(frame, ExampleRecords[std::size_t(frame - 1)]), lis::ACK);
            EXPECT_EQ(analyzer.SendFrame(5, ExampleRecords[4], true), std::nullopt) << "acknowledged";
            EXPECT_TRUE(analyzer.WaitForClose(HangBound));
        }
        EXPECT_TRUE(
            Eventually([&] { return log.Count(eLogError, "TcpipServer, TcPipServer", c.logged) == 1; }));

        // The server goes on: the next analyzer's result is taken and acknowledged.
        observer.failure = nullptr;
        AnalyzerSimulator next;
        ASSERT_TRUE(next.Connect(server.GetListeningPort()));
        EXPECT_TRUE(next.SendMessage(ExampleRecords));
        EXPECT_TRUE(Eventually([&] { return observer.results == 1; }));
        server.Stop();
    }
}
} // namespace
