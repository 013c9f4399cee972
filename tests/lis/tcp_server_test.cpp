#include "lis/TcpServer.h"

#include "TcpTestSupport.h"
#include "foundation/StringHelpers.h"
#include "platform/System.h"
#include "platform/Thread.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace tcp_test;

namespace
{
const std::string ServerModule = "TcpipServer, TcPipServer";
const std::string ListenerModule = "TcpipServer, TcPip";

enum class Kind
{
    Connect,
    Data,
    Tick,
    Disconnect
};

struct Event
{
    Kind kind;
    unsigned long id;
    std::string bytes;
};

// Keeps every callback; an optional action runs on the connection's thread after recording.
class RecordingCallBack : public CMediaCallBack<unsigned long>
{
public:
    void OnConnect(const unsigned long& id) override { Record(Kind::Connect, id, {}); }
    bool OnDataReceived(const unsigned long& id, const char* bytes, unsigned long count) override
    {
        Record(Kind::Data, id, m_keepBytes.load() ? std::string(bytes, count) : std::string());
        return m_bytesAreProgress.load();
    }
    void OnTick(const unsigned long& id) override { Record(Kind::Tick, id, {}); }
    void OnDisconnect(const unsigned long& id) override { Record(Kind::Disconnect, id, {}); }

    // Waits until the test holds for the events so far; false after HangBound.
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& test)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, HangBound, [&] { return test(m_events); });
    }

    bool WaitForCount(Kind kind, unsigned long id, size_t count)
    {
        return WaitFor([&](const std::vector<Event>& events) { return CountOf(events, kind, id) >= count; });
    }

    std::vector<Event> Events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    std::vector<Event> EventsOf(unsigned long id)
    {
        std::vector<Event> own;
        for (Event& event : Events())
            if (event.id == id)
                own.push_back(event);
        return own;
    }

    std::string DataOf(unsigned long id)
    {
        std::string data;
        for (const Event& event : EventsOf(id))
            if (event.kind == Kind::Data)
                data += event.bytes;
        return data;
    }

    static size_t CountOf(const std::vector<Event>& events, Kind kind, unsigned long id)
    {
        return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                                 [&](const Event& event)
                                                 { return event.kind == kind && event.id == id; }));
    }

    size_t Count(Kind kind, unsigned long id)
    {
        std::lock_guard lock(m_mutex);
        return CountOf(m_events, kind, id);
    }

    using Action = std::function<void(Kind, unsigned long, const std::string&)>;
    void SetAction(Action action)
    {
        std::lock_guard lock(m_mutex);
        m_action = std::move(action);
    }

    // What OnDataReceived answers: whether the bytes moved the conversation on.
    std::atomic<bool> m_bytesAreProgress{true};
    // Without it a data event keeps no bytes, for tests that send a lot.
    std::atomic<bool> m_keepBytes{true};
    // Set once the media's Close has returned: no callback may come after that.
    std::atomic<bool> m_mustBeQuiet{false};
    std::atomic<int> m_lateCalls{0};

private:
    void Record(Kind kind, unsigned long id, std::string bytes)
    {
        if (m_mustBeQuiet.load())
            ++m_lateCalls;
        Action action;
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back({kind, id, bytes});
            action = m_action;
        }
        m_changed.notify_all();
        if (action)
            action(kind, id, bytes);
    }

    std::mutex m_mutex;
    Action m_action;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

// Every connection reported opened once first and closed once last.
void ExpectWholeLives(const std::vector<Event>& events)
{
    std::vector<unsigned long> ids;
    for (const Event& event : events)
        if (event.kind == Kind::Connect)
            ids.push_back(event.id);
    for (unsigned long id : ids)
    {
        SCOPED_TRACE("connection " + ToString(id));
        std::vector<Kind> kinds;
        for (const Event& event : events)
            if (event.id == id)
                kinds.push_back(event.kind);
        ASSERT_GE(kinds.size(), 2u);
        EXPECT_EQ(kinds.front(), Kind::Connect);
        EXPECT_EQ(kinds.back(), Kind::Disconnect);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Kind::Connect), 1);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Kind::Disconnect), 1);
    }
}

class TcpServerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_server = std::make_unique<CTCPIPServer>(&m_callBack, "TcpipServer", 1); }

    void TearDown() override { m_server.reset(); }

    // Opens on a port the system chooses (or the given one) and returns the port.
    unsigned short Open(unsigned short port = 0)
    {
        const CTcpIpSetup setup{port, "127.0.0.1"};
        EXPECT_TRUE(m_server->Open(&setup));
        return m_server->GetListeningPort();
    }

    // Connects a client and waits until the server has reported it opened.
    std::unique_ptr<TestClient> Connect(unsigned short port, unsigned long expectedId, int receiveBuffer = 0)
    {
        auto client = std::make_unique<TestClient>(port, receiveBuffer);
        EXPECT_TRUE(client->IsConnected());
        EXPECT_TRUE(m_callBack.WaitForCount(Kind::Connect, expectedId, 1));
        return client;
    }

    bool WaitUntilUnlisted(unsigned long id)
    {
        const auto deadline = std::chrono::steady_clock::now() + HangBound;
        while (m_server->IsConnected(&id))
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    RecordingLog m_log; // first: the log clients ask it for their trace level when made
    RecordingCallBack m_callBack;
    std::unique_ptr<CTCPIPServer> m_server;
};

TEST_F(TcpServerTest, OpenAndCloseAnswerByState)
{
    EXPECT_FALSE(m_server->Close());
    EXPECT_EQ(m_server->GetListeningPort(), 0);

    const unsigned short port = Open();
    ASSERT_NE(port, 0);
    const CTcpIpSetup again{0, "127.0.0.1"};
    EXPECT_FALSE(m_server->Open(&again));
    EXPECT_FALSE(m_server->Open(nullptr));
    EXPECT_EQ(m_server->GetListeningPort(), port);

    auto client = Connect(port, 1);
    // A second accept thread would have waited for a connection 1 of its own.
    EXPECT_EQ(m_log.Count(eLogTrace1, ServerModule, "Waiting for server 1"), 1);

    EXPECT_TRUE(m_server->Close());
    EXPECT_FALSE(m_server->Close());
    EXPECT_EQ(m_server->GetListeningPort(), 0);
    const unsigned long one = 1;
    EXPECT_FALSE(m_server->IsConnected(&one));
    EXPECT_FALSE(m_server->Write(&one, "x", 1));
    EXPECT_EQ(m_log.Count(eLogWarning, ServerModule, "Server Kill not successful!"), 0);

    // The server closed the connection itself, so its side lingers in TIME_WAIT; the port is
    // still ours to open again.
    EXPECT_TRUE(client->WaitForEnd());
    EXPECT_EQ(Open(port), port);
}

TEST_F(TcpServerTest, PortInUseIsNotOpened)
{
    PortHolder holder;
    ASSERT_NE(holder.Port(), 0);
    const CTcpIpSetup setup{holder.Port(), "127.0.0.1"};
    EXPECT_FALSE(m_server->Open(&setup));
    EXPECT_EQ(m_server->GetListeningPort(), 0);
    EXPECT_FALSE(m_server->Close());
    EXPECT_EQ(m_log.Count(eLogError, ListenerModule,
                          "The server cannot listen: port " + ToString(holder.Port()) +
                              " on 127.0.0.1 is in use by another program"),
              1);
    EXPECT_TRUE(IsSocketAddressInUse(m_server->GetOpenError()));
    // It stays usable for another port.
    EXPECT_NE(Open(), 0);
}

// Without a thread to spare the port is not opened and a connection is let go, each said in the
// log; once threads start again the server opens and serves as ever.
TEST_F(TcpServerTest, WithoutAThreadToSpareThePortStaysClosedAndAConnectionEnds)
{
    const CTcpIpSetup setup{0, "127.0.0.1"};
    {
        const CThreadStartLimit none(0);
        EXPECT_FALSE(m_server->Open(&setup));
    }
    EXPECT_EQ(m_server->GetListeningPort(), 0);
    EXPECT_FALSE(m_server->Close());
    EXPECT_EQ(m_log
                  .TextsStartingWith(eLogError, ListenerModule,
                                     "The server cannot listen: no thread to accept connections")
                  .size(),
              1u);

    const unsigned short port = Open();
    ASSERT_NE(port, 0);
    EXPECT_EQ(m_log.Count(eLogMessage, ListenerModule,
                          "The server listens on port " + ToString(port) + ": the port is open now"),
              1);
    {
        const CThreadStartLimit none(0);
        TestClient refused(port);
        EXPECT_TRUE(refused.IsConnected());
        EXPECT_TRUE(refused.WaitForEnd());
    }
    EXPECT_EQ(m_log.Count(eLogError, ServerModule, "Connection thread not started: server 1"), 1);
    EXPECT_EQ(m_callBack.Count(Kind::Connect, 1), 0u);

    auto served = Connect(port, 2);
    ASSERT_TRUE(served->Send("AB"));
    ASSERT_TRUE(m_callBack.WaitForCount(Kind::Data, 2, 1));
    // The accept thread tells the end of the run after the connection's thread has started, so
    // the connection may be served before the line is written.
    const auto toldAgain = [&]
    { return m_log.Count(eLogMessage, ServerModule, "Connection thread not started: threads start again"); };
    EXPECT_TRUE(Eventually([&] { return toldAgain() > 0; }));
    EXPECT_EQ(toldAgain(), 1);
}

