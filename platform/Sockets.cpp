/*
 * Wraps POSIX sockets in calls with Windows-style names and results, with a SOCKET being a file
 * descriptor and INVALID_SOCKET standing for a failure. Every socket made or accepted here is
 * non-blocking and close-on-exec, so reads, writes and accepts return at once and report a
 * would-block error instead of waiting. Waiting is done only by WaitForSocketOrEvent, which polls
 * a socket together with an optional CSocketEvent (an eventfd), so another thread can wake a
 * waiter by setting the event. ConnectSocket uses the same wait to bound a connect by a timeout.
 */
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

int GetSocketError()
{
    return errno;
}

bool IsSocketWouldBlock(int error)
{
    // EINTR counts as would-block, so callers retry an interrupted call as they would one that had
    // nothing ready.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

bool IsSocketAddressInUse(int error)
{
    return error == EADDRINUSE;
}

bool IsSocketAccessDenied(int error)
{
    return error == EACCES || error == EPERM;
}

SOCKET CreateTcpSocket()
{
    // Non-blocking, so connect usually answers EINPROGRESS, which ConnectSocket handles.
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    return handle < 0 ? INVALID_SOCKET : handle;
}

void CloseSocket(SOCKET socket)
{
    if (socket != INVALID_SOCKET)
        ::close(socket);
}

void ShutdownSocket(SOCKET socket)
{
    if (socket != INVALID_SOCKET)
        ::shutdown(socket, SHUT_RDWR);
}

bool SetSocketReuseAddress(SOCKET socket)
{
    const int on = 1;
    return ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool SetSocketNoDelay(SOCKET socket)
{
    const int on = 1;
    return ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

namespace
{
// The IPv4 address and port; false, with errno set, for a text that is no dotted address.
bool MakeAddress(const std::string& address, unsigned short port, sockaddr_in& where)
{
    where = sockaddr_in{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) == 1)
        return true;
    // inet_pton returns 0 without setting errno for text that is no dotted address, so an error is
    // set for callers that read GetSocketError.
    errno = EADDRNOTAVAIL;
    return false;
}
} // namespace

bool BindSocket(SOCKET socket, const std::string& address, unsigned short port)
{
    sockaddr_in where;
    if (!MakeAddress(address, port, where))
        return false;
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
}

bool ListenOnSocket(SOCKET socket, int backlog)
{
    return ::listen(socket, backlog) == 0;
}

int GetSystemListenBacklog()
{
    return SOMAXCONN;
}

bool ConnectSocket(SOCKET socket, const std::string& address, unsigned short port, DWORD milliseconds)
{
    sockaddr_in where;
    if (!MakeAddress(address, port, where))
        return false;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    // The socket does not block: the answer comes when it can be sent on, or fails.
    const DWORD wait = WaitForSocketOrEvent(nullptr, socket, true, milliseconds);
    // With no event, its poll entry has fd -1, which poll ignores, so only a ready socket, a
    // timeout or a failure can come back; a failure keeps poll's errno.
    if (wait != WAIT_OBJECT_0 + 1)
    {
        errno = wait == WAIT_TIMEOUT ? ETIMEDOUT : errno;
        return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Being writable only means the connect ended; SO_ERROR tells whether it succeeded.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return false;
    errno = error;
    return error == 0;
}

SOCKET AcceptOnSocket(SOCKET listener)
{
    const int handle = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return handle < 0 ? INVALID_SOCKET : handle;
}

unsigned short GetSocketPort(SOCKET socket)
{
    sockaddr_in where{};
    socklen_t length = sizeof where;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&where), &length) != 0 ||
        where.sin_family != AF_INET)
        return 0;
    return ntohs(where.sin_port);
}

long ReceiveOnSocket(SOCKET socket, void* buffer, unsigned long size)
{
    return static_cast<long>(::recv(socket, buffer, size, MSG_DONTWAIT));
}

long SendOnSocket(SOCKET socket, const void* bytes, unsigned long count)
{
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
    return static_cast<long>(::send(socket, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL));
}

CSocketEvent::CSocketEvent() : m_handle(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CSocketEvent::~CSocketEvent()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

BOOL CSocketEvent::SetEvent()
{
    if (m_handle < 0)
        return FALSE;
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) is still a set event.
    return ::write(m_handle, &one, sizeof one) == sizeof one || errno == EAGAIN ? TRUE : FALSE;
}

BOOL CSocketEvent::ResetEvent()
{
    if (m_handle < 0)
        return FALSE;
    std::uint64_t count = 0;
    // Reading takes the counter back to zero; on an already clear event the read fails with
    // EAGAIN, which still leaves it reset.
    [[maybe_unused]] const auto ignored = ::read(m_handle, &count, sizeof count);
    return TRUE;
}

DWORD WaitForSocketOrEvent(CSocketEvent* event, SOCKET socket, bool forSending, DWORD milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    pollfd watched[2] = {{event ? event->m_handle : -1, POLLIN, 0},
                         {socket, static_cast<short>(forSending ? POLLOUT : POLLIN), 0}};
    for (;;)
    {
        int timeout = -1;
        if (milliseconds != INFINITE)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // The time left is worked out anew each turn, so a poll interrupted at 200 ms of a 500
            // ms wait polls for the remaining 300 ms, not 500.
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        const int ready = ::poll(watched, 2, timeout);
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            return WAIT_FAILED;
        }
        if (ready == 0)
            return WAIT_TIMEOUT;
        // The event is checked first, so it wins when both are ready, and is reset so the next
        // wait does not return at once.
        if (watched[0].revents != 0)
        {
            event->ResetEvent();
            return WAIT_OBJECT_0;
        }
        if (watched[1].revents & POLLNVAL)
            return WAIT_FAILED;
        // POLLERR or POLLHUP also count as ready, so the caller's next call on the socket reports
        // the error.
        return WAIT_OBJECT_0 + 1;
    }
}
