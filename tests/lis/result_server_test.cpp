#include "lis/ResultServer.h"

#include "foundation/LoggedText.h"
#include "platform/Thread.h"
#include "tests/lis/TcpTestSupport.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/ConnectionHolders.h"
#include "tests/tools/EntryText.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/IntakeStandIn.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

using namespace std::chrono_literals;

namespace
{
// Everything the server publishes, as lines, in order.
class ServerRecorder : public CObserverZelHistoryFileEntry, public CObserverLisCom
{
public:
    ServerRecorder()
    {
        CObserverZelHistoryFileEntry::Attach();
        CObserverLisCom::Attach();
    }
    ~ServerRecorder() override
    {
        CObserverZelHistoryFileEntry::Detach();
        CObserverLisCom::Detach();
    }

    void OnEntry(const CZelLisExportEntryTypeBase& entry) override { Add(m_entries, DescribeEntry(entry)); }
    void Update(const CLisCom& event) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_eventThreads.push_back(gettid());
        }
        Add(m_events, DescribeLisCom(event));
    }

    std::vector<std::string> Entries() { return Copy(m_entries); }
    std::vector<std::string> Events() { return Copy(m_events); }
    std::size_t EventCount()
    {
        std::lock_guard lock(m_mutex);
        return m_events.size();
    }
    // The thread that published the last event starting with the prefix; 0 before any.
    pid_t ThreadOfLastEvent(const std::string& prefix)
    {
        std::lock_guard lock(m_mutex);
        for (size_t i = m_events.size(); i-- > 0;)
            if (m_events[i].rfind(prefix, 0) == 0)
                return m_eventThreads[i];
        return 0;
    }

    // Waits until the predicate holds over the entries or events seen so far.
    template <class Predicate>
    bool WaitFor(Predicate predicate, std::chrono::milliseconds timeout = HangBound)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return predicate(m_entries, m_events); });
    }

    bool WaitForEntry(const std::string& prefix, size_t count = 1)
    {
        return WaitFor(
            [&](const auto& entries, const auto&)
            {
                return static_cast<size_t>(std::count_if(entries.begin(), entries.end(),
                                                         [&](const std::string& e)
                                                         { return e.rfind(prefix, 0) == 0; })) >= count;
            });
    }

    bool WaitForEvent(const std::string& line, size_t count = 1,
                      std::chrono::milliseconds timeout = HangBound)
    {
        return WaitFor(
            [&](const auto&, const auto& events)
            { return static_cast<size_t>(std::count(events.begin(), events.end(), line)) >= count; },
            timeout);
    }

private:
    void Add(std::vector<std::string>& list, std::string line)
    {
        {
            std::lock_guard lock(m_mutex);
            list.push_back(std::move(line));
        }
        m_changed.notify_all();
    }

    std::vector<std::string> Copy(const std::vector<std::string>& list)
    {
        std::lock_guard lock(m_mutex);
        return list;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_entries;
    std::vector<std::string> m_events;
    std::vector<pid_t> m_eventThreads;
};

class ResultServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_recorder = std::make_unique<ServerRecorder>();
        MakeServer();
    }

    void TearDown() override
    {
        m_server.reset();
        m_recorder.reset();
    }

    void MakeServer(DWORD tickInterval = 60000)
    {
        m_server.reset();
        m_server = std::make_unique<CScribentSystem>(0);
        ASSERT_TRUE(m_server->Start());
        // Silence ticks are driven fast here; by default none comes during a test.
        m_server->SetTickInterval(tickInterval);
        ASSERT_NE(m_server->GetListeningPort(), 0);
    }

    bool Connect(AnalyzerSimulator& analyzer) { return analyzer.Connect(m_server->GetListeningPort()); }

    // Takes everything, as the shell does while it can keep results; outlives the server.
    std::optional<CIntakeStandIn> m_intake{std::in_place};
    std::unique_ptr<ServerRecorder> m_recorder;
    std::unique_ptr<CScribentSystem> m_server;
    ScopedTimeZone m_zone{"UTC"};
};

// A server whose media refuses writes while told to, as a socket does whose peer stopped taking
// bytes.
class RefusingServer : public CScribentSystem
{
public:
    RefusingServer() : CScribentSystem(0) {}
    // Its threads call back through this object's overrides: they end before this part of it goes.
    ~RefusingServer() override
    {
        if (GetListeningPort() != 0)
            Stop();
    }

    bool Write(const unsigned long* id, const char* bytes, unsigned long count) override
    {
        return !refuse.load() && CScribentSystem::Write(id, bytes, count);
    }

    std::atomic<bool> refuse{true};
};

// The example's test time in seconds, in UTC.
const std::string TestTimeSeconds = "1709622489";

} // namespace

TEST_F(ResultServer, ExampleMessagePublishesInstrumentResultAndEnd)
{
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(Connect(analyzer));
    ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));
    ASSERT_TRUE(m_recorder->WaitForEntry("end"));
    const std::vector<std::string> expected = {
        "opened\t1",
        "instrument\t1\tTolvane Analyzer\t2.0\tA7\tUSA\tEnglish\tDr Vet\tClinic\tMain St "
        "1\t\tTown\t\tN1\t555 0100\t\tmail\t",
        "result\t1\tRex\tS7\t" + TestTimeSeconds + "\t1\tPT\t12.3\ts\t10.0-14.0\taPTT\t80.1\ts\t72-102\t",
        "end\t1",
    };
    EXPECT_EQ(m_recorder->Entries(), expected);
}