TEST_F(TcpServerTest, ConnectionsAreNumberedInOrderAndLiveFromOpenToClose)
{
    unsigned short port = Open();
    auto first = Connect(port, 1);
    auto second = Connect(port, 2);
    auto third = Connect(port, 3);
    for (unsigned long id : {1ul, 2ul, 3ul})
        EXPECT_TRUE(m_server->IsConnected(&id));
    for (const char* text : {"Connection established with server 1", "Connection established with server 2",
                             "Connection established with server 3"})
        EXPECT_EQ(m_log.Count(eLogTrace1, ServerModule, text), 1) << text;
    EXPECT_EQ(m_log.TextsStartingWith(eLogTrace1, ListenerModule, "Connected").size(), 3u);

    ASSERT_TRUE(second->Send("AB"));
    ASSERT_TRUE(m_callBack.WaitForCount(Kind::Data, 2, 1));
    EXPECT_EQ(m_callBack.DataOf(2), "AB");
    EXPECT_EQ(m_log.Count(eLogData, ServerModule, "TCPIP media read: 41 42"), 1);

    second->Close();
    ASSERT_TRUE(m_callBack.WaitForCount(Kind::Disconnect, 2, 1));
    EXPECT_EQ(m_log.Count(eLogTrace1, ServerModule, "Connection broken by server 2"), 1);
    EXPECT_TRUE(WaitUntilUnlisted(2));
    const unsigned long one = 1;
    EXPECT_TRUE(m_server->IsConnected(&one));

    EXPECT_TRUE(m_server->Close());
    EXPECT_EQ(m_log.Count(eLogTrace1, ServerModule, "Waiting for server 4"), 1);
    ExpectWholeLives(m_callBack.Events());
    EXPECT_EQ(m_callBack.Events().back().kind, Kind::Disconnect);
    EXPECT_TRUE(first->WaitForEnd());
    EXPECT_TRUE(third->WaitForEnd());
    EXPECT_EQ(m_log.TextsStartingWith(eLogTrace1, ListenerModule, "Closing Socket ").size(), 3u);

    // Opened again, the numbering starts afresh.
    port = Open();
    TestClient next(port);
    EXPECT_TRUE(m_callBack.WaitForCount(Kind::Connect, 1, 2));
    EXPECT_EQ(RecordingCallBack::CountOf(m_callBack.Events(), Kind::Connect, 2), 1u);
}

TEST_F(TcpServerTest, ResetByThePeerEndsTheConnection)
{
    const unsigned short port = Open();
    auto client = Connect(port, 1);
    client->Reset();
    ASSERT_TRUE(m_callBack.WaitForCount(Kind::Disconnect, 1, 1));
    EXPECT_EQ(m_log.Count(eLogTrace1, ServerModule, "Connection broken by server 1"), 1);
    EXPECT_TRUE(WaitUntilUnlisted(1));
    ExpectWholeLives(m_callBack.Events());
}

TEST_F(TcpServerTest, LargeArrivalIsDeliveredInBoundedBlocks)
{
    const unsigned short port = Open();
    auto client = Connect(port, 1);
    std::string sent(20000, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i * 13);
    ASSERT_TRUE(client->Send(sent));
    ASSERT_TRUE(m_callBack.WaitFor(
        [&](const std::vector<Event>& events)
        {
            size_t total = 0;
            for (const Event& event : events)
                if (event.kind == Kind::Data)
                    total += event.bytes.size();
            return total >= sent.size();
        }));
    size_t blocks = 0;
    for (const Event& event : m_callBack.EventsOf(1))
        if (event.kind == Kind::Data)
        {
            EXPECT_LE(event.bytes.size(), CTcpipConnection::ReceiveBufferSize);
            ++blocks;
        }
    EXPECT_GE(blocks, 2u);
    EXPECT_TRUE(m_callBack.DataOf(1) == sent);
    // The log shows at most 64 bytes of a block.
    const auto dumps = m_log.TextsStartingWith(eLogData, ServerModule, "TCPIP media read:");
    ASSERT_FALSE(dumps.empty());
    EXPECT_EQ(dumps.front().size(), std::string("TCPIP media read:").size() + 64 * 3);
}

TEST_F(TcpServerTest, WriteReachesOnlyListedConnections)
{
    const unsigned short port = Open();
    auto client = Connect(port, 1);
    const unsigned long one = 1, seven = 7;
    EXPECT_FALSE(m_server->Write(&seven, "x", 1));
    EXPECT_FALSE(m_server->Write(nullptr, "x", 1));
    EXPECT_FALSE(m_server->IsConnected(&seven));
    EXPECT_FALSE(m_server->CloseConnection(7));

    EXPECT_TRUE(m_server->Write(&one, "hello", 5));
    EXPECT_EQ(client->Receive(5), "hello");
    EXPECT_EQ(m_log.Count(eLogData, ServerModule, "TCPIP media write: 68 65 6C 6C 6F"), 1);

    client->Close();
    ASSERT_TRUE(m_callBack.WaitForCount(Kind::Disconnect, 1, 1));
    EXPECT_FALSE(m_server->Write(&one, "late", 4));
}

