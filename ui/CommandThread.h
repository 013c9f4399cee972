#pragma once
// One command run on a thread of its own, so that slow work (asking the print system, handing a
// certificate to the print queue and pausing) does not block the user interface. The payload
// object keeps the thread: it refuses a second command while one runs, and its owner waits for the
// thread before it goes, since the command reaches the owner.
#include "platform/Sync.h"
#include "platform/Thread.h"

#include <memory>

class CWinCmd
{
public:
    CWinCmd(int first = 0, int second = 0) : first(first), second(second) {}
    virtual ~CWinCmd() = default;

    int first;
    int second;
};

template <class C, int N> class CPayload2Thread;

template <> class CPayload2Thread<CWinCmd, 1>
{
public:
    // What the thread receives; made by Start, deleted by the thread.
    class CPayloadParam
    {
    public:
        CPayloadParam(const CWinCmd& command, CPayload2Thread* payload) : command(command), payload(payload)
        {
        }
        virtual ~CPayloadParam() = default;

        CWinCmd command;
        CPayload2Thread* payload;
    };

    CPayload2Thread() = default;
    CPayload2Thread(const CPayload2Thread&) = delete;
    CPayload2Thread& operator=(const CPayload2Thread&) = delete;

    // Runs on the worker thread.
    virtual void Run(CWinCmd command) = 0;
    // Only a backstop: by now the derived part that Run reaches is gone. The owner calls StopAndWait
    // first thing in its own destructor.
    virtual ~CPayload2Thread();

    // Runs the command {first, second} on a new thread. Null while a command still runs (a double
    // click must not do the work twice) or when the thread cannot start. The thread object stays
    // the payload's. Start, StopAndWait and IsRunning belong to the owner's thread; a command that
    // called StopAndWait would wait for itself.
    CWinThread* Start(int first, int second);
    // Asks a running command to stop and waits for its thread, serving sends to the calling
    // thread's windows meanwhile, so a command that sends to them cannot deadlock the wait.
    void StopAndWait();
    bool IsRunning() const;

    // The thread procedure: exit code 1 without a parameter, 0 once the command has run.
    static UINT ThreadProc(LPVOID param);

protected:
    // For the command: waits up to ms and answers true, or false at once when the owner is stopping.
    bool PauseUnlessStopping(DWORD ms);

private:
    CEvent m_stop{FALSE, TRUE};
    std::unique_ptr<CWinThread> m_thread;
};

class CWinCmd2Thread : public CPayload2Thread<CWinCmd, 1>
{
public:
    void Run(CWinCmd command) override;
    ~CWinCmd2Thread() override = default;
    virtual void Execute(int first, int second) = 0;
};
