#include "lis/Tcpip.h"

#include "foundation/StringHelpers.h"

#include <cerrno>
#include <chrono>

CTcpip::CTcpip(eRole role, const CTcpIpSetup* setup, const std::string& mediaName, int backlog,
               CRepeatedFailureLog* openFailures)
    : CLogClient(mediaName + ", TcPip"), m_role(role), m_backlog(backlog),
      m_address(setup ? setup->address : std::string()), m_port(setup ? setup->port : 0),
      m_sendFailures(*this, eLogWarning, "Sends to analyzers fail")
{
    // A client's sockets are made per connection, by Accept.
    if (m_role == eClient)
    {
        m_ready = true;
        return;
    }
    m_socket = CreateTcpSocket();
    if (m_socket == INVALID_SOCKET)
    {
        m_openError = GetSocketError();
        OpenFailed(openFailures, "Error at socket(): " + ToString(m_openError));
        return;
    }
    // Connections of an earlier run (or of the port we switch back to) may linger in TIME_WAIT;
    // they must not keep the clinic's analyzers out after a restart.
    SetSocketReuseAddress(m_socket);
    if (!setup || !BindSocket(m_socket, m_address, m_port))
    {
        const int error = GetSocketError();
        m_openError = error;
        const std::string where = "port " + ToString(m_port) + " on " + m_address;
        if (IsSocketAddressInUse(error))
            OpenFailed(openFailures, where + " is in use by another program");
        else if (IsSocketAccessDenied(error))
            OpenFailed(openFailures, where + " is not allowed for this program");
        else
            OpenFailed(openFailures, "server bind failed = " + ToString(-1) + " on " + m_address + ", port " +
                                         ToString(m_port) + ",err=" + ToString(error));
        CloseSocket(m_socket);
        m_socket = INVALID_SOCKET;
        return;
    }
    Trace1("server Connection on port " + ToString(m_port) + " established val=" + ToString(0));
    SetSocketNoDelay(m_socket);
    // Listening at once, not first on the accept thread: an analyzer that connects the moment
    // the server is open waits in the backlog instead of being refused.
    if (!ListenOnSocket(m_socket, m_backlog))
    {
        m_openError = GetSocketError();
        OpenFailed(openFailures, "Error listening on socket");
        CloseSocket(m_socket);
        m_socket = INVALID_SOCKET;
        return;
    }
    m_ready = true;
}

CTcpip::~CTcpip()
{
    CloseSocket(m_socket);
    m_sendFailures.Ended("listener closed");
}

void CTcpip::OpenFailed(CRepeatedFailureLog* openFailures, const std::string& detail)
{
    if (openFailures)
        openFailures->Failed(detail);
    else
        Error(detail);
}

void CTcpip::SendFailed(const std::string& detail)
{
    m_sendFailures.Failed(detail);
}

void CTcpip::TickSendFailures(DWORD now)
{
    m_sendFailures.EndWhenQuiet(CRepeatedFailureLog::SummaryInterval, "none for a minute", now);
}

bool CTcpip::Accept(CTcpipConnection& connection)
{
    if (!m_ready)
        return false;
    if (m_role == eClient)
        return Connect(connection);
    const SOCKET accepted = AcceptOnSocket(m_socket);
    if (accepted == INVALID_SOCKET)
    {
        m_acceptFailed = !IsSocketWouldBlock(GetSocketError());
        return false;
    }
    // Frames and single acknowledgement bytes must leave at once, not wait for more to send.
    SetSocketNoDelay(accepted);
    connection.Attach(accepted, this);
    Trace1("Connected" + ToString(accepted));
    return true;
}

bool CTcpip::Connect(CTcpipConnection& connection)
{
    const SOCKET socket = CreateTcpSocket();
    if (socket == INVALID_SOCKET)
    {
        Error("Error at socket(): " + ToString(GetSocketError()));
        return false;
    }
    if (!ConnectSocket(socket, m_address, m_port, ConnectTimeout))
    {
        Trace1("Client unable to connect, socket = " + ToString(socket));
        CloseSocket(socket);
        return false;
    }
    SetSocketNoDelay(socket);
    connection.Attach(socket, this);
    return true;
}

DWORD CTcpip::WaitForConnection(CSocketEvent& event, DWORD milliseconds)
{
    const SOCKET watched = m_ready && !m_acceptFailed ? m_socket : INVALID_SOCKET;
    m_acceptFailed = false;
    return WaitForSocketOrEvent(&event, watched, false, milliseconds);
}

unsigned short CTcpip::GetPort() const
{
    return m_ready ? GetSocketPort(m_socket) : 0;
}

CTcpipConnection::CTcpipConnection()
{
    m_receive.m_buffer.resize(ReceiveBufferSize);
}

CTcpipConnection::~CTcpipConnection()
{
    Close();
}

void CTcpipConnection::Attach(SOCKET socket, CTcpip* owner)
{
    Close();
    Critical lock(&m_socketMutex);
    m_socket = socket;
    m_owner = owner;
    m_receivePosted = false;
    m_receiveDone = false;
    m_connected.store(true);
}