// An analyzer's transfer is taken only while an intake takes it; with none set, nothing could keep
// its result: its link request is answered not ready and nothing of it is published.
TEST_F(ResultServer, WithoutAnIntakeThatTakesItTheAnalyzerIsAnsweredNotReady)
{
    const struct
    {
        const char* what;
        bool intake;
        bool ready;
    } cases[] = {
        {"an intake that takes it", true, true},
        {"an intake that refuses it", true, false},
        {"no intake", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_server.reset();
        m_intake.reset();
        if (c.intake)
            m_intake.emplace().ready = c.ready;
        m_recorder = std::make_unique<ServerRecorder>();
        MakeServer();
        AnalyzerSimulator analyzer;
        ASSERT_TRUE(Connect(analyzer));
        const bool taken = c.intake && c.ready;
        EXPECT_EQ(analyzer.Deliver(ExampleRecords),
                  taken ? AnalyzerSimulator::Delivery::Acknowledged : AnalyzerSimulator::Delivery::NotReady);
        analyzer.Disconnect();
        ASSERT_TRUE(m_recorder->WaitForEntry("closed"));
        const std::vector<std::string> entries = m_recorder->Entries();
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [](const std::string& entry) { return entry.rfind("result\t", 0) == 0; }),
                  taken ? 1 : 0);
        // Opened and closed, and between them the instrument, its result and the end, or nothing.
        EXPECT_EQ(entries.size(), taken ? 5u : 2u);
    }
}

TEST_F(ResultServer, ProgramSendsItsOwnExchangeOnceAfterSilence)
{
    // Ticks long enough for the analyzer's answers to beat the link's time-outs on a busy machine.
    MakeServer(250);
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(Connect(analyzer));
    const auto frames = analyzer.ReceiveTransmission(HangBound);
    ASSERT_TRUE(frames);
    EXPECT_EQ(*frames, (std::vector<std::string>{"H|\\^&\r", "Q|1|^^|||||\r", "L|1|N\r"}));
    // Nothing further is queued: no second ENQ follows within four ticks.
    EXPECT_FALSE(analyzer.ReadByte(1000ms));
    for (const char* link : {"ATTEMPT LINK UP", "LINK UP ACCEPTED", "LINK DONE"})
        EXPECT_TRUE(m_recorder->WaitForEvent(std::string("status\t1\t") + link)) << link;
}

TEST_F(ResultServer, FramesAreCheckedOverTheWire)
{
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(Connect(analyzer));
    ASSERT_EQ(analyzer.Enquire(), lis::ACK);
    std::string lower = lis::MakeFrame(1, "H|\\^&\r");
    lower[lower.size() - 4] = static_cast<char>(std::tolower(lower[lower.size() - 4]));
    ASSERT_TRUE(analyzer.SendBytes(lower));
    EXPECT_EQ(analyzer.ReadByte(), lis::NAK) << "lower-case checksum";
    EXPECT_EQ(analyzer.SendFrame(2, "H|\\^&\r"), lis::NAK) << "wrong frame number";
    EXPECT_EQ(analyzer.SendFrame(1, "H|\\^&\r"), lis::ACK);
    EXPECT_EQ(analyzer.SendFrame(1, "H|\\^&\r"), lis::NAK) << "repeated frame number";
    std::string misplaced = lis::MakeFrame(2, "L|1|N\r");
    misplaced.insert(3, 1, lis::ETX);
    ASSERT_TRUE(analyzer.SendBytes(misplaced));
    EXPECT_EQ(analyzer.ReadByte(), lis::NAK) << "misplaced ETX";
}

TEST_F(ResultServer, ConnectionsAreNumberedFromOneForEachServer)
{
    for (int round = 0; round < 2; ++round)
    {
        if (round == 1)
            MakeServer();
        std::vector<std::unique_ptr<AnalyzerSimulator>> analyzers;
        for (int i = 1; i <= 3; ++i)
        {
            analyzers.push_back(std::make_unique<AnalyzerSimulator>());
            ASSERT_TRUE(Connect(*analyzers.back()));
            // One at a time, so the numbers follow the order of connecting.
            ASSERT_TRUE(m_recorder->WaitForEvent("status\t" + std::to_string(i) + "\tCONNECTED TO INSTRUMENT",
                                                 static_cast<size_t>(round + 1)));
        }
    }
}

TEST_F(ResultServer, SilentConnectionOpensAndClosesWithoutData)
{
    {
        AnalyzerSimulator analyzer;
        ASSERT_TRUE(Connect(analyzer));
        ASSERT_TRUE(m_recorder->WaitForEntry("opened"));
    }
    ASSERT_TRUE(m_recorder->WaitForEntry("closed"));
    EXPECT_EQ(m_recorder->Entries(), (std::vector<std::string>{"opened\t1", "closed\t1"}));
    EXPECT_TRUE(m_recorder->WaitForEvent("status\t1\tDISCONNECTED FROM INSTRUMENT"));
    const auto events = m_recorder->Events();
    EXPECT_EQ(events.front(), "status\t1\tCONNECTED TO INSTRUMENT");
}

