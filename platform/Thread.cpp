#include "platform/Thread.h"

#include <thread>

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param)
    : m_proc(proc), m_param(param), m_finished(std::make_shared<CEvent>(FALSE, TRUE))
{
    m_hThread = m_finished.get();
}

DWORD CWinThread::ResumeThread()
{
    if (m_started)
        return 0;
    m_started = true;
    // The thread keeps its own reference to the finished event: an owner woken by it
    // may delete this object while SetEvent is still returning.
    std::thread(
        [this, finished = m_finished]
        {
            const DWORD code = m_proc(m_param);
            m_exitCode = code;
            const bool autoDelete = m_bAutoDelete != FALSE;
            if (autoDelete)
                delete this;
            finished->SetEvent();
        })
        .detach();
    return 1;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int, UINT, DWORD createFlags, void*)
{
    auto* thread = new CWinThread(proc, param);
    if ((createFlags & CREATE_SUSPENDED) == 0)
        thread->ResumeThread();
    return thread;
}
