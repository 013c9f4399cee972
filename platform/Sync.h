#pragma once
// Mutexes and events with the semantics the program relies on: a recursive mutex
// that waits without time-out, and auto- or manual-reset events whose waits may time out.
#include "platform/WinTypes.h"

#include <condition_variable>
#include <mutex>

// What a HANDLE names: an event, a thread or a file search.
class CKernelObject
{
public:
    virtual ~CKernelObject() = default;
};
using HANDLE = CKernelObject*;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(-1);

// Anything that can be waited for: an event or a thread.
class CWaitable : public CKernelObject
{
public:
    // WAIT_OBJECT_0 when signalled within the time, WAIT_TIMEOUT otherwise.
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

class CSyncObject
{
public:
    virtual ~CSyncObject() = default;
    virtual BOOL Lock(DWORD timeout = INFINITE) = 0;
    virtual BOOL Unlock() = 0;
};

// Recursive: the owning thread may lock again; free after the last matching unlock.
class CMutex : public CSyncObject
{
public:
    CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // A zero time-out only tries: FALSE when another thread holds the mutex. The program never
    // locks a mutex with another finite time-out; any other value waits.
    BOOL Lock(DWORD timeout = INFINITE) override;
    BOOL Unlock() override;

private:
    std::recursive_mutex m_mutex;
};

class CEvent : public CSyncObject, public CWaitable
{
public:
    explicit CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = FALSE);
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    BOOL SetEvent();
    BOOL ResetEvent();
    // Waits until signalled or the time-out passes; an auto-reset event is reset by the wait it ends.
    BOOL Lock(DWORD timeout = INFINITE) override;
    BOOL Unlock() override { return TRUE; }
    DWORD Wait(DWORD milliseconds) override;

    operator HANDLE() { return this; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_signalled;
    const bool m_manualReset;
};
