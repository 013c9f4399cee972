#include "app/ServerApp.h"

CServerApp theApp;

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
