// Load through the real result server on loopback, with the server's threads and the simulated
// analyzers pinned to cores of their own. Scenarios (each prints its figures and a verdict):
//   echo   the bare loopback round trip of one byte, measured by the same client code
//   load   K analyzers at once, each sending M complete results (H, P, R, R, C, L, one record a
//          frame): frames per second, frame-ACK p50/p99, every result published exactly once
//   burst  K analyzers connecting at the same moment: the time from each connect to the ACK of
//          its ENQ, then M results each, none lost and none twice
//   stuck  one peer that never reads holds a send of the server while K others send M results
//   idle   the resident size of the process with K idle connections
//   flood  2,000 connection attempts (or K) that stay open and send nothing: the server's threads,
//          descriptors and resident size before, during and after (run it on its own)
//   hold   300 connections (or K) that each leave the server about 1 MB to keep: the same figures
//          (run it on its own)
//   print  a burst of 10 x 300 results (or K x M) handed to a print queue whose printer is slower
//          than the burst, without and with the print journal, R rounds each, alternating: results
//          per second and the program's CPU per result (run it on its own)
//   intake K analyzers x M results kept by the program's result intake over a profile of N more
//          keys (--profile-keys, default 200,000), printing off or on (--printing): the ACK of the frame
//          that completes each result, which waits for the intake, and frames per second
//   lis_load [--scenario echo|load|burst|stuck|idle|flood|hold|print|intake|all] [--analyzers K]
//            [--results M] [--rounds R] [--server-cores 0,1] [--client-cores 2-7]
//            [--profile-keys N] [--printing off|on]
#include "app/ResultIntake.h"
#include "bench/TypicalResult.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/SettingsStore.h"
#include "lis/ResultServer.h"
#include "platform/System.h"
#include "print/PrintQueue.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/IntakeStandIn.h"
#include "tests/tools/TestEnvironment.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

std::vector<int> ParseCores(const std::string& text)
{
    std::vector<int> cores;
    std::size_t position = 0;
    while (position < text.size())
    {
        const std::size_t comma = text.find(',', position);
        const std::string part =
            text.substr(position, comma == std::string::npos ? std::string::npos : comma - position);
        const std::size_t dash = part.find('-');
        if (dash == std::string::npos)
            cores.push_back(std::stoi(part));
        else
            for (int c = std::stoi(part.substr(0, dash)); c <= std::stoi(part.substr(dash + 1)); ++c)
                cores.push_back(c);
        if (comma == std::string::npos)
            break;
        position = comma + 1;
    }
    return cores;
}

// Threads made by a pinned thread inherit its cores: the server's accept and connection threads
// are pinned by pinning the thread that starts the server.
void PinThisThread(const std::vector<int>& cores)
{
    if (cores.empty())
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core : cores)
        CPU_SET(core, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// Counts every published result by its patient id "P<analyzer>-<result>".
class ResultCounter : public CObserverZelHistoryFileEntry
{
public:
    ResultCounter(int analyzers, int results) : m_results(results), m_counts(std::size_t(analyzers) * results)
    {
        Attach();
    }
    ~ResultCounter() override { Detach(); }
    void OnEntry(const CZelLisExportEntryTypeBase& entry) override
    {
        if (entry.GetKind() == ZEL_LIS_EXPORT_CONNECTION_OPENED)
            ++opened;
        if (entry.GetKind() != ZEL_LIS_EXPORT_RESULT)
            return;
        ++results;
        const auto* result = dynamic_cast<const CZelLisExportDataEntry*>(&entry);
        const std::string id = result ? result->GetPatientId() : std::string();
        const std::size_t dash = id.find('-');
        if (id.size() < 2 || id[0] != 'P' || dash == std::string::npos)
            return;
        const std::size_t index = std::size_t(std::stoi(id.substr(1, dash - 1))) * m_results +
                                  std::size_t(std::stoi(id.substr(dash + 1)));
        if (index < m_counts.size())
            ++m_counts[index];
    }
    // Lost and doubled results.
    std::pair<long, long> Check() const
    {
        long lost = 0, doubled = 0;
        for (const auto& count : m_counts)
        {
            lost += count.load() == 0;
            doubled += count.load() > 1;
        }
        return {lost, doubled};
    }
    std::atomic<long> results{0};
    std::atomic<long> opened{0};

private:
    std::size_t m_results;
    std::vector<std::atomic<int>> m_counts;
};

std::vector<std::string> Message(int analyzer, int result)
{
    const std::string number = std::to_string(analyzer);
    const std::string patient = std::string("P") + number + "-" + std::to_string(result);
    return {
        std::string("H|\\^&|||Tolvane Analyzer^2.0^^A") + number + "|Dr Vet^Clinic|||||USA^English\r",
        "P|1|" + patient + "||||||||||||S" + std::to_string(result) + "\r",
        "R|1|^^^PT|12.3|s|10.0-14.0|||F|||20240305070809\r",
        "R|2|^^^aPTT|80.1|s|72-102\r",
        "C|1||C^X9\r",
        "L|1|N\r",
    };
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    const std::size_t index =
        std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(index), values.end());
    return values[index];
}

double Micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

struct Options
{
    std::string scenario = "all";
    int analyzers = 20;
    int results = 100;
    int rounds = 1;
    std::vector<int> serverCores;
    std::vector<int> clientCores;
    int profileKeys = 200000;
    bool printing = false;
};

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Sends M results as one analyzer; the latency of every frame from its send to its ACK, and of
// the frame that completes each result (its C record), whose ACK waits until the result is kept,
// also apart.
bool SendResults(AnalyzerSimulator& analyzer, int a, int results, std::vector<double>& latencies,
                 std::vector<double>* completing = nullptr)
{
    for (int r = 0; r < results; ++r)
    {
        if (analyzer.Enquire() != lis::ACK)
            return false;
        int frame = 1;
        const std::vector<std::string> records = Message(a, r);
        for (const auto& record : records)
        {
            const auto before = Clock::now();
            if (analyzer.SendFrame(frame, record) != lis::ACK)
                return false;
            latencies.push_back(Micros(Clock::now() - before));
            if (completing && record[0] == 'C')
                completing->push_back(latencies.back());
            frame = (frame + 1) % 8;
        }
        if (!analyzer.SendBytes(std::string(1, lis::EOT)))
            return false;
    }
    return true;
}

struct LoadFigures
{
    double seconds = 0;
    // The CPU the analyzers' threads took while they sent.
    double analyzerCpuSeconds = 0;
    std::size_t frames = 0;
    double p50 = 0, p99 = 0, max = 0;
    // The ACK of the frame that completes each result.
    double completingP50 = 0, completingP99 = 0, completingMax = 0;
    bool ok = true;
};

