#include "app/ServerApp.h"
#include "platform/System.h"

#include <csignal>
#include <cstdio>

CServerApp theApp;

int main(int argc, char** argv)
{
    // A write past a file-size limit then fails with EFBIG and takes the failed-print path; the
    // signal would end the program just after it acknowledged a result.
    std::signal(SIGXFSZ, SIG_IGN);
    // Standard output or error that went away (a pipe whose reader ended) then fails the write with
    // EPIPE, as a closed terminal fails it with EIO; the signal would end the program.
    std::signal(SIGPIPE, SIG_IGN);
    if (!RaiseDescriptorLimit())
        std::fprintf(stderr, "Scribent: the limit on open files could not be raised to its maximum.\n");
    ReturnFreedMemoryPromptly();
    return AfxWinMain(argc, argv);
}