TEST_F(ResultServer, StoppingTheServerClosesEveryConnection)
{
    AnalyzerSimulator a, b;
    ASSERT_TRUE(Connect(a));
    ASSERT_TRUE(Connect(b));
    ASSERT_TRUE(m_recorder->WaitForEntry("opened", 2));
    m_server.reset();
    EXPECT_TRUE(m_recorder->WaitForEntry("closed", 2));
    EXPECT_TRUE(a.WaitForClose(HangBound));
    EXPECT_TRUE(b.WaitForClose(HangBound));
}

TEST_F(ResultServer, AnalyzerThatNeverAnswersIsClosedAfterThreeTimeOuts)
{
    MakeServer(20);
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(Connect(analyzer));
    EXPECT_TRUE(analyzer.WaitForClose(HangBound));
    EXPECT_TRUE(m_recorder->WaitForEntry("closed"));
    const auto events = m_recorder->Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "timeout\t1\tTIME OUT"), 3);
    EXPECT_EQ(std::count(events.begin(), events.end(), "sent\t1\t<ENQ>"), 3);
}

TEST_F(ResultServer, ResultWithoutItsClosingCommentNeverLeaksIntoTheNext)
{
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(Connect(analyzer));
    // The first message lacks its C comment; its channel, status and advisory must not carry over.
    ASSERT_TRUE(analyzer.SendMessage({
        ExampleRecords[0],
        "P|1|Old||||||||||||S1\r",
        "R|1|^^^PT|99.9|s|10.0-14.0|||R|||" + ExampleTestTimeText + "\r",
        "R|2|^^^aPTT|55.5|s|72-102\r",
        "C|1||E^17^Old advisory\r",
        "L|1|N\r",
    }));
    ASSERT_TRUE(m_recorder->WaitForEntry("end"));
    ASSERT_TRUE(analyzer.SendMessage({
        ExampleRecords[0],
        "P|1|New||||||||||||S2\r",
        "R|1|^^^PT|12.3|s|10.0-14.0|||F|||" + ExampleTestTimeText + "\r",
        "C|1||C^X9\r",
        "L|1|N\r",
    }));
    ASSERT_TRUE(m_recorder->WaitForEntry("end", 2));
    const auto entries = m_recorder->Entries();
    const auto result = std::find_if(entries.begin(), entries.end(),
                                     [](const std::string& e) { return e.rfind("result", 0) == 0; });
    ASSERT_NE(result, entries.end());
    EXPECT_EQ(*result, "result\t1\tNew\tS2\t" + TestTimeSeconds + "\t1\tPT\t12.3\ts\t10.0-14.0\t\t\t\t\t");
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& e) { return e.rfind("result", 0) == 0; }),
              1);
}

TEST_F(ResultServer, GarbageNeverStopsTheServerAndACleanSessionFollows)
{
    std::mt19937 random(20261212);
    for (int round = 0; round < 20; ++round)
    {
        AnalyzerSimulator noisy;
        ASSERT_TRUE(Connect(noisy));
        std::string bytes(1 + random() % 4000, '\0');
        for (auto& b : bytes)
        {
            // Mostly the protocol's own control bytes, so the link is driven through its states.
            static const char controls[] = {lis::ENQ, lis::STX, lis::ETX, lis::ETB,
                                            lis::EOT, '\r',     '\n',     '|'};
            b = random() % 3 ? controls[random() % sizeof controls] : static_cast<char>(random());
        }
        noisy.SendBytes(bytes);
        if (round % 2)
            noisy.Disconnect();
    }
    AnalyzerSimulator clean;
    ASSERT_TRUE(Connect(clean));
    ASSERT_TRUE(clean.SendMessage(ExampleRecords));
    const std::string expected = "result\t" + std::to_string(21) + "\tRex\tS7\t" + TestTimeSeconds +
                                 "\t1\tPT\t12.3\ts\t10.0-14.0\taPTT\t80.1\ts\t72-102\t";
    EXPECT_TRUE(m_recorder->WaitFor(
        [&](const auto& entries, const auto&)
        { return std::find(entries.begin(), entries.end(), expected) != entries.end(); }));
}

TEST_F(ResultServer, OverlongGarbageEmptiesTheBufferAndTheConnectionStaysUsable)
{
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(Connect(analyzer));
    ASSERT_TRUE(analyzer.SendBytes(std::string(CDataExportParserLIS01A2::MaxReceiveBuffer + 10, 'x')));
    // An ENQ that arrives in the block that overran is emptied with the garbage; the analyzer
    // asks again, as a real one does after its own time-out.
    std::optional<char> answer;
    for (const auto givenUp = std::chrono::steady_clock::now() + HangBound;
         answer != lis::ACK && std::chrono::steady_clock::now() < givenUp;)
        answer = analyzer.Enquire(500ms);
    ASSERT_EQ(answer, lis::ACK);
    ASSERT_EQ(analyzer.SendBytes(std::string(1, lis::EOT)), true);
    ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));
    EXPECT_TRUE(m_recorder->WaitForEntry("end"));
}

