#pragma once
// Worker threads in the role of the class library's AfxBeginThread.
#include "platform/Sync.h"

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

using AFX_THREADPROC = UINT (*)(LPVOID);
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;

// The calling thread's priority, as SetThreadPriority(GetCurrentThread(), priority) sets it,
// relative to the process's own: normal is the nice value the process runs at, and below normal
// lets the normal threads (the user interface's among them) go first when the CPUs are busy. A
// thread lowered may not be able to go back to normal. FALSE for any other priority or when the
// system refuses.
BOOL SetCurrentThreadPriority(int priority);

class CWinThread
{
public:
    CWinThread(AFX_THREADPROC proc, LPVOID param);
    // Joins a thread that does not delete itself: its owner waited for the thread function, and the
    // thread's own exit (thread-local clean-up in the libraries it used) must not outlive the owner.
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Starts a thread made with CREATE_SUSPENDED; returns the previous suspend count, or
    // (DWORD)-1 when no thread can start (the object stays suspended then).
    DWORD ResumeThread();
    DWORD GetExitCode() const { return m_exitCode; }

    // Signalled when the thread function has returned; invalid once an auto-deleting thread has ended.
    HANDLE m_hThread = nullptr;
    // When set (the default) the object deletes itself when the thread function returns.
    BOOL m_bAutoDelete = TRUE;

private:
    AFX_THREADPROC m_proc;
    LPVOID m_param;
    std::shared_ptr<CEvent> m_finished;
    DWORD m_exitCode = 0;
    bool m_started = false;
    // Kept only when the object does not delete itself.
    std::thread m_thread;
};

// Null when the system has no thread to spare (too many threads, no address space for a stack).
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = 0, UINT stackSize = 0,
                           DWORD createFlags = 0, void* security = nullptr);

// A running thread that its owner keeps: it never deletes itself, so its handle stays valid for the
// owner's waits, and letting the object go joins it. Null when it cannot start, as AfxBeginThread.
std::unique_ptr<CWinThread> BeginOwnedThread(AFX_THREADPROC proc, LPVOID param);

// Whether one more thread may start now. Always, but while a CThreadStartLimit lives.
bool TakeThreadStart();

// The same start for code written on the standard library: the function runs on a new
// std::thread, and an empty one (not joinable) comes back when no thread can start, where
// std::thread itself throws.
template <class Function, class... Args> std::thread BeginStdThread(Function&& function, Args&&... args)
{
    try
    {
        if (!TakeThreadStart())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::forward<Function>(function), std::forward<Args>(args)...);
    }
    catch (const std::system_error&)
    {
        return std::thread();
    }
}

// For tests: while one lives, only `starts` more threads start in the whole process and every
// start after them fails as on a system with no thread to spare. Not nested.
class CThreadStartLimit
{
public:
    explicit CThreadStartLimit(int starts);
    ~CThreadStartLimit();
    CThreadStartLimit(const CThreadStartLimit&) = delete;
    CThreadStartLimit& operator=(const CThreadStartLimit&) = delete;
};
