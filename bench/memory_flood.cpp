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
#include <string>
#include <sys/resource.h>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

long Megabytes(long kilobytes)
{
    return kilobytes < 0 ? -1 : kilobytes / 1024;
}

void Usage()
{
    std::fprintf(stderr,
                 "memory_flood [--connections N] [--results N] [--patient-bytes N] [--address-space-mb N]\n");
}
} // namespace

int main(int argc, char** argv)
{
    ResultFlood flood;
    long addressSpaceMb = 0;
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
        else
        {
            Usage();
            return 2;
        }
    }

    const std::filesystem::path drives = MakeTemporaryFolder("scribent-bench-drives-");
    const ScopedEnvironment drivesEnvironment("SCRIBENT_DRIVES", drives.string());
    const ScopedEnvironment stateEnvironment("XDG_STATE_HOME", (drives / "state").string());
    const std::uint16_t port = FreeTcpPort();
    ScribentProcess program;
    program.WriteSettings({{"PortNumberIP", std::to_string(port)}});
    if (addressSpaceMb > 0)
        program.SetSoftLimit(RLIMIT_AS, rlim_t(addressSpaceMb) * 1024 * 1024);
    if (!program.Start() || !program.WaitUntilReady())
    {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    {
        AnalyzerSimulator probe;
        Eventually([&] { return probe.Connect(port, std::chrono::milliseconds(200)); });
    }
    const long before = program.ResidentKilobytes();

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
        acknowledged = sender.Acknowledged();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long atEnd = program.ResidentKilobytes();
    // The connections have ended; the program gives back what it freed once it is quiet.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long after = program.ResidentKilobytes();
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
    if (running)
    {
        program.Signal(SIGTERM);
        program.WaitForExit(std::chrono::seconds(20));
    }
    std::error_code ignored;
    std::filesystem::remove_all(drives, ignored);
    return running && acknowledged == flood.connections * flood.results ? 0 : 1;
}
