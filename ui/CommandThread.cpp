/*
 * Starts a command on its own thread and stops it. Start keeps the parameter in a unique_ptr until
 * the thread exists, then hands ownership over, and ThreadProc takes it back and frees it.
 * StopAndWait sets the stop event and joins the thread. PauseUnlessStopping lets the command poll
 * that event. The event is manual-reset, so it stays set until the next Start clears it.
 */
#include "ui/CommandThread.h"

#include "platform/Window.h"

CPayload2Thread<CWinCmd, 1>::~CPayload2Thread()
{
    StopAndWait();
}

CWinThread* CPayload2Thread<CWinCmd, 1>::Start(int first, int second)
{
    if (IsRunning())
        return nullptr;
    // Drops the thread object of an earlier command that has already finished.
    m_thread.reset();
    // Clears the stop left set by a previous StopAndWait, so the new command does not stop at its
    // first pause.
    m_stop.ResetEvent();

    // The parameter stays ours until the thread runs; a thread that cannot start frees both.
    auto param = std::make_unique<CPayloadParam>(CWinCmd(first, second), this);
    // Kept, so that StopAndWait can wait for it.
    std::unique_ptr<CWinThread> thread = BeginOwnedThread(&ThreadProc, param.get());
    if (!thread)
        return nullptr;
    // Only now does the thread own the parameter; on failure the unique_ptr frees it.
    param.release();
    m_thread = std::move(thread);
    return m_thread.get();
}

void CPayload2Thread<CWinCmd, 1>::StopAndWait()
{
    if (!m_thread)
        return;
    m_stop.SetEvent();
    WaitForSingleObjectServingSends(m_thread->m_hThread, INFINITE);
    m_thread.reset();
}

bool CPayload2Thread<CWinCmd, 1>::IsRunning() const
{
    // The thread counts as running until its handle is signalled.
    return m_thread && WaitForSingleObject(m_thread->m_hThread, 0) != WAIT_OBJECT_0;
}

UINT CPayload2Thread<CWinCmd, 1>::ThreadProc(LPVOID param)
{
    // Taking ownership frees the parameter on every return path.
    std::unique_ptr<CPayloadParam> owned(static_cast<CPayloadParam*>(param));
    if (!owned)
        return 1;
    if (owned->payload)
        owned->payload->Run(owned->command);
    return 0;
}

bool CPayload2Thread<CWinCmd, 1>::PauseUnlessStopping(DWORD ms)
{
    return WaitForSingleObject(m_stop, ms) != WAIT_OBJECT_0;
}

void CWinCmd2Thread::Run(CWinCmd command)
{
    Execute(command.first, command.second);
}