TEST_F(ResultServer, OnlyBytesTheLinkTakesStartTheTimeOutCountAgain)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        // Sent again and again, faster than the ticks, until the connection ends.
        bool stream;
        int timeOuts;
    };
    const Case cases[] = {
        // Garbage neither holds off the ticks nor restarts the count.
        {"a NUL every few milliseconds", std::string(1, '\0'), true, 3},
        {"garbage once", "x", false, 3},
        // The peer's NAK answers our third ENQ: three further time-outs in a row are needed now.
        {"a NAK the link takes", std::string(1, lis::NAK), false, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Ticks slow enough that bytes sent once land before the third time-out on a busy machine.
        MakeServer(250);
        m_recorder = std::make_unique<ServerRecorder>();
        AnalyzerSimulator analyzer;
        ASSERT_TRUE(Connect(analyzer));
        // Our third link request waits for its answer.
        ASSERT_TRUE(m_recorder->WaitForEvent("timeout\t1\tTIME OUT", 2));
        ASSERT_TRUE(m_recorder->WaitForEvent("sent\t1\t<ENQ>", 3));
        ASSERT_TRUE(analyzer.SendBytes(c.bytes));
        bool closed = false;
        for (const auto givenUp = std::chrono::steady_clock::now() + HangBound;
             !closed && std::chrono::steady_clock::now() < givenUp;)
        {
            closed = analyzer.WaitForClose(c.stream ? 5ms : HangBound);
            if (c.stream && !closed)
                analyzer.SendBytes(c.bytes);
        }
        EXPECT_TRUE(closed);
        const auto events = m_recorder->Events();
        EXPECT_EQ(std::count(events.begin(), events.end(), "timeout\t1\tTIME OUT"), c.timeOuts);
    }
}

namespace
{
TEST_F(ResultServer, BurstOfConnectionsIsServedWithoutStall)
{
    // All at once, as analyzers do when the program starts: the listener must queue them all.
    constexpr int Analyzers = 100;
    std::vector<std::unique_ptr<AnalyzerSimulator>> analyzers(Analyzers);
    std::vector<int> answered(Analyzers, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < Analyzers; ++i)
        threads.emplace_back(
            [&, i]
            {
                analyzers[i] = std::make_unique<AnalyzerSimulator>();
                // One try: a dropped handshake must not be hidden by trying again.
                if (analyzers[i]->Connect(m_server->GetListeningPort(), 0ms))
                    answered[i] = analyzers[i]->Enquire(HangBound) == lis::ACK;
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::count(answered.begin(), answered.end(), 1), Analyzers);
    EXPECT_TRUE(m_recorder->WaitForEntry("opened", Analyzers));
}

TEST_F(ResultServer, PeerThatNeverReadsHoldsNoOtherAnalyzerUp)
{
    // The stuck analyzer answers the program's link blindly and then reads nothing more, so the
    // program's frames to it fill every buffer and its send waits for the peer: here for as long
    // as the test needs, so that a slow machine cannot end the wait before the other analyzer is
    // done.
    m_server->SetSendTimeout(30000);
    CLisRecordBase huge('C');
    huge.AppendField(std::string(16 * 1000 * 1000, 'x'));
    tcp_test::TestClient stuck(m_server->GetListeningPort(), 4096);
    ASSERT_TRUE(stuck.IsConnected());
    ASSERT_TRUE(m_recorder->WaitForEntry("opened"));
    m_server->SendRecordToAll(huge);
    // Ticks come soon from the next wait on, which a byte starts; once the link is asked for,
    // they come seldom again, so that the blind answer is in time.
    m_server->SetTickInterval(300);
    ASSERT_TRUE(stuck.Send("x"));
    ASSERT_EQ(stuck.Receive(1), std::string(1, lis::ENQ));
    m_server->SetTickInterval(60000);
    ASSERT_TRUE(stuck.Send(std::string(300, lis::ACK)));

    // The message never fits into the buffers, so its frames stop: the thread that sent the last
    // of them then waits in poll for the peer. Every acknowledgement has arrived, so the thread
    // cannot be waiting for one.
    const std::string frameToStuck = "sent\t1\t<STX>";
    const auto framesToStuck = [&]
    {
        const auto events = m_recorder->Events();
        return std::count_if(events.begin(), events.end(),
                             [&](const std::string& line) { return line.rfind(frameToStuck, 0) == 0; });
    };
    long frames = 0;
    ASSERT_TRUE(Eventually(
        [&]
        {
            frames = framesToStuck();
            const pid_t sender = m_recorder->ThreadOfLastEvent(frameToStuck);
            return frames > 0 && ThreadWaitsInPoll(sender) && framesToStuck() == frames;
        }));

    // Another analyzer sends a whole message meanwhile and is answered while that send waits:
    // held up by it, it would see no answer in its time-outs.
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(Connect(analyzer));
    ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));
    EXPECT_TRUE(m_recorder->WaitForEntry("end"));
    const auto events = m_recorder->Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "status\t1\tDISCONNECTED FROM INSTRUMENT"), 0);
    EXPECT_EQ(framesToStuck(), frames) << "the stuck send did not wait";

    // The stuck peer goes: the waiting send fails at once and its connection ends. Before it ends,
    // the link still tries a frame for each acknowledgement it has read, and the recorder spells
    // out each of those frames of up to 64,000 characters: seconds under ThreadSanitizer.
    stuck.Close();
    EXPECT_TRUE(m_recorder->WaitForEvent("status\t1\tDISCONNECTED FROM INSTRUMENT"));
}

