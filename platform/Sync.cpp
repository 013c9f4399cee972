/*
 * Waiting and locking on the program's handle types: WaitForSingleObject waits on a handle only
 * when it is a CWaitable, CMutex wraps a recursive mutex, and CEvent keeps a flag under a mutex
 * with a condition variable that its waits sleep on.
 */
#include "platform/Sync.h"

#include <chrono>

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    // Checked before the cast, since this value points at no object that dynamic_cast could
    // examine.
    if (handle == INVALID_HANDLE_VALUE)
        return WAIT_FAILED;
    auto* waitable = dynamic_cast<CWaitable*>(handle);
    return waitable ? waitable->Wait(milliseconds) : WAIT_FAILED;
}

BOOL CMutex::Lock(DWORD timeout)
{
    if (timeout == 0)
        return m_mutex.try_lock() ? TRUE : FALSE;
    m_mutex.lock();
    return TRUE;
}

BOOL CMutex::Unlock()
{
    m_mutex.unlock();
    return TRUE;
}

CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset)
    : m_signalled(initiallyOwn != FALSE), m_manualReset(manualReset != FALSE)
{
}

BOOL CEvent::SetEvent()
{
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    // A manual-reset event stays set, so every waiter may pass; an auto-reset one lets only one
    // wait through, so a single wake is enough.
    if (m_manualReset)
        m_changed.notify_all();
    else
        m_changed.notify_one();
    return TRUE;
}

BOOL CEvent::ResetEvent()
{
    std::lock_guard lock(m_mutex);
    m_signalled = false;
    return TRUE;
}

DWORD CEvent::Wait(DWORD milliseconds)
{
    std::unique_lock lock(m_mutex);
    auto signalled = [this] { return m_signalled; };
    if (milliseconds == INFINITE)
        m_changed.wait(lock, signalled);
    else if (!m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled))
        return WAIT_TIMEOUT;
    // Cleared under the same lock that saw it set, so of several waiters only one passes an
    // auto-reset event.
    if (!m_manualReset)
        m_signalled = false;
    return WAIT_OBJECT_0;
}

BOOL CEvent::Lock(DWORD timeout)
{
    return Wait(timeout) == WAIT_OBJECT_0;
}
