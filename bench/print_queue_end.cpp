// The program's end with thousands of printouts waiting and a printer that takes jobs: a print queue
// whose journal, in a temporary folder, holds --waiting printouts from the last run (default 30,000)
// starts on a printer that takes a page every --page-us microseconds (default 1000); once it prints,
// it is shut down as the program's end does it: it prints for CPrintQueue::ShutdownPrintTime, then
// closes the journal and logs what it keeps for the next start. Per round it prints the end's time,
// its printing part and the rest, and checks the line against what the next start reads. See
// bench/README.md.
//   print_queue_end [--waiting 30000] [--page-us 1000] [--rounds 3]
#include "bench/TypicalResult.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/SettingsStore.h"
#include "print/PrintJournal.h"
#include "print/PrintQueue.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

struct Options
{
    int waiting = 30000;
    long pageUs = 1000;
    int rounds = 3;
};

// A printer that takes every page, each in the time given.
class BenchQueue : public CPrintQueue
{
public:
    BenchQueue(std::filesystem::path journal, std::chrono::microseconds pageTime)
        : CPrintQueue(std::move(journal), {}), m_pageTime(pageTime)
    {
    }
    ~BenchQueue() override { Shutdown(); }

    std::atomic<long> printed{0};
    // When the last page was taken.
    std::atomic<Clock::rep> lastPage{0};

protected:
    bool Print(const CPrintout&, const std::string&, std::string&) override
    {
        std::this_thread::sleep_for(m_pageTime);
        ++printed;
        lastPage = Clock::now().time_since_epoch().count();
        return true;
    }

private:
    const std::chrono::microseconds m_pageTime;
};

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

bool Round(const Options& o, int round, double& endSeconds, double& restSeconds)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "queue-end-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return false;
    const std::filesystem::path folder = pattern;
    const std::filesystem::path file = folder / "print-journal";
    {
        // What the last run left waiting.
        CPrintJournal journal(file);
        journal.Open();
        for (int i = 0; i < o.waiting; ++i)
            journal.Append(CPrintout(TypicalResult("W" + std::to_string(i))));
    }
    const auto fileMb = double(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    bool ok = true;
    RecordingLogSink log;
    long printed = 0;
    {
        // The queue prints only on a chosen printer.
        PointProfileAt(folder);
        CSettingsRegistry store;
        CSingleton<CScribentMasterData>::Instance()->SetSelectedPrinter("bench");
        BenchQueue queue(file, std::chrono::microseconds(o.pageUs));
        queue.Start();
        while (queue.printed.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const Clock::time_point asked = Clock::now();
        const long before = queue.printed.load();
        queue.Shutdown();
        const Clock::time_point ended = Clock::now();
        printed = queue.printed.load() - before;
        const Clock::time_point lastPage{Clock::duration(queue.lastPage.load())};
        endSeconds = Seconds(ended - asked);
        restSeconds = Seconds(ended - std::max(lastPage, asked));
    }
    const std::size_t left = ReadPrintJournal(file).entries.size();
    std::size_t said = 0;
    const std::regex kept(R"(^Printouts kept for the next start: (\d+),)");
    for (const RecordingLogSink::Entry& entry : log.Entries())
        if (std::smatch match; std::regex_search(entry.text, match, kept))
            said = std::stoul(match[1].str());
    if (said != left)
    {
        std::fprintf(stderr, "the end said %zu are kept, the next start reads %zu\n", said, left);
        ok = false;
    }
    std::printf("round %d: %d waiting (%.1f MB), %ld printed at the end, %zu kept; end %.3f s, after the "
                "last page %.3f s\n",
                round, o.waiting, fileMb, printed, left, endSeconds, restSeconds);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--waiting")
            o.waiting = std::atoi(value);
        else if (option == "--page-us")
            o.pageUs = std::atol(value);
        else if (option == "--rounds")
            o.rounds = std::atoi(value);
        else
        {
            std::fprintf(stderr, "print_queue_end [--waiting N] [--page-us N] [--rounds N]\n");
            return 2;
        }
    }
    bool ok = true;
    double slowest = 0;
    for (int round = 1; round <= o.rounds; ++round)
    {
        double end = 0;
        double rest = 0;
        ok = Round(o, round, end, rest) && ok;
        slowest = std::max(slowest, end);
    }
    const double bound = CPrintQueue::ShutdownPrintTime / 1000.0 + 0.5;
    std::printf("slowest end %.3f s (at most %.1f s)\n", slowest, bound);
    return ok && slowest <= bound ? 0 : 1;
}