// K analyzers connect one after another, then all send at once.
LoadFigures RunSenders(const Options& o, unsigned short port, ResultCounter& counter, int firstIndex)
{
    std::vector<std::vector<double>> latencies(std::size_t(o.analyzers));
    std::vector<std::vector<double>> completing(std::size_t(o.analyzers));
    std::vector<int> ok(std::size_t(o.analyzers), 1);
    std::barrier start(o.analyzers + 1);
    std::barrier done(o.analyzers + 1);
    std::vector<double> cpu(std::size_t(o.analyzers), 0);
    std::vector<std::thread> threads;
    for (int a = 0; a < o.analyzers; ++a)
        threads.emplace_back(
            [&, a]
            {
                PinThisThread(o.clientCores);
                AnalyzerSimulator analyzer;
                ok[a] = analyzer.Connect(port);
                latencies[a].reserve(std::size_t(o.results) * 6);
                start.arrive_and_wait();
                const double before = ThreadCpuSeconds();
                ok[a] =
                    ok[a] && SendResults(analyzer, firstIndex + a, o.results, latencies[a], &completing[a]);
                cpu[a] = ThreadCpuSeconds() - before;
                done.arrive_and_wait();
            });
    start.arrive_and_wait();
    const auto begin = Clock::now();
    done.arrive_and_wait();
    LoadFigures figures;
    figures.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    for (auto& t : threads)
        t.join();
    std::vector<double> all, results;
    for (int a = 0; a < o.analyzers; ++a)
    {
        all.insert(all.end(), latencies[a].begin(), latencies[a].end());
        results.insert(results.end(), completing[a].begin(), completing[a].end());
        figures.ok = figures.ok && ok[a];
        figures.analyzerCpuSeconds += cpu[a];
    }
    figures.frames = all.size();
    figures.p50 = Percentile(all, 0.50);
    figures.p99 = Percentile(all, 0.99);
    figures.max = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
    figures.completingP50 = Percentile(results, 0.50);
    figures.completingP99 = Percentile(results, 0.99);
    figures.completingMax = results.empty() ? 0 : *std::max_element(results.begin(), results.end());
    (void)counter;
    return figures;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds within)
{
    const auto deadline = Clock::now() + within;
    while (!condition())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// What the process holds; the peers of flood and hold live in another one.
struct ProcessFigures
{
    long threads = 0;
    long descriptors = 0;
    long residentKilobytes = 0;
};

ProcessFigures Measure()
{
    ProcessFigures figures;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++figures.threads;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++figures.descriptors;
    --figures.descriptors; // the iterator's own
    figures.residentKilobytes = ResidentKilobytes();
    return figures;
}

void PrintFigures(const char* scenario, const char* when, const ProcessFigures& f)
{
    std::printf("%s: %-7s threads %5ld, descriptors %5ld, resident %7.1f MB\n", scenario, when, f.threads,
                f.descriptors, f.residentKilobytes / 1024.0);
}

// Counts connections opened and closed by the server, and the bytes it received.
class ConnectionCounter : public CObserverZelHistoryFileEntry, public CObserverLisCom
{
public:
    ConnectionCounter()
    {
        CObserverZelHistoryFileEntry::Attach();
        CObserverLisCom::Attach();
    }
    ~ConnectionCounter() override
    {
        CObserverZelHistoryFileEntry::Detach();
        CObserverLisCom::Detach();
    }
    void OnEntry(const CZelLisExportEntryTypeBase& entry) override
    {
        if (entry.GetKind() == ZEL_LIS_EXPORT_CONNECTION_OPENED)
            ++opened;
        else if (entry.GetKind() == ZEL_LIS_EXPORT_CONNECTION_CLOSED)
            ++closed;
    }
    void Update(const CLisCom& event) override
    {
        if (event.GetKind() == LISCOM_RECEIVED)
            received += long(event.GetText().size());
    }
    std::atomic<long> opened{0};
    std::atomic<long> closed{0};
    std::atomic<long> received{0};
};

// The peers in a process of their own, forked before the server starts, so that the figures of
// this process are the server's alone. Each peer connects, sends its bytes and stays until told.
class PeerProcess
{
public:
    PeerProcess()
    {
        if (::pipe(m_toPeers) != 0 || ::pipe(m_fromPeers) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0)
        {
            Serve();
            ::_exit(0);
        }
    }
    ~PeerProcess()
    {
        Ask({'q', 0, 0, 0});
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // How many connected.
    int Connect(unsigned short port, int count, std::size_t bytesEach)
    {
        return Ask({'c', port, count, bytesEach});
    }
    // How many the server closed at once, waiting up to 10 s for `expected` of them.
    int Refused(int expected) { return Ask({'r', 0, expected, 0}); }
    void CloseAll() { Ask({'x', 0, 0, 0}); }

private:
    struct Command
    {
        char what;
        unsigned short port;
        int count;
        std::size_t bytesEach;
    };

    int Ask(const Command& command)
    {
        int answer = 0;
        if (m_pid <= 0 || ::write(m_toPeers[1], &command, sizeof command) != sizeof command)
            return 0;
        if (command.what != 'q' && ::read(m_fromPeers[0], &answer, sizeof answer) != sizeof answer)
            return 0;
        return answer;
    }

    static int CountEnded(const std::vector<int>& sockets)
    {
        int ended = 0;
        for (const int s : sockets)
        {
            char byte;
            const ssize_t got = ::recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            ended += got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        }
        return ended;
    }

    void Serve()
    {
        std::vector<int> sockets;
        Command command;
        while (::read(m_toPeers[0], &command, sizeof command) == sizeof command && command.what != 'q')
        {
            int answer = 0;
            if (command.what == 'c')
            {
                const std::string bytes(command.bytesEach, 'x');
                for (int i = 0; i < command.count; ++i)
                {
                    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
                    sockaddr_in where{};
                    where.sin_family = AF_INET;
                    where.sin_port = htons(command.port);
                    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0)
                    {
                        if (s >= 0)
                            ::close(s);
                        continue;
                    }
                    sockets.push_back(s);
                    for (std::size_t sent = 0; sent < bytes.size();)
                    {
                        const ssize_t n = ::send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                        if (n <= 0)
                            break;
                        sent += std::size_t(n);
                    }
                }
                answer = int(sockets.size());
            }
            else if (command.what == 'r')
            {
                const auto deadline = Clock::now() + std::chrono::seconds(10);
                while ((answer = CountEnded(sockets)) < command.count && Clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            else
            {
                for (const int s : sockets)
                    ::close(s);
                sockets.clear();
            }
            if (::write(m_fromPeers[1], &answer, sizeof answer) != sizeof answer)
                return;
        }
        for (const int s : sockets)
            ::close(s);
    }

    int m_toPeers[2] = {-1, -1};
    int m_fromPeers[2] = {-1, -1};
    pid_t m_pid = -1;
};

// ---- Scenarios ----

double Echo(const Options& o)
{
    // A one-byte echo on a thread of the server's cores, and the client on the analyzers' cores.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where);
    ::listen(listener, 1);
    socklen_t length = sizeof where;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &length);
    std::thread echo(
        [&]
        {
            PinThisThread(o.serverCores);
            const int s = ::accept(listener, nullptr, nullptr);
            const int one = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char c;
            while (::recv(s, &c, 1, 0) == 1)
                ::send(s, &c, 1, MSG_NOSIGNAL);
            ::close(s);
        });
    std::vector<double> trips;
    std::thread client(
        [&]
        {
            PinThisThread(o.clientCores);
            AnalyzerSimulator analyzer;
            if (!analyzer.Connect(ntohs(where.sin_port)))
                return;
            for (int i = 0; i < 20000; ++i)
            {
                const auto before = Clock::now();
                analyzer.SendBytes("x");
                if (!analyzer.ReadByte())
                    return;
                trips.push_back(Micros(Clock::now() - before));
            }
        });
    client.join();
    echo.join();
    ::close(listener);
    const double p50 = Percentile(trips, 0.5);
    std::printf("echo: %zu round trips, p50 %.1f us, p99 %.1f us\n", trips.size(), p50,
                Percentile(trips, 0.99));
    return p50;
}

bool Load(const Options& o, double echoP50)
{
    ResultCounter counter(o.analyzers, o.results);
    // Every message is taken: the server is measured, not the keeping of results.
    CIntakeStandIn intake;
    CScribentSystem server(0);
    server.Start();
    const LoadFigures f = RunSenders(o, server.GetListeningPort(), counter, 0);
    WaitFor([&] { return counter.results.load() >= long(o.analyzers) * o.results; }, std::chrono::seconds(5));
    server.Stop();
    const auto [lost, doubled] = counter.Check();
    std::printf(
        "load: %d analyzers x %d results, %.2f s, %zu frames (%.0f per second), frame-ACK p50 %.1f us, "
        "p99 %.1f us, max %.0f us; lost %ld, doubled %ld%s\n",
        o.analyzers, o.results, f.seconds, f.frames, f.frames / f.seconds, f.p50, f.p99, f.max, lost, doubled,
        f.ok ? "" : "; an exchange was NOT acknowledged");
    if (echoP50 > 0)
        std::printf("load: frame-ACK p50 is %.2f x the loopback echo\n", f.p50 / echoP50);
    return f.ok && lost == 0 && doubled == 0;
}

bool Burst(const Options& o)
{
    ResultCounter counter(o.analyzers, o.results);
    // Every message is taken: the server is measured, not the keeping of results.
    CIntakeStandIn intake;
    CScribentSystem server(0);
    server.Start();
    const unsigned short port = server.GetListeningPort();
    std::vector<double> answers(std::size_t(o.analyzers), -1);
    std::vector<std::vector<double>> latencies(std::size_t(o.analyzers));
    std::vector<int> ok(std::size_t(o.analyzers), 0);
    std::barrier start(o.analyzers);
    std::barrier answered(o.analyzers);
    std::vector<std::thread> threads;
    for (int a = 0; a < o.analyzers; ++a)
        threads.emplace_back(
            [&, a]
            {
                PinThisThread(o.clientCores);
                AnalyzerSimulator analyzer;
                start.arrive_and_wait();
                // One try, no retry: a dropped handshake shows as a late answer.
                bool linked = analyzer.Connect(port, std::chrono::milliseconds(0));
                const auto connected = Clock::now();
                linked = linked && analyzer.Enquire(std::chrono::seconds(30)) == lis::ACK;
                if (linked)
                    answers[a] = Micros(Clock::now() - connected) / 1000.0;
                linked = linked && analyzer.SendBytes(std::string(1, lis::EOT));
                // The burst of connections is measured alone; then everybody sends.
                answered.arrive_and_wait();
                ok[a] = linked && SendResults(analyzer, a, o.results, latencies[a]);
            });
    for (auto& t : threads)
        t.join();
    WaitFor([&] { return counter.results.load() >= long(o.analyzers) * o.results; }, std::chrono::seconds(5));
    server.Stop();
    const auto [lost, doubled] = counter.Check();
    const long unanswered = std::count(answers.begin(), answers.end(), -1.0);
    const long failed = std::count(ok.begin(), ok.end(), 0);
    std::printf(
        "burst: %d analyzers at once: ENQ answered after connect max %.1f ms, p50 %.1f ms, unanswered %ld; "
        "%d x %d results: lost %ld, doubled %ld, sessions failed %ld\n",
        o.analyzers, *std::max_element(answers.begin(), answers.end()), Percentile(answers, 0.5), unanswered,
        o.analyzers, o.results, lost, doubled, failed);
    return unanswered == 0 && failed == 0 && lost == 0 && doubled == 0 &&
           *std::max_element(answers.begin(), answers.end()) <= 100.0;
}

bool Stuck(const Options& o)
{
    ResultCounter counter(o.analyzers, o.results);
    // Every message is taken: the server is measured, not the keeping of results.
    CIntakeStandIn intake;
    CScribentSystem server(0);
    server.SetTickInterval(60000);
    server.Start();
    const unsigned short port = server.GetListeningPort();
    CLisRecordBase huge('C');
    huge.AppendField(std::string(16 * 1000 * 1000, 'x'));

    // The stuck peer: it answers the program's link blindly, then reads nothing, so the
    // program's frames fill every buffer and the send to it waits for its time-out.
    const int stuck = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(stuck, reinterpret_cast<sockaddr*>(&where), sizeof where);
    WaitFor([&] { return counter.opened.load() == 1; }, std::chrono::seconds(5));
    server.SendRecordToAll(huge);
    // A byte starts the next wait, which ticks soon and so asks for the link.
    server.SetTickInterval(300);
    ::send(stuck, "x", 1, MSG_NOSIGNAL);
    char enq = 0;
    ::recv(stuck, &enq, 1, 0);
    server.SetTickInterval(CTCPIPServer::DefaultTickInterval);
    const std::string acks(300, lis::ACK);
    ::send(stuck, acks.data(), acks.size(), MSG_NOSIGNAL);
    WaitFor(
        [&]
        {
            int queued = 0;
            return ::ioctl(stuck, FIONREAD, &queued) == 0 && queued >= 2048;
        },
        std::chrono::seconds(5));
    const unsigned long stuckId = 1;
    const LoadFigures f = RunSenders(o, port, counter, 0);
    const bool stillStuck = server.IsConnected(&stuckId);
    WaitFor([&] { return counter.results.load() >= long(o.analyzers) * o.results; }, std::chrono::seconds(5));
    ::close(stuck);
    server.Stop();
    const auto [lost, doubled] = counter.Check();
    std::printf(
        "stuck: one peer that never reads beside %d analyzers x %d results, %.2f s, %zu frames (%.0f per "
        "second), frame-ACK p50 %.1f us, p99 %.1f us, max %.0f us; the peer's send still waiting at the end: "
        "%s; lost %ld, doubled %ld\n",
        o.analyzers, o.results, f.seconds, f.frames, f.frames / f.seconds, f.p50, f.p99, f.max,
        stillStuck ? "yes" : "no", lost, doubled);
    return f.ok && lost == 0 && doubled == 0;
}

bool Idle(const Options& o)
{
    ResultCounter counter(0, 0);
    const long before = ResidentKilobytes();
    // Every message is taken: the server is measured, not the keeping of results.
    CIntakeStandIn intake;
    CScribentSystem server(0);
    server.Start();
    std::vector<std::unique_ptr<AnalyzerSimulator>> analyzers;
    for (int a = 0; a < o.analyzers; ++a)
    {
        analyzers.push_back(std::make_unique<AnalyzerSimulator>());
        analyzers.back()->Connect(server.GetListeningPort());
    }
    int answered = 0;
    for (auto& analyzer : analyzers)
    {
        answered += analyzer->Enquire() == lis::ACK;
        analyzer->SendBytes(std::string(1, lis::EOT));
    }
    const long during = ResidentKilobytes();
    analyzers.clear();
    server.Stop();
    std::printf("idle: %d connections (%d answered): resident %.1f MB (%.1f MB before the server)\n",
                o.analyzers, answered, during / 1024.0, before / 1024.0);
    return answered == o.analyzers && during < 40 * 1024;
}
// flood and hold: peers that each send `bytesEach` and stay, then go, for some rounds; the
// server's figures before, while they stay and each time they have gone.
bool Hold(const char* scenario, int peers, std::size_t bytesEach, int rounds)
{
    PeerProcess peerProcess;
    ConnectionCounter counter;
    const ProcessFigures before = Measure();
    // Every message is taken: the server is measured, not the keeping of results.
    CIntakeStandIn intake;
    CScribentSystem server(0);
    // The program's own time-outs must not end the peers while they are counted.
    server.SetTickInterval(600000);
    server.Start();
    const long limit = long(CTCPIPServer::MaxConnections);
    PrintFigures(scenario, "before", before);
    bool ok = true;
    for (int round = 1; round <= rounds; ++round)
    {
        const long openedBefore = counter.opened.load();
        const long receivedBefore = counter.received.load();
        const auto began = Clock::now();
        const int connected = peerProcess.Connect(server.GetListeningPort(), peers, bytesEach);
        const long expected = std::min<long>(connected, limit);
        WaitFor(
            [&]
            {
                return counter.opened.load() - openedBefore >= expected &&
                       counter.received.load() - receivedBefore >= long(expected * bytesEach);
            },
            std::chrono::seconds(60));
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        const long served = counter.opened.load() - openedBefore;
        const int refused = peerProcess.Refused(int(connected - served));
        const ProcessFigures during = Measure();
        peerProcess.CloseAll();
        WaitFor([&] { return counter.closed.load() >= counter.opened.load(); }, std::chrono::seconds(60));
        // A connection is told closed just before its thread ends.
        WaitFor([&] { return Measure().threads <= before.threads + 1; }, std::chrono::seconds(10));
        const ProcessFigures after = Measure();
        std::printf("%s: round %d: %d peers of %zu bytes each: %d connected, %ld served, %d refused at once "
                    "(%.2f s)\n",
                    scenario, round, peers, bytesEach, connected, served, refused, seconds);
        PrintFigures(scenario, "during", during);
        PrintFigures(scenario, "after", after);
        // The listener and the accept thread stay; so does some heap, the same after every round.
        const bool bounded = served <= limit && served + refused == connected &&
                             during.threads <= before.threads + limit + 1 &&
                             during.descriptors <= before.descriptors + 2 * limit + 3;
        const bool returned = after.threads <= before.threads + 1 &&
                              after.descriptors <= before.descriptors + 3 &&
                              after.residentKilobytes <= before.residentKilobytes + 16 * 1024;
        if (!bounded)
            std::printf("%s: MORE connections, threads or descriptors than the limit allows\n", scenario);
        if (!returned)
            std::printf("%s: threads, descriptors or memory NOT given back\n", scenario);
        ok = ok && bounded && returned && served > 0;
    }
    server.Stop();
    return ok;
}
} // namespace

// Keeps each result as the program does, on the connection's thread before its acknowledgement: the
// printout is handed to the print queue, which writes it to the journal (when there is one) before
// the analyzer is answered, so the journal's whole cost lies on the link.
class PrintHandOver : public CMessageIntake
{
public:
    explicit PrintHandOver(CPrintQueue& queue) : m_queue(queue) { CurrentMessageIntake.store(this); }
    ~PrintHandOver() override { CurrentMessageIntake.store(nullptr); }
    bool MayTakeMessage() override { return !m_queue.IsJournalFailing() && !m_queue.IsFull(); }
    bool KeepResults(const CZelLisExportInstrumentEntry*,
                     const std::vector<const CZelLisExportDataEntry*>& results) override
    {
        std::vector<CResultPrintInputs> printouts;
        for (const CZelLisExportDataEntry* result : results)
            printouts.push_back(TypicalResult(result->GetPatientId()));
        const double before = ThreadCpuSeconds();
        const bool kept = m_queue.AddKept(printouts);
        cpuSeconds.fetch_add(ThreadCpuSeconds() - before);
        return kept;
    }
    // The CPU the hand-overs took, on the connection threads.
    std::atomic<double> cpuSeconds{0};

private:
    CPrintQueue& m_queue;
};

// A printer that takes each page in `pageTime`: slower than a burst, or at once.
class BenchPrinterQueue : public CPrintQueue
{
public:
    BenchPrinterQueue(std::chrono::milliseconds pageTime, std::filesystem::path journal,
                      std::filesystem::path older)
        : CPrintQueue(std::move(journal), std::move(older)), m_pageTime(pageTime)
    {
    }
    ~BenchPrinterQueue() override { Shutdown(); }
    std::atomic<long> printed{0};

protected:
    bool Print(const CPrintout&, const std::string&, std::string&) override
    {
        std::this_thread::sleep_for(m_pageTime);
        ++printed;
        return true;
    }

private:
    const std::chrono::milliseconds m_pageTime;
};

// Slower than the burst.
constexpr auto SlowPageTime = std::chrono::milliseconds(2);

struct PrintBurstFigures
{
    double resultsPerSecond = 0;
    double cpuPerResultUs = 0;
    double handOverPerResultUs = 0;
};

bool PrintBurstOnce(const Options& o, bool journal, PrintBurstFigures& figures)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lis-load-print-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return false;
    const std::filesystem::path folder = pattern;
    ResultCounter counter(o.analyzers, o.results);
    bool ok = true;
    long printedInBurst = 0;
    std::size_t journalBytes = 0;
    LoadFigures f;
    double programCpu = 0;
    {
        // The queue prints only on a chosen printer.
        PointProfileAt(folder);
        CSettingsRegistry store;
        CSingleton<CScribentMasterData>::Instance()->SetSelectedPrinter("bench");
        BenchPrinterQueue queue(SlowPageTime, journal ? folder / "print-journal" : std::filesystem::path(),
                                folder / "waiting-printouts");
        queue.Start();
        PrintHandOver handOver(queue);
        CScribentSystem server(0);
        server.Start();
        const double cpuBefore = ProcessCpuSeconds();
        f = RunSenders(o, server.GetListeningPort(), counter, 0);
        programCpu = ProcessCpuSeconds() - cpuBefore - f.analyzerCpuSeconds;
        printedInBurst = queue.printed.load();
        figures.handOverPerResultUs = handOver.cpuSeconds * 1e6 / (double(o.analyzers) * o.results);
        ok = WaitFor([&] { return counter.results.load() >= long(o.analyzers) * o.results; },
                     std::chrono::seconds(30));
        if (journal)
            journalBytes = std::filesystem::file_size(folder / "print-journal");
        server.Stop();
    }
    std::filesystem::remove_all(folder);
    const auto [lost, doubled] = counter.Check();
    const double results = double(o.analyzers) * o.results;
    figures.resultsPerSecond = results / f.seconds;
    figures.cpuPerResultUs = programCpu * 1e6 / results;
    std::printf(
        "print: journal %-3s %d x %d results in %.2f s, %.0f results per second, frame-ACK p50 %.1f us, "
        "p99 %.1f us; the program's CPU %.1f us per result, of it the hand-over %.1f us; printed during the "
        "burst %ld; journal %zu bytes at its end; lost %ld, doubled %ld\n",
        journal ? "on" : "off", o.analyzers, o.results, f.seconds, figures.resultsPerSecond, f.p50, f.p99,
        figures.cpuPerResultUs, figures.handOverPerResultUs, printedInBurst, journalBytes, lost, doubled);
    return ok && f.ok && lost == 0 && doubled == 0;
}

