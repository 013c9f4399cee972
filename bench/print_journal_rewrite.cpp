// The slowest hand-over to the print journal while it is rewritten: a journal of --live-mb MB of
// printouts not printed yet in a file of --file-mb MB (the rest done) is rewritten by a commit
// while another thread appends a printout every --every-us microseconds, as results come in. Per
// round it prints the rewrite's time, the appends made meanwhile and their p50 and slowest, and
// checks that the file then holds every printout not done. See bench/README.md.
//   print_journal_rewrite [--live-mb 40] [--file-mb 84] [--every-us 1000] [--rounds 3]
#include "bench/TypicalResult.h"
#include "print/PrintJournal.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

struct Options
{
    std::size_t liveMb = 40;
    std::size_t fileMb = 84;
    long everyUs = 1000;
    int rounds = 3;
};

// A couple of KB, most of it its advisory.
CPrintout Printout(std::size_t number)
{
    CResultPrintInputs inputs = TypicalResult(std::to_string(number));
    inputs.advisory = std::string(1500, 'a');
    return CPrintout(inputs);
}

double Percentile(std::vector<double> values, double part)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(part * double(values.size())))];
}

bool Round(const Options& o, int round, double& slowestMs)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "journal-rewrite-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return false;
    const std::filesystem::path folder = pattern;
    const std::filesystem::path file = folder / "print-journal";
    bool ok = true;
    {
        CPrintJournal journal(file);
        journal.Open();
        std::size_t number = 0;
        std::size_t live = 0;
        while (journal.FileBytes() < o.liveMb << 20)
        {
            journal.Append(Printout(number++));
            ++live;
        }
        while (journal.FileBytes() < o.fileMb << 20)
            journal.MarkDone(journal.Append(Printout(number++)));
        const std::size_t before = journal.FileBytes();
        // The fill's dirty pages are no part of the rewrite's cost.
        ::sync();

        std::atomic<bool> rewriting{true};
        bool committed = false;
        const Clock::time_point start = Clock::now();
        Clock::time_point end;
        std::thread commit(
            [&]
            {
                committed = journal.Commit();
                end = Clock::now();
                rewriting = false;
            });
        std::vector<double> appendUs;
        while (rewriting)
        {
            const Clock::time_point at = Clock::now();
            journal.Append(Printout(number++));
            appendUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - at).count());
            ++live;
            std::this_thread::sleep_for(std::chrono::microseconds(o.everyUs));
        }
        commit.join();
        journal.Close();
        slowestMs = appendUs.empty() ? 0 : *std::max_element(appendUs.begin(), appendUs.end()) / 1000;
        const CPrintJournalContents contents = ReadPrintJournal(file);
        const bool whole = committed && contents.damage.empty() && contents.entries.size() == live;
        ok = whole;
        std::printf("rewrite: round %d: %.1f MB live in %.1f MB rewritten in %.3f s; %zu appends meanwhile, "
                    "p50 %.1f us, slowest %.2f ms; file %.1f MB after, %s\n",
                    round, double(o.liveMb), double(before) / (1 << 20),
                    std::chrono::duration<double>(end - start).count(), appendUs.size(),
                    Percentile(appendUs, 0.5), slowestMs,
                    double(std::filesystem::file_size(file)) / (1 << 20),
                    whole ? "every printout kept" : "printouts LOST");
    }
    std::filesystem::remove_all(folder);
    return ok;
}

bool Number(const char* text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0;
}
} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; i += 2)
    {
        const std::string option = argv[i];
        long value = 0;
        const bool given = i + 1 < argc && Number(argv[i + 1], value);
        if (given && option == "--live-mb")
            o.liveMb = std::size_t(value);
        else if (given && option == "--file-mb")
            o.fileMb = std::size_t(value);
        else if (given && option == "--every-us")
            o.everyUs = value;
        else if (given && option == "--rounds")
            o.rounds = int(value);
        else
        {
            std::fprintf(stderr, "print_journal_rewrite [--live-mb 40] [--file-mb 84] [--every-us 1000] "
                                 "[--rounds 3]\n");
            return 2;
        }
    }
    bool ok = true;
    std::vector<double> slowest;
    for (int round = 1; round <= o.rounds; ++round)
    {
        double ms = 0;
        ok = Round(o, round, ms) && ok;
        slowest.push_back(ms);
    }
    const double worst = *std::max_element(slowest.begin(), slowest.end());
    std::printf("rewrite: slowest hand-over over %d rounds: median %.2f ms, worst %.2f ms (at most 10 ms)\n",
                o.rounds, Percentile(slowest, 0.5), worst);
    return ok && worst <= 10 ? 0 : 1;
}