TEST_F(ResultServer, RefusedLinkRequestResetsTheLinkWhichAsksAgain)
{
    RecordingLogSink log; // before the server, whose log client asks it for the trace level
    m_server.reset();
    auto server = std::make_unique<RefusingServer>();
    RefusingServer& refusing = *server;
    ASSERT_TRUE(server->Start());
    // Ticks long enough for the analyzer's answer to beat a time-out on a busy machine.
    server->SetTickInterval(250);
    m_server = std::move(server);

    AnalyzerSimulator analyzer;
    ASSERT_TRUE(Connect(analyzer));
    ASSERT_TRUE(m_recorder->WaitForEvent("status\t1\tLINK UP FAILED"));
    refusing.refuse = false;
    const auto frames = analyzer.ReceiveTransmission(HangBound);
    ASSERT_TRUE(frames);
    EXPECT_EQ(*frames, (std::vector<std::string>{"H|\\^&\r", "Q|1|^^|||||\r", "L|1|N\r"}));
    m_server.reset();

    // Each refused request ended the attempt at once: the next tick asked again, with no time-out
    // in between.
    auto events = m_recorder->Events();
    events.erase(std::find(events.begin(), events.end(), "status\t1\tLINK UP ACCEPTED"), events.end());
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(events.begin() + 1, events.begin() + 4),
              (std::vector<std::string>{"status\t1\tATTEMPT LINK UP", "sent\t1\t<ENQ>",
                                        "status\t1\tLINK UP FAILED"}));
    EXPECT_EQ(std::count(events.begin(), events.end(), "timeout\t1\tTIME OUT"), 0);
    const auto failures = std::count(events.begin(), events.end(), "status\t1\tLINK UP FAILED");
    EXPECT_EQ(std::count(events.begin(), events.end(), "status\t1\tATTEMPT LINK UP"), failures + 1);
    // One line for the run, however often it failed.
    EXPECT_GE(failures, 1);
    EXPECT_EQ(log.Count(eLogWarning, "LIS System", "LinkUp Failed with: 1"), 1);
}

TEST_F(ResultServer, OversizeFrameIsAnsweredNakOverTheWire)
{
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(Connect(analyzer));
    ASSERT_EQ(analyzer.Enquire(), lis::ACK);
    EXPECT_EQ(analyzer.SendFrame(1, std::string(CDataExportParserLIS01A2::MaxFrameTextSize + 1, 'A')),
              lis::NAK);
    EXPECT_EQ(analyzer.SendFrame(1, std::string(3 * CDataExportParserLIS01A2::MaxReceiveBuffer, 'A')),
              lis::NAK);
    EXPECT_EQ(analyzer.SendFrame(1, ExampleRecords[0]), lis::ACK);
}

TEST_F(ResultServer, RecordSplitAcrossFramesArrivesWhole)
{
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(Connect(analyzer));
    std::string message;
    for (const std::string& record : ExampleRecords)
        message += record;
    ASSERT_EQ(analyzer.Enquire(), lis::ACK);
    int number = 1;
    for (std::size_t offset = 0; offset < message.size(); offset += 9, number = (number + 1) % 8)
        ASSERT_EQ(analyzer.SendFrame(number, message.substr(offset, 9), offset + 9 >= message.size()),
                  lis::ACK);
    ASSERT_TRUE(analyzer.SendBytes(std::string(1, lis::EOT)));
    ASSERT_TRUE(m_recorder->WaitForEntry("end"));
    const auto entries = m_recorder->Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2], "result\t1\tRex\tS7\t" + TestTimeSeconds +
                              "\t1\tPT\t12.3\ts\t10.0-14.0\taPTT\t80.1\ts\t72-102\t");
}
} // namespace