double Median(std::vector<double> values)
{
    return Percentile(std::move(values), 0.5);
}

bool PrintBurst(const Options& o)
{
    bool ok = true;
    std::vector<double> rate[2], cpu[2], handOver[2];
    for (int round = 0; round < o.rounds; ++round)
        for (const bool journal : {false, true})
        {
            PrintBurstFigures figures;
            ok = PrintBurstOnce(o, journal, figures) && ok;
            rate[journal].push_back(figures.resultsPerSecond);
            cpu[journal].push_back(figures.cpuPerResultUs);
            handOver[journal].push_back(figures.handOverPerResultUs);
        }
    const double change = 100 * (Median(rate[1]) / Median(rate[0]) - 1);
    std::printf(
        "print: median of %d rounds: %.0f results per second without the journal, %.0f with it (%+.1f %%); "
        "the program's CPU %.1f us per result without, %.1f us with; the hand-over's %.1f us without, %.1f "
        "us "
        "with\n",
        o.rounds, Median(rate[0]), Median(rate[1]), change, Median(cpu[0]), Median(cpu[1]),
        Median(handOver[0]), Median(handOver[1]));
    return ok;
}

// The program's result intake on a profile whose section "Scribent" holds the program's own settings
// and `profileKeys` more: the frame that completes each result is answered once the intake has kept
// it, which reads the profile.
bool Intake(const Options& o)
{
    const std::filesystem::path folder = MakeTemporaryFolder("lis-load-intake-");
    if (folder.empty())
        return false;
    PointProfileAt(folder);
    const std::filesystem::path profile = folder / "Zel" / (GetProfileApplicationName() + ".conf");
    {
        std::filesystem::create_directories(profile.parent_path());
        std::ofstream file(profile);
        file << "[Scribent]\nAutoPrint=" << (o.printing ? 1 : 0)
             << "\nSelectedPrinter=lab\nPrinterLayout=A4\n";
        // In the section the intake reads, as a damaged profile grows: QSettings parses a section
        // when an entry of it is read.
        for (int key = 0; key < o.profileKeys; ++key)
            file << "Entry" << key << '=' << key % 10 << '\n';
    }
    const double megabytes = double(std::filesystem::file_size(profile)) / 1e6;
    ResultCounter counter(o.analyzers, o.results);
    LoadFigures f;
    bool ok = true;
    double firstRead = 0;
    {
        CSettingsRegistry store;
        // The program reads its settings at its start, before it listens.
        const auto reading = Clock::now();
        CSingleton<CScribentMasterData>::Instance()->GetAutoPrint();
        firstRead = Micros(Clock::now() - reading) / 1000;
        BenchPrinterQueue queue(std::chrono::milliseconds(0), folder / "print-journal",
                                folder / "waiting-printouts");
        queue.Start();
        CResultIntake intake(queue);
        CurrentMessageIntake.store(&intake);
        CScribentSystem server(0);
        server.Start();
        f = RunSenders(o, server.GetListeningPort(), counter, 0);
        ok = WaitFor([&] { return counter.results.load() >= long(o.analyzers) * o.results; },
                     std::chrono::seconds(30));
        server.Stop();
        CurrentMessageIntake.store(nullptr);
    }
    std::filesystem::remove_all(folder);
    const auto [lost, doubled] = counter.Check();
    std::printf(
        "intake: profile of %d more keys (%.2f MB), printing %s, first read %.1f ms; %d x %d results, "
        "%.2f s, %zu frames (%.0f per second, %.0f results per second); ACK of the frame that "
        "completes a result p50 %.3f ms, p99 %.3f ms, max %.3f ms; every frame's p50 %.1f us, max "
        "%.3f ms; lost %ld, doubled %ld%s\n",
        o.profileKeys, megabytes, o.printing ? "on" : "off", firstRead, o.analyzers, o.results, f.seconds,
        f.frames, f.frames / f.seconds, double(o.analyzers) * o.results / f.seconds, f.completingP50 / 1000,
        f.completingP99 / 1000, f.completingMax / 1000, f.p50, f.max / 1000, lost, doubled,
        f.ok ? "" : "; an exchange was NOT acknowledged");
    return ok && f.ok && lost == 0 && doubled == 0;
}

