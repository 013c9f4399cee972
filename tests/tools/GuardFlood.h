#pragma once
// The name that a copy's guard on a state folder's path takes (CInstanceLock), as anyone can work it
// out from the user id and the path, and copies that keep coming at it.
#include <QByteArray>
#include <QCryptographicHash>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

struct GuardName
{
    // "scribent-lock <user id> <the folder's absolute path>" in the abstract namespace, the path
    // hashed where it would not fit.
    explicit GuardName(const std::filesystem::path& folder)
    {
        std::string path = std::filesystem::absolute(folder).lexically_normal().string();
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        std::string name = "scribent-lock " + std::to_string(::getuid()) + " ";
        if (1 + name.size() + path.size() <= sizeof at.sun_path)
            name += path;
        else
            name +=
                "#" + QCryptographicHash::hash(QByteArray::fromStdString(path), QCryptographicHash::Sha256)
                          .toHex()
                          .toStdString();
        at.sun_family = AF_UNIX;
        std::memcpy(at.sun_path + 1, name.data(), name.size());
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    }
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&at); }

    sockaddr_un at = {};
    socklen_t length = 0;
};

// The last of the processors this process may run on.
inline int LastAllowedProcessor()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
            if (CPU_ISSET(cpu, &allowed))
                return cpu;
    return 0;
}

// The calling thread runs on processor `cpu` alone while this lives.
class OnProcessor
{
public:
    explicit OnProcessor(int cpu)
    {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(cpu, &only);
        m_pinned = ::pthread_getaffinity_np(::pthread_self(), sizeof m_before, &m_before) == 0 &&
                   ::pthread_setaffinity_np(::pthread_self(), sizeof only, &only) == 0;
    }
    ~OnProcessor()
    {
        if (m_pinned)
            ::pthread_setaffinity_np(::pthread_self(), sizeof m_before, &m_before);
    }
    OnProcessor(const OnProcessor&) = delete;
    OnProcessor& operator=(const OnProcessor&) = delete;
    bool Pinned() const { return m_pinned; }

private:
    cpu_set_t m_before;
    bool m_pinned = false;
};

// Threads that connect to a guard's name and close again in a loop, as refused starts or another
// user's processes can, from when it is made until it ends or the name no longer listens. They run
// on processor `cpu`, at real-time priority where the system lets them (the superuser): then each
// copy that a holder on that processor takes wakes one of them, which queues anew before the holder
// goes on, so that the holder never finds its queue empty while they run.
class GuardFlood
{
public:
    GuardFlood(const std::filesystem::path& folder, int cpu, int threads = 4) : m_name(folder)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this, cpu] { Flood(cpu); });
    }
    ~GuardFlood()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    GuardFlood(const GuardFlood&) = delete;
    GuardFlood& operator=(const GuardFlood&) = delete;

    // Connections the holder's queue took so far.
    long Connections() const { return m_connections.load(); }
    // Whether every thread runs at real-time priority on its processor.
    bool RealTime() const { return m_realTime.load() == static_cast<int>(m_threads.size()); }
    // Why a thread stopped before the flood ended (the name no longer listens, say); empty while none
    // has.
    std::string Stopped() const
    {
        const int error = m_stopped.load();
        return error == 0 ? std::string() : std::strerror(error);
    }

private:
    void Flood(int cpu)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        const sched_param priority{1};
        if (::pthread_setaffinity_np(::pthread_self(), sizeof set, &set) == 0 &&
            ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority) == 0)
            ++m_realTime;
        while (!m_stop)
        {
            const int copy = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // A full queue holds the connect until there is room, or until it is time to look whether
            // the flood ends.
            const timeval wait{0, 100000};
            const int result = copy < 0 ? -1
                               : ::setsockopt(copy, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) != 0
                                   ? -1
                                   : ::connect(copy, m_name.Address(), m_name.length);
            const int error = errno;
            if (copy >= 0)
                ::close(copy);
            if (result == 0)
                ++m_connections;
            else if (error != EAGAIN && error != EINTR)
            {
                m_stopped = error;
                return;
            }
        }
    }

    const GuardName m_name;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_connections{0};
    std::atomic<int> m_realTime{0};
    std::atomic<int> m_stopped{0};
    std::vector<std::thread> m_threads;
};
