// How long a real analyzer waits to be served while peers hold every place of the result server.
// For each kind of holder (silent; answering the program's own link once, then silent; ENQ ...
// EOT every 4 s; ENQ, then an intermediate frame every 5 s) H holders (default 300) connect to a
// server in this process, more than it has places (those that answer are given the time to); then,
// R times (default 10), 30 more holders come and a real analyzer connects, sends one result and
// leaves; refused, it tries again every 500 ms as an analyzer does. It prints, per kind, the time
// from the analyzer's first connect to the ACK of its ENQ (served) and to the publishing of its
// result (p50 and max), and exits non-zero when an analyzer was not served within its bound (5 s,
// 10 s past peers inside a transfer) or a result was not published.
//   lis_holders [--holders H] [--rounds R]
#include "lis/ResultServer.h"
#include "platform/System.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/ConnectionHolders.h"
#include "tests/tools/ExampleResult.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Connections opened and results published, as the History worker would see them; a waiter is
// woken by each.
class Counter : public CObserverZelHistoryFileEntry
{
public:
    Counter() { Attach(); }
    ~Counter() override { Detach(); }

    void OnEntry(const CZelLisExportEntryTypeBase& entry) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_opened += entry.GetKind() == ZEL_LIS_EXPORT_CONNECTION_OPENED;
            m_results += entry.GetKind() == ZEL_LIS_EXPORT_RESULT;
        }
        m_changed.notify_all();
    }

    long Opened()
    {
        std::lock_guard lock(m_mutex);
        return m_opened;
    }
    long Results()
    {
        std::lock_guard lock(m_mutex);
        return m_results;
    }
    // False when the counts have not reached these within the time.
    bool WaitUntil(long opened, long results, std::chrono::seconds within)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, within, [&] { return m_opened >= opened && m_results >= results; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    long m_opened = 0;
    long m_results = 0;
};

double Millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * double(values.size())))];
}

bool Run(ConnectionHolders::eKind kind, const char* name, long holderCount, int rounds,
         std::chrono::milliseconds servedWithin)
{
    Counter counter;
    CScribentSystem server(0);
    if (!server.Start())
    {
        std::printf("%s: the server did not start\n", name);
        return false;
    }
    const unsigned short port = server.GetListeningPort();
    ConnectionHolders holders(kind);
    // More than the server's places: the last of them take the places of the first, or are refused
    // while every place is a transfer begun a moment ago.
    const long places = std::min<long>(holderCount, long(CTCPIPServer::MaxConnections));
    bool ok = holders.Add(port, holderCount) && counter.WaitUntil(places, 0, std::chrono::seconds(30));
    // Those that answer the program's link get its query at their first tick, 5 s in.
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (ok && kind == ConnectionHolders::eAnswersOnce && holders.Answered() < 200 &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<double> served;
    std::vector<double> published;
    for (int round = 0; ok && round < rounds; ++round)
    {
        const long opened = counter.Opened();
        // Newcomers may be refused while every place is a transfer begun a moment ago; they are
        // load here, not what is measured.
        ok = holders.Add(port, 30);
        counter.WaitUntil(opened + 30, 0, std::chrono::seconds(10));
        const long results = counter.Results();
        AnalyzerSimulator analyzer;
        const auto start = Clock::now();
        bool enquired = false;
        while (!enquired && Clock::now() - start < servedWithin)
        {
            analyzer.Disconnect();
            enquired = analyzer.Connect(port) && analyzer.Enquire() == lis::ACK;
            if (!enquired)
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        if (!enquired)
        {
            ok = false;
            break;
        }
        served.push_back(Millis(Clock::now() - start));
        // The rest of the message after the ENQ that was answered.
        int frameNumber = 1;
        for (const std::string& record : ExampleRecords)
        {
            if (analyzer.SendFrame(frameNumber, record) != lis::ACK)
                ok = false;
            frameNumber = (frameNumber + 1) % 8;
        }
        analyzer.SendBytes(std::string(1, lis::EOT));
        if (!ok || !counter.WaitUntil(0, results + 1, std::chrono::seconds(5)))
        {
            ok = false;
            break;
        }
        published.push_back(Millis(Clock::now() - start));
    }
    server.Stop();
    const double worst = served.empty() ? -1 : *std::max_element(served.begin(), served.end());
    ok = ok && worst >= 0 && worst < double(servedWithin.count());
    std::printf("%s: %ld holders, %zu of %d analyzers served; served p50 %.1f ms, max %.1f ms; result "
                "published p50 %.1f ms, max %.1f ms%s\n",
                name, holderCount, served.size(), rounds, Percentile(served, 0.5), worst,
                Percentile(published, 0.5),
                published.empty() ? -1 : *std::max_element(published.begin(), published.end()),
                ok ? "" : "; NOT every analyzer was served");
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    long holders = 300;
    int rounds = 10;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--holders") == 0)
            holders = std::stol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::stoi(argv[i + 1]);
    }
    RaiseDescriptorLimit();
    using std::chrono::seconds;
    bool ok = Run(ConnectionHolders::eSilent, "silent", holders, rounds, seconds(5));
    ok = Run(ConnectionHolders::eAnswersOnce, "answers once", holders, rounds, seconds(5)) && ok;
    ok = Run(ConnectionHolders::eEnqEot, "ENQ...EOT every 4 s", holders, rounds, seconds(5)) && ok;
    ok = Run(ConnectionHolders::eSlowFrames, "ENQ, a frame every 5 s", holders, rounds, seconds(10)) && ok;
    return ok ? 0 : 1;
}
