#include "platform/System.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

DWORD GetTickCount()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<DWORD>(static_cast<std::uint32_t>(ms));
}

void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace
{
thread_local DWORD lastError = 0;
}

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD code)
{
    lastError = code;
}

bool OpenClosedStandardStreams()
{
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream)
    {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Those below are open by now: the lowest free number is this stream's.
        if (::open("/dev/null", O_RDWR) < 0)
            return false;
    }
    return true;
}

bool RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

void ReturnFreedMemoryPromptly()
{
#if defined(__GLIBC__)
    // Blocks from 128 KB up (a peer's kept megabyte) are mapped alone and unmapped when freed;
    // a heap gives back a free top beyond 128 KB. Setting both fixes them for good.
    constexpr int Threshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, Threshold);
    mallopt(M_TRIM_THRESHOLD, Threshold);
#endif
}

void ReleaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