TEST_F(TcpServerTest, CallBackMayAnswerOnTheConnectionThread)
{
    // As the link layer does: every block is answered from inside OnDataReceived.
    m_callBack.SetAction(
        [this](Kind kind, unsigned long id, const std::string& bytes)
        {
            if (kind == Kind::Data)
                m_server->Write(&id, bytes.data(), static_cast<unsigned long>(bytes.size()));
        });
    const unsigned short port = Open();
    auto first = Connect(port, 1);
    auto second = Connect(port, 2);
    ASSERT_TRUE(first->Send("ping"));
    ASSERT_TRUE(second->Send("pong"));
    EXPECT_EQ(first->Receive(4), "ping");
    EXPECT_EQ(second->Receive(4), "pong");
}

TEST_F(TcpServerTest, SilenceTicksAndACloseRequestFromATickEndsTheConnection)
{
    m_server->SetTickInterval(20);
    const unsigned short port = Open();
    auto first = Connect(port, 1);
    auto second = Connect(port, 2);
    ASSERT_TRUE(m_callBack.WaitForCount(Kind::Tick, 1, 2));
    ASSERT_TRUE(first->Send("X"));
    ASSERT_TRUE(m_callBack.WaitForCount(Kind::Data, 1, 1));
    ASSERT_TRUE(m_callBack.WaitForCount(Kind::Tick, 1, 3));

    // The owner gives up on connection 2 from inside one of its ticks.
    std::atomic<int> ticksOfTwo{0};
    m_callBack.SetAction(
        [&](Kind kind, unsigned long id, const std::string&)
        {
            if (kind == Kind::Tick && id == 2 && ++ticksOfTwo == 1)
            {
                EXPECT_TRUE(m_server->CloseConnection(2));
            }
        });
    ASSERT_TRUE(m_callBack.WaitForCount(Kind::Disconnect, 2, 1));
    EXPECT_TRUE(second->WaitForEnd());
    const auto events = m_callBack.EventsOf(2);
    // Nothing comes between the tick that asked and the end.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].kind, Kind::Tick);
    EXPECT_EQ(ticksOfTwo.load(), 1);
    const unsigned long one = 1;
    EXPECT_TRUE(m_server->IsConnected(&one));
    m_callBack.SetAction(nullptr);
    EXPECT_TRUE(m_server->Close());
    ExpectWholeLives(m_callBack.Events());
}

TEST_F(TcpServerTest, BytesThatMoveNothingOnHoldNoTickOff)
{
    struct Case
    {
        const char* name;
        std::size_t blockSize;
        std::chrono::milliseconds pause;
    };
    const Case cases[] = {
        {"a byte every millisecond", 1, std::chrono::milliseconds(1)},
        {"blocks without pause", 65536, std::chrono::milliseconds(0)},
    };
    m_callBack.m_bytesAreProgress.store(false);
    m_callBack.m_keepBytes.store(false);
    m_server->SetTickInterval(200);
    const unsigned short port = Open();
    unsigned long id = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto client = Connect(port, ++id);
        const std::string block(c.blockSize, 'x');
        const auto deadline = std::chrono::steady_clock::now() + HangBound;
        while (m_callBack.Count(Kind::Tick, id) < 3 && std::chrono::steady_clock::now() < deadline)
        {
            ASSERT_TRUE(client->Send(block));
            std::this_thread::sleep_for(c.pause);
        }
        EXPECT_GE(m_callBack.Count(Kind::Tick, id), 3u);
        EXPECT_GE(m_callBack.Count(Kind::Data, id), 3u);
    }
}