unsigned long CTcpipConnection::Send(const void* bytes, unsigned long count, DWORD timeout)
{
    // The lock guards the handle and nothing else; entries are logged once it is released.
    eSendOutcome outcome;
    unsigned long transferred;
    CTcpip* owner;
    {
        Critical lock(&m_socketMutex);
        outcome = SendAll(static_cast<const char*>(bytes), count, timeout);
        transferred = m_send.m_transferred;
        owner = m_owner;
    }
    if (outcome == eSent)
        return count;
    if (owner)
    {
        if (outcome == eNoSocket)
            owner->SendFailed("Attempting to send without connection");
        else if (outcome == eTimedOut)
            owner->SendFailed("WSAWaitForMultipleEvents timeout!");
        else
            owner->SendFailed("WSASend() is busted BytesSent = " + ToString(transferred));
    }
    return 0;
}

CTcpipConnection::eSendOutcome CTcpipConnection::SendAll(const char* bytes, unsigned long count,
                                                         DWORD timeout)
{
    using Clock = std::chrono::steady_clock;
    m_send.m_transferred = 0;
    m_send.m_error = 0;
    if (m_socket == INVALID_SOCKET)
        return eNoSocket;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    while (m_send.m_transferred < count)
    {
        const long sent = SendOnSocket(m_socket, bytes + m_send.m_transferred, count - m_send.m_transferred);
        if (sent > 0)
        {
            m_send.m_transferred += static_cast<unsigned long>(sent);
            continue;
        }
        m_send.m_error = sent < 0 ? GetSocketError() : 0;
        eSendOutcome failure = eFailed;
        if (sent < 0 && IsSocketWouldBlock(m_send.m_error))
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left > 0 &&
                WaitForSocketOrEvent(nullptr, m_socket, true, static_cast<DWORD>(left)) != WAIT_TIMEOUT)
                continue;
            failure = eTimedOut;
        }
        // The peer may now hold part of a message; ending the connection wakes its thread,
        // which reports the end, and the analyzer starts afresh.
        ShutdownSocket(m_socket);
        return failure;
    }
    return eSent;
}

bool CTcpipConnection::PostReceive()
{
    m_receive.m_buffer[0] = 0;
    m_receive.m_transferred = 0;
    m_receive.m_error = 0;
    m_receiveDone = false;
    // Only this connection's thread changes the handle, so it reads it without the lock
    // (which a slow send may hold for a second).
    if (m_socket == INVALID_SOCKET)
    {
        if (m_owner)
            m_owner->Error("TCPIP: Error occured at WSARecv()" + ToString(EBADF));
        m_receivePosted = false;
        return false;
    }
    m_receivePosted = true;
    return true;
}

DWORD CTcpipConnection::WaitForReceive(CSocketEvent& closeRequest, DWORD milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const bool receiving = m_receivePosted && !m_receiveDone && m_socket != INVALID_SOCKET;
    if (!receiving)
        return WaitForSocketOrEvent(&closeRequest, INVALID_SOCKET, false, milliseconds);
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;)
    {
        DWORD left = 0;
        if (const auto rest =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            rest > 0)
            left = static_cast<DWORD>(rest);
        const DWORD wait = WaitForSocketOrEvent(&closeRequest, m_socket, false, left);
        if (wait != WAIT_OBJECT_0 + 1)
            return wait;
        // The receive ends here, as an overlapped one would; a wake-up with nothing to read
        // leaves it posted and waits on.
        if (CompleteReceive())
            return WAIT_OBJECT_0 + 1;
    }
}

bool CTcpipConnection::CompleteReceive()
{
    const long received = ReceiveOnSocket(m_socket, m_receive.m_buffer.data(), ReceiveBufferSize);
    m_receive.m_transferred = received > 0 ? static_cast<unsigned long>(received) : 0;
    m_receive.m_error = received < 0 ? GetSocketError() : 0;
    if (received < 0 && IsSocketWouldBlock(m_receive.m_error))
        return false;
    m_receiveDone = true;
    return true;
}

unsigned long CTcpipConnection::GetReceived()
{
    if (!m_receiveDone)
    {
        // Asked before a wait saw the receive end: fetch it now, without waiting.
        if (!m_receivePosted || m_socket == INVALID_SOCKET)
        {
            m_receive.m_transferred = 0;
            m_receive.m_error = EBADF;
        }
        else
            CompleteReceive();
    }
    m_receivePosted = false;
    m_receiveDone = false;
    if (m_receive.m_error != 0)
    {
        if (m_owner)
            m_owner->Trace1("check_message_ready failed" + ToString(m_receive.m_error));
        return 0;
    }
    return m_receive.m_transferred;
}

void CTcpipConnection::Close()
{
    // The handle is changed only on this connection's thread, so it is read without the lock;
    // the shutdown wakes a send that waits for a peer that does not read, and then the lock
    // is free to take.
    const SOCKET closing = m_socket;
    if (closing != INVALID_SOCKET)
    {
        ShutdownSocket(closing);
        {
            Critical lock(&m_socketMutex);
            CloseSocket(closing);
            m_socket = INVALID_SOCKET;
        }
        if (m_owner)
            m_owner->Trace1("Closing Socket " + ToString(closing));
    }
    m_connected.store(false);
}