TEST_F(ResultServer, PeersThatHoldEveryPlaceKeepNoAnalyzerOut)
{
    ASSERT_TRUE(RaiseDescriptorLimit());
    constexpr long Wave = 300;
    for (const ConnectionHolders::eKind kind : {ConnectionHolders::eSilent, ConnectionHolders::eAnswersOnce,
                                                ConnectionHolders::eEnqEot, ConnectionHolders::eSlowFrames})
    {
        SCOPED_TRACE("holders of kind " + std::to_string(kind));
        // The real tick, so that the analyzer's link does not time out while a wave comes in.
        MakeServer(CTCPIPServer::DefaultTickInterval);
        m_recorder = std::make_unique<ServerRecorder>();
        const unsigned short port = m_server->GetListeningPort();
        ConnectionHolders holders(kind);
        // Served newcomers. A wave has gone round once every place but the analyzer's has gone to
        // one of it; the rest of its peers may be refused instead: when the machine is slow (a place
        // not freed in time), or while every place is a transfer begun a moment ago.
        const auto served = [](const std::vector<std::string>& events)
        {
            return long(std::count_if(events.begin(), events.end(),
                                      [](const std::string& e)
                                      { return e.find("CONNECTED TO INSTRUMENT") != std::string::npos; }));
        };
        const auto connected = [&](long count, std::chrono::milliseconds within)
        {
            return m_recorder->WaitFor(
                [&](const auto&, const auto& events) { return served(events) >= count; }, within);
        };
        const auto waveIn = [&](long before) { return before + long(CTCPIPServer::MaxConnections) - 1; };
        // A wave of 300 takes a good while under ThreadSanitizer beside the parallel suite.
        constexpr auto WaveTime = 60s;
        // A wave comes until `count` newcomers are served. On a busy machine more of it may be
        // refused than it has to spare (a place not freed in time): another comes then, as refused
        // analyzers come again, for as long as each wait serves some.
        const auto wave = [&](long count)
        {
            for (long now = served(m_recorder->Events());;)
            {
                if (!holders.Add(port, Wave))
                    return false;
                if (connected(count, WaveTime))
                    return true;
                const long later = served(m_recorder->Events());
                if (later == now)
                    return false;
                now = later;
            }
        };

        // Past the limit already: the analyzer takes the place of a peer that never delivered, or
        // of one whose transfer no analyzer would make. Refused, it tries again as an analyzer does.
        ASSERT_TRUE(wave(CTCPIPServer::MaxConnections));
        AnalyzerSimulator analyzer;
        const auto serve = [&]
        {
            const auto givenUp = std::chrono::steady_clock::now() + WaveTime;
            for (;;)
            {
                analyzer.Disconnect();
                // Served: the program's own query comes at its first tick, within a reply time.
                if (Connect(analyzer) && analyzer.ReceiveTransmission(5s + AnalyzerSimulator::ReplyTimeout))
                    return true;
                if (std::chrono::steady_clock::now() >= givenUp)
                    return false;
                std::this_thread::sleep_for(500ms);
            }
        };
        ASSERT_TRUE(serve()) << "the analyzer was not served";

        // Halfway through its message more peers come: its place is not given away while it sends
        // its frames back to back, for as long as an analyzer's transfer lasts. Should the wave take
        // longer, the frames stop waiting for it in time for the rest of the message.
        const auto transferEnd =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(CTCPIPServer::MaxTransferAge) - 10s;
        ASSERT_EQ(analyzer.Enquire(), lis::ACK);
        ASSERT_EQ(analyzer.SendFrame(1, ExampleRecords[0]), lis::ACK);
        long before = served(m_recorder->Events());
        ASSERT_TRUE(holders.Add(port, Wave));
        int frameNumber = 2;
        const auto next = [&] { return std::exchange(frameNumber, (frameNumber + 1) % 8); };
        ASSERT_EQ(analyzer.SendFrame(next(), "C|1||", false), lis::ACK);
        while (!connected(waveIn(before), 20ms) && std::chrono::steady_clock::now() < transferEnd)
            ASSERT_EQ(analyzer.SendFrame(next(), "x", false), lis::ACK);
        ASSERT_EQ(analyzer.SendFrame(next(), "\r"), lis::ACK);
        for (size_t i = 1; i < ExampleRecords.size(); ++i)
            ASSERT_EQ(analyzer.SendFrame(next(), ExampleRecords[i]), lis::ACK) << i;
        ASSERT_TRUE(analyzer.SendBytes(std::string(1, lis::EOT)));
        ASSERT_TRUE(m_recorder->WaitForEntry("result"));

        // Having delivered, it outlasts every peer that never did, even one that has just begun a
        // transfer. The last wave's transfers, begun a moment ago, keep their places until they
        // are slower than an analyzer's: a wave coming before that would be refused.
        if (kind == ConnectionHolders::eSlowFrames)
            std::this_thread::sleep_for(std::chrono::milliseconds(CTCPIPServer::MaxFrameGap) + 1s);
        before = served(m_recorder->Events());
        ASSERT_TRUE(wave(waveIn(before)));
        ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));
        EXPECT_TRUE(m_recorder->WaitForEntry("result", 2));
        m_server.reset();
    }
}

