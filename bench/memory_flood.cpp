// The program's resident memory during and after a flood of results with long patient ids: the
// real executable in a process of its own (offscreen, no printer), optionally in an address space
// of limited size, and simulated analyzers sending at once. See bench/README.md.
#include "tests/tools/ResultFlood.h"
#include "tests/tools/ScribentProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// Whole megabytes, rounded down (1536 KB gives 1); a negative reading stays -1 in the printout
// instead of becoming 0.
long Megabytes(long kilobytes)
{
    return kilobytes < 0 ? -1 : kilobytes / 1024;
}

// The CPU time the process has used, from /proc; -1 when it does not run.
double CpuSeconds(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return -1;
    // The process name in parentheses may itself hold spaces or ')', so the fields are read from
    // just after the last ')'; the +2 skips the ')' and the space after it.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    // After the name: state and ten more fields, then utime and stime.
    for (int i = 0; i < 11 && fields >> field; ++i)
    {
    }
    // These are the fourteenth and fifteenth fields of the stat line, in clock ticks; at 100 ticks
    // per second, 180 user and 70 system ticks give 2.5 s.
    fields >> user >> system;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

void Usage()
{
    std::fprintf(stderr,
                 "memory_flood [--connections N] [--results N] [--patient-bytes N] [--address-space-mb N] "
                 "[--term-after SECONDS]\n");
}
} // namespace

int main(int argc, char** argv)
{
    ResultFlood flood;
    long addressSpaceMb = 0;
    // Seconds from the analyzers' leaving to SIGTERM; none asked for when negative.
    int termAfter = -1;
    // Every option takes a value, so an option left without one at the end prints the usage.
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (i + 1 >= argc)
        {
            Usage();
            return 2;
        }
        const char* value = argv[++i];
        if (option == "--connections")
            flood.connections = std::atoi(value);
        else if (option == "--results")
            flood.results = std::atoi(value);
        else if (option == "--patient-bytes")
            flood.patientIdBytes = std::size_t(std::atol(value));
        else if (option == "--address-space-mb")
            addressSpaceMb = std::atol(value);
        else if (option == "--term-after")
        {
            // A negative count is taken as 0, which sends SIGTERM as soon as the analyzers have
            // left.
            termAfter = std::max(0, std::atoi(value));
        }
        else
        {
            Usage();
            return 2;
        }
    }

    // The state folder lies under this temporary folder, so the log read at the end is found there
    // and one removal clears both.
    const std::filesystem::path drives = MakeTemporaryFolder("scribent-bench-drives-");
    const ScopedEnvironment drivesEnvironment("SCRIBENT_DRIVES", drives.string());
    const ScopedEnvironment stateEnvironment("XDG_STATE_HOME", (drives / "state").string());
    const std::uint16_t port = FreeTcpPort();
    ScribentProcess program;
    program.WriteSettings({{"PortNumberIP", std::to_string(port)}});
    // The limit is in bytes: --address-space-mb 512 gives 536,870,912.
    if (addressSpaceMb > 0)
        program.SetSoftLimit(RLIMIT_AS, rlim_t(addressSpaceMb) * 1024 * 1024);
    if (!program.Start() || !program.WaitUntilReady())
    {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    {
        // This waits until the program accepts a connection, so the baseline below is taken with
        // its listener up; whether it succeeded is not checked.
        AnalyzerSimulator probe;
        Eventually([&] { return probe.Connect(port, std::chrono::milliseconds(200)); });
    }
    const long before = program.ResidentKilobytes();

    // Peaks are sampled every 20 ms while the sender runs, so a peak shorter than that can go
    // unseen.
    long most = before;
    long mostVirtual = program.VirtualKilobytes();
    const auto start = Clock::now();
    int acknowledged = 0;
    {
        ResultFloodSender sender(port, flood);
        while (!sender.Done())
        {
            most = std::max(most, program.ResidentKilobytes());
            mostVirtual = std::max(mostVirtual, program.VirtualKilobytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The count is read inside the block, before the sender goes out of scope.
        acknowledged = sender.Acknowledged();
    }
    // The time also covers the sender's end at the close of the block.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (termAfter >= 0)
    {
        // Asked to end as the analyzers leave, while their connections' rows go; first, as many
        // seconds as asked, the CPU the program uses meanwhile.
        const auto left = Clock::now();
        // Each pass measures the CPU used over one second of sleep. With --term-after 0 no pass
        // runs and SIGTERM follows at once.
        for (int second = 0; second < termAfter; ++second)
        {
            const double cpu = CpuSeconds(program.Pid());
            std::this_thread::sleep_for(std::chrono::seconds(1));
            std::printf("second %d after the analyzers left: %.2f s of CPU\n", second + 1,
                        CpuSeconds(program.Pid()) - cpu);
        }
        const auto asked = Clock::now();
        program.Signal(SIGTERM);
        const int status = program.WaitForExit(std::chrono::seconds(120));
        std::printf("acknowledged %d of %d in %.1f s\n", acknowledged, flood.connections * flood.results,
                    seconds);
        std::printf("SIGTERM %.0f s after the analyzers left: ended %.2f s later, status %d\n",
                    std::chrono::duration<double>(asked - left).count(),
                    std::chrono::duration<double>(Clock::now() - asked).count(), status);
        std::error_code ignored;
        std::filesystem::remove_all(drives, ignored);
        // Success needs a clean exit and every result acknowledged; 4 connections of 100 results
        // need 400.
        return status == 0 && acknowledged == flood.connections * flood.results ? 0 : 1;
    }
    const long atEnd = program.ResidentKilobytes();
    // The connections have ended; the program gives back what it freed once it is quiet.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long after = program.ResidentKilobytes();
    // A positive resident reading is what counts as still running.
    const bool running = after > 0;

    std::printf("flood: %d connections x %d results, patient ids of %zu bytes; address space %s\n",
                flood.connections, flood.results, flood.patientIdBytes,
                addressSpaceMb > 0 ? (std::to_string(addressSpaceMb) + " MB").c_str() : "unlimited");
    std::printf("acknowledged %d of %d in %.1f s\n", acknowledged, flood.connections * flood.results,
                seconds);
    std::printf("resident MB: before %ld, most during %ld, at the end %ld, 3 s after %ld\n",
                Megabytes(before), Megabytes(most), Megabytes(atEnd), Megabytes(after));
    std::printf("address space MB: most during %ld\n", Megabytes(mostVirtual));
    std::printf("program %s\n", running ? "running" : "ended");
    std::ifstream log(drives / "state" / "scribent" / "scribent.log");
    int droppedLines = 0;
    for (std::string line; std::getline(log, line);)
        droppedLines += line.find("dropped from the History list") != std::string::npos;
    std::printf("rows dropped from the History lists (logged): %d\n", droppedLines);
    // SIGTERM is sent only to a program still running, and its exit status does not count here.
    if (running)
    {
        program.Signal(SIGTERM);
        program.WaitForExit(std::chrono::seconds(20));
    }
    std::error_code ignored;
    std::filesystem::remove_all(drives, ignored);
    // Here success needs the program to have survived the quiet seconds and every result to have
    // been acknowledged.
    return running && acknowledged == flood.connections * flood.results ? 0 : 1;
}
