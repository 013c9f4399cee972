#pragma once
// Peers that take a place on the server and never deliver a result, as a broken or hostile
// device on the clinic's network does: for the server tests and the load driver.
#include "tests/tools/AnalyzerSimulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One thread drives them all.
class ConnectionHolders
{
public:
    enum eKind
    {
        eSilent,
        // Answers the program's own link once, then says nothing more.
        eAnswersOnce,
        // ENQ, then EOT once it is acknowledged, every 4 s.
        eEnqEot,
        // ENQ once, then an intermediate frame every 5 s, for ever: always inside a transfer and
        // within the link's time-outs, as no analyzer sends.
        eSlowFrames,
    };

    static constexpr std::chrono::seconds SlowFrameInterval{5};

    explicit ConnectionHolders(eKind kind) : m_kind(kind), m_thread([this] { Drive(); }) {}
    ~ConnectionHolders()
    {
        m_stop.store(true);
        m_thread.join();
        for (const Peer& peer : m_peers)
            ::close(peer.socket);
    }

    // Connects `count` more; false when one could not connect.
    bool Add(unsigned short port, long count)
    {
        for (long i = 0; i < count; ++i)
        {
            const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in where{};
            where.sin_family = AF_INET;
            where.sin_port = htons(port);
            where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (socket < 0 || ::connect(socket, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0)
                return false;
            ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
            std::lock_guard lock(m_mutex);
            m_peers.push_back({socket, std::chrono::steady_clock::now()});
        }
        return true;
    }

    // Peers that have answered the program's link once.
    long Answered() const { return m_answered.load(); }
    // Peers whose connection the program ended: refused, or giving their place to a newcomer.
    long Ended() const { return m_ended.load(); }

private:
    struct Peer
    {
        int socket;
        std::chrono::steady_clock::time_point nextEnquiry;
        bool answered = false;
        bool ended = false;
        bool inFrame = false;
        int frameNumber = 1;
    };

    void Drive()
    {
        while (!m_stop.load())
        {
            {
                std::lock_guard lock(m_mutex);
                for (Peer& peer : m_peers)
                    Serve(peer);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void Serve(Peer& peer)
    {
        if (peer.ended)
            return;
        char bytes[4096];
        const ssize_t got = ::recv(peer.socket, bytes, sizeof bytes, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        {
            peer.ended = true;
            ++m_ended;
            return;
        }
        if (m_kind == eSlowFrames)
        {
            if (std::chrono::steady_clock::now() < peer.nextEnquiry)
                return;
            if (!peer.answered)
            {
                Send(peer, lis::ENQ);
                peer.answered = true;
            }
            else
            {
                const std::string frame = lis::MakeFrame(peer.frameNumber, "C|1||x", false);
                ::send(peer.socket, frame.data(), frame.size(), MSG_NOSIGNAL);
                peer.frameNumber = (peer.frameNumber + 1) % 8;
            }
            peer.nextEnquiry += SlowFrameInterval;
            return;
        }
        if (m_kind == eEnqEot)
        {
            if (got > 0 && std::memchr(bytes, lis::ACK, static_cast<size_t>(got)))
                Send(peer, lis::EOT);
            if (std::chrono::steady_clock::now() >= peer.nextEnquiry)
            {
                Send(peer, lis::ENQ);
                peer.nextEnquiry += std::chrono::seconds(4);
            }
            return;
        }
        if (m_kind != eAnswersOnce || peer.answered)
            return;
        for (ssize_t i = 0; i < got; ++i)
        {
            const char c = bytes[i];
            if (peer.inFrame && c == '\n')
            {
                peer.inFrame = false;
                Send(peer, lis::ACK);
            }
            else if (c == lis::STX)
                peer.inFrame = true;
            else if (c == lis::ENQ && !peer.inFrame)
                Send(peer, lis::ACK);
            else if (c == lis::EOT && !peer.inFrame)
            {
                peer.answered = true;
                ++m_answered;
            }
        }
    }

    static void Send(const Peer& peer, char byte) { ::send(peer.socket, &byte, 1, MSG_NOSIGNAL); }

    const eKind m_kind;
    std::mutex m_mutex;
    std::vector<Peer> m_peers;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_answered{0};
    std::atomic<long> m_ended{0};
    std::thread m_thread;
};
