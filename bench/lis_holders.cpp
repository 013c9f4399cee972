// How long a real analyzer waits to be served while peers hold every place of the result server.
// For each kind of holder (silent; answering the program's own link once, then silent; ENQ ...
// EOT every 4 s; ENQ, then an intermediate frame every 5 s) H holders (default 300) connect to a
// server in this process, more than it has places (those that answer are given the time to); then,
// R times (default 10), 30 more holders come and a real analyzer connects, sends one result and
// leaves; refused, it tries again every 500 ms as an analyzer does. It prints, per kind, the time
// from the analyzer's first connect to the ACK of its ENQ (served) and to the publishing of its
// result (p50 and max), and exits non-zero when an analyzer was not served within its bound (5 s,
// 10 s past peers inside a transfer) or a result was not published. The last pattern has the
// holders of the one before arrive while five analyzers send results back to back (200 ms between
// messages) from before the first holder to the end: it also prints how many results they had
// acknowledged, and fails when one of them lost its connection or an acknowledged result was not
// published exactly once.
//   lis_holders [--holders H] [--rounds R]
#include "lis/ResultServer.h"
#include "platform/System.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/ConnectionHolders.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/IntakeStandIn.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

const std::string MeasuredPatient = "Rex";

// Connections opened and the measured analyzer's results published, as the History worker would
// see them; a waiter is woken by each.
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
            if (const auto* result = dynamic_cast<const CZelLisExportDataEntry*>(&entry))
            {
                // Only the measured analyzer sends the example's patient.
                m_results += result->GetPatientId() == MeasuredPatient;
                ++m_patients[result->GetPatientId()];
            }
        }
        m_changed.notify_all();
    }

    // How often a result of each patient was published.
    std::map<std::string, int> Patients()
    {
        std::lock_guard lock(m_mutex);
        return m_patients;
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
    std::map<std::string, int> m_patients;
};

// Analyzers that send one result after another, a moment apart, each on a connection of its own
// and a thread of its own, until stopped.
class WorkingAnalyzers
{
public:
    static constexpr auto Pause = std::chrono::milliseconds(200);

    WorkingAnalyzers(unsigned short port, int count)
    {
        for (int a = 0; a < count; ++a)
            m_analyzers.push_back(std::make_unique<Analyzer>());
        for (int a = 0; a < count; ++a)
            m_analyzers[a]->thread = std::thread([this, port, a] { Work(port, a); });
    }
    ~WorkingAnalyzers() { Stop(); }

    void Stop()
    {
        m_stop.store(true);
        for (auto& analyzer : m_analyzers)
            if (analyzer->thread.joinable())
                analyzer->thread.join();
    }
    // Each has had a result acknowledged.
    bool EachDelivered()
    {
        std::lock_guard lock(m_mutex);
        return std::all_of(m_analyzers.begin(), m_analyzers.end(),
                           [](const auto& analyzer) { return !analyzer->acknowledged.empty(); });
    }
    std::vector<std::string> Acknowledged()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> patients;
        for (const auto& analyzer : m_analyzers)
            patients.insert(patients.end(), analyzer->acknowledged.begin(), analyzer->acknowledged.end());
        return patients;
    }
    // Analyzers whose connection failed or ended.
    long Lost()
    {
        std::lock_guard lock(m_mutex);
        return long(std::count_if(m_analyzers.begin(), m_analyzers.end(),
                                  [](const auto& analyzer) { return analyzer->lost; }));
    }

private:
    struct Analyzer
    {
        AnalyzerSimulator simulator;
        std::vector<std::string> acknowledged;
        bool lost = false;
        std::thread thread;
    };

    void Work(unsigned short port, int a)
    {
        Analyzer& analyzer = *m_analyzers[a];
        bool ok = analyzer.simulator.Connect(port);
        for (int n = 0; ok && !m_stop.load(); ++n)
        {
            const std::string patient = "W" + std::to_string(a) + "-" + std::to_string(n);
            ok = analyzer.simulator.SendMessage(ExampleRecordsFor(patient));
            if (ok)
            {
                std::lock_guard lock(m_mutex);
                analyzer.acknowledged.push_back(patient);
            }
            std::this_thread::sleep_for(Pause);
        }
        std::lock_guard lock(m_mutex);
        analyzer.lost = !ok;
    }

    std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    std::vector<std::unique_ptr<Analyzer>> m_analyzers;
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
         std::chrono::milliseconds servedWithin, int working = 0)
{
    Counter counter;
    // Every message is taken: what is measured is the server's places, not the keeping of results.
    CIntakeStandIn intake;
    CScribentSystem server(0);
    if (!server.Start())
    {
        std::printf("%s: the server did not start\n", name);
        return false;
    }
    const unsigned short port = server.GetListeningPort();
    WorkingAnalyzers workers(port, working);
    for (const auto givenUp = Clock::now() + std::chrono::seconds(30);
         !workers.EachDelivered() && workers.Lost() == 0 && Clock::now() < givenUp;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
    workers.Stop();
    server.Stop();
    const double worst = served.empty() ? -1 : *std::max_element(served.begin(), served.end());
    ok = ok && worst >= 0 && worst < double(servedWithin.count());
    std::printf("%s: %ld holders, %zu of %d analyzers served; served p50 %.1f ms, max %.1f ms; result "
                "published p50 %.1f ms, max %.1f ms%s\n",
                name, holderCount, served.size(), rounds, Percentile(served, 0.5), worst,
                Percentile(published, 0.5),
                published.empty() ? -1 : *std::max_element(published.begin(), published.end()),
                ok ? "" : "; NOT every analyzer was served");
    if (working == 0)
        return ok;
    // Published once each: a result is published before the ACK of its last frame goes out.
    const std::vector<std::string> acknowledged = workers.Acknowledged();
    const std::map<std::string, int> patients = counter.Patients();
    long notOnce = 0;
    for (const std::string& patient : acknowledged)
    {
        const auto found = patients.find(patient);
        notOnce += found == patients.end() || found->second != 1;
    }
    const long lost = workers.Lost();
    std::printf("%s: %d analyzers at work, %ld lost their connection; %zu results acknowledged, %ld of them "
                "not published exactly once\n",
                name, working, lost, acknowledged.size(), notOnce);
    return ok && lost == 0 && notOnce == 0 && !acknowledged.empty();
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
    ok = Run(ConnectionHolders::eSlowFrames, "ENQ, a frame every 5 s, analyzers at work", holders, rounds,
             seconds(10), 5) &&
         ok;
    return ok ? 0 : 1;
}