TEST_F(TcpServerTest, PastTheLimitANewcomerTakesTheOldestPlaceAndAFullRunIsToldOnce)
{
    constexpr unsigned long Limit = CTCPIPServer::MaxConnections;
    rlimit descriptors{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &descriptors), 0);
    if (descriptors.rlim_cur < 4 * Limit && !RaiseDescriptorLimit())
        GTEST_SKIP() << "too few descriptors for " << Limit << " connections and their clients";
    // A backlog of one would make the clients wait for SYN retries.
    m_server = std::make_unique<CTCPIPServer>(&m_callBack, "TcpipServer", int(2 * Limit));
    const unsigned short port = Open();
    std::vector<std::unique_ptr<TestClient>> clients;
    for (unsigned long i = 0; i < Limit; ++i)
    {
        clients.push_back(std::make_unique<TestClient>(port));
        ASSERT_TRUE(clients.back()->IsConnected());
    }
    ASSERT_TRUE(m_callBack.WaitForCount(Kind::Connect, Limit, 1));
    const std::string full = "Server full (" + ToString(Limit) + " connections)";

    // Past the limit: each newcomer is served in the place of the oldest, which is ended.
    std::vector<std::unique_ptr<TestClient>> late;
    for (unsigned long i = 1; i <= 3; ++i)
    {
        late.push_back(Connect(port, Limit + i));
        EXPECT_TRUE(clients[i - 1]->WaitForEnd()) << "connection " << i;
        EXPECT_TRUE(WaitUntilUnlisted(i));
    }
    // One line for the run, however long it lasts.
    EXPECT_EQ(m_log.TextsStartingWith(eLogWarning, ServerModule, full),
              std::vector<std::string>{full + ": connection 1 gives its place to connection " +
                                       ToString(Limit + 1)});

    // Every place in a transfer: the newcomer is ended at once and takes no number.
    for (unsigned long id = 4; id <= Limit + 3; ++id)
        m_server->NoteTransfer(id, true);
    TestClient refused(port);
    ASSERT_TRUE(refused.IsConnected());
    EXPECT_TRUE(refused.WaitForEnd());
    const unsigned long four = 4;
    EXPECT_TRUE(m_server->IsConnected(&four));

    // Room again: the next one is served with the next number, and the run's end is told.
    clients[3].reset();
    ASSERT_TRUE(WaitUntilUnlisted(4));
    auto next = Connect(port, Limit + 4);
    EXPECT_EQ(m_log.Count(eLogMessage, ServerModule, full + ": room again"), 1);
    EXPECT_EQ(m_log.TextsStartingWith(eLogWarning, ServerModule, full).size(), 2u)
        << "the first replacement, then one count of the rest";
    ASSERT_TRUE(next->Send("ok"));
    ASSERT_TRUE(m_callBack.WaitForCount(Kind::Data, Limit + 4, 1));
    EXPECT_TRUE(m_server->Close());
    ExpectWholeLives(m_callBack.Events());
}

TEST_F(TcpServerTest, AFullServerGivesAwayTheConnectionLongestWithoutAResultAndNeverOneInATransfer)
{
    // Three places; connections 1 to 3 fill them in this order, then connection 4 comes.
    struct Standing
    {
        std::vector<unsigned long> deliveries; // in the order their results came
        std::vector<unsigned long> inTransfer;
        unsigned long replaced; // 0: every one is kept and the newcomer refused
    };
    const Standing cases[] = {
        {{}, {}, 1},
        // One that delivered a result just now is kept while any never did.
        {{1}, {}, 2},
        {{3, 1}, {}, 2},
        // Each delivered: the one whose last result is oldest.
        {{1, 2, 3}, {}, 1},
        {{1, 2, 3, 1}, {}, 2},
        {{}, {1}, 2},
        // One that never delivered keeps those that did while it is in a transfer.
        {{2, 3}, {1}, 0},
        {{1, 2, 3}, {1}, 2},
        {{}, {1, 2, 3}, 0},
    };
    for (const Standing& c : cases)
    {
        SCOPED_TRACE("expected to replace " + ToString(c.replaced));
        RecordingCallBack callBack;
        CTCPIPServer server(&callBack, "TcpipServer", 8, 3);
        const CTcpIpSetup setup{0, "127.0.0.1"};
        ASSERT_TRUE(server.Open(&setup));
        std::vector<std::unique_ptr<TestClient>> clients;
        for (unsigned long id = 1; id <= 3; ++id)
        {
            clients.push_back(std::make_unique<TestClient>(server.GetListeningPort()));
            ASSERT_TRUE(callBack.WaitForCount(Kind::Connect, id, 1));
        }
        for (unsigned long id : c.deliveries)
            server.NoteDelivery(id);
        for (unsigned long id : c.inTransfer)
            server.NoteTransfer(id, true);

        TestClient newcomer(server.GetListeningPort());
        ASSERT_TRUE(newcomer.IsConnected());
        if (c.replaced == 0)
            EXPECT_TRUE(newcomer.WaitForEnd());
        else
        {
            EXPECT_TRUE(callBack.WaitForCount(Kind::Connect, 4, 1));
            EXPECT_TRUE(clients[c.replaced - 1]->WaitForEnd());
            EXPECT_TRUE(callBack.WaitForCount(Kind::Disconnect, c.replaced, 1));
        }
        for (unsigned long id = 1; id <= 3; ++id)
            EXPECT_EQ(server.IsConnected(&id), id != c.replaced) << "connection " << id;
        EXPECT_TRUE(server.Close());
        EXPECT_EQ(callBack.Count(Kind::Connect, 4), c.replaced == 0 ? 0u : 1u);
    }
}

