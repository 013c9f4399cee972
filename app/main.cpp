#include "app/ServerApp.h"
#include "platform/System.h"

#include <cstdio>

CServerApp theApp;

int main(int argc, char** argv)
{
    if (!RaiseDescriptorLimit())
        std::fprintf(stderr, "Scribent: the limit on open files could not be raised to its maximum.\n");
    ReturnFreedMemoryPromptly();
    return AfxWinMain(argc, argv);
}
