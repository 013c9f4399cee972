/*
 * Tests the CTcpip listener and client and the CTcpipConnection it hands out, over real loopback
 * sockets. The fixture opens a server on port 0 and reads back the port the system chose. Each
 * test connects a TestClient, waits for the connection and then Accepts it into a
 * CTcpipConnection. Receives follow the connection thread's order: PostReceive, then
 * WaitForReceive against a close-request event, then GetReceived and GetReceiveBuffer. Results are
 * checked through return values and through log lines in RecordingLog, matched by level, module
 * name and text.
 */
#include "lis/Tcpip.h"

#include "TcpTestSupport.h"
#include "foundation/StringHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>

using namespace tcp_test;

namespace
{
// The module name in log lines is the name given to CTcpip followed by ", TcPip", as "Media" and
// "Other" show in the tests below.
const std::string MediaListenerModule = "Media, TcPip";
// Failed sends log a warning with this prefix, followed by the reason.
const std::string SendsFail = "Sends to analyzers fail: ";

class TcpipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_setup.address = "127.0.0.1";
        // Port 0 lets the system pick a free port, so tests never collide on a fixed one; GetPort
        // then returns the real port.
        m_setup.port = 0;
        m_listener = std::make_unique<CTcpip>(CTcpip::eServer, &m_setup, "Media", 1);
        ASSERT_TRUE(m_listener->IsReady());
        m_port = m_listener->GetPort();
        ASSERT_NE(m_port, 0);
    }

    // Connects a client and accepts it into the connection.
    std::unique_ptr<TestClient> Connect(CTcpipConnection& connection, int receiveBuffer = 0)
    {
        auto client = std::make_unique<TestClient>(m_port, receiveBuffer);
        EXPECT_TRUE(client->IsConnected());
        // In every wait, WAIT_OBJECT_0 is the event passed in (kill or close request) and
        // WAIT_OBJECT_0 + 1 is the socket.
        EXPECT_EQ(m_listener->WaitForConnection(m_kill, HangBoundMs), WAIT_OBJECT_0 + 1);
        EXPECT_TRUE(m_listener->Accept(connection));
        return client;
    }

    // One receive as the connection thread does it; the byte count.
    unsigned long ReceiveOnce(CTcpipConnection& connection, CSocketEvent& closeRequest,
                              DWORD wait = HangBoundMs)
    {
        // The receive must be posted before waiting; the wait only reports bytes for a posted
        // receive.
        EXPECT_TRUE(connection.PostReceive());
        EXPECT_EQ(connection.WaitForReceive(closeRequest, wait), WAIT_OBJECT_0 + 1);
        return connection.GetReceived();
    }

    RecordingLog m_log; // before the listener, whose log client asks it for the trace level
    CTcpIpSetup m_setup;
    std::unique_ptr<CTcpip> m_listener;
    unsigned short m_port = 0;
    // Stays unset except in the kill test, so waits here end on the socket or on the time-out.
    CSocketEvent m_kill;
};

TEST_F(TcpipTest, ListenerReportsItsSetUp)
{
    // The trace line gives the configured port 0, not the port the system picked.
    EXPECT_EQ(m_log.Count(eLogTrace1, MediaListenerModule, "server Connection on port 0 established val=0"),
              1);
}

TEST_F(TcpipTest, ListenerThatCannotBindIsNotReadyAndSaysWhy)
{
    // PortHolder keeps a port bound, so a second bind to it fails with EADDRINUSE.
    PortHolder holder;
    ASSERT_NE(holder.Port(), 0);
    struct Case
    {
        std::string address;
        unsigned short port;
        int error;
    };
    const Case cases[] = {
        {"127.0.0.1", holder.Port(), EADDRINUSE}, {"300.1.2.3", 0, EADDRNOTAVAIL}, // no address at all
    };
    // Said as the user can act on it where the user can.
    const auto expectedLine = [](const Case& c)
    {
        // Only the in-use case gets a plain message; other failures log the raw bind result and
        // the errno.
        return c.error == EADDRINUSE
                   ? "port " + ToString(c.port) + " on " + c.address + " is in use by another program"
                   : "server bind failed = -1 on " + c.address + ", port " + ToString(c.port) +
                         ",err=" + ToString(c.error);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        const CTcpIpSetup setup{c.port, c.address};
        CTcpip listener(CTcpip::eServer, &setup, "Other", 1);
        EXPECT_FALSE(listener.IsReady());
        // A listener that failed to bind reports port 0 and records the errno in GetOpenError.
        EXPECT_EQ(listener.GetPort(), 0);
        EXPECT_EQ(m_log.Count(eLogError, "Other, TcPip", expectedLine(c)), 1);
        EXPECT_EQ(listener.GetOpenError(), c.error);
        CTcpipConnection connection;
        EXPECT_FALSE(listener.Accept(connection));
        EXPECT_FALSE(connection.IsConnected());
    }
}

