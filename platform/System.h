#pragma once
// Tick count, sleeping, the per-thread last error code, and the process's limits on descriptors
// and memory.
#include "platform/WinTypes.h"

// Milliseconds since an arbitrary start, 32 bits wide: wraps after about 49.7 days.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

DWORD GetLastError();
void SetLastError(DWORD code);

// Each of standard input, output and error that the starter left closed is opened on /dev/null, as
// services do at their start: else the next descriptor opened (a pipe, the log, a lock) takes its
// number and receives what is written to that stream. First in main, before anything opens a
// descriptor. False where /dev/null cannot be opened.
bool OpenClosedStandardStreams();

// Raises the process's soft limit on open descriptors to its hard limit, so that many open
// connections leave room for printing and the log. False, changing nothing, when it cannot.
bool RaiseDescriptorLimit();

// Memory freed after large blocks goes back to the system at once, for the whole process. The C
// library otherwise raises its own thresholds after the first large block is freed, and then
// every thread's heap keeps megabytes it no longer uses.
void ReturnFreedMemoryPromptly();
// Gives the system back the free memory inside the heaps of all threads, which they keep when
// blocks that are still in use lie around it.
void ReleaseFreedMemory();
