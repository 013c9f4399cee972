#pragma once
// Tick count, sleeping and the per-thread last error code.
#include "platform/WinTypes.h"

// Milliseconds since an arbitrary start, 32 bits wide: wraps after about 49.7 days.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

DWORD GetLastError();
void SetLastError(DWORD code);
