// Load through the real result server on loopback: K analyzers at once, each sending M
// complete results (H, P, R, R, C, L, one record a frame) and then answering the program's
// own link. Prints frames and results per second, the frame-ACK latency and whether every
// result was published.
//   lis_load [--analyzers K] [--results M]
#include "lis/ResultServer.h"
#include "tests/tools/AnalyzerSimulator.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

class ResultCounter : public CObserverZelHistoryFileEntry
{
public:
    ResultCounter() { Attach(); }
    ~ResultCounter() override { Detach(); }
    void OnEntry(const CZelLisExportEntryTypeBase& entry) override
    {
        if (entry.GetKind() == ZEL_LIS_EXPORT_RESULT)
            ++results;
        else if (entry.GetKind() == ZEL_LIS_EXPORT_CONNECTION_OPENED)
            ++opened;
    }
    std::atomic<long> results{0};
    std::atomic<long> opened{0};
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

struct AnalyzerRun
{
    std::vector<double> latencies; // microseconds, one per frame
    bool ok = true;
    bool answered = false;
};

double Percentile(std::vector<double>& values, double p)
{
    if (values.empty())
        return 0;
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(index), values.end());
    return values[index];
}
} // namespace

int main(int argc, char** argv)
{
    int analyzers = 20;
    int results = 500;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--analyzers") == 0)
            analyzers = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--results") == 0)
            results = std::max(1, std::atoi(argv[i + 1]));
    }

    ResultCounter counter;
    CScribentSystem server(0);
    const auto port = server.GetListeningPort();

    std::vector<AnalyzerRun> runs(static_cast<size_t>(analyzers));
    std::barrier start(analyzers + 1);
    std::atomic<int> turn{0};
    std::barrier sent(analyzers + 1);
    std::vector<std::thread> threads;
    for (int a = 0; a < analyzers; ++a)
    {
        threads.emplace_back(
            [&, a]
            {
                AnalyzerRun& run = runs[static_cast<size_t>(a)];
                AnalyzerSimulator analyzer;
                run.ok = analyzer.ConnectInTurn(port, turn, a, counter.opened);
                start.arrive_and_wait();
                for (int r = 0; r < results && run.ok; ++r)
                {
                    const auto answer = analyzer.Enquire();
                    run.ok = answer == lis::ACK;
                    if (!run.ok)
                        std::fprintf(stderr, "analyzer %d result %d: ENQ answered %d\n", a, r,
                                     answer ? int(*answer) : -1);
                    int frame = 1;
                    for (const auto& record : Message(a, r))
                    {
                        if (!run.ok)
                            break;
                        const auto before = Clock::now();
                        const auto answer = analyzer.SendFrame(frame, record);
                        run.ok = answer == lis::ACK;
                        if (!run.ok)
                            std::fprintf(stderr, "analyzer %d result %d frame %d: answered %d\n", a, r, frame,
                                         answer ? int(*answer) : -1);
                        run.latencies.push_back(
                            std::chrono::duration<double, std::micro>(Clock::now() - before).count());
                        frame = (frame + 1) % 8;
                    }
                    run.ok = run.ok && analyzer.SendBytes(std::string(1, lis::EOT));
                }
                sent.arrive_and_wait();
                // The program's own exchange comes after 5 s of silence.
                const auto frames = analyzer.ReceiveTransmission(std::chrono::seconds(15));
                run.answered = frames && frames->size() == 3;
            });
    }

    start.arrive_and_wait();
    const auto begin = Clock::now();
    sent.arrive_and_wait();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    for (auto& t : threads)
        t.join();

    std::vector<double> latencies;
    bool allOk = true;
    bool allAnswered = true;
    for (const auto& run : runs)
    {
        latencies.insert(latencies.end(), run.latencies.begin(), run.latencies.end());
        allOk = allOk && run.ok;
        allAnswered = allAnswered && run.answered;
    }
    const long expected = static_cast<long>(analyzers) * results;
    std::printf("analyzers %d, results each %d, %.2f s\n", analyzers, results, seconds);
    std::printf("frames acknowledged: %zu (%.0f per second)\n", latencies.size(), latencies.size() / seconds);
    std::printf("results published: %ld of %ld (%.0f per second)\n", counter.results.load(), expected,
                counter.results.load() / seconds);
    std::printf("frame-ACK latency: p50 %.0f us, p99 %.0f us\n", Percentile(latencies, 0.50),
                Percentile(latencies, 0.99));
    std::printf("every exchange acknowledged: %s; every analyzer answered the program's link: %s\n",
                allOk ? "yes" : "NO", allAnswered ? "yes" : "NO");
    return allOk && allAnswered && counter.results.load() == expected ? 0 : 1;
}