TEST_F(TcpipTest, AcceptTakesOnlyWaitingConnections)
{
    CTcpipConnection connection;
    // Accept does not block: with nothing pending it returns false, and a zero wait gives
    // WAIT_TIMEOUT.
    EXPECT_FALSE(m_listener->Accept(connection));
    EXPECT_EQ(m_listener->WaitForConnection(m_kill, 0), WAIT_TIMEOUT);
    EXPECT_FALSE(connection.IsConnected());

    auto client = Connect(connection);
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_EQ(m_log.TextsStartingWith(eLogTrace1, MediaListenerModule, "Connected").size(), 1u);
    CTcpipConnection second;
    // The one pending connection was taken by the first Accept, so a second Accept finds nothing.
    EXPECT_FALSE(m_listener->Accept(second));
}

TEST_F(TcpipTest, KillEventWinsOverAWaitingConnectionAndIsUsedUp)
{
    TestClient client(m_port);
    ASSERT_TRUE(client.IsConnected());
    // The client is already pending when kill is set, so both sides of the wait are ready; kill is
    // reported first.
    m_kill.SetEvent();
    EXPECT_EQ(m_listener->WaitForConnection(m_kill, HangBoundMs), WAIT_OBJECT_0);
    // The second wait returns the socket, so reporting kill also reset it.
    EXPECT_EQ(m_listener->WaitForConnection(m_kill, HangBoundMs), WAIT_OBJECT_0 + 1);
}