// The rule itself: a transfer keeps its place only while it looks like an analyzer's.
TEST(PlaceToGiveTest, ATransferNoAnalyzerWouldMakeCountsAsNone)
{
    constexpr DWORD Age = CTCPIPServer::MaxTransferAge;
    constexpr DWORD Gap = CTCPIPServer::MaxFrameGap;
    // Holder ids are their positions plus one; 0 expects none to give its place.
    struct Case
    {
        const char* name;
        std::vector<CPlaceHolder> holders;
        unsigned long gives;
    };
    const auto idle = [](unsigned long id, unsigned long long lastDelivery = 0)
    { return CPlaceHolder{id, false, false, 0, 0, lastDelivery}; };
    const auto transfer = [](unsigned long id, DWORD age, DWORD silence, unsigned long long lastDelivery = 0)
    { return CPlaceHolder{id, false, true, age, silence, lastDelivery}; };
    const std::vector<Case> cases = {
        {"none", {}, 0},
        {"the oldest without a result", {idle(1, 5), idle(2), idle(3)}, 2},
        {"the one whose last result is oldest", {idle(1, 7), idle(2, 5), idle(3, 6)}, 2},
        {"an analyzer's transfers keep their places", {transfer(1, 0, 0), transfer(2, Age, Gap)}, 0},
        {"one leaving already is not asked again", {CPlaceHolder{1, true, false, 0, 0, 0}, idle(2, 3)}, 2},
        {"a transfer silent past the gap", {transfer(1, 100, 0), transfer(2, 6000, Gap + 1)}, 2},
        {"a transfer running past its age, however fast", {transfer(1, Age + 1, 0), transfer(2, 10, 10)}, 1},
        {"a given-up transfer goes before an analyzer that delivered",
         {idle(1, 9), transfer(2, 1000, 5000), transfer(3, 0, 0)},
         2},
        {"oldest first among given-up transfers and idle peers",
         {transfer(1, 40000, 4000), idle(2), transfer(3, 5000, 4999)},
         1},
        {"an idle peer that never delivered before an old transfer that did",
         {transfer(1, Age + 1, 0, 4), idle(2)},
         2},
        {"every place in an analyzer's transfer or leaving",
         {transfer(1, 29000, 1999), CPlaceHolder{2, true, false, 0, 0, 0}},
         0},
        // A peer that has just begun a transfer looks like an analyzer sending; one that delivered
        // is one, and outlasts every peer that never did.
        {"one that delivered stays while one that never did is kept for its transfer",
         {idle(1, 9), transfer(2, 0, 0), idle(3, 4)},
         0},
        {"one leaving without a result keeps no one that delivered",
         {idle(1, 9), CPlaceHolder{2, true, true, 0, 0, 0}, idle(3, 4), transfer(4, 0, 0, 5)},
         3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t chosen = ChoosePlaceToGive(c.holders);
        EXPECT_EQ(chosen == std::string::npos ? 0 : c.holders[chosen].id, c.gives);
    }
}

TEST_F(TcpServerTest, WithoutHandlesTheAcceptThreadBacksOffAndTellsTheRunOnce)
{
    const unsigned short port = Open();
    // A sanitizer's runtime needs descriptors of its own for its first look at a type: one
    // connection made and ended first has it look at those of a connection while it can.
    Connect(port, 1).reset();
    ASSERT_TRUE(WaitUntilUnlisted(1));
    auto first = Connect(port, 2);
    // Made now, so that nothing but the server needs a descriptor once they run out.
    const int accepted = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int waiting = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(accepted, 0);
    ASSERT_GE(waiting, 0);

    // The close request of the next connection is made before its accept, while there are handles.
    ASSERT_TRUE(
        Eventually([&] { return m_log.Count(eLogTrace1, ServerModule, "Waiting for server 3") == 1; }));
    // One descriptor left, which the next accept takes: then the close request of the connection
    // after it cannot be made.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit oneLeft = saved;
    oneLeft.rlim_cur = static_cast<rlim_t>(lowestFree + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &oneLeft), 0);
    struct Restore
    {
        rlimit limit;
        ~Restore() { setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};

    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(accepted, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    ASSERT_TRUE(m_callBack.WaitForCount(Kind::Connect, 3, 1));
    // A newcomer waits on the listener all the while, which would wake a wait on it at once.
    ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    const std::string failure = "No handle left for a new connection";
    ASSERT_TRUE(
        Eventually([&] { return !m_log.TextsStartingWith(eLogError, ServerModule, failure).empty(); }));

    // Over half a second a thread that tries again without a pause takes all of it.
    const auto cpu = []
    {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto cpuBefore = cpu();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(cpu() - cpuBefore, std::chrono::milliseconds(100));
    EXPECT_EQ(m_log.TextsStartingWith(eLogError, ServerModule, failure).size(), 1u);

    // Handles again: the waiting newcomer is served and the end of the run is told.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(m_callBack.WaitForCount(Kind::Connect, 4, 1));
    EXPECT_EQ(m_log.Count(eLogMessage, ServerModule, failure + ": handles to be had again"), 1);
    ::close(accepted);
    ::close(waiting);
}

TEST_F(TcpServerTest, PeersThatNeverReadHoldNobodyElseUpAndTheirFailuresAreOneRun)
{
    m_server->SetSendTimeout(50);
    const unsigned short port = Open();
    auto reader = Connect(port, 1);
    constexpr unsigned long Stuck = 5;
    std::vector<std::unique_ptr<TestClient>> stuck;
    for (unsigned long id = 2; id < 2 + Stuck; ++id)
        stuck.push_back(Connect(port, id, 4096));
    const std::string chunk(256 * 1024, 'x');
    for (unsigned long id = 2; id < 2 + Stuck; ++id)
    {
        int writes = 0;
        while (m_server->Write(&id, chunk.data(), static_cast<unsigned long>(chunk.size())))
            ASSERT_LT(++writes, 1000) << "the kernel buffers never filled";
        // The torn stream is ended.
        ASSERT_TRUE(m_callBack.WaitForCount(Kind::Disconnect, id, 1));
    }
    // The first failure is told at once, the rest counted: one warning in all.
    const std::string run = "Sends to analyzers fail";
    EXPECT_EQ(m_log.TextsStartingWith(eLogWarning, ListenerModule, ""),
              std::vector<std::string>{run + ": WSAWaitForMultipleEvents timeout!"});
    // The other analyzer is served as before.
    const unsigned long one = 1;
    EXPECT_TRUE(m_server->Write(&one, "ok", 2));
    EXPECT_EQ(reader->Receive(2), "ok");
    ASSERT_TRUE(reader->Send("go"));
    ASSERT_TRUE(m_callBack.WaitForCount(Kind::Data, 1, 1));
    // Closing ends the run, with the count not yet told.
    ASSERT_TRUE(m_server->Close());
    const auto told = m_log.TextsStartingWith(eLogWarning, ListenerModule, run);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].rfind(run + ": " + ToString(Stuck - 1) + " more times", 0), 0u) << told[1];
}

TEST_F(TcpServerTest, CloseWhileDataFlowsAndPeersVanish)
{
    // A sanitizer's runtime starts a thread of its own along with the first thread of the
    // process: one made and ended here keeps that out of the comparison below.
    std::thread([] {}).join();
    const std::set<pid_t> threadsBefore = ThreadsOfThisProcess();
    m_server->SetTickInterval(10);
    // Answers every block, so the server writes while it is being closed.
    m_callBack.SetAction(
        [this](Kind kind, unsigned long id, const std::string&)
        {
            if (kind == Kind::Data)
                m_server->Write(&id, "\x06", 1);
        });
    const unsigned short port = Open();
    constexpr int Clients = 8;
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < Clients; ++i)
        clients.push_back(Connect(port, static_cast<unsigned long>(i + 1)));
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int i = 0; i < Clients; ++i)
        senders.emplace_back(
            [&, i]
            {
                const std::string block(1000, static_cast<char>('a' + i));
                for (int n = 0; !stop.load() && clients[i]->Send(block); ++n)
                {
                    // Half of them vanish abruptly after a while.
                    if (i % 2 == 1 && n == 50)
                    {
                        clients[i]->Reset();
                        return;
                    }
                }
            });
    ASSERT_TRUE(m_callBack.WaitFor(
        [](const std::vector<Event>& events)
        { return RecordingCallBack::CountOf(events, Kind::Disconnect, 2) == 1 && events.size() > 200; }));
    EXPECT_TRUE(m_server->Close());
    m_callBack.m_mustBeQuiet.store(true);
    stop.store(true);
    for (std::thread& sender : senders)
        sender.join();
    // Only the server's threads call back: once all of them have ended, a late call has been made.
    EXPECT_TRUE(Eventually(
        [&]
        {
            const std::set<pid_t> now = ThreadsOfThisProcess();
            return std::includes(threadsBefore.begin(), threadsBefore.end(), now.begin(), now.end());
        }));
    EXPECT_EQ(m_callBack.m_lateCalls.load(), 0);
    ExpectWholeLives(m_callBack.Events());
    EXPECT_EQ(RecordingCallBack::CountOf(m_callBack.Events(), Kind::Connect, Clients), 1u);
}

