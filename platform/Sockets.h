#pragma once
// IPv4 TCP sockets for the LIS server, and an event that can be waited for together with a
// socket. Every socket made here is non-blocking and not inherited by child processes; waits
// have time-outs, so no peer can hold a thread longer than its caller allows.
#include "platform/WinTypes.h"

#include <string>

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;

// The error code of the calling thread's last failed socket operation.
int GetSocketError();
// True for the codes that only mean "not now": nothing to accept, receive or send yet.
bool IsSocketWouldBlock(int error);
// Why a port could not be bound: another socket holds it, or the system keeps it from us.
bool IsSocketAddressInUse(int error);
bool IsSocketAccessDenied(int error);

// INVALID_SOCKET when the system has no socket to give.
SOCKET CreateTcpSocket();
void CloseSocket(SOCKET socket);
// Ends both directions but keeps the handle: a thread waiting on the socket wakes up and
// every later send fails.
void ShutdownSocket(SOCKET socket);

bool SetSocketReuseAddress(SOCKET socket);
bool SetSocketNoDelay(SOCKET socket);
// address: dotted IPv4 text, "0.0.0.0" for every local address. Text that is no address
// binds to nothing and fails.
bool BindSocket(SOCKET socket, const std::string& address, unsigned short port);
bool ListenOnSocket(SOCKET socket, int backlog);
// The system's usual backlog for a listening socket (SOMAXCONN).
int GetSystemListenBacklog();
// Connects to the dotted IPv4 address and port, waiting at most the time for the peer to
// answer; false when it refuses, does not answer or the text is no address.
bool ConnectSocket(SOCKET socket, const std::string& address, unsigned short port, DWORD milliseconds);
// The waiting connection, or INVALID_SOCKET at once when none waits or on failure.
SOCKET AcceptOnSocket(SOCKET listener);
// The local port the socket is bound to, 0 when it is not bound.
unsigned short GetSocketPort(SOCKET socket);

// Bytes received, 0 when the peer has ended its side, -1 on failure (also when nothing has
// arrived yet).
long ReceiveOnSocket(SOCKET socket, void* buffer, unsigned long size);
// Bytes taken by the system, possibly fewer than count; -1 on failure. A peer that has gone
// never raises a signal.
long SendOnSocket(SOCKET socket, const void* bytes, unsigned long count);

// An auto-reset event that a socket wait watches beside the socket. It may be set from any
// thread; only one thread waits for it.
class CSocketEvent
{
public:
    CSocketEvent();
    ~CSocketEvent();
    CSocketEvent(const CSocketEvent&) = delete;
    CSocketEvent& operator=(const CSocketEvent&) = delete;

    // False when the system had no handle left for it; such an event never wakes anyone.
    bool IsValid() const { return m_handle >= 0; }
    BOOL SetEvent();
    BOOL ResetEvent();

private:
    friend DWORD WaitForSocketOrEvent(CSocketEvent* event, SOCKET socket, bool forSending,
                                      DWORD milliseconds);
    int m_handle;
};

// WAIT_OBJECT_0 when the event is set (the wait resets it; it wins when both are ready),
// WAIT_OBJECT_0 + 1 when the socket can be received from (forSending: sent on) or has failed,
// WAIT_TIMEOUT when the time passes first, WAIT_FAILED when the wait itself fails.
// Either the event or the socket may be left out (null, INVALID_SOCKET).
DWORD WaitForSocketOrEvent(CSocketEvent* event, SOCKET socket, bool forSending, DWORD milliseconds);
