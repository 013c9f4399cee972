#pragma once
#include "tests/tools/HangBound.h"
#include "tests/tools/RecordingLogSink.h"
// What the socket and server tests share: a log sink that keeps every entry, and a plain
// blocking client socket on loopback.
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace tcp_test
{
// Every entry, whatever its type; trace level 3 so that trace and data entries are written.
class RecordingLog : public RecordingLogSink
{
public:
    RecordingLog() : RecordingLogSink(3) {}
};

// A blocking client socket, as an analyzer holds one.
class TestClient
{
public:
    // receiveBuffer: a small kernel buffer, so that a client that never reads fills up soon.
    explicit TestClient(unsigned short port, int receiveBuffer = 0)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_socket, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
    }

    ~TestClient() { Close(); }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool IsConnected() const { return m_connected; }
    int Handle() const { return m_socket; }

    bool Send(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t sent = ::send(m_socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            done += static_cast<size_t>(sent);
        }
        return true;
    }

    // Reads until `count` bytes have come, the peer ends or `timeoutMs` pass.
    std::string Receive(size_t count, int timeoutMs = HangBoundMs)
    {
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buffer[65536];
        while (received.size() < count)
        {
            if (!WaitReadable(deadline))
                break;
            const ssize_t got = ::recv(m_socket, buffer, std::min(sizeof buffer, count - received.size()), 0);
            if (got <= 0)
                break;
            received.append(buffer, static_cast<size_t>(got));
        }
        return received;
    }

    // True when the peer ends the connection within the time; what it still sends is dropped.
    bool WaitForEnd(int timeoutMs = HangBoundMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buffer[65536];
        while (WaitReadable(deadline))
        {
            if (::recv(m_socket, buffer, sizeof buffer, 0) <= 0)
                return true;
        }
        return false;
    }

    void Close()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
    }

    // Closes with a reset instead of an orderly end, as a pulled cable or a crashed peer does.
    void Reset()
    {
        const linger abort{1, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        Close();
    }

private:
    bool WaitReadable(std::chrono::steady_clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0)
            return false;
        pollfd watched{m_socket, POLLIN, 0};
        return ::poll(&watched, 1, static_cast<int>(left)) > 0;
    }

    int m_socket = -1;
    bool m_connected = false;
};

// A socket that holds a loopback port, so that nothing else can bind it. Its port, or 0.
class PortHolder
{
public:
    explicit PortHolder(bool listen = true)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof where;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
            (!listen || ::listen(m_socket, 1) == 0) &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&where), &length) == 0)
            m_port = ntohs(where.sin_port);
    }
    ~PortHolder() { ::close(m_socket); }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    unsigned short Port() const { return m_port; }

private:
    int m_socket = -1;
    unsigned short m_port = 0;
};
} // namespace tcp_test
