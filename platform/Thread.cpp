#include "platform/Thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

namespace
{
// The starts a CThreadStartLimit has left; negative while none lives.
std::atomic<int> startsLeft{-1};
} // namespace

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param)
    : m_proc(proc), m_param(param), m_finished(std::make_shared<CEvent>(FALSE, TRUE))
{
    m_hThread = m_finished.get();
}

CWinThread::~CWinThread()
{
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

DWORD CWinThread::ResumeThread()
{
    if (m_started)
        return 0;
    m_started = true;
    // The thread keeps its own reference to the finished event: an owner woken by it
    // may delete this object while SetEvent is still returning.
    // Read before the thread runs: an auto-deleting object may be gone at any time after.
    const bool keep = m_bAutoDelete == FALSE;
    std::thread thread = BeginStdThread(
        [this, finished = m_finished]
        {
            const DWORD code = m_proc(m_param);
            m_exitCode = code;
            const bool autoDelete = m_bAutoDelete != FALSE;
            if (autoDelete)
                delete this;
            finished->SetEvent();
        });
    if (!thread.joinable())
    {
        m_started = false;
        return DWORD(-1);
    }
    if (keep)
        m_thread = std::move(thread);
    else
        thread.detach();
    return 1;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int, UINT, DWORD createFlags, void*)
{
    auto* thread = new CWinThread(proc, param);
    if ((createFlags & CREATE_SUSPENDED) == 0 && thread->ResumeThread() == DWORD(-1))
    {
        delete thread;
        return nullptr;
    }
    return thread;
}

std::unique_ptr<CWinThread> BeginOwnedThread(AFX_THREADPROC proc, LPVOID param)
{
    // Suspended until it is kept: a thread that ran at once could end and delete itself first.
    std::unique_ptr<CWinThread> thread(AfxBeginThread(proc, param, 0, 0, CREATE_SUSPENDED));
    if (!thread)
        return thread;
    thread->m_bAutoDelete = FALSE;
    if (thread->ResumeThread() == DWORD(-1))
        return nullptr;
    return thread;
}

bool TakeThreadStart()
{
    int left = startsLeft.load();
    while (left > 0 && !startsLeft.compare_exchange_weak(left, left - 1))
    {
    }
    return left != 0;
}

CThreadStartLimit::CThreadStartLimit(int starts)
{
    startsLeft.store(starts < 0 ? 0 : starts);
}

CThreadStartLimit::~CThreadStartLimit()
{
    startsLeft.store(-1);
}

namespace
{
// The nice value of the whole process, which the priorities are relative to. Each thread has a nice
// value of its own here, and getpriority(PRIO_PROCESS, 0) answers the calling thread's, lowered
// perhaps already; the thread group leader's (its id is the process id) is the one the process
// started with (`nice -n 5`). Read at the first change, before any thread is lowered through here,
// and kept: should the leader itself be lowered later, the process stays where it was.
int ProcessNice()
{
    static const int nice = []
    {
        errno = 0;
        const int leader = getpriority(PRIO_PROCESS, id_t(getpid()));
        return errno == 0 ? leader : getpriority(PRIO_PROCESS, 0);
    }();
    return nice;
}
} // namespace

BOOL SetCurrentThreadPriority(int priority)
{
    // Relative to the process, as a thread's priority is relative to its process's class: normal is
    // the process's nice value, and below normal three steps more, which gives about a third less
    // CPU time than a normal thread while both want it. An absolute value would raise a thread of a
    // process started nicer (or fail without the right to raise it).
    constexpr int Nicest = 19;
    int nice = ProcessNice();
    switch (priority)
    {
    case THREAD_PRIORITY_NORMAL:
        break;
    case THREAD_PRIORITY_BELOW_NORMAL:
        nice = std::min(nice + 3, Nicest);
        break;
    default:
        return FALSE;
    }
    return setpriority(PRIO_PROCESS, id_t(gettid()), nice) == 0 ? TRUE : FALSE;
}
