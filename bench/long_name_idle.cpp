// The whole program at rest while Home names a printer of a given length: the real executable on a
// private CUPS scheduler that knows no printer of that name, so the printouts of the results sent
// wait and Home shows the line about them. It prints the program's CPU over some idle seconds, then
// the time SIGTERM takes to end it. See bench/README.md.
//   long_name_idle [--name-length N] [--printouts N] [--seconds N] [--on-x] [--program PATH]
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/ScribentProcess.h"
#include "tests/tools/TestEnvironment.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

void Usage()
{
    std::fprintf(stderr, "long_name_idle [--name-length N] [--printouts N] [--seconds N] [--on-x] "
                         "[--program PATH]\n");
}

// A clinic's name for its printer, as long as asked: its start and its end as a person writes them,
// filled between.
std::string PrinterName(std::size_t length)
{
    const std::string start = "Clinic-Reception-";
    const std::string end = "-West";
    if (length <= start.size() + end.size())
        return (start + end).substr(0, length);
    return start + std::string(length - start.size() - end.size(), 'x') + end;
}
} // namespace

int main(int argc, char** argv)
{
    std::size_t nameLength = 30;
    int printouts = 16;
    int seconds = 10;
    bool onX = false;
    std::string programPath;
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--on-x")
        {
            onX = true;
            continue;
        }
        if (i + 1 >= argc)
        {
            Usage();
            return 2;
        }
        const char* value = argv[++i];
        if (option == "--name-length")
            nameLength = std::size_t(std::atol(value));
        else if (option == "--printouts")
            printouts = std::atoi(value);
        else if (option == "--seconds")
            seconds = std::atoi(value);
        else if (option == "--program")
            programPath = value;
        else
        {
            Usage();
            return 2;
        }
    }

    if (const std::string missing = PrivateCups::Unavailable(); !missing.empty())
    {
        std::fprintf(stderr, "no private CUPS scheduler: %s\n", missing.c_str());
        return 1;
    }
    const PrivateCups cups;
    if (!cups.IsRunning())
    {
        std::fprintf(stderr, "the private CUPS scheduler did not start: %s\n", cups.Error().c_str());
        return 1;
    }
    std::unique_ptr<VirtualDisplay> display;
    if (onX)
    {
        if (const std::string missing = VirtualDisplay::Unavailable(); !missing.empty())
        {
            std::fprintf(stderr, "%s\n", missing.c_str());
            return 1;
        }
        display = std::make_unique<VirtualDisplay>();
        if (!display->Ready())
        {
            std::fprintf(stderr, "no virtual display\n");
            return 1;
        }
    }

    const std::uint16_t port = FreeTcpPort();
    ScribentProcess program;
    if (!programPath.empty())
        program.SetProgram(programPath);
    // Its log and console lines stay out of the figures.
    program.CaptureOutput();
    program.CaptureErrors();
    program.WriteSettings({{"SelectedPrinter", PrinterName(nameLength)},
                           {"AutoPrint", "1"},
                           {"PortNumberIP", std::to_string(port)}});
    if (!program.Start(display ? display->Name() : std::string()) || !program.WaitUntilReady())
    {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    {
        AnalyzerSimulator analyzer;
        if (!Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }))
        {
            std::fprintf(stderr, "the program did not serve analyzers\n");
            return 1;
        }
        for (int printout = 1; printout <= printouts; ++printout)
            if (!analyzer.SendMessage(ExampleRecordsFor("P" + std::to_string(printout))))
            {
                std::fprintf(stderr, "result %d was not taken\n", printout);
                return 1;
            }
        analyzer.Disconnect();
    }
    // The print thread logs the wait once it refused the first; Home shows it at its next second.
    const std::filesystem::path log = program.StateFolder() / "scribent" / "scribent.log";
    if (!Eventually([&] { return FileText(log).find(" waits for printer ") != std::string::npos; }))
    {
        std::fprintf(stderr, "no printout waits\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));

    const long ticksBefore = program.CpuTicks();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = double(program.CpuTicks() - ticksBefore) / double(sysconf(_SC_CLK_TCK));
    const auto asked = Clock::now();
    program.Signal(SIGTERM);
    const int status = program.WaitForExit(std::chrono::seconds(120));
    const double ending = std::chrono::duration<double>(Clock::now() - asked).count();

    std::printf("printer name of %zu characters, %d printouts waiting, %s\n", nameLength, printouts,
                display ? "on a private X display" : "offscreen");
    std::printf("CPU over %d idle seconds: %.2f s\n", seconds, cpu);
    std::printf("SIGTERM: ended %.2f s later, status %d\n", ending, status);
    return status == 0 ? 0 : 1;
}