TEST_F(TcpipTest, LargeArrivalComesInBlocksOfAtMostTheReceiveBuffer)
{
    CTcpipConnection connection;
    auto client = Connect(connection);
    // 20000 bytes with the pattern i*7 wrapping at 256; misordered or repeated blocks would break
    // the final comparison.
    std::string sent(20000, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(client->Send(sent));

    CSocketEvent closeRequest;
    std::string received;
    int blocks = 0;
    while (received.size() < sent.size())
    {
        const unsigned long count = ReceiveOnce(connection, closeRequest);
        ASSERT_GT(count, 0u);
        // No single receive returns more than ReceiveBufferSize, so the data must arrive in at
        // least two blocks.
        ASSERT_LE(count, CTcpipConnection::ReceiveBufferSize);
        received.append(connection.GetReceiveBuffer(), count);
        ++blocks;
    }
    EXPECT_GE(blocks, 2);
    EXPECT_EQ(received, sent);
}

TEST_F(TcpipTest, CloseRequestWinsOverReceivedBytesAndTimeOutLeavesTheReceivePosted)
{
    CTcpipConnection connection;
    auto client = Connect(connection);
    CSocketEvent closeRequest;
    ASSERT_TRUE(connection.PostReceive());
    // A zero wait with nothing sent times out, but the posted receive is not cancelled.
    EXPECT_EQ(connection.WaitForReceive(closeRequest, 0), WAIT_TIMEOUT);

    ASSERT_TRUE(client->Send("AB"));
    // Both the bytes and the close request are pending now; the close request wins.
    closeRequest.SetEvent();
    EXPECT_EQ(connection.WaitForReceive(closeRequest, HangBoundMs), WAIT_OBJECT_0);
    // The bytes are still there for the receive posted before the time-out.
    EXPECT_EQ(connection.WaitForReceive(closeRequest, HangBoundMs), WAIT_OBJECT_0 + 1);
    ASSERT_EQ(connection.GetReceived(), 2u);
    EXPECT_EQ(std::string(connection.GetReceiveBuffer(), 2), "AB");
}

TEST_F(TcpipTest, PeerThatEndsGivesZeroBytes)
{
    struct Case
    {
        const char* name;
        bool reset;
        int loggedFailures;
    };
    // Both ways of ending give a zero-byte receive. Only the reset logs a failure, with ECONNRESET
    // appended directly to the text.
    for (const Case& c : {Case{"orderly close", false, 0}, Case{"reset", true, 1}})
    {
        SCOPED_TRACE(c.name);
        CTcpipConnection connection;
        auto client = Connect(connection);
        // Counted before ending the peer so that lines from the earlier round are not included.
        const auto failuresBefore =
            m_log.TextsStartingWith(eLogTrace1, MediaListenerModule, "check_message_ready failed");
        if (c.reset)
            client->Reset();
        else
            client->Close();
        CSocketEvent closeRequest;
        EXPECT_EQ(ReceiveOnce(connection, closeRequest), 0u);
        const auto failures =
            m_log.TextsStartingWith(eLogTrace1, MediaListenerModule, "check_message_ready failed");
        EXPECT_EQ(failures.size() - failuresBefore.size(), static_cast<size_t>(c.loggedFailures));
        if (c.reset && !failures.empty())
        {
            EXPECT_EQ(failures.back(), "check_message_ready failed" + ToString(ECONNRESET));
        }
    }
}

TEST_F(TcpipTest, ClosedConnectionSendsNothing)
{
    CTcpipConnection connection;
    auto client = Connect(connection);
    EXPECT_EQ(connection.Send("hello", 5), 5u);
    EXPECT_EQ(client->Receive(5), "hello");

    connection.Close();
    // A second Close does nothing more: only one "Closing Socket" line is logged.
    connection.Close();
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_EQ(m_log.TextsStartingWith(eLogTrace1, MediaListenerModule, "Closing Socket ").size(), 1u);
    // Send on a closed connection returns 0 and logs one warning, but only while a listener is
    // behind the connection.
    EXPECT_EQ(connection.Send("again", 5), 0u);
    EXPECT_EQ(
        m_log.Count(eLogWarning, MediaListenerModule, SendsFail + "Attempting to send without connection"),
        1);
    EXPECT_FALSE(connection.PostReceive());
    // The client sees the end of the stream after the server-side Close.
    EXPECT_TRUE(client->WaitForEnd());

    // Without a listener behind it a connection has nobody to log through.
    const size_t entries = m_log.Entries().size();
    CTcpipConnection neverAccepted;
    EXPECT_EQ(neverAccepted.Send("x", 1), 0u);
    EXPECT_EQ(m_log.Entries().size(), entries);
}

TEST_F(TcpipTest, LargeSendToAReadingPeerArrivesWhole)
{
    CTcpipConnection connection;
    // A 4096-byte client receive buffer makes the kernel buffers fill quickly.
    auto client = Connect(connection, 4096);
    std::string sent(1 << 20, '\0');
    // 251 is not a power of two, so the pattern does not line up with buffer sizes; a lost or
    // repeated chunk shows up in the comparison.
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i % 251);
    std::string received;
    // The reader must run on its own thread, because Send blocks while the kernel buffers are full
    // and needs someone reading to finish.
    std::thread reader([&] { received = client->Receive(sent.size()); });
    // A reader held up a while on a busy machine is no peer that never reads.
    EXPECT_EQ(connection.Send(sent.data(), static_cast<unsigned long>(sent.size()), HangBoundMs),
              sent.size());
    reader.join();
    EXPECT_TRUE(received == sent);
}

TEST_F(TcpipTest, PeerThatNeverReadsFailsTheSendAndEndsTheConnection)
{
    CTcpipConnection connection;
    auto client = Connect(connection, 4096);
    const std::string chunk(256 * 1024, 'x');
    int sends = 0;
    // The client never reads, so the buffers fill and a Send eventually returns 0; the limit of
    // 1000 sends stops the test if that never happens.
    while (connection.Send(chunk.data(), static_cast<unsigned long>(chunk.size())) != 0)
        ASSERT_LT(++sends, 1000) << "the kernel buffers never filled";
    EXPECT_EQ(m_log.Count(eLogWarning, MediaListenerModule, SendsFail + "WSAWaitForMultipleEvents timeout!"),
              1);
    // The failed send shut the socket: the connection's own receive sees the end at once.
    CSocketEvent closeRequest;
    EXPECT_EQ(ReceiveOnce(connection, closeRequest), 0u);
}