std::atomic<int> ConnectionThreadsGone{0};
std::atomic<bool> ServerClosing{false};

// Stands for the thread-local state a library keeps per thread and cleans up as the thread exits,
// after the thread function has returned.
struct CThreadExitWork
{
    void Use(bool endsFirst) { m_endsFirst = endsFirst; }
    ~CThreadExitWork()
    {
        // Begun once Close is called, also by a thread whose connection ended long before; bounded,
        // so that a test that stopped short does not hold its tear-down's Close for ever.
        Eventually([] { return ServerClosing.load(); });
        // Some clean-up, so that a Close that does not wait for the thread returns long before; the
        // longest for the connection that ended first, so that a Close that waits only for those it
        // ended returns before it. It sleeps, leaving a busy machine's cores to the closer.
        std::this_thread::sleep_for(std::chrono::milliseconds(m_endsFirst ? 400 : 200));
        ++ConnectionThreadsGone;
    }

private:
    bool m_endsFirst = false;
};

// Whatever a connection thread still does on its way out is done when Close returns, for a
// connection that ended before Close as for those that Close ended: the owner may free all that
// the thread reached.
TEST_F(TcpServerTest, CloseReturnsOnlyOnceEveryConnectionThreadHasEnded)
{
    ConnectionThreadsGone = 0;
    ServerClosing = false;
    m_callBack.SetAction(
        [](Kind kind, unsigned long id, const std::string&)
        {
            if (kind != Kind::Connect)
                return;
            thread_local CThreadExitWork work;
            work.Use(id == 1);
        });
    const unsigned short port = Open();
    constexpr int Clients = 4;
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < Clients; ++i)
        clients.push_back(Connect(port, static_cast<unsigned long>(i + 1)));
    clients[0]->Reset();
    // Closed even so: the threads' clean-up waits for it.
    EXPECT_TRUE(WaitUntilUnlisted(1));
    ServerClosing = true;
    EXPECT_TRUE(m_server->Close());
    EXPECT_EQ(ConnectionThreadsGone.load(), Clients);
}

