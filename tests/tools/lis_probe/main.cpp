// Runs the result server on a port and prints one tab-separated line per published entry
// ("entry" ...) and per traffic event ("lis" ...), flushed at once, until stdin closes or
// the process is interrupted.
#include "lis/ResultServer.h"
#include "tests/tools/EntryText.h"
#include "tests/tools/IntakeStandIn.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace
{
std::mutex outputMutex;

void PrintLine(const std::string& kind, const std::string& line)
{
    // Written with their lengths: a NUL sent by an analyzer must not cut the line.
    std::lock_guard lock(outputMutex);
    std::fwrite(kind.data(), 1, kind.size(), stdout);
    std::fputc('\t', stdout);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class Printer : public CObserverZelHistoryFileEntry, public CObserverLisCom
{
public:
    Printer()
    {
        CObserverZelHistoryFileEntry::Attach();
        CObserverLisCom::Attach();
    }
    ~Printer() override
    {
        CObserverZelHistoryFileEntry::Detach();
        CObserverLisCom::Detach();
    }
    void OnEntry(const CZelLisExportEntryTypeBase& entry) override
    {
        PrintLine("entry", DescribeEntry(entry));
    }
    void Update(const CLisCom& event) override { PrintLine("lis", DescribeLisCom(event)); }
};

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int)
{
    stopRequested = 1;
}
} // namespace

int main(int argc, char** argv)
{
    long port = -1;
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp(argv[i], "--port") == 0)
            port = std::strtol(argv[i + 1], nullptr, 10);
    }
    if (port < 0 || port > 65535)
    {
        std::fprintf(stderr, "usage: %s --port N   (0 picks a free port)\n", argv[0]);
        return 2;
    }
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);

    Printer printer;
    // Everything is taken: the probe shows what the server publishes, not what the shell keeps.
    CIntakeStandIn intake;
    {
        CScribentSystem server(static_cast<unsigned short>(port));
        if (!server.Start())
        {
            std::fprintf(stderr, "%s: cannot listen on port %ld\n", argv[0], port);
            return 1;
        }
        PrintLine("listening", std::to_string(server.GetListeningPort()));
        // Until stdin ends (or is not open) or a signal asks to stop.
        while (!stopRequested)
        {
            pollfd in{STDIN_FILENO, POLLIN, 0};
            if (::poll(&in, 1, 200) > 0)
            {
                char buffer[256];
                if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                    break;
            }
        }
        server.Stop();
    }
    return 0;
}