// Analyzers sending results back to back keep their places while a flood of peers comes that
// each begin a transfer at once: a peer only just in a transfer looks like an analyzer sending,
// but one whose results came is one.
TEST_F(ResultServer, AnalyzersAtWorkKeepTheirPlacesThroughAFloodOfPeersInATransfer)
{
    ASSERT_TRUE(RaiseDescriptorLimit());
    constexpr int Working = 5;
    constexpr long Wave = 300;
    const unsigned short port = m_server->GetListeningPort();
    struct Worker
    {
        AnalyzerSimulator analyzer;
        std::vector<std::string> acknowledged; // the patients of its results, under the mutex
        bool failed = false;
        std::thread thread;
    };
    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::vector<Worker> workers(Working);
    const auto stopWorkers = [&]
    {
        stop.store(true);
        for (Worker& worker : workers)
            if (worker.thread.joinable())
                worker.thread.join();
    };
    // A failed assertion returns early: the workers end first.
    const std::unique_ptr<void, std::function<void(void*)>> joinWorkers(&stop, [&](void*) { stopWorkers(); });
    for (int a = 0; a < Working; ++a)
        ASSERT_TRUE(Connect(workers[a].analyzer));
    for (int a = 0; a < Working; ++a)
    {
        workers[a].thread = std::thread(
            [&, a]
            {
                Worker& worker = workers[a];
                for (int n = 0; !stop.load(); ++n)
                {
                    const std::string patient = "W" + std::to_string(a) + "-" + std::to_string(n);
                    const bool acknowledged = worker.analyzer.SendMessage(ExampleRecordsFor(patient));
                    std::lock_guard lock(mutex);
                    if (!acknowledged)
                    {
                        worker.failed = true;
                        return;
                    }
                    worker.acknowledged.push_back(patient);
                    if (stop.load())
                        return;
                    // A moment between two messages, as an analyzer with a queue of results takes.
                    std::this_thread::sleep_for(200ms);
                }
            });
    }
    const auto count = [&](const std::function<bool(const Worker&)>& test)
    {
        std::lock_guard lock(mutex);
        return std::count_if(workers.begin(), workers.end(), test);
    };
    const auto acknowledged = [&]
    {
        std::lock_guard lock(mutex);
        std::size_t total = 0;
        for (const Worker& worker : workers)
            total += worker.acknowledged.size();
        return total;
    };
    const auto anyFailed = [&] { return count([](const Worker& w) { return w.failed; }) > 0; };
    ConnectionHolders holders(ConnectionHolders::eSlowFrames);
    // Waits while what is waited for gets on; false once an analyzer failed, or when it has not
    // moved for a good while.
    const auto waitFor = [&](const std::function<bool()>& done, const std::function<std::size_t()>& progress)
    {
        std::size_t last = progress();
        auto lastChange = std::chrono::steady_clock::now();
        while (!done())
        {
            if (anyFailed())
                return false;
            std::this_thread::sleep_for(20ms);
            if (const std::size_t now = progress(); now != last)
            {
                last = now;
                lastChange = std::chrono::steady_clock::now();
            }
            else if (std::chrono::steady_clock::now() - lastChange > HangBound)
                return false;
        }
        return true;
    };
    // Each has delivered before the flood.
    ASSERT_TRUE(waitFor([&]
                        { return count([](const Worker& w) { return !w.acknowledged.empty(); }) == Working; },
                        acknowledged));

    // The wave fills every other place; each peer past them is refused or takes the place of one
    // that never delivered, and so ends one peer's connection.
    ASSERT_TRUE(holders.Add(port, Wave));
    const long pastThePlaces = Wave - long(CTCPIPServer::MaxConnections - Working);
    EXPECT_TRUE(waitFor([&] { return holders.Ended() >= pastThePlaces; },
                        [&] { return std::size_t(holders.Ended()) + m_recorder->EventCount(); }));
    ASSERT_FALSE(anyFailed()) << "an analyzer at work lost its connection or a message";

    // A new analyzer is served while the flood holds every place.
    AnalyzerSimulator newcomer;
    const auto givenUp = std::chrono::steady_clock::now() + 60s;
    bool served = false;
    while (!served && std::chrono::steady_clock::now() < givenUp)
    {
        newcomer.Disconnect();
        served = newcomer.Connect(port) && newcomer.Enquire() == lis::ACK;
        if (!served)
            std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(served) << "the new analyzer was not served";
    int frameNumber = 1;
    for (const std::string& record : ExampleRecordsFor("newcomer"))
    {
        ASSERT_EQ(newcomer.SendFrame(frameNumber, record), lis::ACK);
        frameNumber = (frameNumber + 1) % 8;
    }
    ASSERT_TRUE(newcomer.SendBytes(std::string(1, lis::EOT)));
    EXPECT_TRUE(m_recorder->WaitFor(
        [](const auto& entries, const auto&)
        {
            return std::any_of(entries.begin(), entries.end(),
                               [](const std::string& e)
                               { return e.find("\tnewcomer\t") != std::string::npos; });
        }));

    stopWorkers();
    // The server ended none of their connections, and published every result it acknowledged
    // once (a result is published before its last frame's ACK goes out).
    for (unsigned long id = 1; id <= Working; ++id)
        EXPECT_TRUE(m_server->IsConnected(&id)) << "connection " << id;
    std::map<std::string, int> published;
    for (const std::string& entry : m_recorder->Entries())
    {
        // "result", the connection, the patient, ...
        const std::size_t patient = entry.find('\t', entry.find('\t') + 1) + 1;
        if (entry.rfind("result\t", 0) == 0 && patient != 0 && entry.compare(patient, 1, "W") == 0)
            ++published[entry.substr(patient, entry.find('\t', patient) - patient)];
    }
    std::map<std::string, int> expected;
    for (int a = 0; a < Working; ++a)
    {
        EXPECT_FALSE(workers[a].failed) << "analyzer " << a << " lost its connection or a message";
        for (const std::string& patient : workers[a].acknowledged)
            ++expected[patient];
    }
    EXPECT_EQ(published, expected);
}

namespace
{
// The program's log on a file of its own, as the program keeps it: 1 MB and one older copy.
class ServerLogFile : public ::testing::Test
{
protected:
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Every line of the file and its older copy.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const auto& file : {m_file.string() + ".1", m_file.string()})
        {
            std::ifstream in(file);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
        }
        return lines;
    }

    const std::filesystem::path m_folder = MakeTemporaryFolder("server-log-");
    const std::filesystem::path m_file = m_folder / "scribent.log";
    // Takes everything: the peers' garbage reaches the records.
    CIntakeStandIn m_intake;
};
} // namespace

