// The real program while other processes connect to the guard on its state folder's path and close
// again in a loop, as refused starts or another user's processes can: its state folder is moved
// --move-after seconds after it is ready, SIGTERM comes --term-after seconds after the move. Per round,
// without the flood and with it, it prints how long after the move the program said so and how long
// after SIGTERM it ended. See bench/README.md.
//   guard_flood [--flooders 10] [--rounds 3] [--move-after 4] [--term-after 5] [--program PATH]
#include "tests/tools/GuardFlood.h"
#include "tests/tools/HangBound.h"
#include "tests/tools/ScribentProcess.h"
#include "tests/tools/TestEnvironment.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

struct Options
{
    int flooders = 10;
    int rounds = 3;
    double moveAfter = 4;
    double termAfter = 5;
    std::string program;
};

// Processes that connect to the guard's name and close again until they are killed, or until this
// one ends.
class FloodProcesses
{
public:
    FloodProcesses(const std::filesystem::path& folder, int count)
    {
        const GuardName name(folder);
        const pid_t parent = ::getpid();
        for (int i = 0; i < count; ++i)
        {
            const pid_t child = ::fork();
            if (child == 0)
            {
                if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
                    ::_exit(1);
                for (;;)
                {
                    const int copy = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    if (copy < 0)
                        ::_exit(1);
                    ::connect(copy, name.Address(), name.length);
                    ::close(copy);
                }
            }
            if (child > 0)
                m_children.push_back(child);
        }
    }
    ~FloodProcesses()
    {
        for (const pid_t child : m_children)
            ::kill(child, SIGKILL);
        for (const pid_t child : m_children)
            ::waitpid(child, nullptr, 0);
    }
    FloodProcesses(const FloodProcesses&) = delete;
    FloodProcesses& operator=(const FloodProcesses&) = delete;

private:
    std::vector<pid_t> m_children;
};

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct CRound
{
    double told = -1;
    double ended = -1;
    int status = -1;
};

bool Round(const Options& o, bool flooded, CRound& round)
{
    ScribentProcess program;
    if (!o.program.empty())
        program.SetProgram(o.program);
    program.CaptureOutput();
    program.CaptureErrors();
    program.WriteSettings({{"AutoPrint", "0"}, {"PortNumberIP", std::to_string(FreeTcpPort())}});
    const std::filesystem::path folder = program.StateFolder() / "scribent";
    if (!program.Start() || !program.WaitUntilReady())
    {
        std::fprintf(stderr, "the program did not start\n%s", program.Errors().c_str());
        return false;
    }
    {
        std::unique_ptr<FloodProcesses> flood;
        if (flooded)
            flood = std::make_unique<FloodProcesses>(folder, o.flooders);
        std::this_thread::sleep_for(std::chrono::duration<double>(o.moveAfter));
        std::filesystem::rename(folder, folder.string() + ".moved");
        const auto moved = Clock::now();
        const std::string line = "Scribent: the lock file \"" + (folder / "scribent.lock").string() +
                                 "\" was moved, replaced or removed while the program ran";
        while (program.Output().find(line) == std::string::npos && Since(moved) < HangBound.count())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (program.Output().find(line) != std::string::npos)
            round.told = Since(moved);
        std::this_thread::sleep_for(std::chrono::duration<double>(o.termAfter - Since(moved)));
        const auto signalled = Clock::now();
        program.Signal(SIGTERM);
        while (!program.HasEnded() && Since(signalled) < 120)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        round.ended = Since(signalled);
        round.status = program.WaitForExit(std::chrono::seconds(0));
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    Options o;
    bool understood = argc % 2 == 1;
    for (int i = 1; understood && i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--flooders")
            o.flooders = std::atoi(value);
        else if (option == "--rounds")
            o.rounds = std::atoi(value);
        else if (option == "--move-after")
            o.moveAfter = std::atof(value);
        else if (option == "--term-after")
            o.termAfter = std::atof(value);
        else if (option == "--program")
            o.program = value;
        else
            understood = false;
    }
    if (!understood || o.flooders < 1 || o.rounds < 1 || o.termAfter <= 0)
    {
        std::fprintf(stderr, "guard_flood [--flooders 10] [--rounds 3] [--move-after 4] [--term-after 5] "
                             "[--program PATH]\n");
        return 2;
    }
    bool withinBounds = true;
    for (int r = 1; r <= o.rounds; ++r)
        for (const bool flooded : {false, true})
        {
            CRound round;
            if (!Round(o, flooded, round))
                return 1;
            std::printf("round %d, %-20s moved folder told after %6.3f s, ended %6.3f s after SIGTERM "
                        "(status %d)\n",
                        r,
                        flooded ? ("with " + std::to_string(o.flooders) + " flooders:").c_str()
                                : "without a flood:",
                        round.told, round.ended, round.status);
            std::fflush(stdout);
            // The journal's thread looks every second; a look and the end take milliseconds.
            withinBounds =
                withinBounds && round.told >= 0 && round.told <= 2 && round.ended <= 2 && round.status == 0;
        }
    return withinBounds ? 0 : 1;
}
