#pragma once
// The sockets under the TCP server media: the listening socket, which hands out one accepted
// socket per accept step, and the socket of one connection with its sends and receives.
// Neither runs a thread of its own; the media's accept and connection threads drive them.
#include "foundation/Log.h"
#include "foundation/RepeatedFailureLog.h"
#include "platform/Sockets.h"
#include "platform/Sync.h"
#include "platform/System.h"

#include <atomic>
#include <string>
#include <vector>

// Where the media listens.
class CTcpIpSetup
{
public:
    // Host order.
    unsigned short port = 0;
    // Dotted IPv4 text; "0.0.0.0" is every local address.
    std::string address;
};

class CTcpipConnection;

// The listening socket, or in the client role the maker of connections to the setup's address.
// Logs as "<media name>, TcPip".
class CTcpip : public CLogClient
{
public:
    enum eRole : int
    {
        eServer = 0,
        eClient = 1,
    };
    // How long a client's connection attempt waits for the peer to answer.
    static constexpr DWORD ConnectTimeout = 5000;

    // A server binds and listens at once; IsReady tells whether that worked, and why not goes to
    // openFailures when given (an owner that tries again keeps one run of them), to the log
    // otherwise. A client makes no socket until it connects, and is ready at once.
    CTcpip(eRole role, const CTcpIpSetup* setup, const std::string& mediaName, int backlog,
           CRepeatedFailureLog* openFailures = nullptr);
    ~CTcpip() override;
    CTcpip(const CTcpip&) = delete;
    CTcpip& operator=(const CTcpip&) = delete;

    // Server: one accept step, false at once when no connection waits. Client: one attempt to
    // connect a new socket of the connection to the setup's address and port.
    bool Accept(CTcpipConnection& connection);
    // Waits up to the time for a connection to accept (WAIT_OBJECT_0 + 1) or the event
    // (WAIT_OBJECT_0); WAIT_TIMEOUT otherwise.
    DWORD WaitForConnection(CSocketEvent& event, DWORD milliseconds);

    bool IsReady() const { return m_ready; }
    // The system's error of a server that is not ready; 0 once it is.
    int GetOpenError() const { return m_openError; }
    // The port actually bound, which differs from the setup's when that asked for port 0.
    unsigned short GetPort() const;

    // A send to a peer that failed. The failures of all connections are one run, so a peer
    // that fails in a loop, or many that each fail once, cannot flood the log.
    void SendFailed(const std::string& detail);
    // Called while the accept thread is quiet: writes a count that is due, and ends a run that
    // no failed send has fed for a minute.
    void TickSendFailures(DWORD now = GetTickCount());

private:
    bool Connect(CTcpipConnection& connection);
    void OpenFailed(CRepeatedFailureLog* openFailures, const std::string& detail);

    eRole m_role;
    int m_backlog;
    SOCKET m_socket = INVALID_SOCKET;
    std::string m_address;
    unsigned short m_port;
    bool m_ready = false;
    int m_openError = 0;
    // After an accept that failed for want of resources the listener stays readable; waiting
    // for it then would spin, so the next wait watches the event alone.
    bool m_acceptFailed = false;
    CRepeatedFailureLog m_sendFailures;
};

// One direction of a connection's traffic.
class ChannelData
{
public:
    virtual ~ChannelData() = default;

    std::vector<char> m_buffer;
    unsigned long m_transferred = 0;
    // The socket error of the last failed operation, 0 when it did not fail.
    int m_error = 0;
};

// The socket of one accepted (or, for a client, connected) connection. Its connection thread
// receives and closes; sends may come from any thread.
class CTcpipConnection
{
public:
    static constexpr unsigned long ReceiveBufferSize = 16384;
    // How long one send may take before the peer counts as not reading.
    static constexpr DWORD SendTimeout = 1000;

    CTcpipConnection();
    virtual ~CTcpipConnection();
    CTcpipConnection(const CTcpipConnection&) = delete;
    CTcpipConnection& operator=(const CTcpipConnection&) = delete;

    // The count sent, 0 on failure. Waits at most the time-out for the peer to take all bytes;
    // when it does not, the socket is shut down, since the peer now holds a torn message.
    unsigned long Send(const void* bytes, unsigned long count, DWORD timeout = SendTimeout);
    // Starts one receive into the whole receive buffer.
    bool PostReceive();
    // Waits up to the time for the close request (WAIT_OBJECT_0, preferred when both are
    // ready) or the end of the posted receive (WAIT_OBJECT_0 + 1); WAIT_TIMEOUT otherwise.
    DWORD WaitForReceive(CSocketEvent& closeRequest, DWORD milliseconds);
    // The byte count of the ended receive; 0 when the peer closed or the receive failed.
    unsigned long GetReceived();
    const char* GetReceiveBuffer() const { return m_receive.m_buffer.data(); }
    void Close();

    bool IsConnected() const { return m_connected.load(); }

private:
    friend class CTcpip;
    enum eSendOutcome
    {
        eSent,
        eNoSocket,
        eTimedOut,
        eFailed,
    };
    void Attach(SOCKET socket, CTcpip* owner);
    // One non-blocking receive into the buffer; false when nothing has arrived after all.
    bool CompleteReceive();
    // Under the handle's lock.
    eSendOutcome SendAll(const char* bytes, unsigned long count, DWORD timeout);

    // Guards the handle against being closed while another thread sends on it: a closed
    // handle number may at once belong to another analyzer's connection.
    CMutex m_socketMutex;
    SOCKET m_socket = INVALID_SOCKET;
    // Logs through the listener; no entries while there is none.
    CTcpip* m_owner = nullptr;
    ChannelData m_send;
    ChannelData m_receive;
    std::atomic<bool> m_connected{false};
    bool m_receivePosted = false;
    bool m_receiveDone = false;
};
