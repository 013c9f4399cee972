#include "platform/Thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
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

BOOL SetCurrentThreadPriority(int priority)
{
    // A thread's nice value is its own on this system; a step of three gives about a third less
    // CPU time than a normal thread while both want it.
    int nice = 0;
    switch (priority)
    {
    case THREAD_PRIORITY_NORMAL:
        break;
    case THREAD_PRIORITY_BELOW_NORMAL:
        nice = 3;
        break;
    default:
        return FALSE;
    }
    return setpriority(PRIO_PROCESS, id_t(gettid()), nice) == 0 ? TRUE : FALSE;
}