TEST_F(ServerLogFile, AnEarlierErrorSurvivesAFloodOfConnections)
{
    {
        CLogImplementation log(m_file, nullptr);
        CLogClient("Printer").Error("the error before the flood");
        // Driven as the media would, without the sockets: connections that come and go at once.
        CScribentSystem server(0);
        for (unsigned long id = 1; id <= 57000; ++id)
        {
            server.OnConnect(id);
            server.OnDisconnect(id);
        }
    }
    const std::vector<std::string> lines = Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line)
                            { return line.find("the error before the flood") != std::string::npos; }),
              1);
    // The usual minute's worth one by one, then one count.
    EXPECT_LT(lines.size(), 2 * CScribentSystem::UsualConnectionsPerMinute + 10);
}

// Whatever a peer repeats (garbage records, overlong frames and messages, NAKs), on however many
// connections, is one run per kind: the error written before stays in the log.
TEST_F(ServerLogFile, AnEarlierErrorSurvivesAFloodOfGarbageRecordsAndFrames)
{
    {
        CLogImplementation log(m_file, nullptr);
        CLogClient("Printer").Error("the error before the flood");
        CScribentSystem server(0);
        ASSERT_TRUE(server.Start());
        std::string records;
        for (int i = 0; i < 31000; ++i)
            records += "x\r";
        const std::string overlong(FrameCodec::MaxFrameTextSize + 1, 'y');
        for (int connection = 0; connection < 3; ++connection)
        {
            AnalyzerSimulator peer;
            ASSERT_TRUE(peer.Connect(server.GetListeningPort()));
            ASSERT_EQ(peer.Enquire(), lis::ACK);
            // One message of three frames of one-letter records, each record garbage.
            for (int frame = 1; frame <= 3; ++frame)
                ASSERT_EQ(peer.SendFrame(frame, records, frame == 3), lis::ACK);
            for (int frame = 0; frame < 50; ++frame)
                ASSERT_EQ(peer.SendFrame(4, overlong), lis::NAK);
            // A message past its limit: its frames are answered NAK from there on.
            const std::string part(FrameCodec::MaxFrameTextSize, 'P');
            int number = 4;
            for (std::size_t sent = 0; sent <= CLisSession::MaxMessageSize; sent += part.size())
                if (peer.SendFrame(number, part, false) == lis::ACK)
                    number = (number + 1) % 8;
            for (int frame = 0; frame < 50; ++frame)
                ASSERT_EQ(peer.SendFrame(number, part, false), lis::NAK);
            ASSERT_TRUE(peer.SendBytes(std::string(1, lis::EOT)));
        }
        server.Stop();
    }
    const std::vector<std::string> lines = Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line)
                            { return line.find("the error before the flood") != std::string::npos; }),
              1);
    // Each kind once, its count once, its end once, beside the connections' own lines.
    const auto count = [&](const std::string& text)
    {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(count("Recieved giberish!: connection 1"), 1);
    EXPECT_LE(count("Recieved giberish!"), 3);
    EXPECT_LE(count("Frame too long, answered NAK"), 3);
    EXPECT_LE(count("Message too long, dropped"), 3);
    EXPECT_LT(lines.size(), 30u);
    for (const std::string& line : lines)
        EXPECT_LT(line.size(), MaxLoggedTextLength + 300u) << line.substr(0, 200);
}

TEST_F(ServerLogFile, APortHeldForAnHourOfRetriesAddsAFewLines)
{
    auto holder = std::make_unique<tcp_test::PortHolder>();
    const unsigned short port = holder->Port();
    ASSERT_NE(port, 0);
    {
        CLogImplementation log(m_file, nullptr);
        CScribentSystem server(port);
        // An hour of Home's showings, each a try; the server's own tries go on meanwhile.
        for (int retry = 0; retry < 720; ++retry)
            EXPECT_FALSE(server.Start());
        EXPECT_TRUE(server.IsRetrying());
        // Freed, the port is taken by the server itself, with nobody starting it again.
        holder.reset();
        // The retry thread notes its end just after the port opens.
        EXPECT_TRUE(
            Eventually([&] { return server.GetListeningPort() == port && !server.IsRetrying(); }, 60s));
    }
    const std::vector<std::string> lines = Lines();
    EXPECT_LE(lines.size(), 4u);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("port " + std::to_string(port) + " on 0.0.0.0 is in use by another program"),
              std::string::npos)
        << lines.front();
    // The end says what is true now.
    EXPECT_NE(
        lines.back().find("The server listens on port " + std::to_string(port) + ": the port is open now"),
        std::string::npos)
        << lines.back();
}

// With no thread to spare for its tries the port is given up, and the log says so; the next start
// tries it again.
TEST(ResultServerThreads, APortWithoutAThreadForItsTriesIsToldAndTheNextStartTriesAgain)
{
    RecordingLogSink log;
    tcp_test::PortHolder holder;
    const unsigned short port = holder.Port();
    ASSERT_NE(port, 0);
    CScribentSystem server(port);
    {
        const CThreadStartLimit none(0);
        EXPECT_FALSE(server.Start());
    }
    EXPECT_FALSE(server.IsRetrying());
    EXPECT_EQ(log.Count(eLogError, "LIS System",
                        "The port " + std::to_string(port) + " is not tried again: no thread for it"),
              1);
    EXPECT_FALSE(server.Start());
    EXPECT_TRUE(server.IsRetrying());
}
