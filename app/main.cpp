#include "app/ServerApp.h"
#include "platform/App.h"
#include "platform/System.h"

#include <cstdio>

CServerApp theApp;

int main(int argc, char** argv)
{
    // First: a signal from here on ends the program cleanly, with its end lines.
    const CProgramSignals endSignals;
    if (!RaiseDescriptorLimit())
        std::fprintf(stderr, "Scribent: the limit on open files could not be raised to its maximum.\n");
    ReturnFreedMemoryPromptly();
    return AfxWinMain(argc, argv);
}