TEST_F(TcpipTest, ClientConnectsToAListenerAndTalksBothWays)
{
    // Points the client at the fixture's listener.
    const CTcpIpSetup where{m_port, "127.0.0.1"};
    CTcpip client(CTcpip::eClient, &where, "Client", 1);
    ASSERT_TRUE(client.IsReady());
    // In client mode the server trace line is not logged.
    EXPECT_EQ(m_log.Count(eLogTrace1, "Client, TcPip", "server Connection on port 0 established val=0"), 0);
    CTcpipConnection outgoing;
    // For a client, Accept makes the outgoing connection; there is nothing to wait for.
    ASSERT_TRUE(client.Accept(outgoing));
    EXPECT_TRUE(outgoing.IsConnected());
    ASSERT_EQ(m_listener->WaitForConnection(m_kill, HangBoundMs), WAIT_OBJECT_0 + 1);
    CTcpipConnection incoming;
    ASSERT_TRUE(m_listener->Accept(incoming));

    CSocketEvent closeRequest;
    // One byte each way shows that both connections send and receive.
    EXPECT_EQ(outgoing.Send("\x05", 1), 1u);
    ASSERT_EQ(ReceiveOnce(incoming, closeRequest), 1u);
    EXPECT_EQ(incoming.GetReceiveBuffer()[0], '\x05');
    EXPECT_EQ(incoming.Send("\x06", 1), 1u);
    ASSERT_EQ(ReceiveOnce(outgoing, closeRequest), 1u);
    EXPECT_EQ(outgoing.GetReceiveBuffer()[0], '\x06');

    // The client's connection logs through the client.
    outgoing.Close();
    EXPECT_EQ(m_log.TextsStartingWith(eLogTrace1, "Client, TcPip", "Closing Socket ").size(), 1u);
    // The server side sees the client's Close as a zero-byte receive.
    EXPECT_EQ(ReceiveOnce(incoming, closeRequest), 0u);
    EXPECT_TRUE(m_log.TextsStartingWith(eLogTrace1, "Client, TcPip", "Client unable to connect").empty());
}

TEST_F(TcpipTest, ClientThatFindsNoListenerSaysSoAndKeepsNoSocket)
{
    PortHolder closed(false); // bound, not listening: a connection is refused
    ASSERT_NE(closed.Port(), 0);
    // One port refuses connections and one address is invalid, so both clients fail to connect.
    const CTcpIpSetup cases[] = {{closed.Port(), "127.0.0.1"}, {m_port, "300.1.2.3"}};
    for (const CTcpIpSetup& where : cases)
    {
        SCOPED_TRACE(where.address);
        CTcpip client(CTcpip::eClient, &where, "Client", 1);
        const std::string module = "Client, TcPip";
        const size_t before = m_log.TextsStartingWith(eLogTrace1, module, "Client unable to connect").size();
        // Two attempts on the same client; each gets a fresh connection object.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            CTcpipConnection connection;
            EXPECT_FALSE(client.Accept(connection));
            EXPECT_FALSE(connection.IsConnected());
            EXPECT_EQ(connection.Send("x", 1), 0u);
        }
        // Each failed attempt closed its socket, so the second got the same handle again.
        const auto failures =
            m_log.TextsStartingWith(eLogTrace1, module, "Client unable to connect, socket = ");
        ASSERT_EQ(failures.size(), before + 2);
        EXPECT_EQ(failures[before], failures[before + 1]);
        // The failed connections' sends returned 0 without logging a warning.
        EXPECT_TRUE(m_log.TextsStartingWith(eLogWarning, module, SendsFail).empty())
            << "a connection that never connected has nobody to log through";
    }
}

TEST_F(TcpipTest, CloseWhileAnotherThreadSends)
{
    // Repeated 20 times so that Close lands at different points in the sender's loop.
    for (int round = 0; round < 20; ++round)
    {
        CTcpipConnection connection;
        auto client = Connect(connection, 4096);
        std::atomic<bool> stop{false};
        std::thread sender(
            [&]
            {
                const std::string chunk(8192, 's');
                while (!stop.load() &&
                       connection.Send(chunk.data(), static_cast<unsigned long>(chunk.size())) != 0)
                {
                }
            });
        // Gives the sender a chance to start before the Close.
        std::this_thread::yield();
        connection.Close();
        // Set after Close, so the loop also ends when Send keeps returning nonzero.
        stop.store(true);
        sender.join();
        EXPECT_FALSE(connection.IsConnected());
        // Once the sender has stopped, the connection stays closed and sends nothing.
        EXPECT_EQ(connection.Send("x", 1), 0u);
    }
}
} // namespace
