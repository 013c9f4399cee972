#pragma once
// A value queue that threads post to, and the worker loop that takes its values one by one.
// The tick thread and the History worker are both built on it.
#include "foundation/SafeVar.h"
#include "platform/Sync.h"
#include "platform/Thread.h"
#include "platform/Window.h"

#include <list>
#include <memory>

template <typename T> class CEnumEvent
{
public:
    CEnumEvent() = default;
    virtual ~CEnumEvent() = default;
    CEnumEvent(const CEnumEvent&) = delete;
    CEnumEvent& operator=(const CEnumEvent&) = delete;

    // May be called from any thread.
    void Post(T value)
    {
        Critical lock(&m_mutex);
        m_queue.push_back(std::move(value));
        m_event.SetEvent();
    }

    // The next value, or m_timeoutValue when none arrives within the time-out.
    T Wait(DWORD timeout)
    {
        for (;;)
        {
            if (WaitForSingleObject(m_event, timeout) != WAIT_OBJECT_0)
                return m_timeoutValue;
            Critical lock(&m_mutex);
            // Another waiter may have taken the value we were woken for.
            if (m_queue.empty())
                continue;
            T value = std::move(m_queue.front());
            m_queue.pop_front();
            // The event is auto-reset and collapses several posts into one signal.
            if (!m_queue.empty())
                m_event.SetEvent();
            return value;
        }
    }

    // Whether nothing waits to be taken; may be called from any thread.
    bool IsEmpty()
    {
        Critical lock(&m_mutex);
        return m_queue.empty();
    }

protected:
    const T m_timeoutValue{};
    CMutex m_mutex;
    CEvent m_event{FALSE, FALSE};
    // Touched only under m_mutex; values left behind are dropped with the queue.
    std::list<T> m_queue;
};

template <typename T> class CEnumEventThreadHandler : public CEnumEvent<T>
{
public:
    CEnumEventThreadHandler(DWORD waitTimeout, T stopValue)
        : m_waitTimeout(waitTimeout), m_stopValue(std::move(stopValue))
    {
    }

    // Only a backstop: an owner stops the thread in its own destructor, before OnEvent loses its object.
    ~CEnumEventThreadHandler() override { StopThread(); }

    // The thread procedure; the parameter is the handler part of the owner.
    static UINT Run(LPVOID param)
    {
        auto* handler = static_cast<CEnumEventThreadHandler*>(param);
        if (handler == nullptr)
            return 1;
        for (;;)
        {
            T value = handler->Wait(handler->WaitTimeout());
            if (value == handler->m_stopValue)
                break;
            handler->OnEvent(std::move(value));
        }
        handler->m_endEvent.SetEvent();
        return 0;
    }

    // Starts Run on a thread of its own; the thread object is kept so that StopThread can wait for it.
    // False when no thread can start: values posted then wait unhandled.
    bool StartThread()
    {
        if (!m_thread)
            m_thread = BeginOwnedThread(&CEnumEventThreadHandler::Run, this);
        return m_thread != nullptr;
    }

    // Posts the stop value behind what is queued and gives the loop up to 1000 ms to end; after that it
    // waits for the thread itself all the same, so OnEvent never runs on a freed owner. Waiting for the
    // thread rather than m_endEvent also covers a loop that has signalled m_endEvent but is still inside
    // SetEvent. Returns whether the thread ended within the 1000 ms. The caller's thread must not be one
    // that OnEvent waits for, except through SendMessage: sends to the caller's windows are served
    // while it waits.
    bool StopThread()
    {
        if (!m_thread)
            return true;
        this->Post(m_stopValue);
        const bool ended = WaitForSingleObjectServingSends(m_thread->m_hThread, 1000) == WAIT_OBJECT_0;
        if (!ended)
            WaitForSingleObjectServingSends(m_thread->m_hThread, INFINITE);
        m_thread.reset();
        return ended;
    }

protected:
    // Called on the worker thread for every value other than the stop value, time-outs included.
    virtual void OnEvent(T value) = 0;
    // On the worker thread before each wait: how long it may last.
    virtual DWORD WaitTimeout() { return m_waitTimeout; }

    const DWORD m_waitTimeout;
    const T m_stopValue;
    CEvent m_endEvent{FALSE, FALSE};

private:
    std::unique_ptr<CWinThread> m_thread;
};