// A connection whose owner takes its time over the end keeps the server from nothing: the next
// analyzer is accepted and served meanwhile.
TEST_F(TcpServerTest, AConnectionStillEndingHoldsNoNewOneUp)
{
    std::promise<void> release;
    m_callBack.SetAction(
        [released = release.get_future().share()](Kind kind, unsigned long id, const std::string&)
        {
            if (kind == Kind::Disconnect && id == 1)
                released.wait_for(HangBound);
        });
    const unsigned short port = Open();
    auto first = Connect(port, 1);
    first->Reset();
    ASSERT_TRUE(m_callBack.WaitForCount(Kind::Disconnect, 1, 1));
    auto second = Connect(port, 2);
    ASSERT_TRUE(second->Send("ok"));
    EXPECT_TRUE(m_callBack.WaitForCount(Kind::Data, 2, 1));
    release.set_value();
}

// Connections arriving while the media closes: each one that was reported opened is reported
// closed, and Close returns only after the last report. The callback is destroyed at once, as
// the result server does, so a late report would touch freed memory.
TEST(TcpServerCloseTest, ConnectionsArrivingDuringCloseAreEndedBeforeCloseReturns)
{
    RecordingLog log;
    for (int round = 0; round < 15; ++round)
    {
        SCOPED_TRACE("round " + ToString(round));
        auto callBack = std::make_unique<RecordingCallBack>();
        auto server = std::make_unique<CTCPIPServer>(callBack.get(), "TcpipServer", 1);
        const CTcpIpSetup setup{0, "127.0.0.1"};
        ASSERT_TRUE(server->Open(&setup));
        const unsigned short port = server->GetListeningPort();
        std::vector<std::thread> connectors;
        for (int i = 0; i < 6; ++i)
            connectors.emplace_back(
                [port]
                {
                    // Non-blocking, so a connection attempt the closed listener drops cannot
                    // keep the test waiting for retries.
                    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                    sockaddr_in where{};
                    where.sin_family = AF_INET;
                    where.sin_port = htons(port);
                    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    ::connect(handle, reinterpret_cast<sockaddr*>(&where), sizeof where);
                    pollfd watched{handle, POLLOUT, 0};
                    ::poll(&watched, 1, 100);
                    ::send(handle, "data", 4, MSG_NOSIGNAL);
                    ::close(handle);
                });
        if (round % 3 != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(round));
        EXPECT_TRUE(server->Close());
        callBack->m_mustBeQuiet.store(true);
        const auto events = callBack->Events();
        EXPECT_EQ(callBack->m_lateCalls.load(), 0);
        callBack.reset();
        for (std::thread& connector : connectors)
            connector.join();
        ExpectWholeLives(events);
        server.reset();
    }
}
} // namespace
