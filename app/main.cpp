#include "app/ServerApp.h"
#include "platform/App.h"
#include "platform/System.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

CServerApp theApp;

int main(int argc, char** argv)
{
    // Before any descriptor is opened: one that took a closed stream's number would receive what
    // the program or a library writes there.
    if (!OpenClosedStandardStreams())
        std::fprintf(stderr, "Scribent: a closed standard stream cannot be opened on /dev/null: %s\n",
                     std::strerror(errno));
    // Then: a signal from here on ends the program cleanly, with its end lines.
    const CProgramSignals endSignals;
    if (!RaiseDescriptorLimit())
        std::fprintf(stderr, "Scribent: the limit on open files could not be raised to its maximum.\n");
    ReturnFreedMemoryPromptly();
    return AfxWinMain(argc, argv);
}