int main(int argc, char** argv)
{
    Options o;
    bool analyzersGiven = false, resultsGiven = false;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--scenario")
            o.scenario = value;
        else if (name == "--analyzers")
            o.analyzers = std::max(1, std::atoi(value.c_str())), analyzersGiven = true;
        else if (name == "--results")
            o.results = std::max(1, std::atoi(value.c_str())), resultsGiven = true;
        else if (name == "--rounds")
            o.rounds = std::max(1, std::atoi(value.c_str()));
        else if (name == "--server-cores")
            o.serverCores = ParseCores(value);
        else if (name == "--client-cores")
            o.clientCores = ParseCores(value);
        else if (name == "--profile-keys")
            o.profileKeys = std::max(0, std::atoi(value.c_str()));
        else if (name == "--printing")
            o.printing = value == "on";
    }
    // The server's threads come from this thread.
    PinThisThread(o.serverCores);
    // The program's own setting, made in its main.
    ReturnFreedMemoryPromptly();

    bool ok = true;
    double echoP50 = 0;
    const bool all = o.scenario == "all";
    if (all || o.scenario == "echo")
        echoP50 = Echo(o);
    if (all || o.scenario == "load")
    {
        if (all)
        {
            Options one = o;
            one.analyzers = 1;
            ok = Load(one, echoP50) && ok;
        }
        ok = Load(o, echoP50) && ok;
    }
    if (all || o.scenario == "burst")
    {
        Options burst = o;
        burst.analyzers = analyzersGiven && !all ? o.analyzers : 100;
        burst.results = resultsGiven ? o.results : 100;
        ok = Burst(burst) && ok;
    }
    if (all || o.scenario == "stuck")
        ok = Stuck(o) && ok;
    if (all || o.scenario == "idle")
    {
        Options idle = o;
        idle.analyzers = analyzersGiven && !all ? o.analyzers : 100;
        ok = Idle(idle) && ok;
    }
    if (o.scenario == "flood")
        ok = Hold("flood", analyzersGiven ? o.analyzers : 2000, 0, o.rounds) && ok;
    if (o.scenario == "hold")
        ok = Hold("hold", analyzersGiven ? o.analyzers : 300, 990 * 1000, o.rounds) && ok;
    if (o.scenario == "print")
    {
        Options print = o;
        print.analyzers = analyzersGiven ? o.analyzers : 10;
        print.results = resultsGiven ? o.results : 300;
        ok = PrintBurst(print) && ok;
    }
    if (o.scenario == "intake")
    {
        // Each result read the whole profile once: keep the default run short.
        Options intake = o;
        intake.analyzers = analyzersGiven ? o.analyzers : 4;
        intake.results = resultsGiven ? o.results : 25;
        ok = Intake(intake) && ok;
    }
    return ok ? 0 : 1;
}
